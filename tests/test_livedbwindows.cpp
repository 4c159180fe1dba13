// The live-database side of the main window, as a user drives it: the
// data-source box connects and disconnects, and the import of a database's
// tables lists them in the table-list window, ticks them by its rules and
// writes the ticked ones as a new model (or nothing, saying why).
#include "testenv.h"

#include "testmodal.h"
#include "testwindow.h"

#include "app/Unit_app.h"
#include "browser/projects.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/prompter.h"
#include "livedb/Unit_TableList.h"
#include "livedb/datasourcepanel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStatusBar>

namespace {

const QString kGood = QStringLiteral("本地库");
const QString kMissing = QStringLiteral("坏库");

// A small database file: two tables, one with a key, defaults and NOT NULL.
QString makeShopDatabase(const QString &path)
{
    // Removes any file left by an earlier run, because the CREATE TABLE statements below would
    // fail on tables that already exist.
    QFile::remove(path);
    {
        // The inner scope destroys this handle before removeDatabase runs, so Qt does not find the
        // named connection still in use. The name also keeps it apart from the default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-shop"));
        db.setDatabaseName(path);
        // On failure the empty path is returned, and init rejects it with its isEmpty check.
        if (!db.open())
            return {};
        // customer carries a key, a NOT NULL column and a default so the import test can read them
        // back per column. The expected rows are "ID:1:0:", "NAME:0:1:" and "MEMO:0:0:'x'".
        testenv::execSql(db, "CREATE TABLE customer (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, memo TEXT DEFAULT 'x')");
        testenv::execSql(db, "CREATE TABLE order_item (id INTEGER PRIMARY KEY, qty NUMERIC(10,2))");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-shop"));
    return path;
}

// Drops a table through a connection of its own, outside the window's, so a listed table can
// disappear before the import runs. A failing QVERIFY here leaves only this helper; the failure is
// still recorded for the test.
void dropTable(const QString &path, const QString &table)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop-shop"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(testenv::execSql(db, "DROP TABLE " + table));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("drop-shop"));
}

int count(const QString &sql)
{
    QSqlQuery q(catalog::db());
    // Gives -1 when the query fails or returns no row, so a broken query never passes for a count
    // of 0.
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

// Chooses an item of the source list from its drop-down, as a user does.
void chooseSource(QComboBox *combo, const QString &text)
{
    // A text that is not in the list fails at once, and the message names the missing text.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Opens the drop-down and clicks the row, so the combo reacts as it does to a user's pick. A
    // plain setCurrentIndex would not emit signals such as activated.
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    // Waits up to two seconds for the popup to show before its row geometry is read.
    QVERIFY(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
    // visualRect is in viewport coordinates, which is why the click below goes to the viewport.
    const QRect row = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    // Waits for the popup to close, so the caller sees the state after the choice.
    QVERIFY(QTest::qWaitFor([view] { return !view->isVisible(); }, 2000));
}

// Collects the first-column text of the top-level rows, top to bottom.
QStringList rowTexts(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// Gives one entry per top-level row, true only for Qt::Checked, so a partly checked row counts as
// unticked.
QList<bool> ticks(const QTreeWidget *list)
{
    QList<bool> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << (list->topLevelItem(i)->checkState(0) == Qt::Checked);
    return out;
}

} // namespace

class TestLiveDbWindows : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    // Path of the shop database made in init; dropTable also works on it.
    QString m_shop;

    // Clears what the prompter recorded during start-up, so a test's message checks count only
    // what happens after the window is open.
    std::unique_ptr<Tfrmmain> openWindow()
    {
        auto w = openMainWindow();
        m_prompts.shown.clear();
        return w;
    }

    // Finds the first DataSourcePanel among the window's descendants.
    DataSourcePanel *panel(Tfrmmain *w) { return w->findChild<DataSourcePanel *>(); }

    // The window connected to the good source with project 1 selected.
    std::unique_ptr<Tfrmmain> connectedWindow()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        chooseSource(ui.comboDB, kGood);
        // Only warns, because QVERIFY cannot be used in a function that returns a value. The
        // caller's own checks then fail with the prompts logged here.
        if (!panel(w.get())->isConnected())
            qWarning("not connected: %s", qPrintable(m_prompts.messages().join('|')));
        // Selects the node with key "1", which the test expects the project inserted in init to
        // get. Without a selected project, importFromDatabase only reports that one is missing.
        clickItem(ui.Rtreegrps, treeNode(ui.Rtreegrps, "1"));
        return w;
    }

private slots:
    void init()
    {
        // A fresh prompter is installed first, so any message shown while the catalog is prepared
        // is recorded and not shown.
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        m_shop = makeShopDatabase(testenv::root() + "/shop.db");
        QVERIFY(!m_shop.isEmpty());
        // Registers two SQLite sources. kMissing points into a nowhere folder that is never
        // created, so connecting to it is expected to fail.
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES (?,?,?),(?,?,?)",
                                 {kGood, "sqlite://" + m_shop, "SQLITE", kMissing,
                                  "sqlite://" + testenv::root() + "/nowhere/shop.db", "SQLITE"}));
        // The only project; connectedWindow clicks its node.
        QVERIFY(insertProject(catalog::db(), QStringLiteral("商城"), QString()).has_value());
    }
    void cleanup()
    {
        // Closes the catalog so the next init can reset the program folder and open it again.
        catalog::closeCatalog();
        setPrompter(nullptr);
    }

    void sourceListConnectsAndDisconnects()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        DataSourcePanel *box = panel(w.get());
        QStringList items;
        for (int i = 0; i < ui.comboDB->count(); ++i)
            items << ui.comboDB->itemText(i);
        // The two sources come before the two command items, and not in the order init inserted
        // them.
        QCOMPARE(items, QStringList({kMissing, kGood, "[关闭连接]", "[设置..]"}));
        // At start no entry is current.
        QCOMPARE(ui.comboDB->currentIndex(), -1);

        chooseSource(ui.comboDB, kGood);
        QVERIFY(box->isConnected());
        QCOMPARE(box->source().key, kGood);
        QVERIFY(m_prompts.messages().isEmpty());

        // Choosing the close-connection item disconnects, and the item stays as the combo's text.
        chooseSource(ui.comboDB, "[关闭连接]");
        QVERIFY(!box->isConnected());
        QCOMPARE(ui.comboDB->currentText(), QStringLiteral("[关闭连接]"));

        // A source that cannot be opened: its error, naming it; nothing chosen.
        chooseSource(ui.comboDB, kMissing);
        QVERIFY(!box->isConnected());
        // Exactly one message: the failed connect reports once, naming the source.
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY2(m_prompts.messages().first().contains(kMissing), qPrintable(m_prompts.messages().first()));
        QCOMPARE(ui.comboDB->currentIndex(), -1);
        w->close();
    }

    void tableListTicksAndImportsTheTickedTables()
    {
        auto w = connectedWindow();
        QStringList rows;
        QString dbType, title, countAfterLoad, countAfterUntick;
        QList<bool> afterInverse, afterSecondInverse, afterAll;
        bool allAfterInverse = true;
        // The handler is set before the call that opens the dialog, because it acts on the dialog
        // while it is open. Results are copied into locals and compared only after
        // importFromDatabase returns.
        onModal<TfrmTableList>([&](TfrmTableList *t) {
            // Waits up to five seconds for rows, so no row is assumed present when the dialog
            // first shows.
            QVERIFY(QTest::qWaitFor([t] { return t->tableList->topLevelItemCount() > 0; }, 5000));
            title = t->windowTitle();
            dbType = t->txtDbType->text();
            rows = rowTexts(t->tableList);
            countAfterLoad = t->StatusBar_txl->currentMessage();
            QTreeWidgetItem *order = rowWithText(t->tableList, "ORDER_ITEM");
            // Unticking through the item, not the mouse, must still update the status count from 2
            // to 1.
            order->setCheckState(0, Qt::Unchecked); // by hand
            countAfterUntick = t->StatusBar_txl->currentMessage();
            // Starting from CUSTOMER ticked and ORDER_ITEM unticked, the first click is expected
            // to leave both ticked with chkAll off. The second click leaves both unticked.
            QTest::mouseClick(t->chkInverse, Qt::LeftButton);
            afterInverse = ticks(t->tableList);
            allAfterInverse = t->chkAll->isChecked();
            QTest::mouseClick(t->chkInverse, Qt::LeftButton);
            afterSecondInverse = ticks(t->tableList);
            // From both unticked, chkAll ticks both.
            QTest::mouseClick(t->chkAll, Qt::LeftButton);
            afterAll = ticks(t->tableList);
            // ORDER_ITEM is unticked again, so only CUSTOMER is imported; the TABLE_INFO count of
            // 1 checks this.
            order->setCheckState(0, Qt::Unchecked);
            QTest::mouseClick(t->btnExec, Qt::LeftButton);
        });
        w->importFromDatabase();

        QCOMPARE(title, QStringLiteral("选择要导入字典的表"));
        QCOMPARE(dbType, QStringLiteral("SQLITE"));
        // Listed in capitals, though the tables were created in lower case.
        QCOMPARE(rows, QStringList({"CUSTOMER", "ORDER_ITEM"}));
        QCOMPARE(countAfterLoad, QStringLiteral("您选择了2个表"));
        QCOMPARE(countAfterUntick, QStringLiteral("您选择了1个表"));
        QCOMPARE(afterInverse, QList<bool>({true, true}));
        QVERIFY(!allAfterInverse);
        QCOMPARE(afterSecondInverse, QList<bool>({false, false}));
        QCOMPARE(afterAll, QList<bool>({true, true}));
        QVERIFY2(m_prompts.messages().isEmpty(), qPrintable(m_prompts.messages().join('|')));

        // One new model of project 1, named after the source, with the ticked table.
        QSqlQuery q(catalog::db());
        // Exactly one model for project 1. Its PDM_FILE holds the source key and its DB_TYPE the
        // source's type.
        QVERIFY(q.exec("SELECT PDM_ID, PDM_FILE, DB_TYPE FROM PDM_INFO WHERE PROJECT_ID='1'"));
        QVERIFY(q.next());
        const QString model = q.value(0).toString();
        QCOMPARE(q.value(1).toString(), kGood);
        QCOMPARE(q.value(2).toString(), QStringLiteral("SQLITE"));
        QVERIFY(!q.next());
        QCOMPARE(count("SELECT COUNT(*) FROM TABLE_INFO WHERE PDM_ID='" + model + "'"), 1);
        QVERIFY(q.exec("SELECT FIELD_NAME, IS_PKEY, CAN_NULL, F_DEFAULT_VALUE FROM TABLE_FIELDS WHERE PDM_ID='" + model
                       + "' AND TABLE_NAME='CUSTOMER' ORDER BY FIELD_ORDER"));
        QStringList columns;
        while (q.next())
            columns << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}.join(':');
        // Each entry is field name, IS_PKEY, CAN_NULL and default, joined by colons, in field
        // order. The default keeps its quotes.
        QCOMPARE(columns, QStringList({"ID:1:0:", "NAME:0:1:", "MEMO:0:0:'x'"}));
        // The tree shows it under the project.
        QVERIFY(treeNode(MainControls(w.get()).Rtreegrps, model));
        w->close();
    }

    // The four checks run in this order, and each expects its message at the next index of
    // messages(): no source, no project, no connection, no table ticked.
    void importSaysWhatIsMissing()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        w->importFromDatabase(); // no source chosen
        QCOMPARE(m_prompts.messages().value(0), QStringLiteral("请您选择数据源!"));
        // Closes the source list's popup, so the next chooseSource starts from a closed list.
        ui.comboDB->hidePopup();

        chooseSource(ui.comboDB, kGood);
        // Clears both the current item and the selection, so no project counts as selected.
        ui.Rtreegrps->setCurrentItem(nullptr);
        ui.Rtreegrps->clearSelection();
        w->importFromDatabase(); // no project selected
        QCOMPARE(m_prompts.messages().value(1), QStringLiteral("请您选择项目目录!"));

        clickItem(ui.Rtreegrps, treeNode(ui.Rtreegrps, "1"));
        // With the project selected again, only the closed connection is missing for the third
        // check.
        chooseSource(ui.comboDB, "[关闭连接]");
        w->importFromDatabase();
        QCOMPARE(m_prompts.messages().value(2), QStringLiteral("没找到!"));

        chooseSource(ui.comboDB, kGood);
        onModal<TfrmTableList>([&](TfrmTableList *t) {
            QVERIFY(QTest::qWaitFor([t] { return t->tableList->topLevelItemCount() > 0; }, 5000));
            // All rows start ticked, so this click on chkAll unticks them.
            QTest::mouseClick(t->chkAll, Qt::LeftButton); // unticks every row
            QTest::mouseClick(t->btnExec, Qt::LeftButton);
        });
        w->importFromDatabase();
        QCOMPARE(m_prompts.messages().value(3), QStringLiteral("请您选择表!"));
        // Nothing is written when no table is ticked, and no dialog stays open.
        QCOMPARE(count("SELECT COUNT(*) FROM PDM_INFO"), 0);
        QVERIFY(!QApplication::activeModalWidget());
        w->close();
    }

    // A table that goes between listing and import: nothing is written, and
    // the message says why.
    void failedImportLeavesTheCatalogAsItWas()
    {
        auto w = connectedWindow();
        onModal<TfrmTableList>([&](TfrmTableList *t) {
            QVERIFY(QTest::qWaitFor([t] { return t->tableList->topLevelItemCount() > 0; }, 5000));
            // The table is dropped after the list was filled and before the import runs.
            dropTable(m_shop, "order_item");
            QTest::mouseClick(t->btnExec, Qt::LeftButton);
        });
        w->importFromDatabase();
        QCOMPARE(m_prompts.messages().size(), 1);
        // Compared without case because the list shows table names in capitals.
        QVERIFY2(m_prompts.messages().first().contains("order_item", Qt::CaseInsensitive),
                 qPrintable(m_prompts.messages().first()));
        // All three catalog tables stay empty, so no partial model is left behind.
        for (const char *table : {"PDM_INFO", "TABLE_INFO", "TABLE_FIELDS"})
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ") + table), 0);
        w->close();
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestLiveDbWindows)
#include "test_livedbwindows.moc"
