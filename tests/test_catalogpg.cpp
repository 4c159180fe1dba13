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

// tabulorix-cli started on the program folder, on the catalog given (none:
// the program folder's own).
QProcess *startCli(QObject *owner, const QStringList &args, const QString &catalog = QString())
{
    auto *p = new QProcess(owner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TABULORIX_HOME", testenv::programDir());
    if (catalog.isEmpty())
        env.remove("TABULORIX_CATALOG");
    else
        env.insert("TABULORIX_CATALOG", catalog);
    p->setProcessEnvironment(env);
    p->start(testenv::buildBinDir() + "/tabulorix-cli", args);
    return p;
}

Run runCli(const QStringList &args, const QString &catalog = QString())
{
    QObject owner;
    QProcess *p = startCli(&owner, args, catalog);
    Run r;
    if (!p->waitForFinished(120000))
        return r;
    r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    r.out = QString::fromUtf8(p->readAllStandardOutput());
    r.err = QString::fromUtf8(p->readAllStandardError());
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

// A model of tables T0001.. each of the given number of columns COL_01..,
// every column described.
QByteArray wideModel(int tables, int columns)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<?PowerDesigner Target=\"ORACLE Version 11g\" version=\"16.5.0.3982\"?>\n"
                     "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\">"
                     "<o:RootObject Id=\"r1\"><c:Children><o:Model Id=\"r2\"><c:Tables>";
    int id = 10;
    for (int t = 1; t <= tables; ++t) {
        xml += QStringLiteral("<o:Table Id=\"o%1\"><a:Name>表%2</a:Name><a:Code>T%2</a:Code><c:Columns>")
                   .arg(id++)
                   .arg(t, 4, 10, QLatin1Char('0'))
                   .toUtf8();
        for (int c = 1; c <= columns; ++c)
            xml += QStringLiteral("<o:Column Id=\"o%1\"><a:Name>列%2</a:Name><a:Code>COL_%2</a:Code>"
                                  "<a:DataType>varchar2(20)</a:DataType></o:Column>")
                       .arg(id++)
                       .arg(c, 2, 10, QLatin1Char('0'))
                       .toUtf8();
        xml += "</c:Columns></o:Table>";
    }
    return xml + "</c:Tables></o:Model></c:Children></o:RootObject></Model>\n";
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
        for (int i = 0; i < 4; ++i)
            runs << startCli(this, {"catalog", "info"}, url);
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

    // The same commands give the same bytes on either engine, the models
    // imported into a fresh PostgreSQL catalog and into a fresh SQLite one.
    void sameOutputsOnBothEngines()
    {
        QStringList files{testenv::fixture("pdm/rules.pdm"), testenv::fixture("pdm/pd8.pdm"), testenv::fixture("pdm/hostile.pdm")};
        QDir corpus(qEnvironmentVariable("TABULORIX_TEST_CORPUS") + "/pdm");
        for (const QString &name : corpus.entryList({"*.pdm"}, QDir::Files, QDir::Name).mid(0, 6))
            files << corpus.filePath(name);
        const QStringList catalogs{postgres().url("team") + "&schema=same", testenv::root() + "/same.mdb"};
        for (const QString &c : catalogs) {
            const Run r = runCli(QStringList{"--catalog", c, "import", "--project", "模型"} + files);
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY2(runCli({"--catalog", c, "source", "add", "库", "--type", "POSTGRESQL", "--conn", postgres().url("team")}).code == 0,
                     qPrintable(c));
        }
        QList<QStringList> commands{{"projects"},
                                    {"search", "ID"},
                                    {"search", "--columns", "id"},
                                    {"search", "--columns", "name"},
                                    {"search", "--columns", "_"},
                                    {"search", "户"},
                                    {"search", "--columns", "编号"},
                                    {"search", "--columns", "a_very_long_term_beyond_sixteen"},
                                    {"search", "--model", "LOCAL_2", "--columns", "e"},
                                    {"export", "wiki", "--model", "LOCAL_2", "--table", "CUSTOMER"},
                                    {"sql", "comments", "--model", "LOCAL_2", "--columns"},
                                    {"source", "list"},
                                    {"compare", "--source", "库", "--model", "LOCAL_2", "--format", "text"}};
        for (int m = 1; m <= files.size(); ++m)
            for (const char *dialect : {"oracle", "mysql", "sqlserver"})
                commands.append({"sql", "create-table", "--model", QStringLiteral("LOCAL_%1").arg(m), "--dialect", dialect});
        for (const QStringList &command : std::as_const(commands)) {
            const Run pg = runCli(QStringList{"--catalog", catalogs[0]} + command);
            const Run lite = runCli(QStringList{"--catalog", catalogs[1]} + command);
            QVERIFY2(pg.code == lite.code, qPrintable(command.join(' ') + ": " + pg.err + " / " + lite.err));
            QVERIFY2(pg.out == lite.out, qPrintable(command.join(' ')));
            QVERIFY2(!lite.out.isEmpty() || command.first() == "search", qPrintable(command.join(' ')));
        }
        for (int m = 1; m <= files.size(); ++m)
            for (const char *kind : {"html", "doc"}) {
                QStringList made;
                for (const QString &c : catalogs) {
                    made << testenv::root() + QStringLiteral("/export-%1-%2.%3").arg(made.size()).arg(m).arg(kind);
                    QCOMPARE(runCli({"--catalog", c, "export", kind, "--model", QStringLiteral("LOCAL_%1").arg(m), "--out", made.last()}).code, 0);
                }
                QVERIFY(!testenv::readAll(made[0]).isEmpty());
                QVERIFY2(testenv::readAll(made[0]) == testenv::readAll(made[1]), qPrintable(made[0]));
            }
    }

    // Eight imports at once into one catalog: eight whole models with ids of
    // their own, and a search meanwhile sees each model whole or not at all.
    void concurrentImportsGiveWholeModels()
    {
        const QString url = postgres().url("team") + "&schema=busy";
        const QString file = testenv::root() + "/wide.pdm";
        testenv::writeFile(file, wideModel(40, 25));
        QList<QProcess *> imports;
        for (int i = 0; i < 8; ++i)
            imports << startCli(this, {"import", "--project", QStringLiteral("P%1").arg(i), file}, url);
        // Every table of the model has a column named COL_07: a search finds
        // all 40 tables of a model or none of them.
        bool running = true;
        int searches = 0;
        while (running) {
            running = false;
            for (QProcess *p : std::as_const(imports))
                if (p->state() != QProcess::NotRunning && !p->waitForFinished(0))
                    running = true;
            const Run r = runCli({"search", "--columns", "COL_07"}, url);
            QHash<QString, int> perModel;
            for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts))
                ++perModel[line.section('\t', 2)];
            for (auto it = perModel.cbegin(); it != perModel.cend(); ++it)
                QVERIFY2(it.value() == 40, qPrintable(QStringLiteral("%1 tables of project %2").arg(it.value()).arg(it.key())));
            ++searches;
        }
        QVERIFY(searches > 0);
        for (QProcess *p : std::as_const(imports)) {
            QVERIFY(p->state() == QProcess::NotRunning || p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        const Result<QList<QStringList>> rows = postgres().rows(
            "team", "SELECT M.PDM_ID, (SELECT count(*) FROM busy.TABLE_INFO T WHERE T.PDM_ID=M.PDM_ID), "
                    "(SELECT count(*) FROM busy.TABLE_FIELDS F WHERE F.PDM_ID=M.PDM_ID) FROM busy.PDM_INFO M ORDER BY 1");
        QVERIFY2(rows.has_value(), qPrintable(rows.error()));
        QCOMPARE(rows->size(), 8);
        QSet<QString> ids;
        for (const QStringList &row : *rows) {
            ids.insert(row.value(0));
            QCOMPARE(row.mid(1), (QStringList{"40", "1000"}));
        }
        QCOMPARE(ids.size(), 8);
    }

    // A connection lost while a model is written keeps nothing of it and says so.
    void lostConnectionKeepsNoHalfModel()
    {
        const QString url = postgres().url("team") + "&schema=lost";
        const QString file = testenv::root() + "/big.pdm";
        testenv::writeFile(file, wideModel(3000, 40));
        QVERIFY(runCli({"catalog", "info"}, url).code == 0);
        QProcess &import = *startCli(this, {"import", "--project", "断线", file}, url);
        // Once the import holds the writer's lock, its server process is ended.
        bool ended = false;
        for (int i = 0; i < 2000 && !ended && import.state() != QProcess::NotRunning; ++i) {
            const Result<QList<QStringList>> r = postgres().rows(
                "team", "SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype='advisory' AND granted AND "
                        "pid <> pg_backend_pid()");
            ended = r.has_value() && !r->isEmpty();
            if (!ended)
                QTest::qWait(5);
        }
        QVERIFY2(ended, "the import ended before its connection could be cut");
        QVERIFY(import.waitForFinished(60000));
        QCOMPARE(import.exitCode(), 1);
        const QString err = QString::fromUtf8(import.readAllStandardError());
        QVERIFY2(err.contains("big.pdm") && err.contains("catalog"), qPrintable(err));
        const Result<QList<QStringList>> left = postgres().rows(
            "team", "SELECT (SELECT count(*) FROM lost.PDM_INFO) + (SELECT count(*) FROM lost.TABLE_INFO) + "
                    "(SELECT count(*) FROM lost.TABLE_FIELDS) + (SELECT count(*) FROM lost.PROJECT_INFO)");
        QVERIFY2(left.has_value(), qPrintable(left.error()));
        QCOMPARE(left->value(0).value(0), QString("0"));
        // The catalog works on: the same file goes in whole afterwards.
        QCOMPARE(runCli({"import", "--project", "断线", file}, url).code, 0);
        QVERIFY(runCli({"catalog", "info"}, url).out.contains("columns: 120000\n"));
    }

    void cleanupTestCase() { liveservers::stopAll(); }
};

TABULORIX_TEST_MAIN(TestCatalogPg)
#include "test_catalogpg.moc"
