/*
 * Tests that importing a live database's table structure into the catalog's PDM_INFO, TABLE_INFO
 * and TABLE_FIELDS rows matches what the server itself reports, that a failed import leaves those
 * tables exactly as they were, and how names, descriptions and defaults are stored. Each test
 * function runs on a fresh catalog connection and project made in init and closed in cleanup. A
 * test opens a LiveSession on a live server, lists its tables, fills a DbImportRequest and calls
 * importFromDatabase. It then reads the catalog back with catalogRows and compares plain string
 * lists.
 */
#include "testenv.h"

#include "liveservers.h"

#include "app/Unit_app.h"
#include "browser/search.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "catalog/searchindex.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/dbimport.h"
#include "livedb/livesession.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using liveservers::mariadb;
using liveservers::postgres;
using livedb::DataSourceDef;
using livedb::LiveSession;

namespace {

// Runs the query with the binds added positionally in order and renders each row as its cells
// joined by '|', with NULL written as "<null>"; a row (1, NULL, 'x') becomes "1|<null>|x". A
// failed query yields the single row "<query failed>", so a comparison fails visibly instead of
// matching an empty expectation.
QStringList catalogRows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    QStringList out;
    if (!q.exec()) {
        qWarning() << q.lastError().text() << sql;
        return {QStringLiteral("<query failed>")};
    }
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Everything an import could write.
QStringList snapshot(const QSqlDatabase &db)
{
    // Ordered by each table's key columns, so two snapshots line up row by row whatever order the
    // rows were inserted in.
    return catalogRows(db, QStringLiteral("SELECT * FROM PDM_INFO ORDER BY PDM_ID"))
         + catalogRows(db, QStringLiteral("SELECT * FROM TABLE_INFO ORDER BY PDM_ID, TABLE_NAME"))
         + catalogRows(db, QStringLiteral("SELECT * FROM TABLE_FIELDS ORDER BY PDM_ID, TABLE_NAME, FIELD_ORDER"));
}

// Compares the shared prefix first so the first differing row is reported with its text, and only
// then the counts.
void compareRows(const QStringList &actual, const QStringList &expected)
{
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i)
        QCOMPARE(actual.at(i), expected.at(i));
    QCOMPARE(actual.size(), expected.size());
}

// Makes the catalog refuse the third column row of SYS_USER, in its engine's own words.
bool refuseAColumnRow(const QSqlDatabase &db)
{
    // Outside PostgreSQL the catalog takes the trigger form with RAISE(ABORT). PostgreSQL needs a
    // plpgsql function first and then a trigger calling it, so both statements must succeed.
    // Either way only the row with TABLE_NAME 'SYS_USER' and FIELD_ORDER 3 is refused.
    if (!testenv::catalogOnPostgres())
        return testenv::execSql(db, QStringLiteral("CREATE TRIGGER refuse_user BEFORE INSERT ON TABLE_FIELDS "
                                                   "WHEN NEW.TABLE_NAME = 'SYS_USER' AND NEW.FIELD_ORDER = 3 "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused by the catalog'); END"));
    return testenv::execSql(db, QStringLiteral("CREATE FUNCTION refuse_user() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                               "IF NEW.TABLE_NAME = 'SYS_USER' AND NEW.FIELD_ORDER = 3 THEN "
                                               "RAISE EXCEPTION 'refused by the catalog'; END IF; RETURN NEW; END $$"))
        && testenv::execSql(db, QStringLiteral("CREATE TRIGGER refuse_user BEFORE INSERT ON TABLE_FIELDS "
                                               "FOR EACH ROW EXECUTE FUNCTION refuse_user()"));
}

// IF EXISTS lets this run after every data row, including those that never created the trigger;
// PostgreSQL names the trigger together with its table.
void acceptEveryColumnRow(const QSqlDatabase &db)
{
    testenv::execSql(db, testenv::catalogOnPostgres() ? QStringLiteral("DROP TRIGGER IF EXISTS refuse_user ON TABLE_FIELDS")
                                                      : QStringLiteral("DROP TRIGGER IF EXISTS refuse_user"));
}

// The same named source on either server, keyed on the ry_vue database;
// failuresLeaveTheCatalogUnchanged checks that the fourth field never appears in an error message.
DataSourceDef ruoYiSource(bool pg)
{
    return {QStringLiteral("RuoYi库"),
            pg ? postgres().url(QStringLiteral("ry_vue"), QStringLiteral("ry")) : mariadb().url(QStringLiteral("ry_vue"), QStringLiteral("ry")),
            pg ? QStringLiteral("POSTGRESQL") : QStringLiteral("MYSQL"), QStringLiteral("Ry-secret-1")};
}

} // namespace

// QTest calls init before and cleanup after each test function and each of its data rows, so every
// case starts on its own catalog.
class TestDbImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // Runs once after all tests, stopping whichever live servers were started.
    void cleanupTestCase() { liveservers::stopAll(); }

    void importEqualsInformationSchema_data();
    void importEqualsInformationSchema();
    void failuresLeaveTheCatalogUnchanged_data();
    void failuresLeaveTheCatalogUnchanged();
    void storesNamesDescriptionsAndDefaultsAsTheDictionaryDoes();

private:
    // Catalog connection for the current test; cleared in cleanup before its connection is closed.
    QSqlDatabase m_db;
    QString m_projectId;
    // Bumped in init so each test's connection gets a distinct name: catalog1, catalog2, and so
    // on.
    int m_seq = 0;
};

void TestDbImport::init()
{
    // A fresh catalog, of the engine this run keeps it in.
    testenv::resetProgramDir();
    QVERIFY(startup::prepareProgramFolder(false));
    // A name not used before, so the new connection cannot clash with one whose close is still
    // pending.
    const Result<QSqlDatabase> opened = catalog::openConnection(QStringLiteral("catalog%1").arg(++m_seq));
    QVERIFY2(opened.has_value(), qPrintable(opened.error()));
    m_db = *opened;
    const Result<QString> project = catalog::ProjectRepository(m_db).insert(QStringLiteral("字典"), QString());
    QVERIFY2(project.has_value(), qPrintable(project.error()));
    m_projectId = *project;
}

void TestDbImport::cleanup()
{
    const QString name = m_db.connectionName();
    // Releases this handle before closing, so no copy of the connection is still held while it is
    // closed.
    m_db = QSqlDatabase();
    catalog::closeConnection(name);
}

void TestDbImport::importEqualsInformationSchema_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("postgres") << "pg";
    QTest::newRow("mariadb") << "my";
}

void TestDbImport::importEqualsInformationSchema()
{
    QFETCH(QString, server);
    const bool pg = server == QLatin1String("pg");
    if (pg)
        LIVESERVERS_REQUIRE(postgres(), true);
    else
        LIVESERVERS_REQUIRE(mariadb(), true);
    auto session = LiveSession::open(ruoYiSource(pg));
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    const auto tables = livedb::listTables(**session);
    QVERIFY2(tables.has_value(), qPrintable(tables.error()));

    QStringList progress;
    livedb::DbImportRequest request;
    request.projectId = m_projectId;
    request.tables = *tables;
    // Collects one formatted status per table; with 25 tables the first reads "1/25" followed by
    // the first table's upper-cased name.
    request.progress = [&](int k, int n, const QString &t) { progress << livedb::dbImportStatus(k, n, t); };
    const auto result = livedb::importFromDatabase(m_db, **session, request);
    QVERIFY2(result.has_value(), qPrintable(result.error()));

    // The new model is named after the source and has its family.
    QCOMPARE(catalogRows(m_db, QStringLiteral("SELECT PDM_ID, PDM_FILE, PDM_DESC, PDM_VER, PROJECT_ID, DB_TYPE, LOCAL_DIR, "
                                              "CASE WHEN PDM_EDIT_DATE IS NULL THEN 0 ELSE 1 END FROM PDM_INFO")),
             QStringList{QStringLiteral("%1|RuoYi库|RuoYi库|1.0|%2|%3|<null>|1")
                             .arg(result->modelId, m_projectId, pg ? QStringLiteral("POSTGRESQL") : QStringLiteral("MYSQL"))});

    QStringList expectedTables;
    // Fixture rows start with the table name; only that first field is upper-cased, and section(…,
    // 1) keeps the whole remainder from field 1 on.
    for (const QString &row : pg ? liveservers::ruoYiTables(postgres()) : liveservers::ruoYiTables(mariadb()))
        expectedTables << row.section(QLatin1Char('|'), 0, 0).toUpper() + QLatin1Char('|') + row.section(QLatin1Char('|'), 1);
    expectedTables.sort();
    QCOMPARE(expectedTables.size(), 25);
    // Rows with a TABLE_MEMO are left out, so any memo written by the import shows up as a missing
    // row.
    QStringList storedTables = catalogRows(m_db, QStringLiteral("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO WHERE PDM_ID=? "
                                                                "AND TABLE_MEMO IS NULL"),
                                           {result->modelId});
    storedTables.sort();
    compareRows(storedTables, expectedTables);

    // table|column|type|length|precision|scale|nullable|default|key|description|position
    QStringList expectedColumns;
    // Builds each expected row in the order of the SELECT below. Descriptions lose CR and LF and
    // are cut to 200 characters, and defaults lose double quotes, with an empty default expected
    // as NULL. Source nullable "1" maps to CAN_NULL "0", so CAN_NULL is 1 for a NOT NULL column.
    // Precision and scale become INT_COUNT and DECIMAL_COUNT.
    for (const QString &row : pg ? liveservers::ruoYiColumns(postgres()) : liveservers::ruoYiColumns(mariadb())) {
        const QStringList f = row.split(QLatin1Char('|'));
        QString description = f[9];
        description.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        QString defaultValue = f[7];
        defaultValue.remove(QLatin1Char('"'));
        expectedColumns << QStringList{f[0].toUpper(), f[1].toUpper(), description.left(200), f[2].toUpper(), f[3],
                                       f[6] == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1"),
                                       defaultValue.isEmpty() ? QStringLiteral("<null>") : defaultValue, f[8], f[10], f[4], f[5]}
                               .join(QLatin1Char('|'));
    }
    // Both lists are sorted, so the order in which the import wrote columns does not matter.
    expectedColumns.sort();
    QStringList columns = catalogRows(m_db, QStringLiteral("SELECT TABLE_NAME, FIELD_NAME, FILED_DESC, DATA_TYPE, DATA_LENGTH, "
                                                           "CAN_NULL, F_DEFAULT_VALUE, IS_PKEY, FIELD_ORDER, INT_COUNT, DECIMAL_COUNT "
                                                           "FROM TABLE_FIELDS WHERE PDM_ID=? AND FIELD_CHECK IS NULL AND FILED_MEMO IS NULL"),
                                      {result->modelId});
    columns.sort();
    compareRows(columns, expectedColumns);
    // A worked case: the BIGINT key SYS_USER.USER_ID is not nullable, has no default and is first,
    // with length and precision 64 on PostgreSQL and 19 on MariaDB.
    QVERIFY(columns.contains(QStringLiteral("SYS_USER|USER_ID|用户ID|BIGINT|%1|1|<null>|1|1|%1|0").arg(pg ? 64 : 19)));

    QCOMPARE(result->tables, 25);
    QCOMPARE(result->columns, int(expectedColumns.size()));
    // One progress call per imported table.
    QCOMPARE(progress.size(), 25);
    QCOMPARE(progress.first(), QStringLiteral("1/25正在提取表%1结构信息").arg(tables->first().name.toUpper()));
    QCOMPARE(progress.last(), QStringLiteral("25/25正在提取表%1结构信息").arg(tables->last().name.toUpper()));

    // Importing again makes a second model beside the first.
    request.tables = {tables->first()};
    request.progress = nullptr;
    const auto again = livedb::importFromDatabase(m_db, **session, request);
    QVERIFY2(again.has_value(), qPrintable(again.error()));
    // A second import creates a new model rather than touching the first, which still holds its 25
    // tables.
    QVERIFY(again->modelId != result->modelId);
    QCOMPARE(catalogRows(m_db, QStringLiteral("SELECT COUNT(*) FROM TABLE_INFO WHERE PDM_ID=?"), {result->modelId}),
             QStringList{QStringLiteral("25")});
    QCOMPARE(catalogRows(m_db, QStringLiteral("SELECT COUNT(*) FROM TABLE_INFO WHERE PDM_ID=?"), {again->modelId}),
             QStringList{QStringLiteral("1")});
}

void TestDbImport::failuresLeaveTheCatalogUnchanged_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message"); // a part of the message

    QTest::newRow("postgres table dropped after listing") << "pg" << "drop" << "gone_table";
    QTest::newRow("mariadb table dropped after listing") << "my" << "drop" << "gone_table";
    // The refusal, cancel and empty-selection cases do not depend on the source engine, so they
    // run on PostgreSQL only.
    QTest::newRow("catalog refuses a column row halfway") << "pg" << "refuse" << "refused by the catalog";
    QTest::newRow("stopped on request halfway") << "pg" << "cancel" << "已取消";
    QTest::newRow("no table chosen") << "pg" << "none" << "请您选择表!";
}

void TestDbImport::failuresLeaveTheCatalogUnchanged()
{
    QFETCH(QString, server);
    QFETCH(QString, failure);
    QFETCH(QString, message);
    const bool pg = server == QLatin1String("pg");
    if (pg)
        LIVESERVERS_REQUIRE(postgres(), true);
    else
        LIVESERVERS_REQUIRE(mariadb(), true);
    // Runs SQL directly on the ry_vue database of the server under test, bypassing the session.
    auto serverSql = [&](const QString &sql) {
        return pg ? postgres().sql(QStringLiteral("ry_vue"), sql) : mariadb().sql(QStringLiteral("ry_vue"), sql);
    };
    // Created before listing so the listed tables include gone_table; it is dropped again after
    // listing, and the import then meets a table that no longer exists.
    if (failure == QLatin1String("drop"))
        QVERIFY(serverSql(QStringLiteral("CREATE TABLE gone_table (id INT PRIMARY KEY);")).has_value());
    auto session = LiveSession::open(ruoYiSource(pg));
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    const auto tables = livedb::listTables(**session);
    QVERIFY2(tables.has_value(), qPrintable(tables.error()));

    // An earlier model stays as it was.
    livedb::DbImportRequest first;
    first.projectId = m_projectId;
    first.tables = tables->mid(0, 2);
    // A two-table model imported before the failure; the snapshot taken after it must survive the
    // failed import unchanged.
    QVERIFY(livedb::importFromDatabase(m_db, **session, first).has_value());
    const QStringList before = snapshot(m_db);

    // Set from the progress callback when the tenth table is reported, so the import is stopped
    // partway after some rows may already be written.
    std::atomic<bool> stop{false};
    livedb::DbImportRequest request;
    request.projectId = m_projectId;
    request.tables = *tables;
    if (failure == QLatin1String("drop")) {
        QVERIFY(serverSql(QStringLiteral("DROP TABLE gone_table;")).has_value());
    } else if (failure == QLatin1String("refuse")) {
        QVERIFY(refuseAColumnRow(m_db));
    } else if (failure == QLatin1String("cancel")) {
        request.cancel = &stop;
        request.progress = [&](int k, int, const QString &) {
            if (k == 10)
                stop = true;
        };
    } else {
        request.tables.clear();
    }
    const auto result = livedb::importFromDatabase(m_db, **session, request);
    QVERIFY(!result.has_value());
    // Each case's error must contain its expected fragment. Every case but the empty selection
    // must also name the source.
    QVERIFY2(result.error().contains(message), qPrintable(result.error()));
    if (failure != QLatin1String("none"))
        QVERIFY2(result.error().contains(QStringLiteral("RuoYi库")), qPrintable(result.error()));
    QVERIFY(!result.error().contains(QStringLiteral("Ry-secret-1")));
    // An identical snapshot means the failed import left no new model, table or column rows
    // behind.
    compareRows(snapshot(m_db), before);
    // The catalog takes the next import as usual.
    acceptEveryColumnRow(m_db);
    request.cancel = nullptr;
    request.tables = tables->mid(0, 5);
    // gone_table is gone from the server by now, so it is removed in case it falls within the
    // first five tables.
    request.tables.removeIf([](const DBTableInfo &t) { return t.name == QLatin1String("gone_table"); });
    QVERIFY(livedb::importFromDatabase(m_db, **session, request).has_value());
}

void TestDbImport::storesNamesDescriptionsAndDefaultsAsTheDictionaryDoes()
{
    LIVESERVERS_REQUIRE(postgres(), false);
    // Two lines joined by CR LF and LF, then 250 copies of one character; after the line breaks
    // are removed and the text is cut to 200, the stored memo is "第一行第二行" (6 characters) plus 194
    // copies.
    const QString longComment = QStringLiteral("第一行\r\n第二行\n") + QString(250, QChar(0x957F));
    // The edge database persists on the server, and CREATE DATABASE fails if repeated, so it is
    // built only once per process.
    static bool made = false;
    if (!made) {
        const auto r = postgres().sql(
            QStringLiteral("postgres"),
            QStringLiteral("CREATE DATABASE edge;\n\\c edge\nCREATE SCHEMA shop;\n"
                           "CREATE TABLE shop.\"MixedCase\" (\"Id\" integer PRIMARY KEY, note varchar(20) DEFAULT '\"q\"', "
                           "memo text, price numeric(12,3) NOT NULL);\n"
                           "COMMENT ON COLUMN shop.\"MixedCase\".memo IS E'%1';\n"
                           "COMMENT ON TABLE shop.\"MixedCase\" IS '';\n"
                           "CREATE TABLE shop.twin (\"ab\" integer, \"AB\" varchar(5));\n"
                           "COMMENT ON TABLE shop.twin IS '  双胞胎  ';\n")
                .arg(QString(longComment).replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QLatin1String("\n"), QLatin1String("\\n"))));
        QVERIFY2(r.has_value(), qPrintable(r.error()));
        made = true;
    }
    // The schema parameter limits the session to the shop schema; this source has an empty fourth
    // field.
    const DataSourceDef source{QStringLiteral("edge"),
                               postgres().url(QStringLiteral("edge")) + QStringLiteral("&schema=shop"),
                               QStringLiteral("POSTGRESQL"), QString()};
    auto session = LiveSession::open(source);
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    const auto tables = livedb::listTables(**session);
    QVERIFY2(tables.has_value(), qPrintable(tables.error()));
    livedb::DbImportRequest request;
    request.projectId = m_projectId;
    request.tables = *tables;
    const auto result = livedb::importFromDatabase(m_db, **session, request);
    QVERIFY2(result.has_value(), qPrintable(result.error()));

    // Names upper-cased, a quoted mixed-case table read under its own name;
    // a missing comment gives the name, a comment is trimmed.
    QCOMPARE(catalogRows(m_db, QStringLiteral("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO WHERE PDM_ID=? ORDER BY TABLE_NAME"),
                         {result->modelId}),
             (QStringList{"MIXEDCASE|MixedCase", "TWIN|双胞胎"}));
    // Expected description for memo, matching the worked numbers at its construction.
    const QString memo = (QStringLiteral("第一行第二行") + QString(250, QChar(0x957F))).left(200);
    QCOMPARE(catalogRows(m_db, QStringLiteral("SELECT TABLE_NAME, FIELD_NAME, FILED_DESC, DATA_TYPE, DATA_LENGTH, CAN_NULL, "
                                              "F_DEFAULT_VALUE, IS_PKEY, FIELD_ORDER, INT_COUNT, DECIMAL_COUNT FROM TABLE_FIELDS "
                                              "WHERE PDM_ID=? ORDER BY TABLE_NAME, FIELD_ORDER"),
                         {result->modelId}),
             (QStringList{
                 "MIXEDCASE|ID|Id|INTEGER|32|1|<null>|1|1|32|0",
                 // The default loses its double quotes; the description its line breaks and all past 200 characters.
                 "MIXEDCASE|NOTE|note|CHARACTER VARYING|20|0|'q'::character varying|0|2|0|0",
                 "MIXEDCASE|MEMO|" + memo + "|TEXT|0|0|<null>|0|3|0|0",
                 "MIXEDCASE|PRICE|price|NUMERIC|12|1|<null>|0|4|12|3",
                 // Two columns whose names differ in letter case only: the last one stays.
                 "TWIN|AB|AB|CHARACTER VARYING|5|0|<null>|0|2|0|0",
             }));
    // On SQLite the import writes the model's search entries with its rows; on
    // PostgreSQL the builder writes them after the commit, and a search scans
    // the model meanwhile. Either way the model is found at once.
    const bool pg = testenv::catalogOnPostgres();
    // Whether the model is still waiting for its search entries depends on the catalog engine, as
    // the comment above describes.
    QCOMPARE(catalog::unindexedModels(m_db).contains(result->modelId), pg);
    const SearchScope model{SearchScope::Model, result->modelId};
    // On PostgreSQL the searches run twice, before and after buildSearchIndex; elsewhere they run
    // once.
    for (int pass = 0; pass < (pg ? 2 : 1); ++pass) {
        if (pass == 1) { // and after the builder
            const Result<void> indexed = catalog::buildSearchIndex(m_db);
            QVERIFY2(indexed.has_value(), qPrintable(indexed.error()));
            QVERIFY(!catalog::unindexedModels(m_db).contains(result->modelId));
        }
        // value_or({}) and value(0) give an empty hit when the search fails or finds nothing, so
        // the comparison fails instead of crashing.
        QCOMPARE(runSearch(m_db, QStringLiteral("第二行"), true, model).value_or({}).value(0).tableName, QStringLiteral("MIXEDCASE"));
        QCOMPARE(runSearch(m_db, QStringLiteral("双胞胎"), false, model).value_or({}).value(0).tableName, QStringLiteral("TWIN"));
        // Exactly one hit for the model, from the PRICE column.
        QCOMPARE(runSearch(m_db, QStringLiteral("price"), true, model).value_or({}).size(), 1);
    }
}

TABULORIX_TEST_MAIN(TestDbImport)
#include "test_dbimport.moc"
