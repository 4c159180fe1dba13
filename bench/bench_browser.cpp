// Times the browser's operations on a large catalog (see gen_catalog.py):
// the tree rebuild, a model's table list, a table page, a table search, a
// column search and the export of one model. Prints the median of several runs.
//
// Usage: TABULORIX_HOME=<program folder with the catalog> QT_QPA_PLATFORM=offscreen \
//        bench_browser [--runs N] [--model LOCAL_25] [--table T0000_WIDE] [--only TEXT] [--no-bars]
// --no-bars prints the figures alone (catalogs the bars are not set for).
// --only TEXT times just the rows whose name contains TEXT; --only search
// leaves the main window out.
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
// The first call's time, kept for operations whose first call after start counts.
double g_firstMs = 0;
// Whether figures are printed with their bars (--no-bars: without).
bool g_bars = true;
// Rows whose name does not contain this text are not timed (--only).
QString g_only;

bool wanted(const char *what) { return QString::fromUtf8(what).contains(g_only); }

double medianMs(int runs, const std::function<void()> &fn)
{
    std::vector<double> t;
    QElapsedTimer first;
    first.start();
    fn(); // warm-up
    g_firstMs = first.nsecsElapsed() / 1e6;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void row(const char *what, double ms, double bar, const char *note = "")
{
    if (!g_bars)
        bar = 0;
    const QByteArray label = QByteArray(what) + note;
    if (bar <= 0) // a figure without a bar
        std::printf("%-38s %9.1f ms\n", label.constData(), ms);
    else
        std::printf("%-38s %9.1f ms   bar %6.0f ms   %s\n", label.constData(), ms, bar, ms <= bar ? "PASS" : "FAIL");
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 7;
    QString model = QStringLiteral("LOCAL_25"), table = QStringLiteral("T0000_WIDE");
    const QStringList args = app.arguments();
    g_bars = !args.contains(QLatin1String("--no-bars"));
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
    const bool searchesOnly = g_only == QLatin1String("search");
    const Result<void> opened = catalog::openCatalog();
    if (!opened) {
        std::fprintf(stderr, "cannot open the catalog: %s\n", qPrintable(opened.error()));
        return 1;
    }
    startup::ensureWorkFolder();
    QSqlDatabase db = catalog::db();
    std::printf("catalog: %s, %d runs each, medians\n", qPrintable(apppaths::catalogPath()), runs);

    int hits = 0;
    // A search's first run after start counts as much as the others: each
    // row gives the first run and the median of the rest.
    const auto search = [&](const char *what, const QString &term, bool columns) {
        if (!wanted(what))
            return;
        const double ms = medianMs(runs, [&] { hits = int(runSearch(db, term, columns, {}).value_or({}).size()); });
        row(what, g_firstMs, 20, " (first)");
        row(what, ms, 20);
        std::printf("  (%d tables found)\n", hits);
    };
    search("table search", QStringLiteral("客户订单"), false);
    search("column search, no hit", QStringLiteral("ZZZZ"), true);
    search("column search, some hits", QStringLiteral("COL_007_AMOUNT"), true);
    std::printf("catalog columns: %lld\n", catalog::TableRepository(db).allColumnCount());
    if (searchesOnly) {
        db = QSqlDatabase();
        catalog::closeCatalog();
        return 0;
    }

    Tfrmmain w;
    w.resize(1200, 800);
    auto *list = w.findChild<TableListPanel *>();
    auto *tabs = w.findChild<PageTabs *>();
    const auto timed = [&](const char *what, const std::function<void()> &fn, double bar) {
        if (wanted(what))
            row(what, medianMs(runs, fn), bar);
    };
    timed("tree rebuild", [&] { w.rebuildProjectTree(); }, 0);
    timed("model's table list (fill)", [&] { list->fillModelTables(model); }, 100);
    if (wanted("model's table list (fill)"))
        std::printf("  (%d rows listed)\n", list->RzListView_PdmDtl->topLevelItemCount());
    PageContext ctx;
    ctx.toolCaptions = QStringList(5);
    timed("table page of the wide table (files)", [&] { writeTablePages(catalog::CatalogReader(db), apppaths::workDir(), model, table, ctx); }, 0);
    timed("table page shown in its tab", [&] {
            tabs->openTableTab(model, table);
            tabs->N25Click();
        }, 30);
    QTemporaryDir out;
    timed("export of one model (html)", [&] {
            (void)exportModelDocument(catalog::CatalogReader(db), model, QStringLiteral("bench"), out.path() + QStringLiteral("/m.html"), ctx);
        }, 300);
    db = QSqlDatabase();
    catalog::closeCatalog();
    return 0;
}
