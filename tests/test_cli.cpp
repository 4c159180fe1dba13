#include "testenv.h"

#include "common/settingsstore.h"

#include "catalog/catalogstore.h"

#include "app/Unit_app.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "scripts/scriptgen.h"

#include <QProcess>
#include <QStringDecoder>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QUrl>

namespace {
struct Run {
    int code = -1;
    QString out, err;
    QByteArray outBytes; // standard output as written
};

Run runCli(const QStringList &args, const QString &home = testenv::programDir())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TABULORIX_HOME", home);
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(testenv::buildBinDir() + "/tabulorix-cli", args);
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.outBytes = p.readAllStandardOutput();
    r.out = QString::fromUtf8(r.outBytes);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of bytes that must be strict UTF-8 with LF line ends; a null text
// (and a warning) when they are not.
QString strictUtf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInvalidToNull);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || bytes.startsWith("\xEF\xBB\xBF") || bytes.contains('\r')) {
        qWarning("not UTF-8 text with LF line ends without a byte-order mark");
        return {};
    }
    return text;
}
// A catalog with models of several database types for the script commands;
// returns the seeded connection "seed" (closed with catalog::closeConnection).
QSqlDatabase seedScriptCatalog()
{
    if (!startup::prepareProgramFolder())
        qWarning("program folder not ready");
    QSqlDatabase db = catalog::openConnection("seed").value_or(QSqlDatabase());
    if (!upgradeSchema(db).complete)
        qWarning("catalog not upgraded");
    QSqlQuery q(db);
    const auto run = [&q](const QString &sql, const QVariantList &binds) {
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            qWarning() << sql;
    };
    for (const QString &m : {"ORA", "SYB"}) {
        run("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, LOCAL_DIR, DB_TYPE) VALUES (?, 'm.pdm', '', ?)",
            {m, m == "ORA" ? "ORACLE" : "SYBASE"});
        const QString cols = "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_ORDER, FIELD_NAME, FILED_DESC, "
                             "DATA_TYPE, CAN_NULL, IS_PKEY) VALUES (?,?,?,?,?,?,?,?)";
        run("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES (?, 'T', ?)", {m, QStringLiteral("客户's")});
        run("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES (?, 'ORDERS_YYYYMM', 'orders')", {m});
        run(cols, {m, "T", 1, "ID", QStringLiteral("编号"), "INT", "1", "1"});
        run(cols, {m, "T", 2, "NAME", "it's", "VARCHAR2(9)", "0", "0"});
        run(cols, {m, "ORDERS_YYYYMM", 1, "NO", "no", "INT", "0", "0"});
    }
    return db;
}
} // namespace

Q_DECLARE_METATYPE(CreateTableOptions)

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void init() { testenv::resetProgramDir(); }

    void helpAndVersion()
    {
        Run h = runCli({"--help"});
        QCOMPARE(h.code, 0);
        QVERIFY(h.out.contains("projects"));
        QVERIFY(h.out.contains("TABULORIX_HOME"));
        Run v = runCli({"--version"});
        QCOMPARE(v.code, 0);
        QCOMPARE(v.out, QStringLiteral("tabulorix-cli 1.02.2017.05.21\n"));
        Run none = runCli({});
        QCOMPARE(none.code, 2);
        Run bad = runCli({"frobnicate"});
        QCOMPARE(bad.code, 2);
        QVERIFY(bad.err.contains("frobnicate"));
    }

    void projectsOfAFreshCatalogAreNone()
    {
        QVERIFY(!testenv::catalogMade());
        Run r = runCli({"projects"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        // The catalog was made: a SQLite one from the template in the program folder.
        QVERIFY(testenv::catalogMade());
    }

    void projectsListsIdAndName()
    {
        QVERIFY(startup::prepareProgramFolder());
        {
            QSqlDatabase db = catalog::openConnection("seed").value_or(QSqlDatabase());
            QVERIFY(db.isOpen());
            QSqlQuery q(db);
            QVERIFY(q.exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, '销售系统')"));
            QVERIFY(q.exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'Billing')"));
        }
        catalog::closeConnection("seed");
        Run r = runCli({"projects"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("1\tBilling\n2\t销售系统\n"));
    }

    void importReportsEachFileAndFailures()
    {
        const QString dir = testenv::root() + "/cli-models";
        QDir().mkpath(dir);
        const QString good = dir + "/rules.pdm";
        QFile::remove(good);
        QVERIFY(QFile::copy(testenv::fixture("pdm/rules.pdm"), good));
        const QString broken = dir + "/broken.pdm";
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("<?xml version=\"1.0\"?>\n<Model><unclosed>");
        b.close();

        const QString binary = dir + "/binary.pdm";
        QFile bin(binary);
        QVERIFY(bin.open(QIODevice::WriteOnly));
        bin.write(QByteArray("\x60\xa2\x5b\x00PDM_DATA-MODEL_BIN\x00\x01", 24));
        bin.close();
        Run bad = runCli({"import", "--project", "销售", binary});
        QCOMPARE(bad.code, 1);
        QVERIFY2(bad.err.contains(binary + ": failed: a binary PowerDesigner model file"), qPrintable(bad.err));

        Run r = runCli({"import", "--project", "销售", good, broken, dir + "/missing.pdm"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, "LOCAL_1\t4 tables\t5 columns\t" + good + "\n");
        const QStringList errors = r.err.split('\n', Qt::SkipEmptyParts).filter("failed:");
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(broken + ": failed: not well-formed XML"));
        QVERIFY(errors[1].startsWith(dir + "/missing.pdm: failed: cannot open"));
        QCOMPARE(runCli({"projects"}).out, QStringLiteral("1\t销售\n"));

        // Known file: skipped without --yes (not a failure), read again with it.
        r = runCli({"import", "--project", "销售", good});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        QVERIFY(r.err.contains("skipped"));
        r = runCli({"import", "--project", "销售", "--yes", good});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, "LOCAL_1\t4 tables\t5 columns\t" + good + "\n");

        // Usage errors.
        QCOMPARE(runCli({"import", good}).code, 2);
        QCOMPARE(runCli({"import", "--project"}).code, 2);
    }

    // Eight imports started at once into a program folder without a catalog:
    // each makes or finds the catalog and its project, waits for the others'
    // writes, and gets ids of its own.
    void parallelImportsIntoAFreshFolderAllSucceed()
    {
        const QString home = testenv::root() + "/parallel/";
        QDir(home).removeRecursively();
        QVERIFY(QDir().mkpath(home));
        QVERIFY(QFile::copy(testenv::buildBinDir() + "/db1.txt", home + "db1.txt"));
        QList<QProcess *> procs;
        for (int i = 0; i < 8; ++i) {
            const QString model = home + QStringLiteral("m%1.pdm").arg(i);
            QVERIFY(QFile::copy(testenv::fixture("pdm/rules.pdm"), model));
            auto *p = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TABULORIX_HOME", home);
            p->setProcessEnvironment(env);
            // Four new projects, each made by two imports at the same moment.
            procs << p;
            p->setProperty("args", QStringList{"import", "--project", QStringLiteral("P%1").arg(i % 4), model});
        }
        for (QProcess *p : procs)
            p->start(testenv::buildBinDir() + "/tabulorix-cli", p->property("args").toStringList());
        QStringList ids;
        for (QProcess *p : procs) {
            QVERIFY(p->waitForFinished(60000));
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     qPrintable(QString::fromUtf8(p->readAllStandardError())));
            QVERIFY2(out.contains("\t4 tables\t5 columns\t"), qPrintable(out));
            ids << out.section('\t', 0, 0);
            delete p;
        }
        ids.removeDuplicates();
        QCOMPARE(ids.size(), 8);
        const QStringList lines = runCli({"projects"}, home).out.split('\n', Qt::SkipEmptyParts);
        QStringList projectIds, names;
        for (const QString &line : lines) {
            projectIds << line.section('\t', 0, 0);
            names << line.section('\t', 1);
        }
        projectIds.sort();
        names.sort();
        QCOMPARE(projectIds, QStringList({"1", "2", "3", "4"}));
        QCOMPARE(names, QStringList({"P0", "P1", "P2", "P3"}));
        {
            const Result<QSqlDatabase> opened = testenv::openCatalogOf(home, "parallel");
            QVERIFY2(opened.has_value(), qPrintable(opened.error()));
            const QSqlDatabase db = *opened;
            QCOMPARE(queryScalar(db, "SELECT count(*) FROM PDM_INFO"), QStringLiteral("8"));
            QCOMPARE(queryScalar(db, "SELECT count(*) FROM (SELECT PROJECT_ID FROM PDM_INFO GROUP BY PROJECT_ID HAVING count(*)=2) AS pairs"),
                     QStringLiteral("4"));
            QCOMPARE(queryScalar(db, "SELECT count(*) FROM TABLE_INFO"), QStringLiteral("32"));
        }
        catalog::closeConnection("parallel");
    }

    void failedImportLeavesNoNewProject_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray good = testenv::readAll(testenv::fixture("pdm/rules.pdm"));
        QTest::newRow("truncated file") << good.left(good.size() / 2);
        QTest::newRow("missing file") << QByteArray();
    }
    void failedImportLeavesNoNewProject()
    {
        QFETCH(QByteArray, content);
        const QString file = testenv::root() + "/bad-import.pdm";
        QFile::remove(file);
        if (!content.isEmpty())
            testenv::writeFile(file, content);
        QCOMPARE(runCli({"import", "--project", "Old", testenv::fixture("pdm/rules.pdm")}).code, 0);
        Run r = runCli({"import", "--project", "New", file});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(runCli({"projects"}).out, QStringLiteral("1\tOld\n"));
        // The next project still gets the next number.
        QCOMPARE(runCli({"import", "--project", "New", testenv::fixture("pdm/rules.pdm")}).code, 0);
        QCOMPARE(runCli({"projects"}).out, QStringLiteral("1\tOld\n2\tNew\n"));
    }

    // Two projects of one name: the import refuses to guess and names their ids;
    // --project-id chooses one; blanks around a name find the trimmed project.
    void projectChosenByNameOrId()
    {
        const QString model = testenv::fixture("pdm/rules.pdm");
        QCOMPARE(runCli({"import", "--project", " Sales ", model}).code, 0);
        QCOMPARE(runCli({"import", "--project", "Sales\t", "--yes", model}).code, 0);
        QCOMPARE(runCli({"projects"}).out, QStringLiteral("1\tSales\n"));
        {
            QVERIFY(startup::prepareProgramFolder());
            QSqlDatabase db = catalog::openConnection("dup").value_or(QSqlDatabase());
            QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (4, 'Sales')"));
            db = QSqlDatabase();
            catalog::closeConnection("dup");
        }
        Run r = runCli({"import", "--project", "Sales", "--yes", model});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains("ids 1, 4") && r.err.contains("--project-id"), qPrintable(r.err));

        r = runCli({"import", "--project-id", "4", model});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith("LOCAL_2\t"));
        QCOMPARE(runCli({"import", "--project-id", "9", model}).code, 1);
        QCOMPARE(runCli({"import", "--project-id", "4", "--project", "Sales", model}).code, 2);
        QCOMPARE(runCli({"projects"}).out, QStringLiteral("1\tSales\n4\tSales\n"));
    }

    // One line per item: line breaks, tabs and backslashes in names are escaped;
    // other names are written as they are.
    void namesStayOnOneLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("销售 系统") << QStringLiteral("销售 系统");
        QTest::newRow("line break") << "a\nb" << "a\\nb";
        QTest::newRow("carriage return and tab") << "a\rb\tc" << "a\\rb\\tc";
        QTest::newRow("backslash") << "a\\nb" << "a\\\\nb";
    }
    void namesStayOnOneLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        const QString dir = testenv::root() + "/names";
        QDir(dir).removeRecursively();
        const QString model = dir + "/" + name + ".pdm";
        testenv::writeFile(model, testenv::readAll(testenv::fixture("pdm/rules.pdm")));
        Run r = runCli({"import", "--project", name, model});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, "LOCAL_1\t4 tables\t5 columns\t" + dir + "/" + written + ".pdm\n");
        QCOMPARE(runCli({"projects"}).out, "1\t" + written + "\n");
    }

    void checkListsAndRereadsChangedFiles()
    {
        const QString dir = testenv::root() + "/cli-check";
        QDir().mkpath(dir);
        const QString model = dir + "/m.pdm";
        QFile::remove(model);
        QVERIFY(QFile::copy(testenv::fixture("pdm/rules.pdm"), model));
        QFile(model).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(runCli({"import", "--project", "P", model}).code, 0);
        Run r = runCli({"check"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        {
            QFile f(model);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(7200), QFileDevice::FileModificationTime));
        }
        r = runCli({"check"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("LOCAL_1\tP\t"), qPrintable(r.out));
        QVERIFY(r.out.trimmed().endsWith(model));
        r = runCli({"check", "--reread"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, "LOCAL_1\t4 tables\t5 columns\t" + model + "\n");
        QCOMPARE(runCli({"check"}).out, QString());
        QCOMPARE(runCli({"check", "--bogus"}).code, 2);
    }

    void searchAndExport()
    {
        const QString dir = testenv::root() + "/cli-browse";
        QDir().mkpath(dir);
        const QString model = dir + "/rules.pdm";
        QFile::remove(model);
        QVERIFY(QFile::copy(testenv::fixture("pdm/rules.pdm"), model));
        QCOMPARE(runCli({"import", "--project", "P", model}).code, 0);

        Run r = runCli({"search", "cust"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("CUSTOMER\tCUSTOMER\tP\trules.pdm\n"));
        r = runCli({"search", "--columns", "--model", "LOCAL_1", "order_no"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("ORDERS\t订单\tP\trules.pdm\n"));
        r = runCli({"search", "--project", "99", "cust"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(runCli({"search"}).code, 2);

        const QString html = dir + "/m.html", doc = dir + "/m.doc";
        QCOMPARE(runCli({"export", "html", "--model", "LOCAL_1", "--out", html}).code, 0);
        QCOMPARE(runCli({"export", "doc", "--model", "LOCAL_1", "--out", doc}).code, 0);
        QFile h(html), d(doc);
        QVERIFY(h.open(QIODevice::ReadOnly) && d.open(QIODevice::ReadOnly));
        const QByteArray bytes = h.readAll();
        QVERIFY(bytes.startsWith("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"));
        QCOMPARE(d.readAll(), bytes);

        r = runCli({"export", "wiki", "--model", "LOCAL_1", "--table", "CUSTOMER"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith("{| style="));
        QVERIFY(r.out.contains("| style=\"BORDER: #000000 0.5pt solid\" | BALANCE\n"));
        QVERIFY(r.out.endsWith("|}\n"));
        // --out writes the same bytes: UTF-8 with LF line ends, the Chinese intact.
        const QString wiki = dir + "/wiki.txt";
        QCOMPARE(runCli({"export", "wiki", "--model", "LOCAL_1", "--table", "CUSTOMER", "--out", wiki}).code, 0);
        QCOMPARE(fileBytes(wiki), r.outBytes);
        QVERIFY(strictUtf8Text(fileBytes(wiki)).contains(QStringLiteral("'''数据库字段名'''")));
        QCOMPARE(runCli({"export", "wiki", "--model", "LOCAL_1", "--table", "NOPE"}).code, 1);
        QCOMPARE(runCli({"export", "html", "--model", "LOCAL_404", "--out", html}).code, 1);
        QCOMPARE(runCli({"export", "pdf", "--model", "LOCAL_1", "--out", html}).code, 2);
    }

    void sqlCreateTableGivesTheWindowsLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<CreateTableOptions>("options"); // as the window's controls would hold them
        QTest::addColumn<QString>("answer");              // to the name prompt; empty: cancelled
        CreateTableOptions ora;
        ora.dialect = "ORACLE";
        QTest::newRow("model's dialect, every table by name, prompt cancelled")
            << QStringList{"--model", "ORA"} << "ORA" << QStringList{"ORDERS_YYYYMM", "T"} << ora << "";
        CreateTableOptions o = ora;
        o.drop = true;
        o.storage = true;
        o.tablespace = "USERS";
        o.columnComments = false;
        QTest::newRow("drop, storage clause, no column comments, renamed")
            << QStringList{"--model", "ORA", "--drop", "--tablespace", "USERS", "--no-column-comments", "--name",
                           "ORDERS_YYYYMM=ORDERS_201001", "ORDERS_YYYYMM", "T"}
            << "ORA" << QStringList{"ORDERS_YYYYMM", "T"} << o << "ORDERS_201001";
        o = CreateTableOptions();
        o.dialect = "MYSQL";
        o.drop = true;
        applyDialectRules(o.dialect, o);
        QTest::newRow("mysql: comments and storage switched off")
            << QStringList{"--model", "ORA", "--dialect", "mysql", "--drop", "--tablespace", "USERS", "T"} << "ORA"
            << QStringList{"T"} << o << "";
        o = CreateTableOptions();
        o.dialect = "MICROSOFT SQL SERVER";
        o.tableComments = false;
        QTest::newRow("sqlserver without table comments")
            << QStringList{"--model", "ORA", "--dialect", "SQLSERVER", "--no-table-comments", "T"} << "ORA"
            << QStringList{"T"} << o << "";
        o = CreateTableOptions();
        o.drop = true;
        QTest::newRow("SYBASE model: no dialect")
            << QStringList{"--model", "SYB", "--drop", "T"} << "SYB" << QStringList{"T"} << o << "";
    }
    void sqlCreateTableGivesTheWindowsLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, model);
        QFETCH(QStringList, tables);
        QFETCH(CreateTableOptions, options);
        QFETCH(QString, answer);
        QStringList expected;
        {
            QSqlDatabase db = seedScriptCatalog();
            QList<TableSQL> rows;
            for (const QString &t : tables)
                rows.append({model, t, queryScalar(db, "SELECT TABLE_DESC FROM TABLE_INFO WHERE PDM_ID=? AND TABLE_NAME=?",
                                                   {model, t})});
            expected = createTablesScript(catalog::CatalogReader(db), rows, options,
                                          [&](const QString &t) { return answer.isEmpty() ? t : answer; });
        }
        catalog::closeConnection("seed");
        QVERIFY(expected.size() > 10);
        Run r = runCli(QStringList{"sql", "create-table"} + args);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, textFileText(expected));

        // --out writes what standard output gives: the bytes the script windows save.
        const QString path = testenv::root() + "/create.sql";
        QFile::remove(path);
        Run saved = runCli(QStringList{"sql", "create-table", "--out", path} + args);
        QCOMPARE(saved.code, 0);
        QCOMPARE(saved.out, QString());
        QCOMPARE(fileBytes(path), r.outBytes);
        QCOMPARE(strictUtf8Text(fileBytes(path)), textFileText(expected));
    }

    void sqlCommentsAndFailures()
    {
        QStringList tableLines, columnLines;
        {
            QSqlDatabase db = seedScriptCatalog();
            const QList<TableSQL> rows = {{"ORA", "ORDERS_YYYYMM", "orders"}, {"ORA", "T", QStringLiteral("客户's")}};
            tableLines = commentScript(catalog::CatalogReader(db), rows, TableComments, [](const QString &t) { return t; });
            columnLines = commentScript(catalog::CatalogReader(db), rows, ColumnComments, [](const QString &) { return QStringLiteral("O_1"); });
        }
        catalog::closeConnection("seed");
        QCOMPARE(tableLines.value(2), QStringLiteral("COMMENT ON TABLE T IS '客户''s';"));
        Run r = runCli({"sql", "comments", "--model", "ORA", "--tables"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, textFileText(tableLines));
        r = runCli({"sql", "comments", "--model", "ORA", "--columns", "--name", "ORDERS_YYYYMM=O_1", "ORDERS_YYYYMM", "T"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, textFileText(columnLines));

        // --out writes the file as a window's save does.
        const QString path = testenv::root() + "/comments.sql";
        QFile::remove(path);
        r = runCli({"sql", "comments", "--model", "ORA", "--tables", "--out", path, "T"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(fileBytes(path), QByteArray("COMMENT ON TABLE T IS '\xe5\xae\xa2\xe6\x88\xb7''s';\n\n"));
        const QString script = testenv::root() + "/create-t.sql";
        QCOMPARE(runCli({"sql", "create-table", "--model", "ORA", "--out", script, "T"}).code, 0);
        QVERIFY(strictUtf8Text(fileBytes(script)).contains(QStringLiteral("'编号';\n")));

        QCOMPARE(runCli({"sql", "comments", "--model", "NOPE", "--tables"}).code, 1);
        r = runCli({"sql", "create-table", "--model", "ORA", "T", "MISSING"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("MISSING"));
        QCOMPARE(r.out, QString());
        QCOMPARE(runCli({"sql", "comments", "--model", "ORA"}).code, 2);
        QCOMPARE(runCli({"sql", "comments", "--model", "ORA", "--tables", "--columns"}).code, 2);
        QCOMPARE(runCli({"sql", "comments", "--model", "ORA", "--tables", "--drop"}).code, 2);
        QCOMPARE(runCli({"sql", "create-table", "T"}).code, 2);
        QCOMPARE(runCli({"sql", "create-table", "--model", "ORA", "--dialect", "db2"}).code, 2);
        QCOMPARE(runCli({"sql", "create-table", "--model", "ORA", "--name", "T"}).code, 2);
        QCOMPARE(runCli({"sql", "drop-table", "--model", "ORA"}).code, 2);
        QVERIFY(runCli({"--help"}).out.contains("sql create-table --model ID"));
    }

    void catalogInfoTellsWhatTheCatalogHolds()
    {
        {
            QSqlDatabase db = seedScriptCatalog(); // 2 models, 4 tables, 6 columns, written as another program would
            QSqlQuery(db).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P')");
        }
        catalog::closeConnection("seed");
        const Run info = runCli({"catalog", "info"});
        QCOMPARE(info.code, 0);
        const QStringList lines = info.out.split('\n', Qt::SkipEmptyParts);
        const bool pg = testenv::catalogOnPostgres();
        QCOMPARE(lines.value(0), "catalog: " + (pg ? testenv::postgresCatalog()
                                                   : QDir::toNativeSeparators(QDir(testenv::programDir()).filePath("dbinfo.mdb"))));
        const QRegularExpression engine(pg ? "^engine: PostgreSQL \\d+\\.\\d+" : "^engine: SQLite 3\\.\\d+\\.\\d+$");
        QVERIFY2(engine.match(lines.value(1)).hasMatch(), qPrintable(lines.value(1)));
        QCOMPARE(lines.mid(2), (QStringList{"projects: 1", "models: 2", "tables: 4", "columns: 6", "diagrams: 0",
                                            "data sources: 0", "models waiting for search entries: 2"}));
        // A search builds the missing entries first.
        QCOMPARE(runCli({"search", "--columns", "编号"}).code, 0);
        QVERIFY(runCli({"catalog", "info"}).out.endsWith("models waiting for search entries: 0\n"));
        QCOMPARE(runCli({"catalog", "list"}).code, 2);
    }

    void catalogChosenByOptionEnvironmentOrSetting()
    {
        // The run's own choice (a catalog in PostgreSQL) is put back afterwards.
        const QByteArray runChoice = qgetenv("TABULORIX_CATALOG");
        const auto restore = qScopeGuard([&runChoice] {
            if (runChoice.isEmpty())
                qunsetenv("TABULORIX_CATALOG");
            else
                qputenv("TABULORIX_CATALOG", runChoice);
            settingsstore::setValue("catalog", QString());
        });
        qunsetenv("TABULORIX_CATALOG");
        QVERIFY(startup::prepareProgramFolder()); // db1.txt in the program folder
        const QString dir = QDir(testenv::root()).filePath("chosen");
        QVERIFY(QDir().mkpath(dir));
        const auto fileOf = [](const Run &r) { return r.out.section('\n', 0, 0).mid(QStringLiteral("catalog: ").size()); };
        const auto native = [&](const QString &name) { return QDir::toNativeSeparators(QDir(dir).filePath(name)); };

        // The setting, then the environment over it, then the option over both.
        QVERIFY(settingsstore::setValue("catalog", QDir(dir).filePath("set.mdb")));
        Run r = runCli({"catalog", "info"});
        QCOMPARE(r.code, 0);
        QCOMPARE(fileOf(r), native("set.mdb"));
        QVERIFY(QFileInfo::exists(QDir(dir).filePath("set.mdb"))); // made from db1.txt
        qputenv("TABULORIX_CATALOG", QUrl::fromLocalFile(QDir(dir).filePath("env catalog.mdb")).toString().replace("file:", "sqlite:").toUtf8());
        r = runCli({"catalog", "info"});
        QCOMPARE(fileOf(r), native("env catalog.mdb"));
        r = runCli({"--catalog", QDir(dir).filePath("option.mdb"), "catalog", "info"});
        QCOMPARE(fileOf(r), native("option.mdb"));
        // The chosen catalog is the one written.
        QCOMPARE(runCli({"--catalog=" + QDir(dir).filePath("option.mdb"), "import", "--project", "P",
                         testenv::fixture("pdm/rules.pdm")}).code, 0);
        QVERIFY(runCli({"--catalog", QDir(dir).filePath("option.mdb"), "catalog", "info"}).out.contains("models: 1\n"));
        QVERIFY(runCli({"catalog", "info"}).out.contains("models: 0\n"));

        // An unreachable PostgreSQL catalog fails with the reason, never showing the password.
        for (const char *command : {"search", "catalog"}) {
            r = runCli({"--catalog", "postgresql://ann:s3cret@db.example/dict", command, QLatin1String(command) == "search" ? "x" : "info"});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("postgresql://ann:***@db.example/dict") && !r.err.contains("s3cret"), qPrintable(r.err));
        }
        QCOMPARE(runCli({"--catalog"}).code, 2);
    }

    void brokenProgramFolderFailsWithMessage()
    {
        QFile::remove(testenv::programDir() + "db1.txt");
        Run r = runCli({"projects"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("文件db1.txt丢失,请重新安装!")));
    }

    void damagedCatalogFileIsReportedAndKept()
    {
        if (testenv::catalogOnPostgres())
            QSKIP("about a damaged SQLite catalog file; this run's catalog is in PostgreSQL");
        QFile f(testenv::programDir() + "dbinfo.mdb");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a catalog");
        f.close();
        Run r = runCli({"projects"});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains("dbinfo.mdb"));
        QFile again(testenv::programDir() + "dbinfo.mdb");
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("not a catalog"));
    }
};

TABULORIX_TEST_MAIN(TestCli)
#include "test_cli.moc"
