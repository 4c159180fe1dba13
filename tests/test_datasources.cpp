#include "testenv.h"

#include "liveservers.h"

#include "app/Unit_app.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "catalog/pgcatalog.h"
#include "common/prompter.h"
#include "livedb/datasources.h"
#include "livedb/secretstore.h"

#include <QProcess>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

using livedb::ConnFields;
using livedb::DataSourceRepository;
using livedb::DbSrc;
using livedb::PasswordPlace;
using livedb::SecretStore;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

// Runs the command-line program on the test's program folder, with the given
// first line on its standard input.
Run runCli(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TABULORIX_HOME", testenv::programDir());
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("PGPASSWORD");
    env.remove("TABULORIX_CATALOG");
    if (testenv::catalogOnPostgres())
        env.insert("TABULORIX_CATALOG", testenv::postgresCatalog());
    p.setProcessEnvironment(env);
    p.start(testenv::buildBinDir() + "/tabulorix-cli", args);
    p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A catalog row read back as it is stored, NULL as a null QVariant.
QVariantList storedRow(const QString &key)
{
    QSqlQuery q(catalog::db());
    q.prepare("SELECT CONN_KEY, CONN_STR, DB_TYPE FROM DB_SRC WHERE CONN_KEY=?");
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return {};
    return {q.value(0), q.value(1), q.value(2)};
}

int sourceCount() { return queryScalar(catalog::db(), "SELECT COUNT(*) FROM DB_SRC").toInt(); }

// Opens a fresh catalog for a test.
bool freshCatalog()
{
    catalog::closeCatalog();
    testenv::resetProgramDir();
    return startup::prepareProgramFolder() && catalog::openCatalog() && upgradeSchema(catalog::db()).complete;
}

QString keptPassword(const QString &source)
{
    const auto kept = SecretStore::instance().password(source);
    if (!kept) {
        qWarning() << "keyring failed:" << kept.error();
        return QStringLiteral("<failed>");
    }
    return kept->value_or(QStringLiteral("<none>"));
}

// A small SQLite database file, a source's target that needs no server.
QString makeSqliteFile(const QString &name)
{
    const QString path = testenv::root() + "/" + name;
    QFile::remove(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make-" + name);
        db.setDatabaseName(path);
        if (!db.open() || !QSqlQuery(db).exec("CREATE TABLE T (A INTEGER)"))
            qWarning("sqlite file not made");
        db.close();
    }
    QSqlDatabase::removeDatabase("make-" + name);
    return path;
}

} // namespace

// ---- without a keyring: the catalog store, the strings, the passwords kept for the run, the command line

// Each test starts on a fresh catalog with the scripted prompter.
class CatalogTest : public QObject {
    Q_OBJECT
protected:
    ScriptedPrompter m_prompts;

private slots:
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        QVERIFY(freshCatalog());
    }
    void cleanup()
    {
        catalog::closeCatalog();
        setPrompter(nullptr);
    }
};

class TestDataSources : public CatalogTest {
    Q_OBJECT

private slots:

    void noKeyringRunsHere() { QVERIFY(!SecretStore::instance().keyringAvailable()); }

    // ---- the repository

    void namesInKeyOrderAndLookup()
    {
        const DataSourceRepository repo(catalog::db());
        for (const QString &name : {"b", "中文库", "A", "a", "it's"})
            QVERIFY2(repo.insert(name, "sqlite:///x/" + name, "SQLITE").has_value(), qPrintable(name));
        QCOMPARE(*repo.names(), QStringList({"A", "a", "b", "it's", "中文库"}));

        const Result<DbSrc> found = repo.findDbSrc("it's");
        QVERIFY(found);
        QCOMPARE(found->connKey, QString("it's"));
        QCOMPARE(found->connStr, QString("sqlite:///x/it's"));
        QCOMPARE(found->dbType, QString("SQLITE"));
        QVERIFY(!found->notFound);

        const Result<DbSrc> missing = repo.findDbSrc("it");
        QVERIFY(missing);
        QVERIFY(missing->notFound);
        QCOMPARE(missing->connKey, QString());
        // An apostrophe is a value like any other: it neither fails nor matches more.
        QVERIFY(repo.findDbSrc("' OR '1'='1")->notFound);
        QCOMPARE(livedb::dbSrcType(catalog::db(), "A"), QString("SQLITE"));
        QCOMPARE(livedb::dbSrcConnStr(catalog::db(), "nothing"), QString());
    }

    void writesStoreTrimmedValues()
    {
        const DataSourceRepository repo(catalog::db());
        QVERIFY(repo.insert("  prod \t", " Driver={FreeTDS};Server=h \n", " SQL SERVER ").has_value());
        QCOMPARE(storedRow("prod"), QVariantList({"prod", "Driver={FreeTDS};Server=h", "SQL SERVER"}));
        QVERIFY(repo.update(" prod ", " live ", " DSN=x ", "").has_value());
        const QVariantList row = storedRow("live");
        QCOMPARE(row.value(1), QVariant("DSN=x"));
        QVERIFY(row.value(2).isNull()); // a blank type is stored as NULL
        QCOMPARE(sourceCount(), 1);
        QVERIFY(repo.remove(" live").has_value());
        QCOMPARE(sourceCount(), 0);
    }

    void failedWritesShowTheStatementMaskedAndChangeNothing_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("connStr");
        QTest::addColumn<QString>("statement"); // what the error starts with
        QTest::newRow("insert of an existing name")
            << "insert" << "dev" << "Driver={FreeTDS};Server=h;UID=sa;PWD=Secret-1"
            << "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES ('dev','Driver={FreeTDS};Server=h;UID=sa;PWD=***','SQL SERVER')\n-- ";
        QTest::newRow("rename onto an existing name")
            << "update" << "dev" << "postgresql://ry:Secret-1@h/db"
            << "UPDATE DB_SRC SET CONN_KEY='dev', DB_TYPE='SQL SERVER', CONN_STR='postgresql://ry:***@h/db' WHERE CONN_KEY='test'\n-- ";
        QTest::newRow("insert without a name")
            << "insert" << "   " << "DSN=x;PWD=Secret-1"
            << "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES (null,'DSN=x;PWD=***','SQL SERVER')\n-- ";
        QTest::newRow("insert of a name too long")
            << "insert" << QString(101, QChar(u'库')) << "DSN=x"
            << "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES ('" + QString(101, QChar(u'库')) + "','DSN=x','SQL SERVER')\n-- ";
        QTest::newRow("insert without a string") << "insert" << "new" << " "
                                                 << "INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES ('new',null,'SQL SERVER')\n-- ";
    }
    void failedWritesShowTheStatementMaskedAndChangeNothing()
    {
        QFETCH(QString, op);
        QFETCH(QString, name);
        QFETCH(QString, connStr);
        QFETCH(QString, statement);
        const DataSourceRepository repo(catalog::db());
        QVERIFY(repo.insert("dev", "DSN=dev", "ORACLE").has_value());
        QVERIFY(repo.insert("test", "DSN=test", "ORACLE").has_value());
        const Result<void> done = op == "insert" ? repo.insert(name, connStr, "SQL SERVER")
                                                 : repo.update("test", name, connStr, "SQL SERVER");
        QVERIFY(!done);
        QVERIFY2(done.error().startsWith(statement), qPrintable(done.error()));
        QVERIFY(!done.error().contains("Secret-1"));
        QCOMPARE(*repo.names(), QStringList({"dev", "test"}));
        QCOMPARE(storedRow("test"), QVariantList({"test", "DSN=test", "ORACLE"}));
    }

    void aFailedLookupIsToldAndNotTakenForAMissingSource()
    {
        QVERIFY(QSqlQuery(catalog::db()).exec("DROP TABLE DB_SRC"));
        QVERIFY(!DataSourceRepository(catalog::db()).findDbSrc("x"));
        const DbSrc row = livedb::findDbSrc(catalog::db(), "x");
        QVERIFY(!row.notFound);
        QCOMPARE(row.connStr, QString());
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY(m_prompts.messages().first().contains("x"));
    }

    // ---- passwords in strings

    void passwordsTakenOutOfStrings_data()
    {
        QTest::addColumn<QString>("connStr");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("user");
        QTest::newRow("odbc, last part") << "Driver={FreeTDS};Server=h;UID=sa;PWD=pa;ss" << "Driver={FreeTDS};Server=h;UID=sa;ss"
                                         << "pa" << "sa";
        QTest::newRow("odbc, braced with ; and }}") << "Driver={FreeTDS};PWD={a;b}}c};UID=sa" << "Driver={FreeTDS};UID=sa"
                                                    << "a;b}c" << "sa";
        QTest::newRow("odbc, at the end") << "DSN=prod;UID=sa;pwd=x" << "DSN=prod;UID=sa" << "x" << "sa";
        QTest::newRow("ado, quoted") << "Provider=SQLOLEDB;Data Source=h;User ID=sa;Password=\"p;w\"\"d\";Initial Catalog=db"
                                     << "Provider=SQLOLEDB;Data Source=h;User ID=sa;Initial Catalog=db" << "p;w\"d" << "sa";
        QTest::newRow("jet database password") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=j"
                                               << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb" << "j" << "";
        QTest::newRow("url user:password") << "postgresql://ry:p%40ss%3Aw@db.example:5432/ry_vue?schema=public"
                                           << "postgresql://ry@db.example:5432/ry_vue?schema=public" << "p@ss:w" << "ry";
        QTest::newRow("url password in the query") << "mysql://ry@h/ry_vue?password=q1&ssl=0" << "mysql://ry@h/ry_vue?ssl=0"
                                                   << "q1" << "ry";
        QTest::newRow("url without password") << "sqlite:///data/a.db" << "sqlite:///data/a.db" << "" << "";
        QTest::newRow("no password") << "DSN=prod" << "DSN=prod" << "" << "";
    }
    void passwordsTakenOutOfStrings()
    {
        QFETCH(QString, connStr);
        QFETCH(QString, rest);
        QFETCH(QString, password);
        QFETCH(QString, user);
        const livedb::SplitConnStr split = livedb::takePassword(connStr);
        QCOMPARE(split.connStr, rest);
        QCOMPARE(split.password, password);
        QCOMPARE(split.hadPassword, !password.isEmpty());
        QCOMPARE(livedb::connStrUser(connStr), user);
        // Put back in, the password is read out as it was, and the rest stays.
        const livedb::SplitConnStr again = livedb::takePassword(livedb::withPassword(rest, "x;y}'\"@:/z"));
        QCOMPARE(again.password, QString("x;y}'\"@:/z"));
        QCOMPARE(again.connStr, rest);
    }

    // ---- the connection editor's strings

    void editorStrings_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("built");
        QTest::newRow("postgresql") << int(ConnFields::PostgreSql) << "db.example" << "5433" << "ry_vue" << "ry" << ""
                                    << "" << "postgresql://ry@db.example:5433/ry_vue";
        QTest::newRow("mysql, default port") << int(ConnFields::MySql) << "localhost" << "" << "销售" << "root" << ""
                                             << "" << "mysql://root@localhost/%E9%94%80%E5%94%AE";
        QTest::newRow("sqlite file") << int(ConnFields::SqliteFile) << "" << "" << "" << "" << "/data/my db.sqlite" << ""
                                     << "sqlite:///data/my%20db.sqlite";
        QTest::newRow("access file") << int(ConnFields::AccessFile) << "" << "" << "" << "" << "/data/nw;1.mdb" << ""
                                     << "Driver={MDBTools};DBQ={/data/nw;1.mdb}";
        QTest::newRow("sql server") << int(ConnFields::SqlServer) << "sql1" << "1433" << "AdventureWorks" << "sa" << ""
                                    << "" << "Driver={FreeTDS};Server=sql1;Port=1433;Database=AdventureWorks;ClientCharset=UTF-8;UID=sa";
        QTest::newRow("oracle") << int(ConnFields::Oracle) << "ora" << "1521" << "ORCLPDB1" << "hr" << "" << ""
                                << "Driver={Oracle 19 ODBC driver};DBQ=ora:1521/ORCLPDB1;UID=hr";
        QTest::newRow("other odbc") << int(ConnFields::OtherOdbc) << "" << "" << "" << "" << ""
                                    << "DSN=warehouse;UID=etl" << "DSN=warehouse;UID=etl";
    }
    void editorStrings()
    {
        QFETCH(int, kind);
        ConnFields f;
        f.kind = ConnFields::Kind(kind);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, file);
        QFETCH(QString, raw);
        QFETCH(QString, built);
        f.host = host;
        f.port = port;
        f.database = database;
        f.user = user;
        f.file = file;
        f.raw = raw;
        f.password = "pw;}@:1";
        const QString driver = "Oracle 19 ODBC driver";
        QCOMPARE(livedb::buildConnStr(f, driver, false), built);
        // With the password inside, the string reads back into the same fields.
        const QString withSecret = livedb::buildConnStr(f, driver, true);
        ConnFields back = livedb::readConnStr(withSecret, driver);
        if (f.kind == ConnFields::SqliteFile)
            f.password.clear(); // a SQLite file has none
        QCOMPARE(back.kind, f.kind);
        if (f.kind == ConnFields::OtherOdbc) {
            QCOMPARE(back.raw, raw);
            QCOMPARE(back.password, f.password);
        } else {
            QCOMPARE(back, f);
        }
        QCOMPARE(livedb::readConnStr(built, driver).password, QString());
        // What the session is given reads the same database.
        const Result<livedb::ConnTarget> target = livedb::parseConnStr(withSecret, driver);
        QVERIFY2(target, qPrintable(target.error()));
        if (f.kind == ConnFields::SqliteFile || f.kind == ConnFields::AccessFile)
            QCOMPARE(target->filePath, file);
        else if (f.kind != ConnFields::OtherOdbc)
            QCOMPARE(target->user, user);
        if (f.kind != ConnFields::SqliteFile)
            QCOMPARE(target->password, QString("pw;}@:1"));
    }

    void foreignStringsStayWhole()
    {
        // Strings the fields cannot hold are shown whole, as other ODBC strings.
        for (const QString &s : {"postgresql://ry@h/db?schema=ry", "Driver={FreeTDS};Server=h;TDS_Version=7.4",
                                 "Driver={ODBC Driver 18 for SQL Server};Server=h", "Provider=SQLOLEDB;Data Source=h"}) {
            const ConnFields f = livedb::readConnStr(s, "Oracle");
            QCOMPARE(f.kind, ConnFields::OtherOdbc);
            QCOMPARE(f.raw, s);
        }
    }

    // ---- passwords kept for the run, and asked for

    void savingKeepsThePasswordOutOfTheCatalog()
    {
        livedb::DataSourceSave save;
        save.name = "prod";
        save.dbType = "SQL SERVER";
        save.connStr = "Driver={FreeTDS};Server=h;UID=sa;PWD=Typed-1";
        Result<livedb::SaveOutcome> saved = livedb::saveDataSource(catalog::db(), save);
        QVERIFY2(saved, qPrintable(saved.error()));
        QCOMPARE(saved->place, PasswordPlace::Memory);
        QCOMPARE(storedRow("prod").value(1), QVariant("Driver={FreeTDS};Server=h;UID=sa"));
        QCOMPARE(keptPassword("prod"), QString("Typed-1"));

        // Renamed with a new password given apart: the kept one follows the name and is replaced.
        save.oldName = "prod";
        save.name = "live";
        save.connStr = "Driver={FreeTDS};Server=h;UID=sa";
        save.password = "Given-2";
        saved = livedb::saveDataSource(catalog::db(), save);
        QVERIFY2(saved, qPrintable(saved.error()));
        QCOMPARE(keptPassword("live"), QString("Given-2"));
        QCOMPARE(keptPassword("prod"), QString("<none>"));

        // Saved again without a password: the kept one stays.
        save.oldName = "live";
        save.password.clear();
        QVERIFY(livedb::saveDataSource(catalog::db(), save));
        QCOMPARE(keptPassword("live"), QString("Given-2"));

        // Stored in the catalog on request: there, and nowhere else.
        save.password = "Plain-3";
        save.storeInCatalog = true;
        saved = livedb::saveDataSource(catalog::db(), save);
        QCOMPARE(saved->place, PasswordPlace::Catalog);
        QCOMPARE(storedRow("live").value(1), QVariant("Driver={FreeTDS};Server=h;UID=sa;PWD=Plain-3"));
        QCOMPARE(keptPassword("live"), QString("<none>"));

        // A failed save changes nothing, and the kept password stays with the old name.
        SecretStore::instance().remember("live", "Kept-4");
        QVERIFY(DataSourceRepository(catalog::db()).insert("other", "DSN=o", "ORACLE"));
        save.name = "other";
        save.storeInCatalog = false;
        QVERIFY(!livedb::saveDataSource(catalog::db(), save));
        QCOMPARE(keptPassword("live"), QString("Kept-4"));
        QCOMPARE(keptPassword("other"), QString("<none>"));

        const Result<QString> deleted = livedb::deleteDataSource(catalog::db(), "live");
        QVERIFY(deleted);
        QCOMPARE(*deleted, QString());
        QCOMPARE(keptPassword("live"), QString("<none>"));
        QCOMPARE(*DataSourceRepository(catalog::db()).names(), QStringList{"other"});
    }

    void connectingAsksOnceForAMissingPassword()
    {
        QVERIFY(DataSourceRepository(catalog::db()).insert("asks", "postgresql://ry@h/db", "POSTGRESQL"));
        QVERIFY(DataSourceRepository(catalog::db()).insert("file", "sqlite:///data/a.db", "SQLITE"));
        QVERIFY(DataSourceRepository(catalog::db()).insert("plain", "DSN=x;UID=u;PWD=In-String", "ORACLE"));
        SecretStore::instance().remove("asks").has_value();

        // Cancelled: no connection, a message that names the source.
        Result<livedb::DataSourceDef> def = livedb::dataSourceDef(catalog::db(), "asks", true);
        QVERIFY(!def);
        QVERIFY(def.error().contains("asks"));
        QCOMPARE(m_prompts.shown.size(), 1);
        QCOMPARE(m_prompts.shown.first().kind, PromptRequest::InputPassword);
        QVERIFY(m_prompts.shown.first().text.contains("asks"));

        // Answered: used, and remembered for the run.
        m_prompts.textAnswers << "Asked-5";
        def = livedb::dataSourceDef(catalog::db(), "asks", true);
        QVERIFY(def);
        QCOMPARE(def->password, QString("Asked-5"));
        QCOMPARE(def->connStr, QString("postgresql://ry@h/db"));
        def = livedb::dataSourceDef(catalog::db(), "asks", true);
        QCOMPARE(def->password, QString("Asked-5"));
        QCOMPARE(m_prompts.shown.size(), 2);

        // No user named, or a password in the string: nothing is asked.
        QCOMPARE(livedb::dataSourceDef(catalog::db(), "file", true)->password, QString());
        QCOMPARE(livedb::dataSourceDef(catalog::db(), "plain", true)->password, QString("In-String"));
        QCOMPARE(m_prompts.shown.size(), 2);

        const Result<livedb::DataSourceDef> none = livedb::dataSourceDef(catalog::db(), "none", true);
        QVERIFY(!none);
        QVERIFY(none.error().contains("none"));
    }

    // ---- the command line

    void commandLineAddListTestRemove()
    {
        catalog::closeCatalog();
        const QString file = makeSqliteFile("cli.db");
        Run r = runCli({"source", "add", "local", "--type", "sqlite", "--conn", "sqlite://" + file});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("local\tadded\n"));

        // A password from standard input without a keyring is not stored anywhere.
        r = runCli({"source", "add", "pg", "--type", "POSTGRESQL", "--conn", "postgresql://ry@h/db", "--password-stdin"},
                   "Stdin-6\n");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("pg\tadded, password not stored\n"));
        QVERIFY(r.err.contains("--store-password-in-catalog"));

        r = runCli({"source", "add", "mssql", "--type", "SQL SERVER", "--conn", "Driver={FreeTDS};Server=h;UID=sa;PWD=Arg-7",
                    "--store-password-in-catalog"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("mssql\tadded, password in the catalog (unencrypted)\n"));

        r = runCli({"source", "add", "local", "--type", "SQLITE", "--conn", "sqlite:///x.db"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("local"));

        r = runCli({"source", "list"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, "local\tSQLITE\tsqlite://" + file + "\n"
                        "mssql\tSQL SERVER\tDriver={FreeTDS};Server=h;UID=sa;PWD=***\n"
                        "pg\tPOSTGRESQL\tpostgresql://ry@h/db\n");

        QVERIFY(catalog::openCatalog());
        QCOMPARE(storedRow("pg").value(1), QVariant("postgresql://ry@h/db"));
        QCOMPARE(storedRow("mssql").value(1), QVariant("Driver={FreeTDS};Server=h;UID=sa;PWD=Arg-7"));
        catalog::closeCatalog();

        r = runCli({"source", "test", "local"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("SQLite 3."), qPrintable(r.out));

        // A failing connection names the source and never the password.
        r = runCli({"source", "test", "mssql"});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains("mssql"), qPrintable(r.err));
        QVERIFY(!r.err.contains("Arg-7"));
        QVERIFY(!r.out.contains("Arg-7"));
        r = runCli({"source", "test", "pg", "--password-stdin"}, "Stdin-6\n");
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains("pg"), qPrintable(r.err));
        QVERIFY(!r.err.contains("Stdin-6"));

        r = runCli({"source", "remove", "pg"});
        QCOMPARE(r.code, 0);
        r = runCli({"source", "remove", "pg"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("pg"));
        r = runCli({"source", "test", "pg"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("pg"));
    }

    void commandLineUsageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no verb") << QStringList{"source"};
        QTest::newRow("unknown type") << QStringList{"source", "add", "x", "--type", "FOXPRO", "--conn", "DSN=x"};
        QTest::newRow("no string") << QStringList{"source", "add", "x", "--type", "ORACLE"};
        QTest::newRow("password as an argument") << QStringList{"source", "add", "x", "--type", "ORACLE", "--conn", "DSN=x",
                                                               "--password", "p"};
        QTest::newRow("list with a name") << QStringList{"source", "list", "x"};
        QTest::newRow("test without a name") << QStringList{"source", "test"};
    }
    void commandLineUsageErrors()
    {
        QFETCH(QStringList, args);
        catalog::closeCatalog();
        const Run r = runCli(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("usage: tabulorix-cli source") || r.err.contains("unknown option"));
    }
};

// ---- inside a D-Bus session with GNOME Keyring (tests/with_keyring.sh)

class TestKeyring : public CatalogTest {
    Q_OBJECT

private slots:

    void aKeyringRuns() { QVERIFY(SecretStore::instance().keyringAvailable()); }

    void passwordsLiveInTheKeyring()
    {
        livedb::DataSourceSave save;
        save.name = "prod";
        save.dbType = "POSTGRESQL";
        save.connStr = "postgresql://ry:Keyring-1@h/db";
        Result<livedb::SaveOutcome> saved = livedb::saveDataSource(catalog::db(), save);
        QVERIFY2(saved, qPrintable(saved.error()));
        QCOMPARE(saved->place, PasswordPlace::Keyring);
        QCOMPARE(saved->passwordProblem, QString());
        QCOMPARE(storedRow("prod").value(1), QVariant("postgresql://ry@h/db"));
        QCOMPARE(keptPassword("prod"), QString("Keyring-1"));

        // Found again without being asked.
        const Result<livedb::DataSourceDef> def = livedb::dataSourceDef(catalog::db(), "prod", true);
        QVERIFY(def);
        QCOMPARE(def->password, QString("Keyring-1"));
        QCOMPARE(m_prompts.shown.size(), 0);

        // A rename moves the entry.
        save.oldName = "prod";
        save.name = "live";
        save.connStr = "postgresql://ry@h/db";
        QVERIFY(livedb::saveDataSource(catalog::db(), save));
        QCOMPARE(keptPassword("live"), QString("Keyring-1"));
        QCOMPARE(keptPassword("prod"), QString("<none>"));

        // Deleting the source deletes the entry.
        QVERIFY(livedb::deleteDataSource(catalog::db(), "live"));
        QCOMPARE(keptPassword("live"), QString("<none>"));
    }

    void theCommandLineStoresInTheSameKeyring()
    {
        catalog::closeCatalog();
        const Run r = runCli({"source", "add", "cli", "--type", "MYSQL", "--conn", "mysql://ry@h/db", "--password-stdin"},
                             "From-Cli-2\n");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("cli\tadded, password in the keyring\n"));
        // Another process wrote it: this one reads it from the keyring, not from its memory.
        QCOMPARE(keptPassword("cli"), QString("From-Cli-2"));
        const Run removed = runCli({"source", "remove", "cli"});
        QCOMPARE(removed.code, 0);
        QCOMPARE(keptPassword("cli"), QString("<none>"));
    }

    // A team catalog in PostgreSQL whose login needs a password: kept in the
    // keyring by the command line, tried at once, found there by every later
    // command however the location is written, and taken out again.
    void catalogPasswordLivesInTheKeyring()
    {
        LIVESERVERS_REQUIRE(liveservers::postgres(), false);
        QVERIFY(liveservers::postgres().sql("postgres", "DROP DATABASE IF EXISTS kept; DROP ROLE IF EXISTS keeper; "
                                                        "CREATE ROLE keeper LOGIN PASSWORD 'Team-Pass-9'; "
                                                        "CREATE DATABASE kept OWNER keeper")
                    .has_value());
        const QString url = liveservers::postgres().url("kept", "keeper") + "&schema=dict";
        catalog::closeCatalog();
        Run r = runCli({"--catalog", url, "catalog", "info"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("password"), qPrintable(r.err));

        r = runCli({"--catalog", url, "catalog", "password"}, "Wrong-Pass-1\n");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("could not be opened"), qPrintable(r.err));
        QVERIFY(!r.err.contains("Wrong-Pass-1") && !r.out.contains("Wrong-Pass-1"));

        r = runCli({"--catalog", url, "catalog", "password"}, "Team-Pass-9\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("password: kept in the keyring"));
        QVERIFY(!r.out.contains("Team-Pass-9"));
        QCOMPARE(keptPassword(catalog::pgPasswordKey(url)), QString("Team-Pass-9"));

        // The same catalog written another way: the schema first, the port given.
        const QString host = QUrlQuery(QUrl(url)).queryItemValue("host", QUrl::FullyDecoded);
        const QString reordered = "postgresql://keeper@/kept?schema=dict&host=" + QUrl::toPercentEncoding(host, "/");
        QCOMPARE(catalog::pgPasswordKey(reordered), catalog::pgPasswordKey(url));
        r = runCli({"--catalog", reordered, "catalog", "info"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("engine: PostgreSQL"));

        r = runCli({"--catalog", url, "catalog", "password", "--forget"});
        QCOMPARE(r.code, 0);
        QCOMPARE(keptPassword(catalog::pgPasswordKey(url)), QString("<none>"));
        QCOMPARE(runCli({"--catalog", url, "catalog", "info"}).code, 1);
        liveservers::stopAll();
    }
};

int main(int argc, char **argv)
{
    testenv::setUp();
    const bool keyring = qEnvironmentVariableIsSet("TABULORIX_TEST_KEYRING");
    // Without the keyring session, no session bus at all: a user's own keyring
    // must neither answer nor be touched.
    if (!keyring)
        qputenv("DBUS_SESSION_BUS_ADDRESS", (QStringLiteral("unix:path=") + testenv::root() + "/no-bus").toLocal8Bit());
    QCoreApplication app(argc, argv);
    testenv::startCatalogServer();
    if (keyring) {
        TestKeyring tc;
        return testenv::finish(QTest::qExec(&tc, argc, argv));
    }
    TestDataSources tc;
    return testenv::finish(QTest::qExec(&tc, argc, argv));
}

#include "test_datasources.moc"
