/*
 * Qt Test suite for model import into the catalog. Helpers build model files in memory: XML in
 * several encodings, tables keyed by code, a wide table, oversized or entity-laden inputs, and the
 * older line-based text form. The tests write these files to a models folder and pass them through
 * writepdminfo using the import member. They then read the catalog tables back with SQL and
 * compare the rows as text. Each test starts with the model tables emptied and two projects
 * present, and a ScriptedPrompter records every message the user would see. Some tests fork the
 * command-line program to measure its memory and time; others lower SQLite limits on the live
 * handle to force refused rows and restore them right after.
 */
#include "testenv.h"

#include <atomic>

#include "app/Unit_app.h"
#include "catalog/PubAccess.h"
#include "catalog/dialect.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/prompter.h"
#include "import/changecheck.h"
#include "catalog/searchindex.h"
#include "import/importmessages.h"
#include "import/modelprep.h"
#include "import/pdmimport.h"
#include "import/pdmxml.h"
#include "browser/tablepage.h"

#include <QMap>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

#include <sqlite3.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, which importInChild copies entry by entry to build the child's
// environment for execve.
extern char **environ;

namespace {
using testenv::readAll;
using testenv::writeFile;
// Runs a query on the catalog and returns each result row as its cells joined by '|', with SQL
// NULL written as "<null>". For example, a row (1, NULL, 'x') becomes "1|<null>|x". This lets a
// whole table be compared with a QStringList in one QCOMPARE.
QStringList rows(const QString &sql)
{
    QSqlQuery q(catalog::db());
    QStringList out;
    // On a failed statement the error is only logged and an empty list is returned, so the calling
    // comparison fails with a visible difference instead of stopping the run.
    if (!q.exec(sql)) {
        qWarning() << q.lastError().text() << sql;
        return out;
    }
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}
// Reads the first column of the first row as an int, for "SELECT count(*)" checks. Through toInt,
// a query that yields nothing gives 0.
int count(const QString &sql) { return queryScalar(catalog::db(), sql).toInt(); }

// A small model of one table per name, with two columns each, in the given encoding.
QByteArray smallModel(const QStringList &tables, const QByteArray &encoding = "UTF-8", const QString &version = "16.5.0.3982")
{
    // The encoding name goes into the XML declaration, so the reader must decode the bytes with
    // it. The second instruction supplies the version that the version tests vary, and its MySQL
    // target is stored as DB_TYPE "MYSQL".
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                                 "<?PowerDesigner AppLocale=\"UTF16\" Name=\"m\" Target=\"MySQL 5.0\" signature=\"PDM_DATA_MODEL_XML\" version=\"%2\"?>\n"
                                 "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\">\n"
                                 "<o:RootObject Id=\"o1\"><c:Children><o:Model Id=\"o2\"><c:Tables>\n")
                      .arg(QString::fromLatin1(encoding), version);
    // Each table uses three consecutive ids: table, ID column, NAME column. So {"A","B"} yields
    // o10, o11, o12 and then o13, o14, o15, and the conflict-marker case in
    // badFilesChangeNothing_data targets o13, the second table.
    int id = 10;
    for (const QString &t : tables) {
        // The table's name is its code followed by 表. For the code 客户 the name is 客户表, which
        // encodingsReadTheirChinese expects as TABLE_DESC, while TABLE_NAME holds the code.
        xml += QStringLiteral("<o:Table Id=\"o%1\"><a:Name>%2表</a:Name><a:Code>%2</a:Code><c:Columns>"
                              "<o:Column Id=\"o%3\"><a:Name>编号</a:Name><a:Code>ID</a:Code><a:DataType>int</a:DataType></o:Column>"
                              "<o:Column Id=\"o%4\"><a:Name>名称</a:Name><a:Code>NAME</a:Code><a:DataType>varchar(20)</a:DataType></o:Column>"
                              "</c:Columns></o:Table>\n")
                   .arg(id)
                   .arg(t)
                   .arg(id + 1)
                   .arg(id + 2);
        id += 3;
    }
    xml += QStringLiteral("</c:Tables></o:Model></c:Children></o:RootObject></Model>\n");
    // Any encoding name starting with "UTF-16" is produced as little-endian with a byte-order
    // mark, so the bytes match what the declaration announces.
    if (encoding.startsWith("UTF-16")) {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return enc.encode(xml);
    }
    // Every other name, such as GB2312, GBK, GB18030 or UTF-8, is passed by name to
    // QStringEncoder, so the file's bytes come from the same codec named in its declaration.
    QStringEncoder enc(encoding.constData());
    return enc.encode(xml);
}
// A model of the given tables ("id:code:name" then its columns "id:code", the
// first column marked "*" being the primary key), all shown on one diagram "D".
QByteArray codeModel(const QList<QStringList> &tables)
{
    // Builds a model whose tables all appear on one physical diagram "D", so every stored table
    // should also get one diagram link in PDM_PDIAGRAMS_TABLE.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<?PowerDesigner Target=\"ORACLE Version 11g\" version=\"16.5.0.3982\"?>\n"
                                 "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\">"
                                 "<o:RootObject Id=\"r1\"><c:Children><o:Model Id=\"r2\">"
                                 "<c:PhysicalDiagrams><o:PhysicalDiagram Id=\"r3\"><a:Name>D</a:Name><a:Code>D</a:Code><c:Symbols>");
    // Each symbol refers to its table by the id before the first ':', with symbol id "s" plus that
    // id. A table therefore shows once on the diagram, and the links can be compared one-to-one
    // with the tables.
    for (const QStringList &t : tables)
        xml += QStringLiteral("<o:TableSymbol Id=\"s%1\"><c:Object><o:Table Ref=\"%1\"/></c:Object></o:TableSymbol>")
                   .arg(t.first().section(QLatin1Char(':'), 0, 0));
    xml += QStringLiteral("</c:Symbols></o:PhysicalDiagram></c:PhysicalDiagrams><c:Tables>");
    for (const QStringList &t : tables) {
        // The head splits into id, code and name. "o10:A:first" becomes Table Id o10, Code A, Name
        // first, since %2 is the code and %3 the name in the format below.
        const QStringList head = t.first().split(QLatin1Char(':'));
        xml += QStringLiteral("<o:Table Id=\"%1\"><a:Name>%3</a:Name><a:Code>%2</a:Code><c:Columns>").arg(head[0], head[1], head[2]);
        QString keyColumn;
        // Each column entry is "id:code", and the code is used as both the column's name and its
        // code. "*o11:ID" gives Column o11 with code ID and marks o11 as the key.
        for (const QString &c : t.mid(1)) {
            QString id = c.section(QLatin1Char(':'), 0, 0);
            // The star is stripped from the id before it is used. If several columns are starred,
            // only the last one becomes the key column.
            if (id.startsWith(QLatin1Char('*')))
                keyColumn = id = id.mid(1);
            xml += QStringLiteral("<o:Column Id=\"%1\"><a:Name>%2</a:Name><a:Code>%2</a:Code><a:DataType>int</a:DataType></o:Column>")
                       .arg(id, c.section(QLatin1Char(':'), 1));
        }
        xml += QStringLiteral("</c:Columns>");
        // A primary key, with id "k" plus the table id and code PK, is written only when a column
        // was starred. A table without one stores every IS_PKEY as 0, as in the case-folding row
        // of codesAndIdsAsStored_data.
        if (!keyColumn.isEmpty())
            xml += QStringLiteral("<c:Keys><o:Key Id=\"k%1\"><a:Code>PK</a:Code><c:Key.Columns><o:Column Ref=\"%2\"/>"
                                  "</c:Key.Columns></o:Key></c:Keys><c:PrimaryKey><o:Key Ref=\"k%1\"/></c:PrimaryKey>")
                       .arg(head[0], keyColumn);
        xml += QStringLiteral("</o:Table>");
    }
    xml += QStringLiteral("</c:Tables></o:Model></c:Children></o:RootObject></Model>\n");
    // Encoded as UTF-8 to match the declaration, so accented codes such as café and straße reach
    // the reader intact.
    return xml.toUtf8();
}
// A model of one table W whose columns are given as XML, and a table V of one column.
QByteArray wideModel(const QString &columns)
{
    // Table W has the code Wide_W and a memo, plus the caller's columns. The second table, with
    // code v and one column, keeps W from being the model's only table. Tests expect TABLE_NAME
    // 'WIDE_W', the code stored upper-cased.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<?PowerDesigner Target=\"ORACLE Version 11g\" version=\"16.5.0.3982\"?>\n"
                          "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\">"
                          "<o:RootObject Id=\"r1\"><c:Children><o:Model Id=\"r2\"><c:Tables>"
                          "<o:Table Id=\"o10\"><a:Name>Wide 宽表</a:Name><a:Code>Wide_W</a:Code>"
                          "<a:Comment>Its MEMO 备注</a:Comment><c:Columns>%1</c:Columns></o:Table>"
                          "<o:Table Id=\"o20\"><a:Name>Other</a:Name><a:Code>v</a:Code><c:Columns>"
                          "<o:Column Id=\"o21\"><a:Name>Id</a:Name><a:Code>ID</a:Code></o:Column></c:Columns></o:Table>"
                          "</c:Tables></o:Model></c:Children></o:RootObject></Model>\n")
        .arg(columns)
        .toUtf8();
}

// What a search index holds: for each of its terms, the table rows its
// documents lead to (raw: the documents' numbers, whether their numbers are
// still in use or not).
QMap<QString, QList<qint64>> indexContent(const QString &index, bool raw = false)
{
    // Lists every distinct term of an FTS5 index through an fts5vocab table of type 'row' over
    // main. Dropping the temporary table first lets the helper be called repeatedly on different
    // indexes in one connection.
    QSqlQuery q(catalog::db());
    q.exec(QStringLiteral("DROP TABLE IF EXISTS temp.INDEX_TERMS"));
    if (!q.exec(QStringLiteral("CREATE VIRTUAL TABLE temp.INDEX_TERMS USING fts5vocab(main, '%1', 'row')").arg(index))
        || !q.exec(QStringLiteral("SELECT term FROM temp.INDEX_TERMS"))) {
        qWarning() << q.lastError().text();
        return {};
    }
    QStringList terms;
    while (q.next())
        terms << q.value(0).toString();
    QMap<QString, QList<qint64>> content;
    QSqlQuery rowsOf(catalog::db());
    // In raw mode the FTS rowids themselves are returned. Otherwise they are joined to SEARCH_DOCS
    // and mapped to the TABLE_ROW they lead to, so documents whose numbers SEARCH_DOCS no longer
    // holds drop out of the result.
    rowsOf.prepare(raw ? QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? ORDER BY rowid").arg(index)
                       : QStringLiteral("SELECT D.TABLE_ROW FROM %1 F JOIN SEARCH_DOCS D ON D.DOC_ID=F.rowid WHERE F.%1 MATCH ? "
                                        "ORDER BY 1").arg(index));
    for (const QString &term : std::as_const(terms)) {
        // Each term is quoted as an FTS5 string with any inner quote doubled, so punctuation or
        // operators inside a term are matched literally. For example, a"b is sent as "a""b".
        rowsOf.addBindValue(QLatin1Char('"') + QString(term).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'));
        rowsOf.exec();
        while (rowsOf.next())
            content[term] << rowsOf.value(0).toLongLong();
    }
    return content;
}

// One run of the command-line import in a process of its own, with its peak
// memory (resident set) as the system counts it.
struct CliRun {
    // False means the child was still running when the time ran out and was killed.
    bool finished = false; // within the time allowed
    // -1 unless the child ended through exit. A child killed by a signal, or one that could not
    // start, keeps -1.
    int exitCode = -1;
    // The child's peak resident set in KiB, taken from ru_maxrss as Linux reports it.
    long peakKiB = 0;
    // Everything the child wrote to standard error, where the command-line import puts its
    // messages.
    QByteArray err;
};

// Runs the command-line program's import in a child process and waits up to the given number of
// seconds. It returns the exit code, the peak memory from wait4's rusage, and the captured
// standard error.
CliRun importInChild(const QString &file, int seconds)
{
    CliRun run;
    const QByteArray program = QFile::encodeName(testenv::buildBinDir() + QStringLiteral("/tabulorix-cli"));
    const QByteArray path = QFile::encodeName(file);
    const QByteArray errFile = QFile::encodeName(testenv::root() + QStringLiteral("/cli-err.txt"));
    // The child gets this process's environment with any existing TABULORIX_HOME removed and one
    // pointing at the test's program folder added, so it writes to the same catalog this test then
    // counts. The 15 in the comparison is the length of "TABULORIX_HOME=".
    const QByteArray home = "TABULORIX_HOME=" + QFile::encodeName(testenv::programDir());
    std::vector<char *> env;
    for (char **e = environ; *e; ++e)
        if (qstrncmp(*e, "TABULORIX_HOME=", 15) != 0)
            env.push_back(*e);
    env.push_back(const_cast<char *>(home.constData()));
    env.push_back(nullptr);
    // The file is imported into a project named "bounds". The checks afterwards count rows in the
    // whole catalog, so the project does not narrow them.
    const char *argv[] = {program.constData(), "import", "--project", "bounds", path.constData(), nullptr};
    // fork, not vfork or posix_spawn: the child must not start with this
    // process's peak memory, which the system would count as the child's.
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard output is discarded and standard error goes to a truncated file. If either
        // cannot be opened or redirected, the child exits with 127, which no test row expects.
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        // execve only returns on failure, hence the _exit(127) after it. _exit skips this
        // process's atexit handlers and Qt's cleanup in the copy.
        execve(program.constData(), const_cast<char **>(argv), env.data());
        _exit(127);
    }
    // If fork fails, the run comes back unfinished with exitCode -1, and the test's first check
    // fails.
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage {};
    // Polls every 50 ms, so seconds * 20 polls cover the allowed time; 60 seconds gives 1200
    // polls. WNOHANG makes wait4 return 0 while the child still runs.
    for (int waited = 0; waited < seconds * 20; ++waited) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            run.finished = true;
            break;
        }
        usleep(50 * 1000);
    }
    // After the time runs out, the child is killed and then reaped with a blocking wait4. This
    // leaves no zombie and still fills in usage, so a peak memory is reported even for a killed
    // run.
    if (!run.finished) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }
    // WEXITSTATUS is read only after WIFEXITED confirms a normal exit. A death by signal gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    run.err = readAll(QString::fromLocal8Bit(errFile));
    return run;
}

// A model whose memo refers to entities declared in its internal DTD.
QByteArray entityModel(const QByteArray &dtd, const QByteArray &memoText)
{
    // Wraps a small one-table model in an internal DTD placed before the root element. The given
    // text, which may hold entity references, becomes table T's comment, so the reader meets the
    // entities while reading a memo.
    QByteArray m = smallModel({"T"});
    m.replace("<Model ", "<!DOCTYPE Model [\n" + dtd + "]>\n<Model ");
    m.replace("<a:Code>T</a:Code>", "<a:Code>T</a:Code><a:Comment>" + memoText + "</a:Comment>");
    return m;
}

QByteArray hostileContent(const QString &kind)
{
    // The file stays small, about 110 KiB of l0 plus six short lines. The test checks this as 110
    // to 130 KiB, so only expansion could make it large.
    if (kind == QLatin1String("nested")) {
        // A billion laughs: 100 KB repeated 10^6 times, were it expanded.
        QByteArray dtd = "<!ENTITY l0 \"" + QByteArray(110 * 1024, 'x') + "\">\n";
        for (int i = 1; i <= 6; ++i)
            dtd += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10)
                   + "\">\n";
        return entityModel(dtd, "&l6;");
    }
    if (kind == QLatin1String("wide")) {
        // big is 150 KiB and many refers to it 2000 times. The memo uses many twice, so expanding
        // it would need 2 × 2000 × 150 KiB, about 600,000 KiB, from a file of about 160 KiB.
        const QByteArray dtd = "<!ENTITY big \"" + QByteArray(150 * 1024, 'y') + "\">\n<!ENTITY many \""
                               + QByteArray("&big;").repeated(2000) + "\">\n";
        return entityModel(dtd, "&many;&many;");
    }
    // Each of the remaining hostile kinds, except txtline, is built by replacing table T's code
    // element with the code followed by a comment element.
    const QByteArray comment = "<a:Code>T</a:Code><a:Comment>";
    if (kind == QLatin1String("text"))
        return smallModel({"T"}).replace("<a:Code>T</a:Code>", comment + QByteArray(17 << 20, 'z') + "</a:Comment>");
    if (kind == QLatin1String("xmlline")) {
        // Every line break becomes a space, so the declaration, the instruction and the model,
        // with its 200 MiB (200 << 20) comment, form a single line.
        QByteArray m = smallModel({"T"});
        m.replace('\n', ' '); // declaration, instruction and model on one line
        return m.replace("<a:Code>T</a:Code>", comment + QByteArray(200 << 20, 'w') + "</a:Comment>");
    }
    // The line-based text form with one 200 MiB line inside a table section, so a reader that
    // collects a whole line before parsing it would exceed the bound.
    if (kind == QLatin1String("txtline"))
        return "/BEGIN_DATA AMCTABL\n" + QByteArray(200 << 20, 'v') + "\n/END_TABLE AMCTABL\n";
    // Any other kind, including "model", gives a valid model of 2000 tables. The test requires its
    // size to lie between 500 KiB and 1 MiB and expects all 2000 tables stored.
    QStringList names;
    for (int i = 0; i < 2000; ++i)
        names << QStringLiteral("TABLE_%1").arg(i);
    return smallModel(names);
}
} // namespace

// Import tests that share one opened catalog and one models folder across all cases, with a
// prompter that records messages and answers them from a script.
class TestImport : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    // The folder under the test root where modelFile writes every model file. It is created once
    // in initTestCase.
    QString m_dir;

    // Writes the bytes under the given name in the models folder and returns the full path. An
    // existing file of that name is overwritten, which the refresh tests rely on.
    QString modelFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        writeFile(path, content);
        return path;
    }

    // Imports a file the way the application does. A known file goes through confirmReread, so the
    // scripted prompter answers the re-read question. Afterwards tellImportOutcome shows the
    // outcome, so tests can inspect m_prompts. The look-up lambda captures projectId by reference,
    // so it is only valid while writepdminfo runs inside this call.
    ImportResult import(const QString &path, const QString &projectId = "1", const QString &modelId = QString())
    {
        ImportRequest req;
        req.projectId = projectId;
        req.modelId = modelId;
        req.path = path;
        // An empty modelId leaves the look-up to decide between a new model and a re-read. The
        // refresh tests pass "LOCAL_1" to re-read that model directly.
        req.lookupFn = [&](const QString &p) { return confirmReread(lookupModelForImport(catalog::db(), p, projectId), p); };
        // The user is told once the import has ended, as the windows do.
        const ImportResult r = writepdminfo(catalog::db(), req);
        tellImportOutcome(r);
        return r;
    }

private slots:
    // Runs once: resets the program folder, opens the catalog and upgrades its schema before any
    // test runs. Every test depends on the schema being complete.
    void initTestCase()
    {
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        m_dir = testenv::root() + "/models";
        QDir().mkpath(m_dir);
    }
    void cleanupTestCase() { catalog::closeCatalog(); }
    // Each test gets a fresh scripted prompter, empty model tables and exactly projects 1 (P1) and
    // 2 (P2). Model ids therefore restart at LOCAL_1, and the change check finds the project name
    // P1.
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        for (const char *t : {"PROJECT_INFO", "PDM_INFO", "TABLE_INFO", "TABLE_FIELDS", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"})
            QSqlQuery(catalog::db()).exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'P2')");
    }
    // Unhooks the test's prompter so that no later code reaches an object that init reassigns in
    // the next test.
    void cleanup() { setPrompter(nullptr); }

    // Checks the reader alone, into a ModelBuffer, before anything reaches the catalog. The import
    // of the same fixture is checked in importWritesWhatTheModelImplies.
    void readerAppliesTheModelRules()
    {
        ModelBuffer buf;
        const ModelRead r = readModel(testenv::fixture("pdm/rules.pdm"), buf);
        QCOMPARE(r.status, ModelRead::Ok);
        QCOMPARE(buf.format, QStringLiteral("xml"));
        QCOMPARE(buf.version, QStringLiteral("16.5.0.3982"));
        QCOMPARE(buf.targetDbType, QStringLiteral("ORACLE"));
        // The reference to a table defined elsewhere is no table.
        QCOMPARE(buf.tables.size(), 4);
        QCOMPARE(buf.tables[0].name, QStringLiteral("CUSTOMER"));
        QVERIFY2(buf.tables[0].comment.startsWith(QStringLiteral("客户表\r<P align=left>")), qPrintable(buf.tables[0].comment));
        QVERIFY(buf.tables[0].comment.contains(QStringLiteral("主要")));
        QCOMPARE(buf.tables[0].keyCode, QStringLiteral("PK_CUSTOMER"));
        // Name equal to code: the comment becomes the name and stays the memo.
        QCOMPARE(buf.tables[1].name, QStringLiteral("订单"));
        QCOMPARE(buf.tables[1].comment, QStringLiteral("订单"));
        // Taken with the next line, the name length limit lies between 199 and 200 characters: a
        // name of 200 falls back to the code, and one of 199 is kept.
        QCOMPARE(buf.tables[2].name, QStringLiteral("T_LONG"));        // 200 characters: the code
        QCOMPARE(buf.tables[3].name, QString(199, QChar(0x540D)));      // 199 characters stay
        QCOMPARE(buf.columns.size(), 6);
        const columnRec &id = buf.columns[0];
        QCOMPARE(id.primaryKey, QStringLiteral("1"));
        QCOMPARE(id.mandatory, QStringLiteral("1"));
        QCOMPARE(id.tableId, QStringLiteral("o10"));
        // Name equal to code: the comment becomes the name and the memo is emptied.
        QCOMPARE(buf.columns[1].name, QStringLiteral("客户名称"));
        QCOMPARE(buf.columns[1].comment, QString());
        QCOMPARE(buf.columns[1].mandatory, QStringLiteral("1")); // written as Column.Mandatory
        // A description that is not rich text adds nothing but the line break.
        QCOMPARE(buf.columns[2].comment, QStringLiteral("余额\r"));
        QCOMPARE(buf.columns[3].mandatory, QStringLiteral("1")); // written as Mandatory
        QCOMPARE(buf.columns[4].mandatory, QStringLiteral("1")); // key column, though marked optional
        QCOMPARE(buf.columns[5].id, QString());                  // no child elements, no id
        QCOMPARE(buf.diagrams.size(), 2);
        QCOMPARE(buf.diagrams[0].packageCode, QString());
        // At read time, diagram references keep duplicates, letter case (O20) and ids of no table
        // (o99). The import later stores each table once and leaves out the unknown ones.
        QCOMPARE(buf.diagrams[0].tableRefs, QStringList({"o10", "O20", "o10", "o99"}));
        QCOMPARE(buf.diagrams[1].packageName, QStringLiteral("销售"));
        QCOMPARE(buf.diagrams[1].packageCode, QStringLiteral("SALES"));
        QCOMPARE(buf.diagrams[1].tableRefs, QStringList{"o20"});
    }

    // Tables are taken from loose Table elements only when no Tables collection yields one. A Ref
    // element is never a table, even outside a collection.
    void tablesOutsideTablesElementsAreFoundOnlyWhenNoOtherIs()
    {
        // No "Tables" collection: the "Table" elements with an id are the tables.
        const QByteArray loose =
            "<?xml version=\"1.0\"?>\n<?PowerDesigner Target=\"MySQL 5.0\" version=\"16.5.0.1\"?>\n"
            "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\"><o:Model Id=\"o1\">"
            "<o:Table Id=\"o2\"><a:Name>甲</a:Name><a:Code>T_A</a:Code><c:Columns><o:Column Id=\"o3\"><a:Code>C1</a:Code>"
            "</o:Column></c:Columns></o:Table><o:Table Ref=\"o2\"/>"
            "<x:Group xmlns:x=\"x\"><o:Table Id=\"o4\"><a:Code>T_B</a:Code></o:Table></x:Group>"
            "</o:Model></Model>\n";
        ModelBuffer buf;
        // Reads the bytes in memory without any file. A null error means the read succeeded, and
        // the same buffer is reused for the mixed case below.
        QVERIFY(readXmlModelBytes(loose, buf).error.isNull());
        QCOMPARE(buf.tables.size(), 2);
        QCOMPARE(buf.tables[0].code, QStringLiteral("T_A"));
        QCOMPARE(buf.tables[1].code, QStringLiteral("T_B"));
        QCOMPARE(buf.columns.size(), 1);
        QCOMPARE(buf.targetDbType, QStringLiteral("MYSQL"));
        // Once a "Tables" collection gives a table, loose ones no longer count.
        QByteArray mixed = loose;
        // Adds a Tables collection inside the model. The loose tables and their one column are
        // then ignored, leaving T_C with no columns.
        mixed.replace("</o:Model>", "<c:Tables><o:Table Id=\"o9\"><a:Code>T_C</a:Code></o:Table></c:Tables></o:Model>");
        QVERIFY(readXmlModelBytes(mixed, buf).error.isNull());
        QCOMPARE(buf.tables.size(), 1);
        QCOMPARE(buf.tables[0].code, QStringLiteral("T_C"));
        QCOMPARE(buf.columns.size(), 0);
        // The same through the import, streamed.
        const ImportResult r = import(modelFile("mixed.pdm", mixed));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO"), QStringList{"T_C"});
        const ImportResult l = import(modelFile("loose.pdm", loose));
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO WHERE PDM_ID='" + l.modelId + "' ORDER BY 1"), QStringList({"T_A", "T_B"}));
    }

    void importWritesWhatTheModelImplies()
    {
        const QString path = modelFile("rules.pdm", readAll(testenv::fixture("pdm/rules.pdm")));
        const ImportResult r = import(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The first model of project 1 gets LOCAL_1, since ids start at the project's model count
        // plus one.
        QCOMPARE(r.modelId, QStringLiteral("LOCAL_1"));
        QCOMPARE(r.tables, 4);
        // Six columns are read but five stored. A second CUSTOMER column with an existing code
        // replaces the earlier row, and CUSTOMER's FIELD_ORDER values 1, 3, 4 show the gap left at
        // 2.
        QCOMPARE(r.columns, 5);
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO WHERE PDM_ID='LOCAL_1' ORDER BY TABLE_NAME"),
                 QStringList({"CUSTOMER|CUSTOMER", "ORDERS|订单", "T_199|" + QString(199, QChar(0x540D)), "T_LONG|T_LONG"}));
        // Two columns of one code: the last one stays, the order keeps its gap; values are trimmed.
        QCOMPARE(rows("SELECT FIELD_NAME, FILED_DESC, DATA_TYPE, CAN_NULL, IS_PKEY, FIELD_ORDER, INT_COUNT, DECIMAL_COUNT, "
                      "F_DEFAULT_VALUE, FILED_MEMO FROM TABLE_FIELDS WHERE PDM_ID='LOCAL_1' AND TABLE_NAME='CUSTOMER' ORDER BY FIELD_ORDER"),
                 QStringList({"ID|Id|NUMBER(10)|1|1|1|0|0|<null>|<null>",
                              "BALANCE|Balance|NUMBER(12,4)|0|0|3|12|4|<null>|余额",
                              "NAME|Old name|CHAR(1)|1|0|4|0|0|<null>|<null>"}));
        QCOMPARE(rows("SELECT FIELD_NAME, CAN_NULL, IS_PKEY, FIELD_ORDER, INT_COUNT, DECIMAL_COUNT FROM TABLE_FIELDS "
                      "WHERE TABLE_NAME='ORDERS' ORDER BY FIELD_ORDER"),
                 QStringList({"ORDER_NO|1|1|1|10|0", "<null>|0|0|2|0|0"}));
        QCOMPARE(rows("SELECT PDIAGRAM_ID, PDIAGRAMR_NAME FROM PDM_PHYSICALDIAGRAMS ORDER BY PDIAGRAM_ID"),
                 QStringList({"-MAIN|Main", "SALES-ORDERS_D|销售-Orders"}));
        // Shown twice: stored once; a reference to no table: left out.
        QCOMPARE(rows("SELECT PDIAGRAM_ID, TABLE_NAME FROM PDM_PDIAGRAMS_TABLE ORDER BY PDIAGRAM_ID, TABLE_NAME"),
                 QStringList({"-MAIN|CUSTOMER", "-MAIN|ORDERS", "SALES-ORDERS_D|ORDERS"}));
        // PDM_DESC is the file name, PDM_VER is 1.0, and LOCAL_DIR is the folder in native
        // separators.
        QCOMPARE(rows("SELECT PDM_FILE, PDM_DESC, PDM_VER, PROJECT_ID, DB_TYPE, LOCAL_DIR FROM PDM_INFO"),
                 QStringList{"rules.pdm|rules.pdm|1.0|1|ORACLE|" + QDir::toNativeSeparators(m_dir)});
        // PDM_EDIT_DATE holds the file's time in the form storedFileTime gives, which
        // findChangedModels later compares with the file on disk.
        QCOMPARE(queryScalar(catalog::db(), "SELECT PDM_EDIT_DATE FROM PDM_INFO"), storedFileTime(path));
        QVERIFY(!queryScalar(catalog::db(), "SELECT TABULORIX_READ_DATE FROM PDM_INFO").isEmpty());
    }

    // One row per encoding. All must yield the same stored Chinese names, which shows the declared
    // encoding decides how bytes are decoded.
    void encodingsReadTheirChinese_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("GB2312") << QByteArray("GB2312");
        QTest::newRow("GBK") << QByteArray("GBK");
        QTest::newRow("GB18030") << QByteArray("GB18030");
        QTest::newRow("UTF-16 with byte-order mark") << QByteArray("UTF-16");
        QTest::newRow("UTF-8") << QByteArray("UTF-8");
    }
    void encodingsReadTheirChinese()
    {
        QFETCH(QByteArray, encoding);
        const QString path = modelFile("enc.pdm", smallModel({"客户"}, encoding));
        const ImportResult r = import(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO"), QStringList{"客户|客户表"});
        QCOMPARE(rows("SELECT FILED_DESC FROM TABLE_FIELDS ORDER BY FIELD_ORDER"), QStringList({"编号", "名称"}));
        // The MySQL target from smallModel's instruction is stored as DB_TYPE MYSQL in every
        // encoding.
        QCOMPARE(queryScalar(catalog::db(), "SELECT DB_TYPE FROM PDM_INFO"), QStringLiteral("MYSQL"));
    }

    // Versions 8.1 and later are read, and a declaration and instruction sharing one line still
    // give the version. The failing rows use smallModel({}), which has no tables at all.
    void versionsAndInstructions_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("tables");
        QTest::newRow("8.1 written with the newer elements is read") << smallModel({"T1"}, "UTF-8", "8.1.0.1") << true << 1;
        QTest::newRow("9.0 is read") << smallModel({"T1"}, "UTF-8", "9.0.0.1") << true << 1;
        QTest::newRow("12.0 is read") << smallModel({"T1"}, "UTF-8", "12.0.0.1700") << true << 1;
        // The version comes from the instruction, not from the second line of the file.
        QTest::newRow("declaration and instruction on one line")
            << smallModel({"T1", "T2"}).replace("?>\n<?PowerDesigner", "?><?PowerDesigner") << true << 2;
        QTest::newRow("old version of which nothing can be read is refused")
            << smallModel({}, "UTF-8", "8.0.0.203") << false << 0;
        QTest::newRow("old version on one line with the declaration, nothing readable")
            << smallModel({}, "UTF-8", "7.5.0.1").replace("?>\n<?PowerDesigner", "?><?PowerDesigner") << false << 0;
    }
    void versionsAndInstructions()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(int, tables);
        const ImportResult r = import(modelFile("v.pdm", content));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.tables, tables);
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), tables);
        // A refused model registers nothing in PDM_INFO. A read one registers exactly one row.
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), ok ? 1 : 0);
        if (!ok) {
            // Never an empty model reported as read: the user is told why.
            QCOMPARE(m_prompts.messages().size(), 1);
            // The single message must carry the no-tables-read text, so an empty model is never
            // reported as a success.
            QVERIFY2(m_prompts.messages().first().contains(QStringLiteral("没有从中读到任何表")),
                     qPrintable(m_prompts.messages().first()));
            QVERIFY(!r.error.isEmpty());
        }
    }

    // Checks both the reader's buffer and the stored rows for the older file form, including the
    // list of values that reaches FIELD_CHECK.
    void olderDialectIsRead()
    {
        // PowerDesigner 8 writes each object where it is first used: tables inside
        // diagram symbols, references (Ref) elsewhere, short attribute names.
        ModelBuffer buf;
        const ModelRead read = readModel(testenv::fixture("pdm/pd8.pdm"), buf);
        QCOMPARE(read.status, ModelRead::Ok);
        QCOMPARE(buf.version, QStringLiteral("8.0.0.203"));
        QCOMPARE(buf.tables.size(), 3);
        QCOMPARE(buf.tables[0].id, QStringLiteral("o10"));
        QCOMPARE(buf.tables[0].keyCode, QStringLiteral("PK_CUSTOMER"));
        QCOMPARE(buf.columns.size(), 6);
        // The list of values keeps a tab between each value and its label and a line break between
        // entries. The same text is stored unchanged as FIELD_CHECK below.
        QCOMPARE(buf.columns[2].listOfValues, QStringLiteral("A\tActive\nI\tInactive"));
        QCOMPARE(buf.diagrams.size(), 2);
        QCOMPARE(buf.diagrams[0].tableRefs, QStringList({"o10", "o20"}));
        QCOMPARE(buf.diagrams[1].tableRefs, QStringList({"o10", "o40"}));

        const ImportResult r = import(modelFile("pd8.pdm", readAll(testenv::fixture("pdm/pd8.pdm"))));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.tables, 3);
        QCOMPARE(r.columns, 6);
        const QStringList tables = rows("SELECT TABLE_NAME, TABLE_DESC, TABLE_MEMO FROM TABLE_INFO ORDER BY TABLE_NAME");
        QCOMPARE(tables.size(), 3);
        QCOMPARE(tables[0], QStringLiteral("CUSTOMER|客户|客户")); // name equal to code: the comment is the name
        QVERIFY2(tables[1].startsWith(QStringLiteral("LOG|Log|")) && tables[1].contains(QStringLiteral("Log&nbsp;of&nbsp;events")),
                 qPrintable(tables[1]));
        QCOMPARE(tables[2], QStringLiteral("ORDERS|Orders|<null>"));
        QCOMPARE(rows("SELECT TABLE_NAME, FIELD_NAME, FILED_DESC, DATA_TYPE, DATA_LENGTH, CAN_NULL, IS_PKEY, FIELD_ORDER, "
                      "INT_COUNT, DECIMAL_COUNT, F_DEFAULT_VALUE, FILED_MEMO FROM TABLE_FIELDS ORDER BY TABLE_NAME, FIELD_ORDER"),
                 QStringList({"CUSTOMER|ID|Id|INT4|4|1|1|1|0|0|<null>|<null>",
                              "CUSTOMER|NAME|Name|VARCHAR(40)|40|1|0|2|0|0|<null>|名称",
                              "CUSTOMER|BALANCE|Balance|NUMBER(12,2)|12|0|0|3|12|2|0|<null>",
                              "LOG|MSG|msg|TEXT|<null>|0|0|1|0|0|<null>|<null>",
                              "ORDERS|ORDER_NO|Order no|INT4|<null>|1|1|1|0|0|<null>|<null>",
                              "ORDERS|CUSTOMER_ID|Customer|INT4|<null>|0|0|2|0|0|<null>|<null>"}));
        QCOMPARE(rows("SELECT PDIAGRAM_ID, PDIAGRAMR_NAME FROM PDM_PHYSICALDIAGRAMS ORDER BY 1"),
                 QStringList({"-all|All", "-sales|Sales"}));
        QCOMPARE(rows("SELECT PDIAGRAM_ID, TABLE_NAME FROM PDM_PDIAGRAMS_TABLE ORDER BY 1, 2"),
                 QStringList({"-all|CUSTOMER", "-all|LOG", "-sales|CUSTOMER", "-sales|ORDERS"}));
        QCOMPARE(queryScalar(catalog::db(), "SELECT FIELD_CHECK FROM TABLE_FIELDS WHERE FIELD_NAME='BALANCE'"),
                 QStringLiteral("A\tActive\nI\tInactive"));
    }

    // How codes and object ids are compared and stored, seen in every catalog
    // table that holds them and on the table's page.
    void codesAndIdsAsStored_data()
    {
        // Each table is given in codeModel's form. The columns that follow hold the expected rows
        // in the layouts named beside them, plus the counts the import reports.
        QTest::addColumn<QList<QStringList>>("tables");
        QTest::addColumn<QStringList>("tableRows");   // TABLE_NAME|TABLE_DESC
        QTest::addColumn<QStringList>("columnRows");  // TABLE_NAME|FIELD_NAME|IS_PKEY|FIELD_ORDER
        QTest::addColumn<QStringList>("diagramRows"); // TABLE_NAME of the diagram's links
        QTest::addColumn<int>("tableCount");
        QTest::addColumn<int>("columnCount");
        // Codes are stored upper-cased, so A and a collide and the later table wins with name
        // "second". Only the first table had a starred key, so both stored columns have IS_PKEY 0.
        QTest::newRow("codes differing only in letter case (A, a): the later table")
            << QList<QStringList>{{"o10:A:first", "*o11:ID", "o12:NAME"}, {"o20:a:second", "o21:ID", "o22:NAME"}}
            << QStringList{"A|second"} << QStringList({"A|ID|0|1", "A|NAME|0|2"}) << QStringList{"A"} << 1 << 2;
        QTest::newRow("accented code (café)")
            << QList<QStringList>{{"o10:café:咖啡", "*o11:prix", "o12:nom"}}
            << QStringList{"CAFÉ|咖啡"} << QStringList({"CAFÉ|PRIX|1|1", "CAFÉ|NOM|0|2"}) << QStringList{"CAFÉ"} << 1 << 2;
        // Upper-casing uses the full mapping in which ß becomes SS, so straße is stored as STRASSE
        // and größe as GRÖSSE. The stored name grows by one character.
        QTest::newRow("code whose capital is longer (straße)")
            << QList<QStringList>{{"o10:straße:街道", "*o11:größe", "o12:name"}}
            << QStringList{"STRASSE|街道"} << QStringList({"STRASSE|GRÖSSE|1|1", "STRASSE|NAME|0|2"})
            << QStringList{"STRASSE"} << 1 << 2;
        // Ids are compared as text, not as numbers, so o7 and o007 are two columns. The starred
        // o007 is the key, and C007 alone has IS_PKEY 1.
        QTest::newRow("ids o7 and o007 stay different")
            << QList<QStringList>{{"o10:T:t", "o7:C7", "*o007:C007"}}
            << QStringList{"T|t"} << QStringList({"T|C7|0|1", "T|C007|1|2"}) << QStringList{"T"} << 1 << 2;
    }
    void codesAndIdsAsStored()
    {
        QFETCH(QList<QStringList>, tables);
        QFETCH(QStringList, tableRows);
        QFETCH(QStringList, columnRows);
        QFETCH(QStringList, diagramRows);
        QFETCH(int, tableCount);
        QFETCH(int, columnCount);
        const ImportResult r = import(modelFile("codes.pdm", codeModel(tables)));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.tables, tableCount);
        QCOMPARE(r.columns, columnCount);
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO ORDER BY 1"), tableRows);
        QCOMPARE(rows("SELECT TABLE_NAME, FIELD_NAME, IS_PKEY, FIELD_ORDER FROM TABLE_FIELDS ORDER BY TABLE_NAME, FIELD_ORDER"),
                 columnRows);
        QCOMPARE(rows("SELECT TABLE_NAME FROM PDM_PDIAGRAMS_TABLE ORDER BY 1"), diagramRows);
        // The table's page, found by its stored name, lists its columns.
        for (const QString &row : columnRows) {
            const QStringList cells = row.split(QLatin1Char('|'));
            // The table's page is built from the stored name in cells[0]. The column code must
            // appear as element text, between '>' and '<', so each stored column is shown.
            const QString section = buildTableSection(catalog::CatalogReader(catalog::db()), r.modelId, cells[0], SectionVariant::Page, PageContext());
            QVERIFY2(section.contains(QStringLiteral(">") + cells[1] + QStringLiteral("<")),
                     qPrintable(cells[0] + QStringLiteral(" lacks ") + cells[1]));
        }
    }

    // Hostile files: each is refused (or read) promptly, by a process that stays
    // within 200 MB, and nothing is stored in their place.
    void hostileFilesStayWithinBounds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("nested entities, 117 KB") << "nested" << 1 << "实体";
        QTest::newRow("wide entity, 160 KB") << "wide" << 1 << "实体";
        QTest::newRow("one text node of 17 MB") << "text" << 1 << "超过16 MB";
        QTest::newRow("XML of one line of 200 MB") << "xmlline" << 1 << "超过16 MB";
        QTest::newRow("text form with one line of 200 MB") << "txtline" << 1 << "超过16 MB";
        QTest::newRow("a model of 1 MB is read") << "model" << 0 << "";
        QTest::newRow("a FIFO") << "fifo" << 1 << "不是普通文件";
        QTest::newRow("/dev/zero") << "/dev/zero" << 1 << "不是普通文件";
    }
    void hostileFilesStayWithinBounds()
    {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QString path = m_dir + QStringLiteral("/hostile.pdm");
        QFile::remove(path);
        // /dev/zero is imported as it is, and it is never removed afterwards.
        if (kind == QLatin1String("/dev/zero")) {
            path = kind;
        } else if (kind == QLatin1String("fifo")) {
            // A FIFO with no writer. The child can only finish within the time by refusing it as
            // not a regular file.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // Made here and freed before the child starts: the child's memory
            // count begins with what this process holds at that moment.
            QByteArray content = hostileContent(kind);
            // Size checks on the generated files, so that only expansion or a careless reader
            // could push memory past the bound.
            QVERIFY(kind != QLatin1String("nested") || (content.size() > 110 * 1024 && content.size() < 130 * 1024));
            QVERIFY(kind != QLatin1String("wide") || (content.size() > 150 * 1024 && content.size() < 170 * 1024));
            QVERIFY(kind != QLatin1String("model") || (content.size() > 500 * 1024 && content.size() <= 1024 * 1024));
            writeFile(path, content);
            // Releasing the bytes before forking keeps this process's peak low, since a forked
            // child starts with the memory of the process that forked it.
            content = QByteArray();
        }
        // 60 seconds is the limit behind the "within a minute" message below.
        const CliRun run = importInChild(path, 60);
        QVERIFY2(run.finished, "the import did not end within a minute");
        if (kind != QLatin1String("/dev/zero"))
            QFile::remove(path);
        // 200 * 1024 KiB is the 200 MB bound from the comment above, compared against the child's
        // peak resident set.
        QVERIFY2(run.peakKiB < 200 * 1024, qPrintable(QStringLiteral("peak memory %1 KiB").arg(run.peakKiB)));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        // The child wrote to the same catalog, so a refusal must leave PDM_INFO and TABLE_INFO
        // empty, as init left them.
        if (exitCode != 0) {
            // Nothing of the file was stored, neither a model nor a text as NULL.
            QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 0);
            QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), 0);
        } else {
            QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), 2000);
        }
    }

    // The first import stores KEEP with no memo. The second replaces the file with table T, whose
    // 4000-byte memo exceeds a lowered length limit.
    void textTheCatalogCannotBindFailsTheImport()
    {
        if (testenv::catalogOnPostgres())
            QSKIP("SQLite's length limit");
        // A value the catalog refuses to bind (here: longer than its length
        // limit) must fail the import, never be stored as NULL behind a success.
        const QString path = modelFile("long.pdm", smallModel({"KEEP"}));
        QVERIFY(import(path).ok);
        writeFile(path, smallModel({"T"}).replace("<a:Code>T</a:Code>",
                                                   "<a:Code>T</a:Code><a:Comment>" + QByteArray(4000, 'm') + "</a:Comment>"));
        // Qt's SQLite driver hands out the connection as a QVariant holding a sqlite3 pointer.
        // data() points at that pointer, which is then dereferenced.
        sqlite3 *handle = *static_cast<sqlite3 *const *>(catalog::db().driver()->handle().data());
        // 3000 bytes is below the 4000-byte memo, so binding it fails. sqlite3_limit returns the
        // previous limit, which is restored straight after the import so later tests run with the
        // usual limit.
        const int oldLimit = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 3000);
        const ImportResult r = import(path, "1", "LOCAL_1");
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, oldLimit);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("bind")), qPrintable(r.error));
        // The model keeps its earlier row: KEEP with a NULL memo, and no T.
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_MEMO FROM TABLE_INFO"), QStringList{"KEEP|<null>"});
        QCOMPARE(m_prompts.shown.last().title, QStringLiteral("ERROR:"));
    }

    // A memo too long for the lowered limit is placed on table T or on column NAME. Each case
    // expects its own box: a titled ERROR box for the table row, and the program's own title for
    // the column row.
    void refusedRowIsShownAfterTheRollback_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("title"); // empty: the program's own title
        QTest::addColumn<QString>("message");
        const QByteArray memo = "<a:Comment>" + QByteArray(4000, 'm') + "</a:Comment>";
        QTest::newRow("table row") << QByteArray("<a:Code>T</a:Code>") << "<a:Code>T</a:Code>" + memo << "ERROR:"
                                   << "INSERT INTO TABLE_INFO";
        QTest::newRow("column row") << QByteArray("<a:Code>NAME</a:Code>") << "<a:Code>NAME</a:Code>" + memo << QString()
                                    << "系统异常。请联系软件开发商!INSERT INTO TABLE_FIELDS";
    }
    void refusedRowIsShownAfterTheRollback()
    {
        if (testenv::catalogOnPostgres())
            QSKIP("SQLite's length limit");
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // The box about a row the catalog refused waits for the user: by then
        // the model's transaction is rolled back, so no other program waits on
        // the catalog's write lock, and the model keeps its old rows.
        struct WatchingPrompter : ScriptedPrompter {
            QList<bool> inTransaction;
            int messageBox(const QString &t, const QString &text, unsigned flags) override
            {
                inTransaction << dialect::inTransaction(catalog::db());
                return ScriptedPrompter::messageBox(t, text, flags);
            }
        } prompts;
        const QString path = modelFile("refused.pdm", smallModel({"KEEP"}));
        QVERIFY(import(path).ok);
        // replace(from, to) places the 4000-byte memo after the code element chosen by the data
        // row.
        writeFile(path, smallModel({"T"}).replace(from, to));
        sqlite3 *handle = *static_cast<sqlite3 *const *>(catalog::db().driver()->handle().data());
        const int oldLimit = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 3000);
        setPrompter(&prompts);
        const ImportResult r = import(path, "1", "LOCAL_1");
        setPrompter(&m_prompts);
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, oldLimit);
        QVERIFY(!r.ok);
        // An empty title in the data row stands for the column case. The failure kind must be
        // RefusedColumnRow there and RefusedTableRow otherwise.
        QCOMPARE(int(r.failure.kind), int(title.isEmpty() ? ImportFailure::RefusedColumnRow : ImportFailure::RefusedTableRow));
        QCOMPARE(prompts.shown.size(), 1);
        if (!title.isEmpty())
            QCOMPARE(prompts.shown.first().title, title);
        QVERIFY2(prompts.shown.first().text.startsWith(message), qPrintable(prompts.shown.first().text));
        // Exactly one box was shown, and at that moment no transaction was open.
        QCOMPARE(prompts.inTransaction, QList<bool>{false});
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO"), QStringList{"KEEP"});
    }

    // Each bad content must fail the refresh of an existing model and the import of a new file.
    // Its first message must contain the given text.
    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // a text the first message must hold
        const QByteArray good = smallModel({"A", "B"});
        QTest::newRow("empty file") << QByteArray() << "空文件";
        QTest::newRow("only line breaks") << QByteArray("\r\n") << "空文件";
        // The explicit length keeps the embedded NUL bytes, which a plain C-string constructor
        // would cut at the first one.
        QTest::newRow("binary model") << QByteArray("\x60\xa2\x5b\x00PDM_DATA-MODEL_BIN\x00\x01\x02", 24) << "二进制";
        // Cutting the valid two-table model in half leaves the XML unclosed.
        QTest::newRow("truncated") << good.left(good.size() / 2) << "不是完整有效的XML文件";
        QTest::newRow("conflict markers") << QByteArray(good).replace("<o:Table Id=\"o13\"", "<<<<<<< HEAD\n<o:Table Id=\"o13\"")
                                          << "不是完整有效的XML文件";
        // Inserts the control character 0x0B into the second table's name.
        // invalidCharacterShowsBothMessages checks the parser's own text for the same case.
        QTest::newRow("invalid character further down") << QByteArray(good).replace("B表", "B\x0b表") << "怪字符";
        QTest::newRow("invalid character on line 1") << QByteArray("\x01") + good << "二进制";
    }
    void badFilesChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // A model already in the catalog keeps its rows when its file turns bad.
        const QString path = modelFile("bad.pdm", smallModel({"KEEP"}));
        QVERIFY(import(path).ok);
        writeFile(path, content);
        // Clears the messages from the first, successful import, so only the refresh's messages
        // are checked.
        m_prompts.shown.clear();
        const ImportResult refreshed = import(path, "1", "LOCAL_1");
        QVERIFY(!refreshed.ok);
        QVERIFY(!refreshed.error.isEmpty());
        QVERIFY2(!m_prompts.messages().isEmpty() && m_prompts.messages().first().contains(message),
                 qPrintable(m_prompts.messages().join(" / ")));
        // The refresh failed, so the model keeps its old KEEP row and nothing from the bad file.
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO"), QStringList{"KEEP"});
        // A bad new file registers no model.
        const ImportResult fresh = import(modelFile("bad2.pdm", content));
        QVERIFY(!fresh.ok);
        // Still only the first model: the bad new file added no PDM_INFO row.
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 1);
    }

    // Status texts go through statusFn. A failed read must end with an empty status, so no stale
    // reading text stays on screen, while a successful one ends with its closing text.
    void failedReadClearsTheStatusText()
    {
        QStringList statuses;
        ImportRequest req;
        req.projectId = "1";
        // The first 120 bytes of the model, which end before the root element closes.
        req.path = modelFile("trunc.pdm", smallModel({"A"}).left(120));
        req.statusFn = [&](const QString &s) { statuses << s; };
        QVERIFY(!writepdminfo(catalog::db(), req).ok);
        QVERIFY(statuses.first().startsWith(QStringLiteral("读取字典:")));
        QCOMPARE(statuses.last(), QString());
        statuses.clear();
        req.path = modelFile("fine.pdm", smallModel({"A"}));
        QVERIFY(writepdminfo(catalog::db(), req).ok);
        QCOMPARE(statuses.last(), QStringLiteral("入库结束"));
    }

    // Cancelling an import stops its reading at the next chunk and stores
    // nothing: a new file leaves no model, a refresh keeps the model's old rows.
    void cancelledImportChangesNothing_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::newRow("new file") << false;
        QTest::newRow("refresh of a stored model") << true;
    }
    // The file is replaced by 4000 tables, more than 1 MiB. The first progress call sets the
    // cancel flag, so the reader must stop at its next chunk and store nothing.
    void cancelledImportChangesNothing()
    {
        QFETCH(bool, refresh);
        const QString path = modelFile("big.pdm", smallModel({"OLD_A", "OLD_B"}));
        if (refresh)
            QVERIFY(import(path).ok);
        QStringList names;
        for (int i = 0; i < 4000; ++i)
            names << QStringLiteral("BIG_%1").arg(i);
        writeFile(path, smallModel(names));
        QVERIFY(QFileInfo(path).size() > 4 * 256 * 1024); // read in several chunks
        // Collects every row of the five model tables, sorted by their first two columns, so the
        // states before and after the import can be compared exactly.
        auto snapshot = [] {
            QStringList all;
            for (const char *t : {"PDM_INFO", "TABLE_INFO", "TABLE_FIELDS", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"})
                all << rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(t)));
            return all;
        };
        const QStringList before = snapshot();
        // A new file starts from an empty catalog. A refresh starts with the two OLD tables
        // already stored.
        QCOMPARE(before.isEmpty(), !refresh);

        std::atomic<bool> cancel{false};
        std::atomic<int> chunksAfterCancel{0};
        ImportRequest req;
        req.projectId = "1";
        req.modelId = refresh ? QStringLiteral("LOCAL_1") : QString();
        req.path = path;
        req.lookupFn = [](const QString &p) { return confirmReread(lookupModelForImport(catalog::db(), p, "1"), p); };
        // The user cancels as soon as the first chunk has been read.
        req.progress = [&](qint64, qint64) {
            if (cancel.exchange(true))
                ++chunksAfterCancel;
        };
        req.cancel = &cancel;
        const ImportResult r = writepdminfo(catalog::db(), req);
        QVERIFY(!r.ok);
        QVERIFY(r.cancelled);
        QCOMPARE(r.failure.kind, ImportFailure::Cancelled);
        // Nothing changed in any model table. The refresh keeps OLD_A and OLD_B, and the new file
        // leaves no model.
        QCOMPARE(snapshot(), before);
        QVERIFY2(chunksAfterCancel.load() == 0, qPrintable(QString::number(chunksAfterCancel.load())));
        // Nothing to tell: the user asked for it.
        QVERIFY(!tellImportOutcome(r));
        QVERIFY(m_prompts.shown.isEmpty());

        // The catalog is not left in a transaction: the same file imports in full.
        const ImportResult again = import(path, "1", req.modelId);
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(again.tables, 4000);
    }

    void invalidCharacterShowsBothMessages()
    {
        const ImportResult r = import(modelFile("c.pdm", smallModel({"A", "B"}).replace("B表", "B\x0b表")));
        QVERIFY(!r.ok);
        QCOMPARE(m_prompts.messages().size(), 2);
        QVERIFY(m_prompts.messages()[1].contains("PCDATA invalid Char value 11"));
        QVERIFY(m_prompts.messages()[1].contains("line 6"));
    }

    // A binary model is refused and opens one target, a page ending in saveas.html.
    void binaryFileOpensTheSaveAsPage()
    {
        QVERIFY(!import(modelFile("b.pdm", QByteArray("\x60\xa2\x5b\x00PDM_DATA-MODEL_BIN", 22))).ok);
        QCOMPARE(m_prompts.openedTargets().size(), 1);
        QVERIFY(m_prompts.openedTargets().first().endsWith("saveas.html"));
    }

    // A missing file gives exactly one message, the file-read error, and registers no model.
    void vanishedFileIsReported()
    {
        const ImportResult r = import(m_dir + "/no-such-file.pdm");
        QVERIFY(!r.ok);
        QCOMPARE(m_prompts.messages(), QStringList{"读取pdm文件错误,可能文件丢失或者被占用!"});
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 0);
    }

    // A file already read in the same project asks before re-reading. The scripted answer decides,
    // and OK keeps the model id.
    void reimportAsksAndReusesTheId()
    {
        const QString path = modelFile("re.pdm", smallModel({"A"}));
        QCOMPARE(import(path).modelId, QStringLiteral("LOCAL_1"));
        writeFile(path, smallModel({"A", "B"}));
        // Cancel: nothing changes.
        m_prompts.messageAnswers = {msgbox::IdCancel};
        const ImportResult declined = import(path);
        QVERIFY(declined.declined);
        QCOMPARE(m_prompts.shown.last().title, QStringLiteral("提示"));
        QCOMPARE(m_prompts.messages().last(),
                 "文件'" + path + "'已经被读取过,确认将该文件重新入库吗(重新入库就是将该PDM文件重新读入本地数据库中)?");
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), 1);
        // OK: the same model id, read again.
        m_prompts.messageAnswers = {msgbox::IdOk};
        const ImportResult again = import(path);
        QCOMPARE(again.modelId, QStringLiteral("LOCAL_1"));
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), 2);
        // Another project: another model.
        const ImportResult other = import(path, "2");
        QCOMPARE(other.modelId, QStringLiteral("LOCAL_2"));
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 2);
        // Ids start at the project's model count plus one and skip those in use.
        const ImportResult third = import(modelFile("third.pdm", smallModel({"C"})), "2");
        QCOMPARE(third.modelId, QStringLiteral("LOCAL_3"));
    }

    // The look-up and the import ask nothing themselves: a known file comes
    // back as needing confirmation, and unconfirmed it is not read again.
    void knownFileIsNotReadAgainWithoutConfirmation()
    {
        const QString path = modelFile("known.pdm", smallModel({"A"}));
        QCOMPARE(import(path).modelId, QStringLiteral("LOCAL_1"));
        m_prompts.shown.clear();
        writeFile(path, smallModel({"A", "B"}));

        const ModelLookup found = lookupModelForImport(catalog::db(), path, "1");
        QCOMPARE(found.kind, ModelLookup::NeedsConfirmation);
        QCOMPARE(found.modelId, QStringLiteral("LOCAL_1"));
        // The look-up is per project, so the same path in project 2 counts as new.
        QCOMPARE(lookupModelForImport(catalog::db(), path, "2").kind, ModelLookup::New);

        ImportRequest req;
        req.projectId = "1";
        req.path = path;
        // Without confirmReread nobody answers the confirmation. The import returns declined
        // without showing anything or reading the file.
        req.lookupFn = [](const QString &p) { return lookupModelForImport(catalog::db(), p, "1"); };
        const ImportResult r = writepdminfo(catalog::db(), req);
        QVERIFY(!r.ok);
        QVERIFY(r.declined);
        QVERIFY(m_prompts.shown.isEmpty());
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), 1);
    }

    // A refresh drops the tables missing from the new file along with their columns. Deleting a
    // model clears all five model tables for its id, leaves other models alone and keeps the file
    // on disk.
    void refreshDropsLostTablesAndDeleteKeepsTheFile()
    {
        const QString path = modelFile("shrink.pdm", smallModel({"A", "B", "C", "D", "E"}));
        QCOMPARE(import(path).tables, 5);
        // Another model, LOCAL_9, also holds a table A. The refresh and the delete of LOCAL_1 must
        // leave its row alone.
        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID) VALUES ('LOCAL_9', 'other', 1)");
        QSqlQuery(catalog::db()).exec("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME) VALUES ('LOCAL_9', 'A')");
        writeFile(path, smallModel({"A", "E"}));
        const ImportResult r = import(path, "1", "LOCAL_1");
        QVERIFY(r.ok);
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO WHERE PDM_ID='LOCAL_1' ORDER BY 1"), QStringList({"A", "E"}));
        QCOMPARE(rows("SELECT DISTINCT TABLE_NAME FROM TABLE_FIELDS WHERE PDM_ID='LOCAL_1' ORDER BY 1"), QStringList({"A", "E"}));

        // Diagram rows added by hand, so the delete has rows to clear in the diagram tables as
        // well.
        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1', '-D', 'D')");
        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_PDIAGRAMS_TABLE VALUES ('LOCAL_1', '-D', 'A')");
        QVERIFY(deletePdm(catalog::db(), "LOCAL_1"));
        for (const char *t : {"PDM_INFO", "TABLE_INFO", "TABLE_FIELDS", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"})
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM %1 WHERE PDM_ID='LOCAL_1'").arg(QLatin1String(t))), 0);
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO WHERE PDM_ID='LOCAL_9'"), 1);
        QVERIFY(QFile::exists(path));
    }

    // The search documents written with the rows are those the index builder
    // makes from the stored rows: every piece leads to the same tables. The
    // wide table's 40 columns go in with statements of several rows; a table
    // code met again later replaces the table row (its columns come in two
    // parts, and a column code met twice replaces the column row).
    void searchEntriesAreThoseTheBuilderMakes_data()
    {
        QString columns;
        for (int i = 1; i <= 40; ++i) {
            // Codes Col_01 to Col_40, padded to two digits.
            const QString code = QStringLiteral("Col_%1").arg(i, 2, 10, QLatin1Char('0'));
            // Every fifth column is named like its code and takes its comment as name.
            const QString name = i % 5 ? QStringLiteral("名称 Mixed%1").arg(i) : code;
            // Columns whose number is a multiple of 3 have no comment; all others carry a
            // mixed-script note.
            const QString comment = i % 3 ? QStringLiteral("<a:Comment>Note ÄÖ %1 备注</a:Comment>").arg(i) : QString();
            columns += QStringLiteral("<o:Column Id=\"o%1\"><a:Name>%2</a:Name><a:Code>%3</a:Code>%4"
                                      "<a:DataType>Varchar2(%1)</a:DataType></o:Column>")
                           .arg(100 + i)
                           .arg(name, code, comment);
        }
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QStringList>("pieces"); // some pieces of the columns' and the tables' texts
        // Whether the index is empty again once the model is deleted: the
        // entries of a table's document made again stay behind (numbers no
        // longer in use, which no search finds).
        QTest::addColumn<bool>("leavesNothing");
        QTest::newRow("wide table") << wideModel(columns) << QStringList{"_40", "ÄÖ 1 备注", "memo 备注"} << true;
        // Code T appears twice, so the third table replaces the first. Column BETA appears in both
        // T tables. The replaced table document leaves raw entries behind, hence false.
        QTest::newRow("codes met twice")
            << codeModel({{"o10:T:first", "o11:ALPHA", "o12:BETA"},
                          {"o20:U:other", "o21:ALPHA"},
                          {"o30:T:second", "o31:GAMMA", "o32:BETA"}})
            << QStringList{"alpha", "gamma", "second"} << false;
    }
    void searchEntriesAreThoseTheBuilderMakes()
    {
        if (testenv::catalogOnPostgres())
            QSKIP("the search index is SQLite's");
        QFETCH(QByteArray, model);
        QFETCH(QStringList, pieces);
        QFETCH(bool, leavesNothing);
        // An empty index first, so that it holds this model's entries alone.
        QVERIFY(catalog::createSearchIndex(catalog::db()));
        const ImportResult r = import(modelFile("m.pdm", model));
        QVERIFY2(r.ok, qPrintable(r.error));
        const auto columns = indexContent("SEARCH_COLUMNS");
        const auto tables = indexContent("SEARCH_TABLES");
        for (const QString &piece : pieces)
            QVERIFY2(columns.contains(piece) || tables.contains(piece), qPrintable(piece));

        // Rebuilding the index from the stored rows with indexModel must give exactly the terms
        // and table rows the import wrote.
        QVERIFY(catalog::createSearchIndex(catalog::db()));
        QVERIFY(catalog::indexModel(catalog::db(), r.modelId));
        QCOMPARE(indexContent("SEARCH_COLUMNS"), columns);
        QCOMPARE(indexContent("SEARCH_TABLES"), tables);

        // Read again and deleted, the model takes its entries with it: the
        // entries made again from the stored rows are those written.
        QVERIFY(import(modelFile("m.pdm", model), "1", r.modelId).ok);
        // The model is re-read and then removed. Its entries must no longer lead to any table row,
        // and for the wide table none may remain at all.
        QVERIFY(catalog::ModelRepository(catalog::db()).remove(r.modelId));
        QCOMPARE(indexContent("SEARCH_COLUMNS"), (QMap<QString, QList<qint64>>()));
        QCOMPARE(indexContent("SEARCH_TABLES"), (QMap<QString, QList<qint64>>()));
        if (leavesNothing) {
            QCOMPARE(indexContent("SEARCH_COLUMNS", true), (QMap<QString, QList<qint64>>()));
            QCOMPARE(indexContent("SEARCH_TABLES", true), (QMap<QString, QList<qint64>>()));
        }
    }

    // The 40 columns of one table go in several at a time: each keeps its own
    // row, key flag and search entry, also where SQLite cannot number the rows
    // one after another or takes few values per statement.
    void columnsOfALargeTable_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::newRow("rows numbered by SQLite") << QString();
        QTest::newRow("the catalog already holds the largest rowid") << "largest rowid";
        QTest::newRow("the catalog takes few values per statement") << "few values";
    }
    void columnsOfALargeTable()
    {
        QFETCH(QString, catalog);
        // Column 35 has the code of column 3, whose row it replaces; column 36 is the key.
        QStringList table{"o10:T:t"};
        for (int i = 1; i <= 40; ++i)
            table << QStringLiteral("%1o%2:C%3").arg(i == 36 ? "*" : "").arg(100 + i).arg(i == 35 ? 3 : i, 2, 10, QLatin1Char('0'));
        const bool onSqlite = !testenv::catalogOnPostgres();
        if (!onSqlite && !catalog.isEmpty())
            QSKIP("SQLite's own numbering and limits");
        sqlite3 *handle = onSqlite ? *static_cast<sqlite3 *const *>(catalog::db().driver()->handle().data()) : nullptr;
        if (catalog == QLatin1String("largest rowid"))
            QVERIFY(QSqlQuery(catalog::db()).exec("INSERT INTO TABLE_FIELDS (rowid, PDM_ID) VALUES (9223372036854775807, 'OTHER')"));
        // A limit of -1 only reads the current value. 20 allows few bound values per statement, so
        // the 40 columns must be split into smaller statements.
        const int oldLimit = onSqlite ? sqlite3_limit(handle, SQLITE_LIMIT_VARIABLE_NUMBER, catalog == QLatin1String("few values") ? 20 : -1) : 0;
        const ImportResult r = import(modelFile("large.pdm", codeModel({table})));
        if (onSqlite)
            sqlite3_limit(handle, SQLITE_LIMIT_VARIABLE_NUMBER, oldLimit);
        QVERIFY2(r.ok, qPrintable(r.error));
        // 40 columns with one code met twice leave 39 rows.
        QCOMPARE(r.columns, 39);
        QStringList expected;
        for (int i = 1; i <= 40; ++i)
            if (i != 3)
                expected << QStringLiteral("C%1|%2|%3").arg(i == 35 ? 3 : i, 2, 10, QLatin1Char('0')).arg(i == 36 ? 1 : 0).arg(i);
        QCOMPARE(rows("SELECT FIELD_NAME, IS_PKEY, FIELD_ORDER FROM TABLE_FIELDS WHERE PDM_ID='" + r.modelId
                      + "' ORDER BY FIELD_ORDER"),
                 expected);
        if (!onSqlite)
            return; // the search index is SQLite's
        // Each row kept is found through the index by its code, and the replaced one is not.
        QSqlQuery stored(catalog::db());
        QVERIFY(stored.exec("SELECT T.rowid, F.FIELD_NAME FROM TABLE_FIELDS F JOIN TABLE_INFO T ON T.PDM_ID=F.PDM_ID AND "
                            "T.TABLE_NAME=F.TABLE_NAME WHERE F.PDM_ID='" + r.modelId + "'"));
        // Finds, for this model, the table rows whose column documents contain the quoted term.
        const auto tableOf = [&](const QString &term) {
            return rows("SELECT D.TABLE_ROW FROM SEARCH_COLUMNS F JOIN SEARCH_DOCS D ON D.DOC_ID=F.rowid WHERE D.PDM_ID='"
                        + r.modelId + "' AND F.SEARCH_COLUMNS MATCH '\"" + term + "\"'");
        };
        int kept = 0;
        while (stored.next()) {
            // Each stored field name is searched lower-cased and must lead to exactly its own
            // table's rowid.
            const QString term = stored.value(1).toString().toLower();
            QVERIFY2(tableOf(term) == QStringList{stored.value(0).toString()}, qPrintable(term));
            ++kept;
        }
        QCOMPARE(kept, 39);
        // o103 was the id of the replaced column 3, and no search entry may remain for it.
        QCOMPARE(tableOf("o103"), QStringList());
    }

    // Data types are stored upper-cased (letters a to z) and trimmed; only a
    // NUMBER with a scale has a precision and scale, whatever came before it.
    void typesKeepTheirPrecisionAndScale()
    {
        // Nine data types in order. Each is expected to come back upper-cased and trimmed, with a
        // precision and scale only when it is NUMBER with a scale.
        const QStringList types{"number(12,4)", "NUMBER(12,4)", " number(5, 3)\n", "NUMBER(10)", "NUMBER(10,2）",
                                "NUMBERX(1,2)", "varchar2(20)", "数字(10,2)", "NUMBER(12,4)"};
        QString columns;
        for (int i = 0; i < types.size(); ++i)
            columns += QStringLiteral("<o:Column Id=\"o%1\"><a:Code>C%1</a:Code><a:DataType>%2</a:DataType></o:Column>")
                           .arg(100 + i)
                           .arg(types[i]);
        const ImportResult r = import(modelFile("types.pdm", wideModel(columns)));
        QVERIFY2(r.ok, qPrintable(r.error));
        // NUMBER(10) has no scale and gives 0|0. NUMBERX and 数字 are not NUMBER. The full-width
        // closing parenthesis still yields 10 and 2.
        QCOMPARE(rows("SELECT DATA_TYPE, INT_COUNT, DECIMAL_COUNT FROM TABLE_FIELDS WHERE TABLE_NAME='WIDE_W' ORDER BY FIELD_ORDER"),
                 QStringList({"NUMBER(12,4)|12|4", "NUMBER(12,4)|12|4", "NUMBER(5, 3)|5|3", "NUMBER(10)|0|0",
                              "NUMBER(10,2）|10|2", "NUMBERX(1,2)|0|0", "VARCHAR2(20)|0|0", "数字(10,2)|0|0",
                              "NUMBER(12,4)|12|4"}));
    }

    // The catalog's triggers, off while a model's rows are written, work
    // again once the import has ended, stored or not.
    void triggersWorkAgainAfterAnImport_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("model stored") << false;
        QTest::newRow("row refused") << true;
    }
    void triggersWorkAgainAfterAnImport()
    {
        if (testenv::catalogOnPostgres())
            QSKIP("the search index's triggers are SQLite's");
        QFETCH(bool, refused);
        const QString path = modelFile("again.pdm", smallModel({"KEEP"}));
        QVERIFY(import(path).ok);
        sqlite3 *handle = *static_cast<sqlite3 *const *>(catalog::db().driver()->handle().data());
        int oldLimit = -1;
        if (refused) {
            writeFile(path, smallModel({"T"}).replace("<a:Code>T</a:Code>",
                                                       "<a:Code>T</a:Code><a:Comment>" + QByteArray(4000, 'm') + "</a:Comment>"));
            oldLimit = sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 3000);
        }
        const ImportResult again = import(path, "1", "LOCAL_1");
        if (refused)
            sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, oldLimit);
        QCOMPARE(again.ok, !refused);
        // After either outcome the model is listed in SEARCH_MODELS.
        QCOMPARE(count("SELECT count(*) FROM SEARCH_MODELS WHERE PDM_ID='LOCAL_1'"), 1);
        // A row written without its entry takes the model off the list.
        QVERIFY(QSqlQuery(catalog::db()).exec("INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME) VALUES ('LOCAL_1', 'KEEP', 'X')"));
        QCOMPARE(count("SELECT count(*) FROM SEARCH_MODELS WHERE PDM_ID='LOCAL_1'"), 0);
    }

    // The look-up tables of the preparing keep every key through their growth.
    void lookupTablesKeepEveryKey()
    {
        // FirstByNumber maps numbers to the first value given. TextNumbers maps byte strings to
        // numbers. Both are filled with 5000 keys so they must grow several times.
        FirstByNumber ids;
        TextNumbers codes;
        // Neighbouring numbers, then numbers far apart; codes of every length up to a few bytes.
        const auto key = [](int i) { return i < 2500 ? qint64(i) : qint64(i) * 1000003; };
        for (int i = 0; i < 5000; ++i) {
            ids.addIfNew(key(i), i);
            // A second addIfNew with the same key is ignored, so -7 never replaces the first
            // value.
            ids.addIfNew(key(i), -7); // the first value stays
            // Codes are i written in base 36. exchange returns -1 for a new code and stores i.
            QCOMPARE(codes.exchange(QByteArray::number(i, 36), i), -1);
        }
        for (int i = 0; i < 5000; ++i) {
            QCOMPARE(ids.value(key(i)), i);
            // exchange returns the previous value, i, and stores i + 1. findOrAdd then finds i + 1
            // and adds nothing.
            QCOMPARE(codes.exchange(QByteArray::number(i, 36), i + 1), i);
            QCOMPARE(codes.findOrAdd(QByteArray::number(i, 36), 0), i + 1);
        }
        // 2500 itself was never a key, since key(2500) is 2500 * 1000003, so its look-up gives -1.
        QCOMPARE(ids.value(2500), qint64(-1));
        // The first findOrAdd of "new" adds 9 and returns -1. The second finds 9 and leaves it
        // unchanged.
        QCOMPARE(codes.findOrAdd("new", 9), -1);
        QCOMPARE(codes.findOrAdd("new", 10), 9);
    }

    // Builds a file in the older text form: a header section, then a table section and a column
    // section, with one field per line, written in GB18030 with CRLF line ends.
    void textFormImports()
    {
        QStringList values;
        auto table = [](const QString &id, const QString &name, const QString &code) {
            // A table record of 26 fields, all empty except the id at positions 1 and 2, the name
            // at 4 and the code at 5. Appending the list adds each field as its own line.
            QStringList v(26);
            v[1] = id;
            v[2] = id;
            v[4] = name;
            v[5] = code;
            return v;
        };
        auto column = [](const QString &tableId, const QString &name, const QString &code, const QString &type) {
            // A column record of 41 fields with name at 3, code at 4, owning table id at 8, type
            // at 10, and fields 26 and 28 set to "1". Both columns are stored with IS_PKEY 1.
            QStringList v(41);
            v[3] = name;
            v[4] = code;
            v[8] = tableId;
            v[10] = type;
            v[26] = "1";
            v[28] = "1";
            return v;
        };
        QStringList lines = {"/BEGIN_DATA AMCHEAD", "x", "7.5.0.1"};
        lines << "/END_TABLE AMCHEAD" << "/BEGIN_DATA AMCTABL";
        lines << table("T1", "客户", "CUST") << table("T2", "订单", "ORD") << "/END_TABLE AMCTABL";
        lines << "/BEGIN_DATA AMCCOLN" << column("T1", "编号", "ID", "NUMBER(8,2)") << column("T2", "日期", "DAY", "DATE")
              << "/END_TABLE AMCCOLN";
        const QString path = modelFile("old.pdm", QStringEncoder("GB18030").encode(lines.join("\r\n") + "\r\n"));
        const ImportResult r = import(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO ORDER BY 1"), QStringList({"CUST|客户", "ORD|订单"}));
        // NUMBER(8,2) stores precision 8 and scale 2. DATE stores 0 and 0. Both columns are keys.
        QCOMPARE(rows("SELECT TABLE_NAME, FIELD_NAME, FILED_DESC, INT_COUNT, DECIMAL_COUNT, IS_PKEY FROM TABLE_FIELDS ORDER BY 1"),
                 QStringList({"CUST|ID|编号|8|2|1", "ORD|DAY|日期|0|0|1"}));
        QCOMPARE(queryScalar(catalog::db(), "SELECT DB_TYPE FROM PDM_INFO"), QStringLiteral("ORACLE"));
    }

    // A model file is listed as changed when its time, to the second (in the file
    // system's two-second steps), differs from the time stored at its last read.
    void changeCheckListsChangedFilesOnly_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<QString>("state"); // of the file after it was read
        QTest::addColumn<bool>("listed");
        QTest::newRow("untouched") << 0 << "" << false;
        QTest::newRow("saved an hour later") << 3600 << "" << true;
        QTest::newRow("saved again within the same minute") << 12 << "" << true;
        // One second later still falls in the same two-second step, so the file is not listed.
        // Twelve seconds is in the same minute but a different step, so it is listed.
        QTest::newRow("saved again within the same two-second step") << 1 << "" << false;
        QTest::newRow("read-only file") << 3600 << "read-only" << false;
        QTest::newRow("deleted file") << 3600 << "deleted" << false;
    }
    void changeCheckListsChangedFilesOnly()
    {
        QFETCH(int, secondsLater);
        QFETCH(QString, state);
        QFETCH(bool, listed);
        // A time at the start of a minute and of a two-second step.
        const QDateTime read = QDateTime(QDate(2020, 5, 5), QTime(10, 20, 30));
        const QString path = modelFile("changed.pdm", smallModel({"A"}));
        // Opens the file for writing only to set its modification time. Both the stored and the
        // later time come from here.
        const auto setTime = [&](const QDateTime &t) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
        };
        setTime(read);
        QVERIFY(import(path).ok);
        // A model read from a live database is never listed.
        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, PDM_EDIT_DATE) "
                                      "VALUES ('LOCAL_50', 'prod', 1, '2001-01-01 00:00:00')");
        const Result<pdmchecks> before = findChangedModels(catalog::db());
        QVERIFY2(before, qPrintable(before.error()));
        // Right after the import, the stored time matches the file, so nothing is listed.
        QVERIFY(before->isEmpty());

        setTime(read.addSecs(secondsLater));
        if (state == "read-only")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        if (state == "deleted")
            QVERIFY(QFile::remove(path));
        const Result<pdmchecks> found = findChangedModels(catalog::db());
        QVERIFY2(found, qPrintable(found.error()));
        const pdmchecks changed = *found;
        // Write permission is restored before any check can fail, so later tests can still
        // overwrite files in the models folder.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(changed.size(), listed ? 1 : 0);
        if (!listed)
            return;
        QCOMPARE(changed[0].fullFileName, path);
        QCOMPARE(changed[0].fileName, QStringLiteral("changed.pdm"));
        QCOMPARE(changed[0].projectName, QStringLiteral("P1"));
        // The stored time is written to the second in yyyy-MM-dd hh:mm:ss, the time set before the
        // import.
        QCOMPARE(changed[0].storedTime, QStringLiteral("2020-05-05 10:20:30"));
        QCOMPARE(changed[0].currentTime, read.addSecs(secondsLater).toString("yyyy-MM-dd hh:mm:ss"));

        // Read again, it drops out of the list.
        QVERIFY(import(path, changed[0].projectId, changed[0].modelId).ok);
        const Result<pdmchecks> after = findChangedModels(catalog::db());
        QVERIFY2(after, qPrintable(after.error()));
        QVERIFY(after->isEmpty());
    }
};

// Builds the test program's main for TestImport. The moc include below provides the meta-object
// code that Q_OBJECT and the private slots need.
TABULORIX_TEST_MAIN(TestImport)
#include "test_import.moc"
