// A catalog kept in PostgreSQL: made in an empty schema when first used,
// described by "catalog info", and copied whole between the engines by
// "catalog migrate", every row coming back as it was.
#include "testenv.h"

#include "liveservers.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using liveservers::postgres;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

Run runCli(const QStringList &args, const QString &catalog = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TABULORIX_HOME", testenv::programDir());
    if (catalog.isEmpty())
        env.remove("TABULORIX_CATALOG");
    else
        env.insert("TABULORIX_CATALOG", catalog);
    p.setProcessEnvironment(env);
    p.start(testenv::buildBinDir() + "/tabulorix-cli", args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QStringList kTables = {"PROJECT_INFO", "PDM_INFO", "TABLE_INFO", "TABLE_FIELDS", "PDM_PHYSICALDIAGRAMS",
                             "PDM_PDIAGRAMS_TABLE", "DB_SRC"};

// Every row of every catalog table of a SQLite file, each field with its type
// (text, integer or NULL), the rows of tables and columns in the order they
// were written, the others sorted.
QStringList dump(const QString &file)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "dump");
        db.setDatabaseName(file);
        if (!db.open())
            return {"cannot open " + file};
        for (const QString &table : kTables) {
            QSqlQuery q(db);
            const bool numbered = table == "TABLE_INFO" || table == "TABLE_FIELDS";
            if (!q.exec("SELECT * FROM " + table + (numbered ? " ORDER BY rowid" : "")))
                return {table + ": " + q.lastError().text()};
            QStringList rows;
            while (q.next()) {
                QStringList fields;
                for (int i = 0; i < q.record().count(); ++i)
                    fields << (q.value(i).isNull() ? QString("NULL") : QString(q.value(i).typeName()) + ":" + q.value(i).toString());
                rows << table + "|" + fields.join('|');
            }
            if (!numbered)
                rows.sort();
            out << rows;
        }
    }
    QSqlDatabase::removeDatabase("dump");
    return out;
}

} // namespace

class TestCatalogPg : public QObject {
    Q_OBJECT
    QString m_url; // the team catalog's location

private slots:
    void initTestCase()
    {
        LIVESERVERS_REQUIRE(postgres(), false);
        QVERIFY(postgres().sql("postgres", "DROP DATABASE IF EXISTS team; CREATE DATABASE team").has_value());
        m_url = postgres().url("team") + "&schema=dictionary";
        testenv::resetProgramDir();
        QCOMPARE(runCli({"import", "--project", "模型", testenv::fixture("pdm/rules.pdm"), testenv::fixture("pdm/pd8.pdm")}).code, 0);
        // Texts COPY must carry as they are, NULLs, numbers and a data source.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(testenv::programDir() + "dbinfo.mdb");
        QVERIFY(db.open());
        QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME, PROJECT_MEMO) VALUES (7, ?, ?)",
                                 {"tab\tnew\nline\r\\back\\slash 'q' \"dq\"", QString(300, QChar(0x8868))}));
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME, FIELD_ORDER, FILED_MEMO) "
                                     "VALUES ('LOCAL_1', 'T', '\\N', 3, NULL), ('LOCAL_1', 'T', '', -4, '')"));
        QVERIFY(testenv::execSql(db, "INSERT INTO DB_SRC (CONN_KEY, CONN_STR, DB_TYPE) VALUES ('库', 'postgresql://u@h/d', 'POSTGRESQL')"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("fill");
    }

    void roundTripGivesBackEveryRow()
    {
        const QStringList before = dump(testenv::programDir() + "dbinfo.mdb");
        QVERIFY(before.size() > 20);

        Run r = runCli({"catalog", "migrate", "--to", m_url});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("projects: 2\n") && r.out.contains("data sources: 1\n"), qPrintable(r.out));

        // The PostgreSQL catalog in use: its engine, and the same counts.
        r = runCli({"catalog", "info"}, m_url);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QRegularExpression("\nengine: PostgreSQL \\d+")), qPrintable(r.out));
        QVERIFY2(r.out.contains("projects: 2\n") && r.out.contains("data sources: 1\n"), qPrintable(r.out));

        const QString back = testenv::root() + "/back.mdb";
        r = runCli({"catalog", "migrate", "--to", back}, m_url);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(dump(back), before);
        // The copy's models are indexed for search.
        QVERIFY(runCli({"--catalog", back, "catalog", "info"}).out.contains("models waiting for search entries: 0\n"));
    }

    void targetMustBeEmpty()
    {
        // Into the team catalog again (it holds the rows by now), and into a SQLite file holding rows.
        const Run r = runCli({"catalog", "migrate", "--to", m_url});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("not empty"), qPrintable(r.err));
        QVERIFY(runCli({"catalog", "info"}, m_url).out.contains("projects: 2\n"));
        QCOMPARE(runCli({"catalog", "migrate", "--to", testenv::root() + "/back.mdb"}).code, 1);
        QCOMPARE(runCli({"catalog", "migrate", "--to", testenv::programDir() + "dbinfo.mdb"}).code, 1);
    }

    void tablesAreMadeOnceByConcurrentFirstUsers()
    {
        // Four programs meet an empty schema at once: each finds the catalog whole.
        const QString url = postgres().url("team") + "&schema=fresh";
        QList<QProcess *> runs;
        for (int i = 0; i < 4; ++i) {
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TABULORIX_HOME", testenv::programDir());
            env.insert("TABULORIX_CATALOG", url);
            p->setProcessEnvironment(env);
            p->start(testenv::buildBinDir() + "/tabulorix-cli", {"catalog", "info"});
            runs << p;
        }
        for (QProcess *p : runs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            QVERIFY(QString::fromUtf8(p->readAllStandardOutput()).contains("models: 0\n"));
        }
    }

    void unusableLocationsSayWhy_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown"); // a part of the message
        QTest::newRow("no database") << "postgresql://postgres@/?host=" + postgres().socketFolder() << "没有给出数据库名";
        QTest::newRow("unknown parameter") << postgres().url("team") + "&sslmod=1" << "sslmod";
        QTest::newRow("no such database") << postgres().url("nosuchdb") << "nosuchdb";
    }
    void unusableLocationsSayWhy()
    {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        const Run r = runCli({"catalog", "info"}, location);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(shown), qPrintable(r.err));
    }

    void cleanupTestCase() { liveservers::stopAll(); }
};

TABULORIX_TEST_MAIN(TestCatalogPg)
#include "test_catalogpg.moc"
