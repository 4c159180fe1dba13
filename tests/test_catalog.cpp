#include "testenv.h"

#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/dialect.h"
#include "common/PubUtils.h"
#include "common/prompter.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {
using testenv::readAll;
using testenv::writeFile;
const QString kModuleMessage = QStringLiteral("系统增加了读取pdm数据字典的模块分支功能。请刷新您导入的每一个pdm文件即可看到字典的模块分支!");


QString schemaText(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString();
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestCatalog : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    int m_seq = 0;

    // A fresh catalog copied from the shipped template, opened on its own connection.
    QSqlDatabase freshCatalog(QString *pathOut = nullptr)
    {
        const QString path = testenv::root() + QStringLiteral("/cat%1.mdb").arg(++m_seq);
        QFile::remove(path);
        QFile::copy(testenv::buildBinDir() + QStringLiteral("/db1.txt"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (pathOut)
            *pathOut = path;
        QString err;
        QSqlDatabase db = catalog::openConnectionTo(path, QStringLiteral("c%1").arg(m_seq), &err);
        if (!db.isOpen())
            qWarning() << err;
        return db;
    }

private slots:
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
    }
    void cleanup() { setPrompter(nullptr); }

    void templateHasOnlyTheBaseTables()
    {
        QSqlDatabase db = freshCatalog();
        QVERIFY(db.isOpen());
        QStringList tables = db.tables(QSql::Tables);
        tables.sort();
        QCOMPARE(tables, QStringList({"PDM_INFO", "PROJECT_INFO", "TABLE_FIELDS", "TABLE_INFO"}));
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "FILED_DESC"), int(dialect::TypeVarChar));
        QCOMPARE(getColumnType(db, "table_fields", "no_such_column"), 0);
        QVERIFY(!hasColumn(db, "PDM_INFO", "DB_TYPE"));
        QVERIFY(hasColumn(db, "pdm_info", "pdm_file"));
        QVERIFY(getTableColumns(db, "NO_SUCH_TABLE").isEmpty());
    }

    void upgradeOfTemplateAddsEverythingAndTellsOnce()
    {
        QSqlDatabase db = freshCatalog();
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME, FILED_DESC, FIELD_ORDER) "
                         "VALUES ('LOCAL_1','T','C','0012 说明',1)"));
        QVERIFY(upgradeSchema(db));
        for (const char *t : {"DB_SRC", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"})
            QVERIFY2(tableExists(db, QString::fromLatin1(t)), t);
        QVERIFY(hasColumn(db, "PDM_INFO", "DB_TYPE"));
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "INT_COUNT"), int(dialect::TypeInteger));
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "DECIMAL_COUNT"), int(dialect::TypeInteger));
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "FILED_DESC"), int(dialect::TypeLongText));
        QCOMPARE(m_prompts.messages(), QStringList{kModuleMessage});
        QCOMPARE(m_prompts.shown.first().title, QStringLiteral("Tabulorix数据字典阅读器"));

        // The rebuilt column table kept its rows (text stays text) and its index.
        QCOMPARE(queryScalar(db, "SELECT FILED_DESC FROM TABLE_FIELDS WHERE FIELD_NAME='C'"), QStringLiteral("0012 说明"));
        QCOMPARE(queryScalar(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='IX_TABLE_FIELDS'"),
                 QStringLiteral("1"));

        // The diagram tables carry their named keys.
        QVERIFY(testenv::execSql(db, "INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1','P-D','n')"));
        QSqlQuery dup(db);
        QVERIFY(!dup.exec("INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1','P-D','other')"));
        QVERIFY(queryScalar(db, "SELECT sql FROM sqlite_master WHERE name='PDM_PDIAGRAMS_TABLE'")
                    .contains("CONSTRAINT PK_PDM_PDIAGRAMS_TABLE PRIMARY KEY (PDM_ID,PDIAGRAM_ID,TABLE_NAME)"));

        // A current catalog is left untouched and nothing more is said.
        const QString before = schemaText(db);
        QVERIFY(upgradeSchema(db));
        QCOMPARE(schemaText(db), before);
        QCOMPARE(m_prompts.messages().size(), 1);
    }

    void upgradeStepsFollowTheirConditions_data()
    {
        QTest::addColumn<QStringList>("prepare");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("hasDbType");
        QTest::addColumn<bool>("hasIntCount");
        QTest::addColumn<bool>("hasDecimalCount");
        QTest::addColumn<int>("messages");

        // Diagram tables exist already: the DB_TYPE column is not looked at.
        QTest::newRow("diagrams present, DB_TYPE missing stays missing")
            << QStringList{"CREATE TABLE PDM_PHYSICALDIAGRAMS (PDM_ID VARCHAR(10), PDIAGRAM_ID VARCHAR(100), PDIAGRAMR_NAME VARCHAR(100))"}
            << true << false << true << true << 0;
        QTest::newRow("link table present: no message")
            << QStringList{"CREATE TABLE PDM_PDIAGRAMS_TABLE (PDM_ID VARCHAR(10), PDIAGRAM_ID VARCHAR(100), TABLE_NAME VARCHAR(200))"}
            << true << true << true << true << 0;
        QTest::newRow("lower-case int_count counts as present")
            << QStringList{"alter table TABLE_FIELDS add int_count INTEGER"} << true << true << true << false << 1;
        // Without FILED_DESC the type change fails and ends the upgrade before the counts.
        QTest::newRow("failing step ends the upgrade")
            << QStringList{"DROP TABLE TABLE_FIELDS", "CREATE TABLE TABLE_FIELDS (PDM_ID VARCHAR(50), TABLE_NAME VARCHAR(200))"}
            << false << true << false << false << 1;
    }

    void upgradeStepsFollowTheirConditions()
    {
        QFETCH(QStringList, prepare);
        QFETCH(bool, complete);
        QFETCH(bool, hasDbType);
        QFETCH(bool, hasIntCount);
        QFETCH(bool, hasDecimalCount);
        QFETCH(int, messages);
        QSqlDatabase db = freshCatalog();
        for (const QString &sql : prepare)
            QVERIFY(testenv::execSql(db, sql));
        QCOMPARE(upgradeSchema(db), complete);
        QCOMPARE(hasColumn(db, "PDM_INFO", "DB_TYPE"), hasDbType);
        QCOMPARE(hasColumn(db, "TABLE_FIELDS", "INT_COUNT"), hasIntCount);
        QCOMPARE(hasColumn(db, "TABLE_FIELDS", "DECIMAL_COUNT"), hasDecimalCount);
        QCOMPARE(int(m_prompts.messages().size()), messages);
        QVERIFY(tableExists(db, "DB_SRC"));
    }

    void dialectPieces()
    {
        QSqlDatabase db = freshCatalog();
        const QString now = queryScalar(db, "SELECT now()");
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(now).hasMatch(), qPrintable(now));
        QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'Sales')"));
        QCOMPARE(queryScalar(db, "SELECT PROJECT_NAME FROM PROJECT_INFO WHERE PROJECT_NAME LIKE '%ALE%'"), QStringLiteral("Sales"));
        QCOMPARE(queryScalar(db, "SELECT " + dialect::concat({"PROJECT_NAME", "'-'", "PROJECT_ID"}) + " FROM PROJECT_INFO"),
                 QStringLiteral("Sales-1"));
        QCOMPARE(dialect::columnType("MEMO"), QStringLiteral("TEXT"));
        QCOMPARE(dialect::columnType("LONG"), QStringLiteral("INTEGER"));
        QCOMPARE(dialect::columnType("VARCHAR(100)"), QStringLiteral("VARCHAR(100)"));
    }

    void filesThatAreNotCatalogs_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expectWord");
        QByteArray jet(512, '\0');
        jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        QTest::newRow("access file of an older installation") << jet << QStringLiteral("Access");
        QTest::newRow("damaged file") << QByteArray("this is not a database at all") << QStringLiteral("已损坏");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("已损坏");
    }

    void filesThatAreNotCatalogs()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expectWord);
        const QString path = testenv::root() + QStringLiteral("/bad.mdb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        QString err;
        QSqlDatabase db = catalog::openConnectionTo(path, "bad", &err);
        QVERIFY(!db.isValid() || !db.isOpen());
        QVERIFY2(err.contains(expectWord), qPrintable(err));
        QVERIFY2(err.contains(QDir::toNativeSeparators(path)), qPrintable(err));
        QCOMPARE(readAll(path), content);
    }

    void sqliteFileWithoutBaseTablesIsRefused()
    {
        const QString path = testenv::root() + QStringLiteral("/other.db");
        {
            QSqlDatabase o = QSqlDatabase::addDatabase("QSQLITE", "other");
            o.setDatabaseName(path);
            QVERIFY(o.open());
            QVERIFY(testenv::execSql(o, "CREATE TABLE SOMETHING (A INTEGER)"));
            o.close();
        }
        QSqlDatabase::removeDatabase("other");
        const QByteArray before = readAll(path);
        QString err;
        QVERIFY(!catalog::openConnectionTo(path, "other2", &err).isValid());
        QVERIFY2(err.contains("已损坏"), qPrintable(err));
        QCOMPARE(readAll(path), before);
    }

    void compactionReplacesTheCatalog()
    {
        QString path;
        {
            QSqlDatabase db = freshCatalog(&path);
            QVERIFY(upgradeSchema(db));
            QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (7, 'kept')"));
            QSqlQuery q(db);
            QVERIFY(q.prepare("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_MEMO) VALUES ('LOCAL_1', ?, ?)"));
            for (int i = 0; i < 2000; ++i) {
                q.addBindValue(QStringLiteral("T%1").arg(i));
                q.addBindValue(QString(400, QLatin1Char('x')));
                QVERIFY(q.exec());
            }
            QVERIFY(testenv::execSql(db, "DELETE FROM TABLE_INFO"));
        }
        catalog::closeConnection(QStringLiteral("c%1").arg(m_seq));
        const qint64 sizeBefore = QFileInfo(path).size();
        QVERIFY(compactCatalog(path));
        QVERIFY(!QFile::exists(tempDir() + "1.mdb"));
        QVERIFY(QFileInfo(path).size() < sizeBefore);
        QString err;
        QSqlDatabase again = catalog::openConnectionTo(path, "again", &err);
        QVERIFY2(again.isOpen(), qPrintable(err));
        QCOMPARE(queryScalar(again, "SELECT PROJECT_NAME FROM PROJECT_INFO WHERE PROJECT_ID=7"), QStringLiteral("kept"));
        catalog::closeConnection("again");
    }

    void failedReplaceLeavesTheCatalogIntact()
    {
        QString path;
        {
            QSqlDatabase db = freshCatalog(&path);
            QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'p')"));
        }
        catalog::closeConnection(QStringLiteral("c%1").arg(m_seq));
        const QByteArray before = readAll(path);
        const QString target = tempDir() + "1.mdb";
        bool replaceCalled = false;
        QVERIFY(!compactDatabase(path, target, [&](const QString &from, const QString &) {
            replaceCalled = QFile::exists(from);
            return false;
        }));
        QVERIFY(replaceCalled);
        QCOMPARE(readAll(path), before);
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(path + ".compact-new"));

        // A source that is not a database fails before anything is replaced.
        const QString junk = testenv::root() + "/junk.mdb";
        QFile j(junk);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write("junk junk junk");
        j.close();
        QVERIFY(!compactCatalog(junk));
        QCOMPARE(readAll(junk), QByteArray("junk junk junk"));
        QVERIFY(!QFile::exists(target));
    }
};

TABULORIX_TEST_MAIN(TestCatalog)
#include "test_catalog.moc"
