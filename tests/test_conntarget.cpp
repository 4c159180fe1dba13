#include "testenv.h"

#include "livedb/conntarget.h"

using livedb::ConnTarget;

class TestConnTarget : public QObject {
    Q_OBJECT
private slots:
    void parsesStrings_data();
    void parsesStrings();
    void refusesWithAdvice_data();
    void refusesWithAdvice();
    void masksPasswords_data();
    void masksPasswords();
};

void TestConnTarget::parsesStrings_data()
{
    QTest::addColumn<QString>("connStr");
    QTest::addColumn<QString>("oracleDriver");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("qtDriver");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("filePath");

    QTest::newRow("postgres URL with schema")
        << "postgresql://scott:ti%40ger@db.example.com:5433/ry_vue?schema=public" << "" << int(ConnTarget::PostgreSql)
        << "QPSQL" << "db.example.com" << 5433 << "ry_vue" << "scott" << "ti@ger" << "public" << "";
    QTest::newRow("postgres URL over a socket folder")
        << "postgresql://postgres@/ry_vue?host=/run/pg%20sock" << "" << int(ConnTarget::PostgreSql) << "QPSQL"
        << "/run/pg sock" << -1 << "ry_vue" << "postgres" << "" << "" << "";
    QTest::newRow("postgres scheme alias") << "postgres://u@h/d" << "" << int(ConnTarget::PostgreSql) << "QPSQL" << "h"
                                           << -1 << "d" << "u" << "" << "" << "";
    QTest::newRow("mysql URL") << "mysql://root:pw@127.0.0.1:3307/ry" << "" << int(ConnTarget::MySql) << "QMYSQL"
                               << "127.0.0.1" << 3307 << "ry" << "root" << "pw" << "" << "";
    QTest::newRow("mariadb URL") << "mariadb://root@localhost/ry_vue?socket=/tmp/x/mysqld.sock" << ""
                                 << int(ConnTarget::MySql) << "QMYSQL" << "localhost" << -1 << "ry_vue" << "root" << ""
                                 << "" << "";
    QTest::newRow("sqlite file") << "sqlite:///srv/data/chinook%20db.sqlite" << "" << int(ConnTarget::Sqlite)
                                 << "QSQLITE" << "" << -1 << "/srv/data/chinook db.sqlite" << "" << "" << ""
                                 << "/srv/data/chinook db.sqlite";
    QTest::newRow("odbc DSN, password left out of the string")
        << "DSN=hr;UID=hr;PWD=secret" << "" << int(ConnTarget::Odbc) << "QODBC" << "" << -1 << "DSN=hr;UID=hr" << "hr"
        << "secret" << "" << "";
    QTest::newRow("odbc driver string with a braced password")
        << "Driver={FreeTDS};Server=sql1;Port=1433;Database=ry;UID=sa;PWD={a;b}}c}" << "" << int(ConnTarget::Odbc)
        << "QODBC" << "sql1" << 1433 << "Driver={FreeTDS};Server=sql1;Port=1433;Database=ry;UID=sa" << "sa" << "a;b}c"
        << "" << "";
    QTest::newRow("odbc access file") << "Driver={MDBTools};DBQ=/data/nwind.mdb" << "" << int(ConnTarget::Odbc)
                                      << "QODBC" << "" << -1 << "Driver={MDBTools};DBQ=/data/nwind.mdb" << "" << ""
                                      << "" << "/data/nwind.mdb";
    QTest::newRow("ADO SQL Server to FreeTDS")
        << "Provider=SQLOLEDB.1;Password=p'w;Persist Security Info=True;User ID=sa;Initial Catalog=ry;Data Source=10.0.0.5,1444"
        << "" << int(ConnTarget::Odbc) << "QODBC" << "10.0.0.5" << 1444
        << "Driver={FreeTDS};Server=10.0.0.5;Port=1444;Database=ry;UID=sa;ClientCharset=UTF-8" << "sa" << "p'w" << ""
        << "";
    QTest::newRow("ADO native client with a named instance")
        << "Provider=SQLNCLI11;Data Source=srv\\SQLEXPRESS;Initial Catalog=hr;User ID=u;Password=x" << ""
        << int(ConnTarget::Odbc) << "QODBC" << "srv\\SQLEXPRESS" << -1
        << "Driver={FreeTDS};Server=srv\\SQLEXPRESS;Database=hr;UID=u;ClientCharset=UTF-8" << "u" << "x" << "" << "";
    QTest::newRow("ADO MSOLEDBSQL") << "Provider=MSOLEDBSQL;Data Source=h;User ID=u;Password=x" << ""
                                    << int(ConnTarget::Odbc) << "QODBC" << "h" << -1
                                    << "Driver={FreeTDS};Server=h;UID=u;ClientCharset=UTF-8" << "u" << "x" << "" << "";
    QTest::newRow("ADO Jet to MDBTools")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/My Files/nwind.mdb;Persist Security Info=False" << ""
        << int(ConnTarget::Odbc) << "QODBC" << "" << -1 << "Driver={MDBTools};DBQ=/data/My Files/nwind.mdb" << ""
        << "" << "" << "/data/My Files/nwind.mdb";
    QTest::newRow("ADO ACE to MDBTools") << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=\"/d/a;b.accdb\"" << ""
                                         << int(ConnTarget::Odbc) << "QODBC" << "" << -1
                                         << "Driver={MDBTools};DBQ={/d/a;b.accdb}" << "" << "" << "" << "/d/a;b.accdb";
    QTest::newRow("ADO Oracle to the configured driver")
        << "Provider=OraOLEDB.Oracle.1;Password=tiger;User ID=scott;Data Source=orcl" << "Oracle 21 ODBC driver"
        << int(ConnTarget::Odbc) << "QODBC" << "" << -1 << "Driver={Oracle 21 ODBC driver};DBQ=orcl;UID=scott"
        << "scott" << "tiger" << "" << "";
    QTest::newRow("ADO MSDAORA") << "Provider=MSDAORA.1;Data Source=db:1521/XE;User ID=hr;Password=hr" << "OraODBC"
                                 << int(ConnTarget::Odbc) << "QODBC" << "" << -1 << "Driver={OraODBC};DBQ=db:1521/XE;UID=hr"
                                 << "hr" << "hr" << "" << "";
    QTest::newRow("ADO over ODBC") << "Provider=MSDASQL.1;DSN=ry;UID=u;PWD=p" << "" << int(ConnTarget::Odbc) << "QODBC"
                                   << "" << -1 << "DSN=ry;UID=u" << "u" << "p" << "" << "";
}

void TestConnTarget::parsesStrings()
{
    QFETCH(QString, connStr);
    QFETCH(QString, oracleDriver);
    const auto target = livedb::parseConnStr(connStr, oracleDriver);
    QVERIFY2(target.has_value(), qPrintable(target.error()));
    QTEST(int(target->kind), "kind");
    QTEST(target->qtDriver, "qtDriver");
    QTEST(target->host, "host");
    QTEST(target->port, "port");
    QTEST(target->database, "database");
    QTEST(target->user, "user");
    QTEST(target->password, "password");
    QTEST(target->schema, "schema");
    QTEST(target->filePath, "filePath");
}

void TestConnTarget::refusesWithAdvice_data()
{
    QTest::addColumn<QString>("connStr");
    QTest::addColumn<QString>("advice"); // a part of the message

    QTest::newRow("empty") << "  " << "没有连接串";
    QTest::newRow("Oracle provider without a configured driver")
        << "Provider=OraOLEDB.Oracle;Data Source=orcl;User ID=scott;Password=tiger" << "Oracle Instant Client";
    QTest::newRow("Windows-only provider") << "Provider=IBMDADB2;Database=SAMPLE;Hostname=h;Password=x"
                                           << "IBMDADB2";
    QTest::newRow("Windows login to SQL Server") << "Provider=SQLOLEDB;Data Source=h;Integrated Security=SSPI"
                                                 << "Integrated Security";
    QTest::newRow("unknown URL scheme") << "oracle://scott@h/orcl" << "oracle://";
    QTest::newRow("sqlite without an absolute path") << "sqlite://data.db" << "sqlite:///";
    QTest::newRow("bad port") << "mysql://u@h:99999/d" << "99999";
    QTest::newRow("neither ODBC nor ADO nor URL") << "Server=h;Database=d" << "Driver={";
}

void TestConnTarget::refusesWithAdvice()
{
    QFETCH(QString, connStr);
    QFETCH(QString, advice);
    const auto target = livedb::parseConnStr(connStr);
    QVERIFY(!target.has_value());
    QVERIFY2(target.error().contains(advice), qPrintable(target.error()));
    // The refusal never repeats a password it was given.
    QVERIFY2(!target.error().contains(QLatin1String("tiger")), qPrintable(target.error()));
}

void TestConnTarget::masksPasswords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    QTest::newRow("ODBC PWD") << "Driver={FreeTDS};Server=h;UID=sa;PWD=s3cret;Database=d"
                              << "Driver={FreeTDS};Server=h;UID=sa;PWD=***;Database=d";
    QTest::newRow("braced value with a separator and a closing brace")
        << "DSN=x;PWD={se;cr}}et};UID=u" << "DSN=x;PWD=***;UID=u";
    QTest::newRow("ADO Password with blanks around") << "Provider=SQLOLEDB;Password = p w ;User ID=sa"
                                                     << "Provider=SQLOLEDB;Password = ***;User ID=sa";
    QTest::newRow("quoted ADO value") << "Password=\"a;\"\"b\";User ID=u" << "Password=***;User ID=u";
    QTest::newRow("lower case key") << "pwd=abc" << "pwd=***";
    QTest::newRow("Jet database password") << "Jet OLEDB:Database Password=xyz;Data Source=a.mdb"
                                           << "Jet OLEDB:Database Password=***;Data Source=a.mdb";
    QTest::newRow("URL password") << "cannot connect to postgresql://scott:tiger@h:5432/db now"
                                  << "cannot connect to postgresql://scott:***@h:5432/db now";
    QTest::newRow("URL password holding @ and /") << "mysql://root:p@s/s@h/db" << "mysql://root:***@h/db";
    QTest::newRow("URL without password kept") << "postgresql://scott@h:5432/db" << "postgresql://scott@h:5432/db";
    QTest::newRow("text without secrets kept") << "password authentication failed for user \"u\""
                                               << "password authentication failed for user \"u\"";
}

void TestConnTarget::masksPasswords()
{
    QFETCH(QString, text);
    QTEST(livedb::maskSecrets(text), "masked");
}

TABULORIX_TEST_MAIN(TestConnTarget)
#include "test_conntarget.moc"
