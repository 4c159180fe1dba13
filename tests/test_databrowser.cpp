// The table data browser: its rules without a window (initial statement per
// database type, which text runs as what kind of statement, the catalog's
// columns and their widths, the field query with its key bound), the window
// driven as a user drives it on a SQLite database (keys, captions, field
// information, exports through the save dialog, failures, a time-out and a
// cancelled statement, the grid fetched as it scrolls), the main window
// opening it, and tabulorix-cli query; then the same on a PostgreSQL server.
#include "testenv.h"

#include "testmodal.h"
#include "testwindow.h"

#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/prompter.h"
#include "livedb/Unit_ViewTableData.h"
#include "livedb/databrowser.h"
#include "livedb/datasourcepanel.h"
#include "livedb/querymodel.h"
#include "liveservers.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>

using namespace livedb;

namespace {

const QString kModel = QStringLiteral("LOCAL_7");
const QString kSource = QStringLiteral("商店库");

// The browsed database: Chinese text, NULLs, dates of three lengths and the
// zero date, an apostrophe, a blank, and a column the catalog does not know.
QString makeShop(const QString &path)
{
    QFile::remove(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-shop"));
        db.setDatabaseName(path);
        if (!db.open())
            return {};
        testenv::execSql(db, "CREATE TABLE customer (id INTEGER PRIMARY KEY, name VARCHAR(40), born DATE, "
                             "joined DATE, balance NUMERIC(10,2), remark TEXT, nickname TEXT)");
        testenv::execSql(db, "INSERT INTO customer VALUES (1,'张三','1990-05-01','2020-01-02 03:04:05',12.5,NULL,'zs')");
        testenv::execSql(db, "INSERT INTO customer VALUES (2,'O''Brien','1899-12-30','2021-06-07',NULL,'it''s',NULL)");
        testenv::execSql(db, "INSERT INTO customer VALUES (3,'','2021-6-7',NULL,0,'备注','  ')");
        testenv::execSql(db, "CREATE TABLE \"order items\" (qty INTEGER)");
        testenv::execSql(db, "INSERT INTO \"order items\" VALUES (5)");
        testenv::execSql(db, "CREATE TABLE big (n INTEGER)");
        testenv::execSql(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<1000) "
                             "INSERT INTO big SELECT x FROM c");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-shop"));
    return path;
}

// The catalog's columns of CUSTOMER (NICKNAME is not among them).
void addCatalogColumns()
{
    struct Col { const char *name, *desc, *type, *length, *memo; };
    const Col cols[] = {{"ID", "编号", "INTEGER", "", "主键"},
                        {"NAME", "姓名", "VARCHAR2", "40", ""},
                        {"BORN", "生日", "DATE", "", ""},
                        {"JOINED", "加入时间", "DATE", "", ""},
                        {"BALANCE", "余额", "NUMBER", "22", ""},
                        {"REMARK", "备注说明", "VARCHAR2", "200", "自由文字"}};
    int order = 0;
    for (const Col &c : cols)
        QVERIFY(testenv::execSql(catalog::db(),
                                 "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,DATA_TYPE,DATA_LENGTH,"
                                 "FILED_MEMO,FIELD_ORDER) VALUES (?,?,?,?,?,?,?,?)",
                                 {kModel, "CUSTOMER", c.name, QString::fromUtf8(c.desc), c.type, c.length,
                                  QString::fromUtf8(c.memo), ++order}));
}

DataSourceDef sqliteSource(const QString &file)
{
    DataSourceDef s;
    s.key = kSource;
    s.connStr = "sqlite://" + file;
    s.dbType = QStringLiteral("SQLITE");
    return s;
}

bool waitIdle(TfrmViewTableData *w) { return QTest::qWaitFor([w] { return w->btnExec->isEnabled(); }, 10000); }

QStringList captions(const TfrmViewTableData *w) { return w->gridModel()->captions(); }

// Replaces the editor's text and runs it with F8.
void runSql(TfrmViewTableData *w, const QString &sql)
{
    w->MemoSQL->setPlainText(sql);
    QTest::keyClick(w->MemoSQL, Qt::Key_F8);
    QVERIFY(waitIdle(w));
}

struct Run {
    int code = -2;
    QString out, err;
};

Run runCli(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TABULORIX_HOME", testenv::programDir());
    env.remove("DISPLAY");
    p.setProcessEnvironment(env);
    p.start(testenv::buildBinDir() + "/tabulorix-cli", args);
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestDataBrowser : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    QString m_shop;

    std::unique_ptr<TfrmViewTableData> openBrowser(const QString &table = QStringLiteral("CUSTOMER"))
    {
        auto w = std::make_unique<TfrmViewTableData>(kModel, table, sqliteSource(m_shop));
        w->show();
        if (!waitIdle(w.get()))
            qWarning("the first statement did not finish");
        return w;
    }

private slots:
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        m_shop = makeShop(testenv::root() + "/shop.db");
        QVERIFY(!m_shop.isEmpty());
        addCatalogColumns();
    }
    void cleanup()
    {
        catalog::closeCatalog();
        setPrompter(nullptr);
    }
    void cleanupTestCase() { liveservers::stopAll(); }

    // ---- rules without a window ------------------------------------------------------

    void initialStatementPerType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        QTest::newRow("oracle") << "ORACLE" << "T" << "SELECT * FROM T WHERE ROWNUM<=200";
        QTest::newRow("sql server") << "SQL SERVER" << "T" << "SELECT top 200 * FROM T";
        QTest::newRow("postgresql") << "POSTGRESQL" << "T" << "SELECT * FROM T LIMIT 200";
        QTest::newRow("mysql") << "MYSQL" << "T" << "SELECT * FROM T LIMIT 200";
        QTest::newRow("sqlite") << "SQLITE" << "T" << "SELECT * FROM T LIMIT 200";
        QTest::newRow("access") << "ACCESS" << "T" << "SELECT * FROM T";
        QTest::newRow("db2") << "DB2" << "T" << "SELECT * FROM T";
        QTest::newRow("sybase") << "SYBASE" << "T" << "SELECT * FROM T";
        QTest::newRow("type compared exactly") << "oracle" << "T" << "SELECT * FROM T";
        QTest::newRow("qualified name") << "POSTGRESQL" << "public.T" << "SELECT * FROM public.T LIMIT 200";
        QTest::newRow("blank, postgresql") << "POSTGRESQL" << "ORDER ITEMS" << "SELECT * FROM \"ORDER ITEMS\" LIMIT 200";
        QTest::newRow("quote, oracle") << "ORACLE" << "A\"B" << "SELECT * FROM \"A\"\"B\" WHERE ROWNUM<=200";
        QTest::newRow("blank, mysql") << "MYSQL" << "a b" << "SELECT * FROM `a b` LIMIT 200";
        QTest::newRow("bracket, sql server") << "SQL SERVER" << "a]b" << "SELECT top 200 * FROM [a]]b]";
        QTest::newRow("statement in the name, access") << "ACCESS" << "x; DROP TABLE y" << "SELECT * FROM [x; DROP TABLE y]";
    }
    void initialStatementPerType()
    {
        QFETCH(QString, type);
        QFETCH(QString, table);
        QFETCH(QString, sql);
        QCOMPARE(initialSql(type, table), sql);
    }

    void whatRunsAndAsWhat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("kind");
        QTest::newRow("final semicolon") << "select * from t;" << "" << "select * from t" << "SELECT";
        QTest::newRow("only the last one") << "select 1;;" << "" << "select 1;" << "SELECT";
        QTest::newRow("semicolon before a blank stays") << "select 1; " << "" << "select 1; " << "SELECT";
        QTest::newRow("selection runs") << "select 1; delete from t" << "delete from t;" << "delete from t" << "DELETE";
        QTest::newRow("lower-case update") << "update t set a=1" << "" << "update t set a=1" << "UPDATE";
        QTest::newRow("leading blanks and lines") << "\n\t  insert into t values (1)" << ""
                                                  << "\n\t  insert into t values (1)" << "INSERT";
        QTest::newRow("six characters count as a query") << "drop t" << "" << "drop t" << "SELECT";
        QTest::newRow("drop") << "drop table t" << "" << "drop table t" << "DROP T";
        QTest::newRow("with") << "with a as (select 1) select * from a" << "" << "with a as (select 1) select * from a"
                              << "WITH A";
    }
    void whatRunsAndAsWhat()
    {
        QFETCH(QString, text);
        QFETCH(QString, selection);
        QFETCH(QString, statement);
        QFETCH(QString, kind);
        const QString s = statementToRun(text, selection);
        QCOMPARE(s, statement);
        QCOMPARE(statementKind(s), kind);
    }

    void catalogColumnsLookupAndWidths()
    {
        // A second model's column of the same table must not come along.
        QVERIFY(testenv::execSql(catalog::db(),
                                 "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FIELD_ORDER) VALUES ('LOCAL_8','CUSTOMER','X',1)"));
        const Result<ObjFieldDtls> fields = loadObjFields(catalog::db(), kModel, "CUSTOMER");
        QVERIFY(fields.has_value());
        QStringList names;
        for (const ObjFieldDtl &f : *fields)
            names << f.name;
        QCOMPARE(names, QStringList({"ID", "NAME", "BORN", "JOINED", "BALANCE", "REMARK"}));
        QCOMPARE(fields->at(0).length, 0); // empty in the catalog
        QCOMPARE(fields->at(5), (ObjFieldDtl{"REMARK", "VARCHAR2", "备注说明", "自由文字", 200}));

        // By name or description, without regard to case; else a made-up record.
        QCOMPARE(findField(*fields, "name", FindBy::Name).desc, QStringLiteral("姓名"));
        QCOMPARE(findField(*fields, "余额", FindBy::Description).name, QStringLiteral("BALANCE"));
        QCOMPARE(findField(*fields, "余额", FindBy::Name), (ObjFieldDtl{"余额", "未知", "余额", "未知", 0}));

        QCOMPARE(columnWidth(fields->at(5)), 150); // length 200
        QCOMPARE(columnWidth(fields->at(1)), 150); // length 40
        QCOMPARE(columnWidth(fields->at(2)), 120); // DATE
        QCOMPARE(columnWidth(fields->at(4)), 100); // length 22
        QCOMPARE(columnWidth(fields->at(0)), 70);
        QCOMPARE(columnWidth(ObjFieldDtl{"D", "date", "", "", 45}), 150); // the length comes first
        QCOMPARE(columnWidth(findField(*fields, "nickname", FindBy::Name)), 70);
    }

    void fieldQueryBindsTheKey_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QVariant>("bound");
        QTest::newRow("like wraps in %") << "like" << "Bri" << "SELECT * FROM CUSTOMER WHERE NAME like '%Bri%'"
                                         << QVariant("%Bri%");
        QTest::newRow("a number stays a text") << ">" << "5" << "SELECT * FROM CUSTOMER WHERE NAME > '5'"
                                               << QVariant("5");
        QTest::newRow("apostrophe") << "=" << " O'Brien " << "SELECT * FROM CUSTOMER WHERE NAME = 'O''Brien'"
                                    << QVariant("O'Brien");
    }
    void fieldQueryBindsTheKey()
    {
        QFETCH(QString, op);
        QFETCH(QString, key);
        QFETCH(QString, display);
        QFETCH(QVariant, bound);
        const Result<BoundStatement> q = fieldQuery("SQLITE", "CUSTOMER", "NAME", op, key);
        QVERIFY(q.has_value());
        QCOMPARE(q->displayText, display);
        QCOMPARE(q->sql, display.left(display.indexOf(op + ' ') + op.size() + 1) + '?');
        QCOMPARE(q->binds, QVariantList({bound}));
    }
    void fieldQueryRefusesAnUnknownOperator()
    {
        const Result<BoundStatement> q = fieldQuery("SQLITE", "T", "A", "= 1 OR 1 =", "x");
        QVERIFY(!q.has_value());
        QCOMPARE(fieldQuery("SQLITE", "T", "a b", "=", "x")->sql, QStringLiteral("SELECT * FROM T WHERE \"a b\" = ?"));
    }

    void statusTexts()
    {
        QCOMPARE(selectStatusText(3, true, 250), QStringLiteral("总计3条记录,执行时间0.25秒"));
        QCOMPARE(selectStatusText(500, false, 2000), QStringLiteral("总计500+条记录,执行时间2秒"));
        QCOMPARE(changeStatusText("UPDATE", 2, 1234), QStringLiteral("总计UPDATE2条记录,执行时间1.234秒"));
    }

    // ---- the window ---------------------------------------------------------------------

    void opensWithTheTableAndItsDescriptions()
    {
        auto w = openBrowser();
        QCOMPARE(w->windowTitle(), QStringLiteral("浏览CUSTOMER"));
        QCOMPARE(w->MemoSQL->toPlainText(), QStringLiteral("SELECT * FROM CUSTOMER LIMIT 200"));
        QVERIFY(m_prompts.messages().isEmpty());
        QCOMPARE(w->gridModel()->rowCount(), 3);
        QCOMPARE(captions(w.get()), QStringList({"编号", "姓名", "生日", "加入时间", "余额", "备注说明", "nickname"}));
        QList<int> widths;
        for (int i = 0; i < 7; ++i)
            widths << w->DBGrid1->columnWidth(i);
        QCOMPARE(widths, QList<int>({70, 150, 120, 120, 100, 150, 70}));
        QCOMPARE(w->gridModel()->index(0, 1).data().toString(), QStringLiteral("张三"));
        QCOMPARE(w->gridModel()->index(0, 5).data().toString(), QString()); // NULL
        QVERIFY2(QRegularExpression("^总计3条记录,执行时间[0-9.]+秒$").match(w->statusPanel->text()).hasMatch(),
                 qPrintable(w->statusPanel->text()));
        // The first column's entry, and the query's column list.
        QCOMPARE(w->txtFieldname->text(), QStringLiteral("ID"));
        QCOMPARE(w->txtFieldMemo->toPlainText(), QStringLiteral("主键"));
        QCOMPARE(w->combo_fieldName->count(), 6);
        QCOMPARE(w->combo_fieldName->currentText(), QStringLiteral("ID"));
        QCOMPARE(w->combobox_lj->currentText(), QStringLiteral("="));
        QVERIFY(w->CheckBox1->isChecked());

        // A click in a column shows its entry; a column the catalog lacks shows the placeholders.
        QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, w->DBGrid1->visualRect(w->gridModel()->index(1, 5)).center());
        QCOMPARE(w->txtFieldDesc->text(), QStringLiteral("备注说明"));
        QCOMPARE(w->txtFieldLength->text(), QStringLiteral("200"));
        QCOMPARE(w->combo_fieldName->currentText(), QStringLiteral("REMARK"));
        w->DBGrid1->setCurrentIndex(w->gridModel()->index(1, 6));
        QCOMPARE(w->txtFieldname->text(), QStringLiteral("nickname"));
        QCOMPARE(w->txtFieldType->text(), QStringLiteral("未知"));
        QCOMPARE(w->txtFieldMemo->toPlainText(), QStringLiteral("未知"));
        w->close();
    }

    void asksForTheNameOfAYearMonthTable()
    {
        // Both questions are asked; the second answer wins; a cancelled one keeps the catalog name.
        m_prompts.textAnswers = {"ignored", "customer"};
        auto w = openBrowser("CUSTOMER_YYYY_XXX");
        QCOMPARE(m_prompts.shown.size(), 2);
        QCOMPARE(m_prompts.shown.at(0).title, QStringLiteral("表名设置"));
        QCOMPARE(m_prompts.shown.at(0).text, QStringLiteral("设置您的表名年月"));
        QCOMPARE(m_prompts.shown.at(0).initial, QStringLiteral("CUSTOMER_YYYY_XXX"));
        QCOMPARE(m_prompts.shown.at(1).text, QStringLiteral("设置您的表名"));
        QCOMPARE(w->windowTitle(), QStringLiteral("浏览customer"));
        QCOMPARE(w->MemoSQL->toPlainText(), QStringLiteral("SELECT * FROM customer LIMIT 200"));
        QCOMPARE(w->gridModel()->rowCount(), 3);
        w->close();

        m_prompts = ScriptedPrompter();
        m_prompts.textAnswers = {""}; // cancelled
        auto v = openBrowser("log_yyyy");
        QCOMPARE(v->workingTableName(), QStringLiteral("log_yyyy"));
        QCOMPARE(m_prompts.messages().size(), 1); // no such table
        v->close();
    }

    void keysRunTheStatement_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("runs");
        QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+keypad Enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
        QTest::newRow("Alt+S") << int(Qt::Key_S) << int(Qt::AltModifier) << true;
        QTest::newRow("F8") << int(Qt::Key_F8) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+F8") << int(Qt::Key_F8) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Shift+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt+S") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    }
    void keysRunTheStatement()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, runs);
        auto w = openBrowser();
        w->MemoSQL->setPlainText("SELECT * FROM customer WHERE id = 2");
        w->MemoSQL->moveCursor(QTextCursor::End);
        QTest::keyClick(w->MemoSQL, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(waitIdle(w.get()));
        QTest::qWait(50);
        QVERIFY(waitIdle(w.get()));
        QCOMPARE(w->gridModel()->rowCount(), runs ? 1 : 3);
        w->close();
    }

    void selectionAndChangeStatements()
    {
        auto w = openBrowser();
        // Only the selection runs, without its final ";".
        w->MemoSQL->setPlainText("SELECT * FROM customer;\nSELECT * FROM customer WHERE id > 1;");
        QTextCursor c = w->MemoSQL->textCursor();
        c.setPosition(24);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        w->MemoSQL->setTextCursor(c);
        QTest::mouseClick(w->btnExec, Qt::LeftButton);
        QVERIFY(waitIdle(w.get()));
        QCOMPARE(w->gridModel()->rowCount(), 2);

        // A lower-case update runs as UPDATE and says how many rows it changed.
        runSql(w.get(), "update customer set remark = 'x' where id < 3;");
        QVERIFY2(QRegularExpression("^总计UPDATE2条记录,执行时间[0-9.]+秒$").match(w->statusPanel->text()).hasMatch(),
                 qPrintable(w->statusPanel->text()));
        QCOMPARE(w->gridModel()->rowCount(), 0);

        // DROP runs nothing and says nothing.
        const QString before = w->statusPanel->text();
        runSql(w.get(), "drop table customer");
        QVERIFY(m_prompts.messages().isEmpty());
        QCOMPARE(w->statusPanel->text(), before);
        runSql(w.get(), "SELECT remark FROM customer ORDER BY id");
        QCOMPARE(w->gridModel()->rowCount(), 3);
        QCOMPARE(w->gridModel()->index(1, 0).data().toString(), QStringLiteral("x"));
        w->close();
    }

    void aFailingStatementSaysWhy()
    {
        auto w = openBrowser();
        const QString before = w->statusPanel->text();
        runSql(w.get(), "SELECT * FROM customer WHERE");
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY2(m_prompts.messages().first().contains("incomplete input"), qPrintable(m_prompts.messages().first()));
        QCOMPARE(w->statusPanel->text(), before);
        QVERIFY(w->btnExec->isEnabled());
        QVERIFY(!w->btnCancel->isEnabled());
        // The window goes on working.
        runSql(w.get(), "SELECT * FROM customer");
        QCOMPARE(w->gridModel()->rowCount(), 3);
        w->close();
    }

    void aLongStatementStopsAtTheTimeOutOrWhenCancelled()
    {
        const QString endless = "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                "SELECT x FROM c)";
        auto w = openBrowser();
        w->setTimeoutMs(300);
        QElapsedTimer clock;
        clock.start();
        runSql(w.get(), endless);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(m_prompts.messages(), QStringList({"SQL执行超过0.3秒,已停止。"}));

        w->setTimeoutMs(60000);
        w->MemoSQL->setPlainText(endless);
        QTest::mouseClick(w->btnExec, Qt::LeftButton);
        QTest::qWait(200);
        QVERIFY(!w->btnExec->isEnabled());
        QVERIFY(w->btnCancel->isEnabled());
        QTest::mouseClick(w->btnCancel, Qt::LeftButton);
        QVERIFY(waitIdle(w.get()));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("SQL的执行已取消。"));
        // The session is still good for the next statement.
        runSql(w.get(), "SELECT * FROM customer");
        QCOMPARE(w->gridModel()->rowCount(), 3);
        w->close();
    }

    void theGridFetchesAsItScrolls()
    {
        auto w = openBrowser();
        w->gridModel()->setPageSize(100);
        runSql(w.get(), "SELECT * FROM big ORDER BY n");
        QCOMPARE(w->gridModel()->rowCount(), 100);
        QVERIFY(!w->gridModel()->atEnd());
        QVERIFY(w->statusPanel->text().startsWith(QStringLiteral("总计100+条记录")));
        for (int i = 0; i < 40 && !w->gridModel()->atEnd(); ++i) {
            w->DBGrid1->scrollToBottom();
            QTest::qWait(20);
        }
        QVERIFY(w->gridModel()->atEnd());
        QCOMPARE(w->gridModel()->rowCount(), 1000);
        QCOMPARE(w->gridModel()->index(999, 0).data().toString(), QStringLiteral("1000"));
        QVERIFY(w->statusPanel->text().startsWith(QStringLiteral("总计1000条记录")));
        w->close();
    }

    void captionsToggle()
    {
        auto w = openBrowser();
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
        QCOMPARE(captions(w.get()), QStringList({"ID", "NAME", "BORN", "JOINED", "BALANCE", "REMARK", "nickname"}));
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
        QCOMPARE(captions(w.get()), QStringList({"编号", "姓名", "生日", "加入时间", "余额", "备注说明", "nickname"}));
        // A statement run while unchecked shows names.
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
        runSql(w.get(), "SELECT name, id FROM customer");
        QCOMPARE(captions(w.get()), QStringList({"NAME", "ID"}));
        w->close();
    }

    void fieldQueryRunsWithTheKeyBound()
    {
        auto w = openBrowser();
        // No key: told, nothing runs.
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList({"请您输入查询关键字!"}));
        QVERIFY(w->txtKey->hasFocus() || !w->isActiveWindow());

        w->combo_fieldName->setCurrentIndex(1); // NAME
        w->combobox_lj->setCurrentIndex(w->combobox_lj->findText("="));
        typeText(w->txtKey, "O'Brien");
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QVERIFY(waitIdle(w.get()));
        QCOMPARE(w->MemoSQL->toPlainText(), QStringLiteral("SELECT * FROM CUSTOMER WHERE NAME = 'O''Brien'"));
        QCOMPARE(w->gridModel()->rowCount(), 1);
        QCOMPARE(w->gridModel()->index(0, 0).data().toString(), QStringLiteral("2"));

        w->combo_fieldName->setCurrentIndex(1); // the run showed the first column's entry
        w->combobox_lj->setCurrentIndex(w->combobox_lj->findText("like"));
        w->txtKey->setText("三");
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QVERIFY(waitIdle(w.get()));
        QCOMPARE(w->MemoSQL->toPlainText(), QStringLiteral("SELECT * FROM CUSTOMER WHERE NAME like '%三%'"));
        QCOMPARE(w->gridModel()->rowCount(), 1);
        QCOMPARE(m_prompts.messages().size(), 1);
        w->close();
    }

    void aTableNameWithBlanksIsQuoted()
    {
        auto w = openBrowser("ORDER ITEMS");
        QCOMPARE(w->MemoSQL->toPlainText(), QStringLiteral("SELECT * FROM \"ORDER ITEMS\" LIMIT 200"));
        QVERIFY2(m_prompts.messages().isEmpty(), qPrintable(m_prompts.messages().join('|')));
        QCOMPARE(w->gridModel()->rowCount(), 1);
        w->close();
    }

    void insertScriptOfTheEdgeCases_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        const QString head = "INSERT INTO CUSTOMER(ID,NAME,BORN,JOINED,BALANCE,REMARK,nickname) VALUES (";
        QTest::newRow("oracle")
            << "ORACLE"
            << head + "'1','张三',to_date('1990-05-01 00:00:00','YYYY-MM-DD HH24:MI:SS'),"
                      "to_date('2020-01-02 03:04:05','YYYY-MM-DD HH24:MI:SS'),'12.5',null,'zs');\n"
                   + head + "'2','O''Brien',null,to_date('2021-06-07 00:00:00','YYYY-MM-DD HH24:MI:SS'),null,'it''s',null);\n"
                   + head + "'3',null,to_date('2021-6-7','YYYY-MM-DD'),null,'0','备注',null);\n";
        QTest::newRow("sql server")
            << "SQL SERVER"
            << head + "'1','张三','1990-05-01','2020-01-02 03:04:05','12.5',null,'zs');\n" + head
                   + "'2','O''Brien',null,'2021-06-07',null,'it''s',null);\n" + head
                   + "'3',null,'2021-6-7',null,'0','备注',null);\n";
    }
    void insertScriptOfTheEdgeCases()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        auto w = openBrowser();
        QVERIFY(w->CheckBox1->isChecked()); // captions are descriptions: the script still names the columns
        runSql(w.get(), "SELECT * FROM customer ORDER BY id");
        const QString chosen = testenv::root() + "/script";
        QFile::remove(chosen + ".sql");
        m_prompts.textAnswers = {chosen};
        (target == "ORACLE" ? w->NInsertOracle : w->NInsertSqlServer)->trigger();
        QCOMPARE(m_prompts.shown.first().kind, PromptRequest::SaveFile);
        QCOMPARE(m_prompts.shown.first().title, QStringLiteral("导出为"));
        QCOMPARE(m_prompts.shown.first().filter, QStringLiteral("*.sql"));
        QCOMPARE(m_prompts.shown.first().initial, QStringLiteral("CUSTOMER.sql"));
        QCOMPARE(m_prompts.messages(), QStringList({"生成导数据脚本成功！"}));
        QCOMPARE(QString::fromUtf8(testenv::readAll(chosen + ".sql")), expected);

        // Overwriting is asked with Cancel preselected; Cancel leaves the file.
        testenv::writeFile(chosen + ".sql", "old");
        m_prompts = ScriptedPrompter();
        m_prompts.textAnswers = {chosen + ".sql"};
        m_prompts.messageAnswers = {msgbox::IdCancel};
        (target == "ORACLE" ? w->NInsertOracle : w->NInsertSqlServer)->trigger();
        QCOMPARE(m_prompts.messages(), QStringList({QFileInfo(chosen + ".sql").absoluteFilePath() + "已经存在,确实要覆盖吗?"}));
        QVERIFY(m_prompts.shown.last().flags & msgbox::DefButton2);
        QVERIFY(m_prompts.shown.last().flags & msgbox::OkCancel);
        QCOMPARE(testenv::readAll(chosen + ".sql"), QByteArray("old"));
        w->close();
    }

    void gridExportsThroughTheSaveDialog()
    {
        auto w = openBrowser();
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton); // names as captions
        runSql(w.get(), "SELECT id, name, remark FROM customer ORDER BY id");
        const QString chosen = testenv::root() + "/rows";
        QFile::remove(chosen + ".csv");
        m_prompts.textAnswers = {chosen};
        w->NExportCsv->trigger();
        QCOMPARE(m_prompts.shown.first().filter, gridExportFilter(GridFormat::Csv));
        QCOMPARE(m_prompts.shown.first().initial, QStringLiteral("CUSTOMER.csv"));
        QVERIFY2(m_prompts.messages().isEmpty(), qPrintable(m_prompts.messages().join('|')));
        // The file holds the statement's rows with the captions as they stood.
        const QString csv = QString::fromUtf8(testenv::readAll(chosen + ".csv")).remove('\r');
        QCOMPARE(csv, QStringLiteral("ID,NAME,REMARK\n1,张三,\n2,O'Brien,it's\n3,\"\",备注\n"));

        // A cancelled dialog writes nothing; a folder that does not exist fails with a message and no file.
        m_prompts = ScriptedPrompter();
        m_prompts.textAnswers = {""};
        w->NExportXlsx->trigger();
        QVERIFY(m_prompts.messages().isEmpty());
        const QString nowhere = testenv::root() + "/no/such/folder/rows.xls";
        m_prompts.textAnswers = {nowhere};
        w->NExportXls->trigger();
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY(!QFileInfo::exists(nowhere));
        w->close();
    }

    void exportOfAFailedStatementLeavesNoFile()
    {
        auto w = openBrowser();
        // The statement no longer runs by the time of the export: no file under the name.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop-it"));
            db.setDatabaseName(m_shop);
            QVERIFY(db.open());
            QVERIFY(testenv::execSql(db, "DROP TABLE customer"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("drop-it"));
        const QString target = testenv::root() + "/gone.htm";
        m_prompts.textAnswers = {target};
        w->NExportHtm->trigger();
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY2(m_prompts.messages().first().contains("no such table: CUSTOMER"), qPrintable(m_prompts.messages().first()));
        QVERIFY(!QFileInfo::exists(target));
        w->close();
    }

    // ---- from the main window -----------------------------------------------------------

    void mainWindowOpensTheBrowser()
    {
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES (?,?,?)",
                                 {kSource, "sqlite://" + m_shop, "SQLITE"}));
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, '商城')"));
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PDM_DESC, PROJECT_ID, DB_TYPE) "
                                                "VALUES (?, 'shop.pdm', '商城', 1, 'SQLITE')", {kModel}));
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES (?, 'CUSTOMER', '客户')",
                                 {kModel}));
        auto w = openMainWindow();
        const MainControls ui(w.get());
        m_prompts.shown.clear();
        clickItem(ui.Rtreegrps, treeNode(ui.Rtreegrps, kModel));
        QTreeWidgetItem *row = rowWithText(ui.RzListView_PdmDtl, "CUSTOMER");
        QVERIFY(row);

        // No source chosen: told, and the source list drops down.
        doubleClickItem(ui.RzListView_PdmDtl, row);
        QCOMPARE(m_prompts.messages(), QStringList({"请您选择数据源,如果没有设置请进行设置!"}));
        QTRY_VERIFY(ui.comboDB->view()->isVisible());
        ui.comboDB->hidePopup();

        ui.comboDB->setCurrentIndex(ui.comboDB->findText(kSource));
        emit ui.comboDB->activated(ui.comboDB->currentIndex());
        QTRY_VERIFY(w->findChild<DataSourcePanel *>()->isConnected());
        m_prompts.shown.clear();
        QString title, sql;
        int rows = -1;
        onModal<TfrmViewTableData>([&](TfrmViewTableData *b) {
            waitIdle(b);
            title = b->windowTitle();
            sql = b->MemoSQL->toPlainText();
            rows = b->gridModel()->rowCount();
            QTest::mouseClick(b->btnClose, Qt::LeftButton);
        });
        doubleClickItem(ui.RzListView_PdmDtl, row);
        QCOMPARE(title, QStringLiteral("浏览CUSTOMER"));
        QCOMPARE(sql, QStringLiteral("SELECT * FROM CUSTOMER LIMIT 200"));
        QCOMPARE(rows, 3);
        QVERIFY2(m_prompts.messages().isEmpty(), qPrintable(m_prompts.messages().join('|')));
        w->close();
    }

    // ---- the command line ---------------------------------------------------------------

    void commandLineQuery()
    {
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES (?,?,?)",
                                 {"shop", "sqlite://" + m_shop, "SQLITE"}));
        catalog::closeCatalog();
        Run r = runCli({"query", "--source", "shop", "SELECT id, name FROM customer ORDER BY id;"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.remove('\r'), QStringLiteral("id,name\n1,张三\n2,O'Brien\n3,\"\"\n"));

        const QString script = testenv::root() + "/cli";
        r = runCli({"query", "--source", "shop", "--format", "insert-sqlserver", "--table", "dbo.客户", "--out", script,
                    "SELECT id, remark FROM customer WHERE id = 2"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, "1\t" + QDir::toNativeSeparators(script + ".sql") + "\n");
        QCOMPARE(QString::fromUtf8(testenv::readAll(script + ".sql")),
                 QStringLiteral("INSERT INTO [dbo.客户](id,remark) VALUES ('2','it''s');\n"));

        // A failing statement: exit 1, the database's reason, no file.
        r = runCli({"query", "--source", "shop", "--out", testenv::root() + "/bad.csv", "SELECT * FROM nowhere"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("nowhere"), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(testenv::root() + "/bad.csv"));
        // Usage errors: exit 2.
        QCOMPARE(runCli({"query", "--source", "shop", "--format", "insert-oracle", "SELECT 1"}).code, 2);
        QCOMPARE(runCli({"query", "--source", "shop", "--format", "pdf", "SELECT 1"}).code, 2);
        QCOMPARE(runCli({"query", "--source", "shop", "delete from customer"}).code, 2);
        QCOMPARE(runCli({"query", "--source", "nosuch", "SELECT 1"}).code, 1);
        QVERIFY(catalog::openCatalog());
    }

    // ---- a PostgreSQL server --------------------------------------------------------------

    void postgresBrowsingCancelAndTimeOut()
    {
        liveservers::PostgresServer &pg = liveservers::postgres();
        LIVESERVERS_REQUIRE(pg, false);
        QVERIFY(pg.sql("postgres", "DROP DATABASE IF EXISTS browse").has_value());
        QVERIFY(pg.sql("postgres", "CREATE DATABASE browse").has_value());
        QVERIFY(pg.sql("browse", "CREATE TABLE customer (id int PRIMARY KEY, name text, born date, joined timestamp, "
                                 "balance numeric(12,2), remark text, nickname text);"
                                 "INSERT INTO customer VALUES (1,'张三','1990-05-01','2020-01-02 03:04:05',12.5,NULL,'zs'),"
                                 "(2,'O''Brien','1899-12-30','2021-06-07 00:00:00',NULL,'it''s',NULL);"
                                 "CREATE TABLE big AS SELECT g AS n FROM generate_series(1, 5000) g;")
                    .has_value());
        DataSourceDef source;
        source.key = "pg";
        source.connStr = pg.url("browse");
        source.dbType = "POSTGRESQL";
        TfrmViewTableData w(kModel, "CUSTOMER", source);
        w.show();
        QVERIFY(waitIdle(&w));
        QVERIFY2(m_prompts.messages().isEmpty(), qPrintable(m_prompts.messages().join('|')));
        QCOMPARE(w.MemoSQL->toPlainText(), QStringLiteral("SELECT * FROM CUSTOMER LIMIT 200"));
        QCOMPARE(w.gridModel()->rowCount(), 2);
        QCOMPARE(w.gridModel()->index(0, 3).data().toString(), QStringLiteral("2020-01-02 03:04:05"));
        QCOMPARE(w.gridModel()->index(0, 4).data().toString(), QStringLiteral("12.50"));
        QCOMPARE(captions(&w).first(), QStringLiteral("编号"));

        // Key bound on a server that types its parameters.
        w.combo_fieldName->setCurrentIndex(0); // ID
        w.combobox_lj->setCurrentIndex(w.combobox_lj->findText(">"));
        typeText(w.txtKey, "1");
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        QVERIFY(waitIdle(&w));
        QVERIFY2(m_prompts.messages().isEmpty(), qPrintable(m_prompts.messages().join('|')));
        QCOMPARE(w.gridModel()->rowCount(), 1);

        // A result larger than the first page stays open beyond the time-out while the user looks.
        w.setTimeoutMs(1000);
        w.gridModel()->setPageSize(1000);
        runSql(&w, "SELECT n FROM big ORDER BY n");
        QCOMPARE(w.gridModel()->rowCount(), 1000);
        QTest::qWait(1500);
        while (!w.gridModel()->atEnd()) {
            w.DBGrid1->scrollToBottom();
            QTest::qWait(20);
        }
        QVERIFY2(m_prompts.messages().isEmpty(), qPrintable(m_prompts.messages().join('|')));
        QCOMPARE(w.gridModel()->rowCount(), 5000);

        runSql(&w, "SELECT pg_sleep(5)");
        QCOMPARE(m_prompts.messages(), QStringList({"SQL执行超过1秒,已停止。"}));
        w.setTimeoutMs(60000);
        w.MemoSQL->setPlainText("SELECT pg_sleep(30)");
        QTest::mouseClick(w.btnExec, Qt::LeftButton);
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(w.btnCancel, Qt::LeftButton);
        QVERIFY(waitIdle(&w));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("SQL的执行已取消。"));
        runSql(&w, "SELECT 1 AS one");
        QCOMPARE(w.gridModel()->rowCount(), 1);
        w.close();
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestDataBrowser)
#include "test_databrowser.moc"
