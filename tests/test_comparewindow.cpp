// The comparison window as a user drives it: opened from the table list's
// menu on a dictionary taken from a small database file that changed since,
// its option rules, the comparison behind the waiting window with its status
// text and report, "IE浏览", the Oracle privilege probes and a failing job.
#include "testenv.h"

#include "testmodal.h"
#include "testwindow.h"

#include "app/Unit_app.h"
#include "browser/projects.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"
#include "livedb/Unit_Compair.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/datasourcepanel.h"
#include "livedb/dbimport.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStringDecoder>

namespace {

const QString kGood = QStringLiteral("本地库");

// Opens the SQLite file under its own connection name and runs the statements in order; after the
// first failure the short-circuit skips the rest. Returns false if the open or any statement
// fails. The inner block ends the QSqlDatabase handle's life before removeDatabase, which Qt needs
// to drop the connection while no handle still uses it.
bool editShop(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit-shop"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &s : statements)
            ok = ok && testenv::execSql(db, s);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit-shop"));
    return ok;
}

// Picks an entry as a mouse would, so selection signals fire as in real use. It opens the popup
// and waits up to two seconds for its list to show, then clicks the row's centre and waits for the
// list to close. A failed QVERIFY here returns from this helper only, not from the calling test.
void chooseSource(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QVERIFY(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
    const QRect row = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QVERIFY(QTest::qWaitFor([view] { return !view->isVisible(); }, 2000));
}

// Clicks a check box or radio button on its indicator, as a user does
// (the middle of a wide box may lie beyond its text).
void clickBox(QAbstractButton *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Plays the Oracle views back: every view can be read but the one named.
class ProbeRows : public livedb::QueryRunner {
public:
    // Any SQL text containing this substring fails with the Oracle error; left empty, every query
    // succeeds.
    QString refused;
    // Holds every SQL text received, in order, including the refused one, so its size counts the
    // probes made up to and including the failure.
    QStringList asked;
    Result<livedb::QueryRows> run(const QString &sql, const QVariantList &) override
    {
        asked << sql;
        if (!refused.isEmpty() && sql.contains(refused))
            return ResultError(QStringLiteral("ORA-00942: table or view does not exist"));
        // Each readable view answers with one column, A, and a single row holding 1.
        return livedb::QueryRows{{QStringLiteral("A")}, {{1}}};
    }
};

// The two titles feed the radio button labels checked below. Tables and modelId stay default;
// tests that build the window directly, without a menu, set them.
CompareSettings shopSettings()
{
    CompareSettings s;
    s.dbType = QStringLiteral("SQLITE");
    s.dictionaryTitle = QStringLiteral("字典(商城)");
    s.databaseTitle = QStringLiteral("数据库(本地库)");
    return s;
}

} // namespace

class TestCompareWindow : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    QString m_shop;
    QString m_modelId;

private slots:
    // Runs before every test. It resets the prompter, the program folder and the catalog, then
    // builds shop.db with two tables and registers two sources. The file is then imported into a
    // new project's dictionary, and afterwards a column is added, so the dictionary lacks
    // customer.extra.
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        m_shop = testenv::root() + "/shop.db";
        // Removing a file left by an earlier test keeps the CREATE TABLE statements from failing
        // on tables that already exist.
        QFile::remove(m_shop);
        QVERIFY(editShop(m_shop, {"CREATE TABLE customer (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL)",
                                  "CREATE TABLE order_item (id INTEGER PRIMARY KEY, qty NUMERIC(10,2))"}));
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES (?,?,?),(?,?,?)",
                                 {kGood, "sqlite://" + m_shop, "SQLITE", "甲骨文", "Driver={Oracle};DBQ=x", "ORACLE"}));
        const Result<QString> project = insertProject(catalog::db(), QStringLiteral("商城"), QString());
        QVERIFY(project.has_value());
        // The dictionary is the database as it was; then a column comes.
        auto session = livedb::LiveSession::open({kGood, "sqlite://" + m_shop, "SQLITE", QString()});
        QVERIFY2(session.has_value(), qPrintable(session.error()));
        livedb::DbImportRequest import;
        import.projectId = *project;
        import.tables = livedb::listTables(**session).value_or({});
        const auto imported = livedb::importFromDatabase(catalog::db(), **session, import);
        QVERIFY2(imported.has_value(), qPrintable(imported.error()));
        m_modelId = imported->modelId;
        // Releasing the live session before editShop reopens the file means the ALTER runs while
        // no other connection holds it.
        session->reset();
        QVERIFY(editShop(m_shop, {"ALTER TABLE customer ADD COLUMN extra TEXT"}));
    }
    void cleanup()
    {
        // Closing the catalog each time lets the next init reopen it from a freshly reset program
        // folder.
        catalog::closeCatalog();
        setPrompter(nullptr);
    }

    // First: before any comparison of this run there is no report to open.
    void optionRulesAndNoReportYet()
    {
        // QtTest runs slots in declaration order, so this check must stay in the first test: later
        // tests set the static report path.
        QVERIFY(TfrmCompair::reportPath().isEmpty());
        TfrmCompair w(shopSettings(), {kGood, "sqlite://" + m_shop, "SQLITE", QString()}, {});
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("字典校对"));
        QCOMPARE(w.rbPDM->text(), QStringLiteral("字典(商城)为准"));
        QCOMPARE(w.rbDB->text(), QStringLiteral("数据库(本地库)为准"));
        QVERIFY(w.rbPDM->isChecked() && w.CBSQL->isChecked() && w.CBDEL->isChecked() && !w.cbLost->isChecked());

        QTest::mouseClick(w.Button3, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{"没有进行校对!"});

        // The database as the standard: no statements, and they cannot be asked for.
        clickBox(w.rbDB);
        QVERIFY(!w.CBSQL->isChecked() && !w.CBDEL->isChecked());
        clickBox(w.CBSQL);
        clickBox(w.CBDEL);
        QVERIFY(!w.CBSQL->isChecked() && !w.CBDEL->isChecked());
        clickBox(w.cbLost);
        QVERIFY(w.cbLost->isChecked());
        // The dictionary as the standard: no list of the database's other tables.
        clickBox(w.rbPDM);
        QVERIFY(!w.cbLost->isChecked());
        clickBox(w.cbLost);
        QVERIFY(!w.cbLost->isChecked());
        clickBox(w.CBSQL);
        QVERIFY(w.CBSQL->isChecked());

        // A family without a reader gets no statements.
        CompareSettings other = shopSettings();
        other.dbType = QStringLiteral("DB2");
        TfrmCompair db2(other, {kGood, "sqlite://" + m_shop, "DB2", QString()}, {});
        db2.show();
        // DB2 has no reader, so both statement boxes start unchecked even with the dictionary as
        // the standard.
        QVERIFY(!db2.CBSQL->isChecked() && !db2.CBDEL->isChecked());
    }

    void tableListMenuComparesTheSelectedTables()
    {
        auto w = openMainWindow();
        const MainControls ui(w.get());
        chooseSource(ui.comboDB, kGood);
        clickItem(ui.Rtreegrps, treeNode(ui.Rtreegrps, m_modelId));
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 2);
        // Dropping the prompts shown so far means the counts below cover only this test's own
        // actions.
        m_prompts.shown.clear();

        // Nothing selected.
        ui.RzListView_PdmDtl->clearSelection();
        action(w.get(), "N27")->trigger();
        QCOMPARE(m_prompts.messages(), QStringList{"请选择要校对的表!"});

        QString status, shown, rbPdm;
        // The handler runs once the next TfrmCompair is shown modally, so it must be registered
        // before the action that opens the window. It reads the status text and the view while the
        // window is still open.
        onModal<TfrmCompair>([&](TfrmCompair *c) {
            rbPdm = c->rbPDM->text();
            QTest::mouseClick(c->Button4, Qt::LeftButton);
            status = c->StatusBar_txl->currentMessage();
            shown = c->WebBrowser_project->toPlainText();
            QTest::mouseClick(c->Button3, Qt::LeftButton);
            QTest::mouseClick(c->Button2, Qt::LeftButton);
        });
        // The tree's menu compares every table of the list.
        action(w.get(), "N29")->trigger();
        // Only the earlier no-selection message is present, so the compare started from the tree
        // raised no prompt of its own.
        QVERIFY2(m_prompts.messages().size() == 1, qPrintable(m_prompts.messages().join('|')));
        QCOMPARE(rbPdm, QStringLiteral("字典(%1)为准").arg(ui.Rtreegrps->currentItem()->text(0)));
        // The status gives the position of the last compared table out of the total, 2/2, followed
        // by that table's name.
        QCOMPARE(status, QStringLiteral("2/2 校对 ORDER_ITEM"));
        // CUSTOMER differs only by the column added after import; ORDER_ITEM matches the
        // dictionary, so it is left out of the shown text.
        QVERIFY2(shown.contains("CUSTOMER") && shown.contains("--需要删除字段extra") && !shown.contains("ORDER_ITEM"),
                 qPrintable(shown));
        const QString report = QDir(apppaths::workDir()).filePath("校对结果.html");
        QCOMPARE(TfrmCompair::reportPath(), report);
        QCOMPARE(m_prompts.openedTargets(), QStringList{report});
        // The report is read as GB18030; decoding those bytes as UTF-8 would garble its Chinese
        // text.
        QStringDecoder gb("GB18030");
        const QString page = gb.decode(testenv::readAll(report));
        QVERIFY2(page.contains("ALTER TABLE customer DROP COLUMN extra;"), qPrintable(page));

        // The database as the standard, one table selected, with the list of
        // the database's tables the dictionary lacks.
        QVERIFY(editShop(m_shop, {"CREATE TABLE extra_table (id INTEGER)"}));
        ui.RzListView_PdmDtl->clearSelection();
        rowWithText(ui.RzListView_PdmDtl, "ORDER_ITEM")->setSelected(true);
        onModal<TfrmCompair>([&](TfrmCompair *c) {
            clickBox(c->rbDB);
            clickBox(c->cbLost);
            QTest::mouseClick(c->Button4, Qt::LeftButton);
            shown = c->WebBrowser_project->toPlainText();
            c->close();
        });
        action(w.get(), "N27")->trigger();
        // ORDER_ITEM alone shows no differences, and the database-only list names extra_table on
        // the line after its heading.
        QVERIFY2(shown.contains("没有差异") && shown.contains("数据库有而选择的PDM字典没有的表\nextra_table"), qPrintable(shown));
        w->close();
    }

    void pageCommandComparesOneTable()
    {
        auto w = openMainWindow();
        chooseSource(MainControls(w.get()).comboDB, kGood);
        QString shown, rbPdm;
        onModal<TfrmCompair>([&](TfrmCompair *c) {
            rbPdm = c->rbPDM->text();
            QTest::mouseClick(c->Button4, Qt::LeftButton);
            shown = c->WebBrowser_project->toPlainText();
            c->close();
        });
        // Comparing one table from the page, with no tree item chosen, puts the source key kGood
        // in the dictionary title, where the tree path used the node's text.
        compareOneTable(w.get(), *w->findChild<DataSourcePanel *>(), MainControls(w.get()).RzListView_PdmDtl, m_modelId,
                        "CUSTOMER");
        QCOMPARE(rbPdm, QStringLiteral("字典(本地库)为准"));
        QVERIFY2(shown.contains("--需要删除字段extra"), qPrintable(shown));
        w->close();
    }

    void noSourceChosen()
    {
        auto w = openMainWindow();
        const MainControls ui(w.get());
        clickItem(ui.Rtreegrps, treeNode(ui.Rtreegrps, m_modelId));
        ui.RzListView_PdmDtl->selectAll();
        m_prompts.shown.clear();
        action(w.get(), "N27")->trigger();
        // No source has been picked in the combo, so the compare stops at this message before any
        // window opens.
        QCOMPARE(m_prompts.messages(), QStringList{"请您选择数据源!"});
        ui.comboDB->hidePopup();
        w->close();
    }

    // Each row refuses one view; probes is the number of queries run up to and including the
    // refused one. The rows thus fix the probe order as USER_CONSTRAINTS, USER_TAB_COLUMNS,
    // DBA_IND_COLUMNS, USER_COL_COMMENTS, and show that the probes stop at the first refusal.
    void oracleProbesStopAtTheFirstUnreadableView_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<int>("probes");
        QTest::newRow("USER_CONSTRAINTS") << "USER_CONSTRAINTS" << 1;
        QTest::newRow("USER_TAB_COLUMNS") << "USER_TAB_COLUMNS" << 2;
        QTest::newRow("DBA_IND_COLUMNS") << "DBA_IND_COLUMNS" << 3;
        QTest::newRow("USER_COL_COMMENTS") << "USER_COL_COMMENTS" << 4;
    }

    void oracleProbesStopAtTheFirstUnreadableView()
    {
        QFETCH(QString, refused);
        QFETCH(int, probes);
        ProbeRows rows;
        rows.refused = refused;
        CompareSettings settings = shopSettings();
        settings.dbType = QStringLiteral("ORACLE");
        settings.tables = {QStringLiteral("CUSTOMER")};
        settings.modelId = m_modelId;
        TfrmCompair w(settings, {"甲骨文", "Driver={Oracle};DBQ=x", "ORACLE", QString()},
                      [&rows]() -> Result<livedb::QueryRunner *> { return &rows; });
        w.show();
        const QString before = TfrmCompair::reportPath();
        QTest::mouseClick(w.Button4, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("您没有%1的查询权限，请联系DBA赋权!").arg(refused)});
        QCOMPARE(rows.asked.size(), probes);
        // A refused probe leaves the report path as it was before the click.
        QCOMPARE(TfrmCompair::reportPath(), before);
    }

    // An error inside the job ends it with its message; the report stays.
    void failingJobSaysWhy()
    {
        CompareSettings settings = shopSettings();
        settings.tables = {QStringLiteral("CUSTOMER")};
        settings.modelId = m_modelId;
        // The file lies under a folder that does not exist, so the job fails, and its single
        // message carries the source key.
        TfrmCompair w(settings, {"坏库", "sqlite://" + testenv::root() + "/nowhere/shop.db", "SQLITE", QString()}, {});
        w.show();
        const QString before = w.WebBrowser_project->toPlainText();
        QTest::mouseClick(w.Button4, Qt::LeftButton);
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY2(m_prompts.messages().first().contains("坏库"), qPrintable(m_prompts.messages().first()));
        // The failed job leaves the view's text unchanged.
        QCOMPARE(w.WebBrowser_project->toPlainText(), before);
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestCompareWindow)
#include "test_comparewindow.moc"
