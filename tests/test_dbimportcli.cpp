// tabulorix-cli dbimport: a live database's tables as a new model, from Access
// files and from the PostgreSQL and MariaDB test servers, with the failures
// that must leave the catalog as it was and never show a password.
#include "testenv.h"

#include "liveservers.h"

#include "catalog/Unit_dm.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using liveservers::mariadb;
using liveservers::postgres;

namespace {

// Password the server tests send on standard input; each test then checks that this text appears
// in no output and in no catalog row.
const QString kRuoYiPassword = QStringLiteral("Ry-secret-1");

// Outcome of one CLI run. The code stays -1 when the process timed out or did not exit normally,
// so a check for 0 or 1 cannot pass by accident.
struct Run {
    int code = -1;
    QString out, err;
};

// Runs tabulorix-cli against the test program directory with `input` on standard input, and waits
// up to two minutes for it to finish.
Run runCli(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at the directory that init() resets before each test, so every test works
    // on its own catalog.
    env.insert("TABULORIX_HOME", testenv::programDir());
    // No keyring in these runs: passwords are given on standard input.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + testenv::root() + "/no-bus");
    p.setProcessEnvironment(env);
    p.start(testenv::buildBinDir() + "/tabulorix-cli", args);
    // Input is written first and the channel closed after it, so a program that reads a password
    // line sees end of input instead of waiting for more.
    p.write(input);
    p.closeWriteChannel();
    Run r;
    // On timeout the Run goes back unfilled: code -1, no output.
    if (!p.waitForFinished(120000))
        return r;
    // A crash counts as -1, never as the exit code the process happened to leave.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The rows of a catalog query, fields joined by '|', read from the catalog the
// program uses.
QStringList catalogRows(const QString &sql, const QVariantList &binds = {})
{
    QStringList out;
    {
        // Opens a connection named "peek". The inner block destroys this handle and the query
        // before closeConnection runs below, so no object still uses the named connection when it
        // goes away.
        const Result<QSqlDatabase> db = testenv::openCatalogOf(testenv::programDir(), "peek");
        // On failure the list is empty, so the caller's comparison fails and the warning explains
        // why.
        if (!db) {
            qWarning() << "catalog not opened:" << db.error();
            return out;
        }
        QSqlQuery q(*db);
        q.prepare(sql);
        // Values bind in order to the positional '?' placeholders.
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (q.exec())
            while (q.next()) {
                QStringList f;
                // Every field is turned into text, and a NULL becomes an empty string. A row of
                // "a", NULL, "c" therefore reads "a||c".
                for (int i = 0; i < q.record().count(); ++i)
                    f << q.value(i).toString();
                out << f.join('|');
            }
        else
            qWarning() << q.lastError().text() << sql;
    }
    catalog::closeConnection("peek");
    return out;
}

// Non-empty output lines of an external tool. The list is empty when the tool cannot be started or
// does not finish within 30 seconds, and callers treat that as "not installed".
QStringList toolLines(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// column -> Description, as mdb-prop shows the column properties of a table.
QMap<QString, QString> mdbDescriptions(const QString &file, const QString &table)
{
    QMap<QString, QString> out;
    QString column;
    // mdb-prop prints a "name: X" line for each block, followed by tab-indented properties. The
    // last name seen applies to the property lines after it.
    for (const QString &line : toolLines("mdb-prop", {file, table})) {
        // mid(6) drops "name: ". The "(none)" block holds the table's own properties and is
        // skipped.
        if (line.startsWith("name: "))
            column = line.mid(6);
        else if (line.startsWith("\tDescription: ") && column != "(none)")
            out.insert(column.toUpper(), line.mid(14));
    }
    return out;
}

} // namespace

class TestDbImportCli : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from a freshly reset program directory, so sources and models from earlier
    // rows do not carry over and the first model is LOCAL_1.
    void init() { testenv::resetProgramDir(); }
    // The live servers are stopped once, after the last test.
    void cleanupTestCase() { liveservers::stopAll(); }

    // The tables mdb-tables lists, each with the column descriptions mdb-prop shows.
    void accessFilesImportAsMdbToolsShowThem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("described"); // columns with a description that mdb-prop shows
        // (Northwind's forms share names with several tables; mdb-prop shows the form's then.)
        QTest::newRow("Jet 3, Northwind (German)") << "access/mdbtools_mdbtestdata__nwind.mdb" << 1;
        QTest::newRow("ACE 12 sample") << "access/mdbtools_mdbtestdata__ASampleDatabase.accdb" << 13;
    }
    void accessFilesImportAsMdbToolsShowThem()
    {
        QFETCH(QString, file);
        QFETCH(int, described);
        // corpusFile gives an empty path when the sample file is not present.
        const QString path = liveservers::corpusFile(file);
        if (path.isEmpty())
            QSKIP("the corpus of sample databases is not beside this checkout");
        // "-1" prints one table per line. The list is used both to detect a missing mdbtools and
        // as the expected set of tables.
        const QStringList mdbTables = toolLines("mdb-tables", {"-1", path});
        if (mdbTables.isEmpty())
            QSKIP("mdb-tables is not installed");

        // Registers an Access source through the MDBTools ODBC driver, with the file as DBQ. The
        // source name is non-ASCII.
        QCOMPARE(runCli({"source", "add", "库", "--type", "ACCESS", "--conn", "Driver={MDBTools};DBQ=" + path}).code, 0);
        const Run r = runCli({"dbimport", "--source", "库", "--project", "Access", "--all"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The summary line starts with the model id, a tab and the table count taken from
        // mdb-tables.
        QVERIFY2(r.out.startsWith("LOCAL_1\t" + QString::number(mdbTables.size()) + " tables\t"), qPrintable(r.out));

        // Names are compared upper-cased and sorted, as the catalog stores them upper-case and the
        // query has no ORDER BY.
        QStringList expected;
        for (const QString &t : mdbTables)
            expected << t.toUpper();
        QStringList stored = catalogRows("SELECT TABLE_NAME FROM TABLE_INFO WHERE PDM_ID='LOCAL_1'");
        expected.sort();
        stored.sort();
        QCOMPARE(stored, expected);

        int compared = 0;
        for (const QString &table : mdbTables) {
            // Only columns for which mdb-prop shows a Description are compared. The keys are
            // upper-cased to match FIELD_NAME.
            const QMap<QString, QString> descriptions = mdbDescriptions(path, table);
            for (auto it = descriptions.cbegin(); it != descriptions.cend(); ++it) {
                const QStringList row = catalogRows("SELECT FILED_DESC FROM TABLE_FIELDS WHERE PDM_ID='LOCAL_1' AND TABLE_NAME=? "
                                                    "AND FIELD_NAME=?",
                                                    {table.toUpper(), it.key()});
                // The catalog keeps at most the first 200 characters of a description.
                QCOMPARE(row, QStringList{it.value().left(200)});
                ++compared;
            }
        }
        // A lower bound on the descriptions actually compared, so a run where mdb-prop shows
        // nothing cannot pass silently.
        QVERIFY2(compared >= described, qPrintable(QString::number(compared)));
    }

    // All of RuoYi-Vue-Plus from each server, the password given on standard
    // input and shown nowhere.
    void serverSchemasImportWhole_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("PostgreSQL") << "pg";
        QTest::newRow("MariaDB") << "my";
    }
    void serverSchemasImportWhole()
    {
        QFETCH(QString, server);
        const bool pg = server == "pg";
        if (pg)
            LIVESERVERS_REQUIRE(postgres(), true);
        else
            LIVESERVERS_REQUIRE(mariadb(), true);
        const QString url = pg ? postgres().url("ry_vue", "ry") : mariadb().url("ry_vue", "ry");
        // The password is not on the command line; dbimport reads it from the line given on
        // standard input.
        const Run added = runCli({"source", "add", "RuoYi", "--type", pg ? "POSTGRESQL" : "MYSQL", "--conn", url});
        QCOMPARE(added.code, 0);
        const Run r = runCli({"dbimport", "--source", "RuoYi", "--project", "后台", "--password-stdin", "--all"},
                             kRuoYiPassword.toUtf8() + "\n");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList expectedColumns = pg ? liveservers::ruoYiColumns(postgres()) : liveservers::ruoYiColumns(mariadb());
        // Exact standard output: model id, 25 tables, the column count from the server's own
        // column list, and the source name.
        QCOMPARE(r.out, QStringLiteral("LOCAL_1\t25 tables\t%1 columns\tRuoYi\n").arg(expectedColumns.size()));

        QStringList expectedTables;
        // ruoYiTables rows are "name|comment". The name is upper-cased and the comment kept as is,
        // to match TABLE_NAME|TABLE_DESC.
        for (const QString &row : pg ? liveservers::ruoYiTables(postgres()) : liveservers::ruoYiTables(mariadb()))
            expectedTables << row.section('|', 0, 0).toUpper() + '|' + row.section('|', 1);
        QStringList stored = catalogRows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO WHERE PDM_ID='LOCAL_1'");
        expectedTables.sort();
        stored.sort();
        QCOMPARE(stored, expectedTables);
        // Spot check that a non-ASCII column comment arrives in FILED_DESC unchanged.
        QCOMPARE(catalogRows("SELECT FILED_DESC FROM TABLE_FIELDS WHERE TABLE_NAME='SYS_USER' AND FIELD_NAME='USER_ID'"),
                 QStringList{"用户ID"});
        // The password is in no output and not in the catalog.
        QVERIFY(!r.out.contains(kRuoYiPassword) && !r.err.contains(kRuoYiPassword));
        // Every stored connection string, joined, must not contain the password.
        QVERIFY(!catalogRows("SELECT CONN_STR FROM DB_SRC").join('\n').contains(kRuoYiPassword));
    }

    // Each failure says why, names the source and never its password, exits 1
    // and leaves no model and no project behind.
    void failuresSayWhyAndStoreNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        // The arguments are appended after --project. This row asks for one existing and one
        // missing table.
        QTest::newRow("unknown table") << QStringList{"--password-stdin", "sys_user", "no_such_table"}
                                       << kRuoYiPassword.toUtf8() << "has no table no_such_table";
        // For a rejected login the error only has to name the source.
        QTest::newRow("wrong password") << QStringList{"--password-stdin", "--all"} << QByteArray("Wrong-pass-9") << "RuoYi";
        // This row runs against a source named "Other", chosen below by its data tag; no password
        // is sent.
        QTest::newRow("unknown source") << QStringList{"--all"} << QByteArray() << "没有名为“Other”的数据源";
    }
    void failuresSayWhyAndStoreNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        LIVESERVERS_REQUIRE(postgres(), true);
        QCOMPARE(runCli({"source", "add", "RuoYi", "--type", "POSTGRESQL", "--conn", postgres().url("ry_vue", "ry")}).code, 0);
        // The data tag picks the source, so the unknown-source row names one that was never added.
        const QString source = QString(QTest::currentDataTag()) == QLatin1String("unknown source") ? "Other" : "RuoYi";
        // The newline ends the password line; for the unknown-source row it is the only input.
        const Run r = runCli(QStringList{"dbimport", "--source", source, "--project", "后台"} + args, input + "\n");
        // Every failure exits with 1.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Neither the right nor the wrong password may leak into the error text.
        QVERIFY(!r.err.contains(kRuoYiPassword) && !r.err.contains("Wrong-pass-9"));
        // Nothing is stored on failure: no model row and no project row.
        QCOMPARE(catalogRows("SELECT COUNT(*) FROM PDM_INFO"), QStringList{"0"});
        QCOMPARE(catalogRows("SELECT COUNT(*) FROM PROJECT_INFO"), QStringList{"0"});
    }
};

TABULORIX_TEST_MAIN(TestDbImportCli)
#include "test_dbimportcli.moc"
