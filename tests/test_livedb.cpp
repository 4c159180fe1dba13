#include "testenv.h"

#include "liveservers.h"

#include "livedb/livesession.h"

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

TABULORIX_TEST_MAIN(TestLiveDb)
#include "test_livedb.moc"
