// Takes a picture of the main window with a real model: imported through the
// command line into a fresh program folder, its first diagram's tables listed
// and one table's page open. Run by doc/screenshots.sh under a virtual X server.
// Usage: shot_mainwindow MODEL.pdm WIDTH HEIGHT OUT.png [TABLE]
#include "testenv.h"
#include "testwindow.h"

#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/prompter.h"

#include <QApplication>
#include <QProcess>

int main(int argc, char **argv)
{
    testenv::setUp();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        fprintf(stderr, "usage: shot_mainwindow MODEL.pdm WIDTH HEIGHT OUT.png [TABLE]\n");
        return 2;
    }
    const QString model = args.at(1), out = args.at(4), table = args.value(5);
    const int width = args.at(2).toInt(), height = args.at(3).toInt();

    QProcess cli;
    cli.start(testenv::buildBinDir() + QStringLiteral("/tabulorix-cli"),
              {QStringLiteral("import"), QStringLiteral("--project"), QStringLiteral("电商平台"), model});
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0) {
        fprintf(stderr, "import failed: %s\n", cli.readAllStandardError().constData());
        return 1;
    }

    ScriptedPrompter prompts;
    setPrompter(&prompts);
    std::unique_ptr<Tfrmmain> w = openMainWindow();
    w->setWindowState(Qt::WindowNoState);
    w->setGeometry(0, 0, width, height);
    QTest::qWait(200);

    const MainControls ui(w.get());
    const QList<ModelInfo> models =
        catalog::CatalogReader(catalog::db()).models.modelsOfProject(QStringLiteral("1"), catalog::ModelRepository::ByFile);
    if (models.isEmpty()) {
        fprintf(stderr, "no model imported\n");
        return 1;
    }
    QTreeWidgetItem *node = treeNode(ui.Rtreegrps, models.first().id);
    if (!node) {
        fprintf(stderr, "model not in the tree\n");
        return 1;
    }
    clickItem(ui.Rtreegrps, node);
    QTest::qWait(200);
    QTreeWidgetItem *row = table.isEmpty() ? ui.RzListView_PdmDtl->topLevelItem(0) : rowWithText(ui.RzListView_PdmDtl, table);
    if (row)
        clickItem(ui.RzListView_PdmDtl, row);
    QTest::qWait(500);

    // TABULORIX_SHOT_TABS=1 also takes each page tab's picture beside OUT (OUT-tabN.png).
    if (qEnvironmentVariableIsSet("TABULORIX_SHOT_TABS")) {
        const int current = ui.PageControlMain->currentIndex();
        for (int i = 0; i < ui.PageControlMain->count(); ++i) {
            ui.PageControlMain->setCurrentIndex(i);
            QTest::qWait(200);
            QString name = out;
            name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("-tab%1").arg(i));
            w->grab().save(name);
        }
        ui.PageControlMain->setCurrentIndex(current);
        QTest::qWait(200);
    }
    if (!w->grab().save(out)) {
        fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    w->close();
    setPrompter(nullptr);
    return 0;
}
