// Times the browser's operations on a large catalog (see gen_catalog.py):
// the tree rebuild, a model's table list, a table page, a table search, a
// column search and the export of one model. Prints the median of several runs.
//
// Usage: TABULORIX_HOME=<program folder with the catalog> QT_QPA_PLATFORM=offscreen \
//        bench_browser [--runs N] [--model LOCAL_25] [--table T0000_WIDE] [--only TEXT]
// --only TEXT times just the rows whose name contains TEXT (the counts printed
// under a skipped row then read 0).
#include "app/Unit_app.h"
#include "browser/docexport.h"
#include "browser/pagetabs.h"
#include "browser/pdm_main.h"
#include "browser/search.h"
#include "browser/tablelistpanel.h"
#include "browser/tablepage.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Rows whose name does not contain this text are not timed (--only).
QString g_only;

// A timing to take: the operation is run only when its row is wanted.
struct Timing {
    int runs;
    std::function<void()> fn;
};

Timing medianMs(int runs, const std::function<void()> &fn) { return {runs, fn}; }

double median(const Timing &timing)
{
    std::vector<double> t;
    timing.fn(); // warm-up
    for (int i = 0; i < timing.runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        timing.fn();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void row(const char *what, const Timing &timing, double bar)
{
    if (!QString::fromUtf8(what).contains(g_only))
        return;
    const double ms = median(timing);
    std::printf("%-38s %9.1f ms   bar %6.0f ms   %s\n", what, ms, bar, bar <= 0 ? "" : (ms <= bar ? "PASS" : "FAIL"));
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 7;
    QString model = QStringLiteral("LOCAL_25"), table = QStringLiteral("T0000_WIDE");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = qMax(3, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--model"))
            model = args[i + 1];
        else if (args[i] == QLatin1String("--table"))
            table = args[i + 1];
        else if (args[i] == QLatin1String("--only"))
            g_only = args[i + 1];
    }
    const Result<void> opened = catalog::openCatalog();
    if (!opened) {
        std::fprintf(stderr, "cannot open the catalog: %s\n", qPrintable(opened.error()));
        return 1;
    }
    startup::ensureWorkFolder();
    QSqlDatabase db = catalog::db();
    const qint64 columns = catalog::TableRepository(db).allColumnCount();
    std::printf("catalog: %s, %lld columns, %d runs each, medians\n", qPrintable(apppaths::catalogPath()), columns, runs);

    Tfrmmain w;
    w.resize(1200, 800);
    auto *list = w.findChild<TableListPanel *>();
    auto *tabs = w.findChild<PageTabs *>();
    row("tree rebuild", medianMs(runs, [&] { w.rebuildProjectTree(); }), 0);
    row("model's table list (fill)", medianMs(runs, [&] { list->fillModelTables(model); }), 100);
    std::printf("  (%d rows listed)\n", list->RzListView_PdmDtl->topLevelItemCount());
    PageContext ctx;
    ctx.toolCaptions = QStringList(5);
    row("table page of the wide table (files)", medianMs(runs, [&] { writeTablePages(catalog::CatalogReader(db), apppaths::workDir(), model, table, ctx); }), 0);
    row("table page shown in its tab", medianMs(runs, [&] {
            tabs->openTableTab(model, table);
            tabs->N25Click();
        }), 100);
    int hits = 0;
    row("table search", medianMs(runs, [&] { hits = int(runSearch(db, QStringLiteral("客户订单"), false, {}).value_or({}).size()); }), 0);
    std::printf("  (%d tables found)\n", hits);
    row("column search, no hit", medianMs(runs, [&] { hits = int(runSearch(db, QStringLiteral("ZZZZ"), true, {}).value_or({}).size()); }), 300);
    row("column search, some hits", medianMs(runs, [&] { hits = int(runSearch(db, QStringLiteral("COL_007_AMOUNT"), true, {}).value_or({}).size()); }), 300);
    std::printf("  (%d tables found)\n", hits);
    QTemporaryDir out;
    row("export of one model (html)", medianMs(runs, [&] {
            (void)exportModelDocument(catalog::CatalogReader(db), model, QStringLiteral("bench"), out.path() + QStringLiteral("/m.html"), ctx);
        }), 1000);
    db = QSqlDatabase();
    catalog::closeCatalog();
    return 0;
}
