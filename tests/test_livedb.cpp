#include "testenv.h"

#include "liveservers.h"

#include "livedb/Unit_DBUtils.h"
#include "livedb/livesession.h"
#include "livedb/nativereaders.h"

#include <QSqlDatabase>
#include <QThread>

using liveservers::mariadb;
using liveservers::postgres;
using livedb::DataSourceDef;
using livedb::LiveSession;

namespace {

// "%PG%" and "%MY%" in a row's connection string stand for the test servers'
// addresses (as user ry, without password), "%ROOT%" for the test's folder.
QString expand(QString connStr)
{
    if (connStr.contains(QLatin1String("%PG%")))
        connStr.replace(QLatin1String("%PG%"), postgres().url(QStringLiteral("ry_vue"), QStringLiteral("ry")));
    if (connStr.contains(QLatin1String("%MY%")))
        connStr.replace(QLatin1String("%MY%"), mariadb().url(QStringLiteral("ry_vue"), QStringLiteral("ry")));
    if (connStr.contains(QLatin1String("%PGSOCK%")))
        connStr.replace(QLatin1String("%PGSOCK%"), postgres().socketFolder());
    if (connStr.contains(QLatin1String("%MYSOCK%")))
        connStr.replace(QLatin1String("%MYSOCK%"), mariadb().socketPath());
    connStr.replace(QLatin1String("%ROOT%"), testenv::root());
    return connStr;
}

// The source of RuoYi-Vue-Plus on a test server, as the login ry.
DataSourceDef ruoYiSource(bool pg)
{
    return {QStringLiteral("RuoYi库"), expand(pg ? QStringLiteral("%PG%") : QStringLiteral("%MY%")),
            pg ? QStringLiteral("POSTGRESQL") : QStringLiteral("MYSQL"), QStringLiteral("Ry-secret-1")};
}

QString columnRow(const QString &table, const DBFieldInfo &f)
{
    return QStringList{table,
                       f.name,
                       f.type,
                       QString::number(f.length),
                       QString::number(f.precision),
                       QString::number(f.scale),
                       f.canNull ? QStringLiteral("1") : QStringLiteral("0"),
                       f.defaultValue,
                       f.isKey ? QStringLiteral("1") : QStringLiteral("0"),
                       f.description,
                       QString::number(f.order)}
        .join(QLatin1Char('|'));
}

// Compares two sorted lists, naming the first row that differs.
void compareRows(const QStringList &actual, const QStringList &expected)
{
    for (int i = 0; i < qMin(actual.size(), expected.size()); ++i)
        QCOMPARE(actual.at(i), expected.at(i));
    QCOMPARE(actual.size(), expected.size());
}

} // namespace

class TestLiveDb : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { liveservers::stopAll(); }

    void openFailsNamingTheSourceNeverThePassword_data();
    void openFailsNamingTheSourceNeverThePassword();
    void sessionsAreIndependentAndBindValues_data();
    void sessionsAreIndependentAndBindValues();
    void sessionOpensOnAWorkerThread();
    void statementsStopAtTheTimeout_data();
    void statementsStopAtTheTimeout();

    void readersAgreeWithInformationSchema_data();
    void readersAgreeWithInformationSchema();
    void readsASqliteFile();
    void aTableDroppedAfterListingIsNamed_data();
    void aTableDroppedAfterListingIsNamed();
    void aTypeWithoutReaderIsRefused();
};

void TestLiveDb::openFailsNamingTheSourceNeverThePassword_data()
{
    QTest::addColumn<QString>("server");   // "pg", "my" or "" (none needed)
    QTest::addColumn<QString>("connStr");
    QTest::addColumn<QString>("password"); // given apart from the string, as the keyring does
    QTest::addColumn<QString>("secret");   // must not appear in the message
    QTest::addColumn<QString>("hint");     // a part the message must hold

    QTest::newRow("sqlite file missing") << "" << "sqlite:///%ROOT%/nowhere/chinook.db" << "" << "" << "chinook.db";
    QTest::newRow("ODBC driver not installed")
        << "" << "Driver={Tabulorix Missing Driver};Server=h;UID=sa;PWD=Odbc-secret-3" << "" << "Odbc-secret-3"
        << "Tabulorix Missing Driver";
    QTest::newRow("ODBC data source not configured") << "" << "DSN=tabulorix_no_such_dsn;UID=u" << "Dsn-secret-4"
                                                     << "Dsn-secret-4" << "tabulorix_no_such_dsn";
    QTest::newRow("provider without a Linux driver")
        << "" << "Provider=IBMDADB2;Database=S;Password=Db2-secret-5" << "" << "Db2-secret-5" << "IBMDADB2";
    QTest::newRow("postgres wrong password in the URL")
        << "pg" << "postgresql://ry:Wrong-pg-pass@/ry_vue?host=%PGSOCK%" << "" << "Wrong-pg-pass" << "ry";
    QTest::newRow("postgres wrong password from the keyring") << "pg" << "%PG%" << "Wrong-pg-pass2" << "Wrong-pg-pass2"
                                                               << "password";
    QTest::newRow("postgres wrong database") << "pg" << "postgresql://postgres@/no_such_db?host=%PGSOCK%" << "" << ""
                                             << "no_such_db";
    QTest::newRow("postgres wrong socket folder")
        << "pg" << "postgresql://ry:Pg-secret-6@/ry_vue?host=%ROOT%/nowhere" << "" << "Pg-secret-6" << "nowhere";
    QTest::newRow("postgres wrong host and port") << "pg" << "postgresql://ry:Pg-secret-7@127.0.0.1:1/ry_vue" << ""
                                                  << "Pg-secret-7" << "127.0.0.1";
    QTest::newRow("mariadb wrong password") << "my" << "%MY%" << "Wrong-my-pass" << "Wrong-my-pass" << "ry";
    QTest::newRow("mariadb wrong database")
        << "my" << "mariadb://ry:Ry-secret-1@localhost/no_such_db?socket=%MYSOCK%" << "" << "Ry-secret-1" << "no_such_db";
    QTest::newRow("mariadb wrong socket") << "my" << "mysql://ry:My-secret-8@localhost/ry_vue?socket=%ROOT%/nowhere.sock"
                                          << "" << "My-secret-8" << "nowhere.sock";
}

void TestLiveDb::openFailsNamingTheSourceNeverThePassword()
{
    QFETCH(QString, server);
    QFETCH(QString, connStr);
    QFETCH(QString, password);
    QFETCH(QString, secret);
    QFETCH(QString, hint);
    if (server == QLatin1String("pg"))
        LIVESERVERS_REQUIRE(postgres(), true);
    if (server == QLatin1String("my"))
        LIVESERVERS_REQUIRE(mariadb(), true);
    const QStringList before = QSqlDatabase::connectionNames();
    const DataSourceDef source{QStringLiteral("测试源 A"), expand(connStr), QStringLiteral("POSTGRESQL"), password};
    const auto session = LiveSession::open(source, 5000);
    QVERIFY(!session.has_value());
    QVERIFY2(session.error().contains(QStringLiteral("测试源 A")), qPrintable(session.error()));
    QVERIFY2(session.error().contains(hint), qPrintable(session.error()));
    if (!secret.isEmpty())
        QVERIFY2(!session.error().contains(secret), qPrintable(session.error()));
    // A failed open leaves no connection behind.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void TestLiveDb::sessionsAreIndependentAndBindValues_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("postgres") << "pg";
    QTest::newRow("mariadb") << "my";
}

void TestLiveDb::sessionsAreIndependentAndBindValues()
{
    QFETCH(QString, server);
    const bool pg = server == QLatin1String("pg");
    if (pg)
        LIVESERVERS_REQUIRE(postgres(), true);
    else
        LIVESERVERS_REQUIRE(mariadb(), true);
    const QStringList before = QSqlDatabase::connectionNames();
    const DataSourceDef source{QStringLiteral("ry"), expand(pg ? QStringLiteral("%PG%") : QStringLiteral("%MY%")),
                               pg ? QStringLiteral("POSTGRESQL") : QStringLiteral("MYSQL"), QStringLiteral("Ry-secret-1")};
    {
        auto a = LiveSession::open(source);
        auto b = LiveSession::open(source);
        QVERIFY2(a.has_value(), qPrintable(a.error()));
        QVERIFY2(b.has_value(), qPrintable(b.error()));
        QVERIFY((*a)->database().connectionName() != (*b)->database().connectionName());
        // A value with quotes in it stays one value: pasted, it would match every user.
        const auto rows = (*a)->runner().run(QStringLiteral("SELECT user_name FROM sys_user WHERE user_name = ? OR nick_name = ?"),
                                             {QStringLiteral("admin"), QStringLiteral("x' OR '1'='1")});
        QVERIFY2(rows.has_value(), qPrintable(rows.error()));
        QCOMPARE(rows->rows.size(), 1);
        QCOMPARE(rows->text(0, QStringLiteral("USER_NAME")), QStringLiteral("admin"));
        const auto chinese = (*b)->runner().run(QStringLiteral("SELECT user_name FROM sys_user WHERE nick_name = ?"),
                                                {QStringLiteral("仅本人 密码666666")});
        QVERIFY2(chinese.has_value(), qPrintable(chinese.error()));
        QCOMPARE(chinese->rows.size(), 1);
        QCOMPARE(chinese->text(0, QStringLiteral("user_name")), QStringLiteral("test1"));
        const auto version = (*b)->serverVersion();
        QVERIFY2(version.has_value(), qPrintable(version.error()));
        QVERIFY2(version->contains(pg ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB")), qPrintable(*version));
        // Closing one leaves the other working.
        a->reset();
        QVERIFY((*b)->runner().run(QStringLiteral("SELECT 1")).has_value());
    }
    // Every session's connection is gone with it.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void TestLiveDb::sessionOpensOnAWorkerThread()
{
    LIVESERVERS_REQUIRE(postgres(), true);
    const DataSourceDef source{QStringLiteral("ry"), expand(QStringLiteral("%PG%")), QStringLiteral("POSTGRESQL"),
                               QStringLiteral("Ry-secret-1")};
    auto mine = LiveSession::open(source);
    QVERIFY2(mine.has_value(), qPrintable(mine.error()));
    QString workerResult;
    QThread *worker = QThread::create([&] {
        auto s = LiveSession::open(source);
        if (!s) {
            workerResult = s.error();
            return;
        }
        const auto r = (*s)->runner().run(QStringLiteral("SELECT current_user"));
        workerResult = r ? r->rows.value(0).value(0).toString() : r.error();
    });
    worker->start();
    QVERIFY(worker->wait(30000));
    delete worker;
    QCOMPARE(workerResult, QStringLiteral("ry"));
    QVERIFY((*mine)->runner().run(QStringLiteral("SELECT 1")).has_value());
}

void TestLiveDb::statementsStopAtTheTimeout_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("sql");
    QTest::newRow("postgres") << "pg" << "SELECT pg_sleep(5)";
    QTest::newRow("mariadb") << "my"
                             << "SELECT COUNT(*) FROM information_schema.columns a, information_schema.columns b, "
                                "information_schema.columns c";
}

void TestLiveDb::statementsStopAtTheTimeout()
{
    QFETCH(QString, server);
    QFETCH(QString, sql);
    const bool pg = server == QLatin1String("pg");
    if (pg)
        LIVESERVERS_REQUIRE(postgres(), true);
    else
        LIVESERVERS_REQUIRE(mariadb(), true);
    const DataSourceDef source{QStringLiteral("ry"), expand(pg ? QStringLiteral("%PG%") : QStringLiteral("%MY%")),
                               pg ? QStringLiteral("POSTGRESQL") : QStringLiteral("MYSQL"), QStringLiteral("Ry-secret-1")};
    auto session = LiveSession::open(source, 1000);
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    QElapsedTimer t;
    t.start();
    const auto rows = (*session)->runner().run(sql);
    QVERIFY(!rows.has_value());
    QVERIFY2(rows.error().contains(pg ? QStringLiteral("statement timeout") : QStringLiteral("max_statement_time")),
             qPrintable(rows.error()));
    QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
    // The session is still usable after a statement was stopped.
    QVERIFY((*session)->runner().run(QStringLiteral("SELECT 1")).has_value());
}

void TestLiveDb::readersAgreeWithInformationSchema_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("postgres") << "pg";
    QTest::newRow("mariadb") << "my";
}

void TestLiveDb::readersAgreeWithInformationSchema()
{
    QFETCH(QString, server);
    const bool pg = server == QLatin1String("pg");
    if (pg)
        LIVESERVERS_REQUIRE(postgres(), true);
    else
        LIVESERVERS_REQUIRE(mariadb(), true);
    // No schema in the address: ry's search path starts with "$user", which
    // does not exist, so the reader takes the next one, public.
    auto session = LiveSession::open(ruoYiSource(pg));
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    LiveSession &s = **session;

    const auto tables = livedb::listTables(s);
    QVERIFY2(tables.has_value(), qPrintable(tables.error()));
    QStringList tableRows, names;
    for (const DBTableInfo &t : *tables) {
        tableRows << t.name + QLatin1Char('|') + t.description;
        names << t.name;
    }
    tableRows.sort();
    const QStringList expectedTables = pg ? liveservers::ruoYiTables(postgres()) : liveservers::ruoYiTables(mariadb());
    QCOMPARE(expectedTables.size(), 25);
    compareRows(tableRows, expectedTables);
    QVERIFY(tableRows.contains(QStringLiteral("sys_user|用户信息表")));

    const QStringList expectedColumns = pg ? liveservers::ruoYiColumns(postgres()) : liveservers::ruoYiColumns(mariadb());
    QVERIFY(expectedColumns.size() > 300);
    // Table by table, and the whole schema at once.
    QStringList oneByOne;
    for (const QString &t : names) {
        const auto cols = livedb::readColumns(s, t);
        QVERIFY2(cols.has_value(), qPrintable(cols.error()));
        for (const DBFieldInfo &f : *cols)
            oneByOne << columnRow(t, f);
    }
    oneByOne.sort();
    compareRows(oneByOne, expectedColumns);

    const auto all = livedb::readAllColumns(s, names);
    QVERIFY2(all.has_value(), qPrintable(all.error()));
    QStringList atOnce;
    for (auto it = all->begin(); it != all->end(); ++it)
        for (const DBFieldInfo &f : it.value())
            atOnce << columnRow(it.key(), f);
    atOnce.sort();
    compareRows(atOnce, expectedColumns);
}

void TestLiveDb::readsASqliteFile()
{
    const QString file = testenv::root() + QStringLiteral("/shop.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make-shop"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QVERIFY(testenv::execSql(db, QStringLiteral("CREATE TABLE item (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                                    "name VARCHAR(40) NOT NULL DEFAULT 'none', price NUMERIC(10, 2), note)")));
        QVERIFY(testenv::execSql(db, QStringLiteral("CREATE TABLE \"Order Details\" (order_id INT NOT NULL, "
                                                    "item_id INT NOT NULL, qty SMALLINT DEFAULT 1, PRIMARY KEY (order_id, item_id))")));
        QVERIFY(testenv::execSql(db, QStringLiteral("CREATE VIEW v_item AS SELECT * FROM item")));
        QVERIFY(testenv::execSql(db, QStringLiteral("INSERT INTO item(name) VALUES ('a')"))); // fills sqlite_sequence
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make-shop"));

    auto session = LiveSession::open({QStringLiteral("店"), QStringLiteral("sqlite://") + file, QStringLiteral("SQLITE"), QString()});
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    const auto tables = livedb::listTables(**session);
    QVERIFY2(tables.has_value(), qPrintable(tables.error()));
    QStringList listed;
    for (const DBTableInfo &t : *tables)
        listed << t.name + QLatin1Char('|') + t.description;
    QCOMPARE(listed, (QStringList{"Order Details|Order Details", "item|item"}));

    const QStringList expected{
        "Order Details|order_id|INT|0|0|0|0||1|order_id|1",
        "Order Details|item_id|INT|0|0|0|0||1|item_id|2",
        "Order Details|qty|SMALLINT|0|0|0|1|1|0|qty|3",
        "item|id|INTEGER|0|0|0|1||1|id|1",
        "item|name|VARCHAR|40|0|0|0|'none'|0|name|2",
        "item|price|NUMERIC|10|10|2|1||0|price|3",
        "item|note||0|0|0|1||0|note|4",
    };
    QStringList oneByOne;
    for (const QString &t : {QStringLiteral("Order Details"), QStringLiteral("item")}) {
        const auto cols = livedb::readColumns(**session, t);
        QVERIFY2(cols.has_value(), qPrintable(cols.error()));
        for (const DBFieldInfo &f : *cols)
            oneByOne << columnRow(t, f);
    }
    QCOMPARE(oneByOne, expected);
    const auto all = livedb::readAllColumns(**session, {QStringLiteral("Order Details"), QStringLiteral("item")});
    QVERIFY2(all.has_value(), qPrintable(all.error()));
    QStringList atOnce;
    for (const QString &t : {QStringLiteral("Order Details"), QStringLiteral("item")})
        for (const DBFieldInfo &f : all->value(t))
            atOnce << columnRow(t, f);
    QCOMPARE(atOnce, expected);
}

void TestLiveDb::aTableDroppedAfterListingIsNamed_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("postgres") << "pg";
    QTest::newRow("mariadb") << "my";
}

void TestLiveDb::aTableDroppedAfterListingIsNamed()
{
    QFETCH(QString, server);
    const bool pg = server == QLatin1String("pg");
    if (pg)
        LIVESERVERS_REQUIRE(postgres(), true);
    else
        LIVESERVERS_REQUIRE(mariadb(), true);
    auto make = [&](const QString &sql) { return pg ? postgres().sql(QStringLiteral("ry_vue"), sql) : mariadb().sql(QStringLiteral("ry_vue"), sql); };
    QVERIFY(make(QStringLiteral("CREATE TABLE short_lived (id INT PRIMARY KEY);")).has_value());
    auto session = LiveSession::open(ruoYiSource(pg));
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    const auto tables = livedb::listTables(**session);
    QVERIFY2(tables.has_value(), qPrintable(tables.error()));
    QStringList names;
    for (const DBTableInfo &t : *tables)
        names << t.name;
    QVERIFY(names.contains(QStringLiteral("short_lived")));
    QVERIFY(make(QStringLiteral("DROP TABLE short_lived;")).has_value());

    const auto one = livedb::readColumns(**session, QStringLiteral("short_lived"));
    QVERIFY(!one.has_value());
    QVERIFY2(one.error().contains(QStringLiteral("short_lived")) && one.error().contains(QStringLiteral("RuoYi库")),
             qPrintable(one.error()));
    const auto all = livedb::readAllColumns(**session, names);
    QVERIFY(!all.has_value());
    QVERIFY2(all.error().contains(QStringLiteral("short_lived")) && all.error().contains(QStringLiteral("RuoYi库")),
             qPrintable(all.error()));
    QVERIFY(!all.error().contains(QStringLiteral("Ry-secret-1")));
}

void TestLiveDb::aTypeWithoutReaderIsRefused()
{
    const QString file = testenv::root() + QStringLiteral("/db2.db");
    testenv::writeFile(file, QByteArray());
    auto session = LiveSession::open({QStringLiteral("db2"), QStringLiteral("sqlite://") + file, QStringLiteral("DB2"), QString()});
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    QVERIFY(!livedb::hasReader(QStringLiteral("DB2")));
    const auto tables = livedb::listTables(**session);
    QVERIFY(!tables.has_value());
    QCOMPARE(tables.error(), livedb::noReaderMessage());
    const auto cols = livedb::readColumns(**session, QStringLiteral("t"));
    QVERIFY(!cols.has_value());
    QCOMPARE(cols.error(), livedb::noReaderMessage());
}

TABULORIX_TEST_MAIN(TestLiveDb)
#include "test_livedb.moc"
