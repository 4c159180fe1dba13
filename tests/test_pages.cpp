// Generated pages: the table section and the table's two pages, the overview
// of selected tables, the project and model pages, the whole-model export
// document and the wiki table. Expected pages are written out by hand in
// fixtures/pages/ (see the README there for the tokens).
#include "testenv.h"

#include "app/Unit_app.h"
#include "browser/docexport.h"
#include "browser/modelpages.h"
#include "browser/pagecommands.h"
#include "browser/pages.h"
#include "browser/tablepage.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

using Vars = QList<QPair<QString, QString>>;

// The grid opening as the pages write it, with its tokens.
const char *const kGrid =
    "<table border=\"1\" width=\"100%\" style=\"{TS}\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" "
    "height=\"1\" bordercolordark=\"#000000\" bordercolorlight=\"#000000\">{CR}";

// The opening tag the search highlight writes before each match; the tests build expected strings
// as this tag, then the matched text in the highlight's own case, then "</font>".
const QString kHighlightOpen = QStringLiteral("<font style='BACKGROUND-COLOR: #0a246a' color='#ffffff'>");

// Reads a fixture as UTF-8 and drops every '\n', so a fixture can be wrapped freely while the
// pages' real line ends appear only as tokens. Each {FILE:name} is replaced by that fixture,
// itself read through this function, so an include is fully expanded before it is spliced in.
QString rawFixture(const QString &name)
{
    QFile f(testenv::fixture(QStringLiteral("pages/") + name));
    // A marker text instead of an empty string makes the page comparison fail on a line that names
    // the missing fixture.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing fixture %1>").arg(name);
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QLatin1Char('\n'));
    static const QRegularExpression include(QStringLiteral("\\{FILE:([^}]+)\\}"));
    QRegularExpressionMatch m;
    // The search restarts from the start after each splice because the replacement changes the
    // text's length. An inserted text holds no {FILE:} token left, so the next match is always an
    // include of the outer text.
    while ((m = include.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), rawFixture(m.captured(1)));
    return text;
}

// A fixture with its tokens replaced by the characters and texts they stand for.
QString expectedPage(const QString &name, const QString &dir, const Vars &vars = {})
{
    // Order matters. {G} goes in first because kGrid itself carries {TS} and {CR}, which the later
    // steps then expand.
    QString text = rawFixture(name);
    text.replace(QStringLiteral("{G}"), QString::fromUtf8(kGrid));
    // The caller's tokens are replaced before the fixed ones, so a value passed in may itself
    // carry {TS}, {DIR} or {CR} and still be expanded. The same fixture serves both memo widths,
    // e.g. MEMOWIDTH "17%" for the table page and "23%" for the full-screen and document pages.
    for (const auto &v : vars)
        text.replace(QLatin1Char('{') + v.first + QLatin1Char('}'), v.second);
    text.replace(QStringLiteral("{TS}"), startup::tableStyle);
    text.replace(QStringLiteral("{CS}"), startup::cellStyle);
    text.replace(QStringLiteral("{RS}"), startup::rowStyle);
    // {DIR} becomes the temporary folder, because the model pages print the model files' folders
    // and those change on every run.
    text.replace(QStringLiteral("{DIR}"), dir);
    text.replace(QStringLiteral("{CRLF}"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("{CR}"), QStringLiteral("\r"));
    text.replace(QStringLiteral("{TAB}"), QStringLiteral("\t"));
    return text;
}

// An unreadable file yields a fixed marker rather than empty bytes, so a byte comparison fails
// visibly instead of matching an empty expectation.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The page writers' files are compared as bytes against this encoding of the expected text, so a
// wrong code page or a lost character shows up as a byte mismatch.
QByteArray gb18030(const QString &text)
{
    QStringEncoder enc("GB18030");
    return enc.encode(text);
}

// Compares long texts line by line (at CR) first, so a failure names the first differing line.
#define COMPARE_PAGE(actual, expected)                                                                   \
    do {                                                                                                 \
        const QString a_ = (actual), e_ = (expected);                                                    \
        const QStringList al_ = a_.split(QLatin1Char('\r')), el_ = e_.split(QLatin1Char('\r'));          \
        for (qsizetype i_ = 0; i_ < qMin(al_.size(), el_.size()); ++i_)                                  \
            QCOMPARE(al_.at(i_), el_.at(i_));                                                            \
        QCOMPARE(a_, e_);                                                                                \
    } while (0)

} // namespace

// Registers RADDtl with the meta-type system so it can be a QTest data column (addColumn<RADDtl>
// and QFETCH) in the project page test.
Q_DECLARE_METATYPE(RADDtl)

class TestPages : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    // Path of the QTemporaryDir. It holds the catalog copy and the zmodels folder, and every
    // expected page is filled in with it for {DIR}.
    QString m_dir;      // folders of the model files
    // Connection named "pages", opened in initTestCase and closed in cleanupTestCase. Rows the
    // tests insert stay in it for the rest of the run, which is why each data row below inserts
    // under a name of its own.
    QSqlDatabase m_db;

    // Prepares, binds the values in order as positional parameters, then executes. A failed
    // QVERIFY2 here returns from this helper only; the calling test keeps running, so later checks
    // usually report as well.
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(m_db);
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (const QVariant &b : binds)
            q.addBindValue(b);
        QVERIFY2(q.exec(), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
    }

    // Inserts one row of TABLE_FIELDS with the values in the order of the column list. canNull and
    // key are "1"/"0" texts. check, memo and def are QVariants so that a default QVariant stores
    // NULL. order is the FIELD_ORDER the pages sort by.
    void addColumn(const QString &m, const QString &t, const QString &name, const QString &desc, const QString &type,
                   const QString &length, const QString &canNull, const QVariant &check, const QVariant &memo,
                   const QVariant &def, const QString &key, int order)
    {
        exec(QStringLiteral("INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,DATA_TYPE,DATA_LENGTH,"
                            "CAN_NULL,FIELD_CHECK,FILED_MEMO,F_DEFAULT_VALUE,IS_PKEY,FIELD_ORDER) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
             {m, t, name, desc, type, length, canNull, check, memo, def, key, order});
    }

    // The file LOCAL_1 points to (LOCAL_DIR m_dir/zmodels plus PDM_FILE shop.pdm). Creating or
    // removing it decides whether the model page finds the model file.
    QString modelFile() const { return m_dir + QStringLiteral("/zmodels/shop.pdm"); }

    // Writes a minimal XML model file. The header's Target attribute is where the "type read from
    // the file" row of the model page test gets its expected type. The file is rewritten after
    // that test removes it, so the tests after it still find it.
    void writeModelFile()
    {
        QFile f(modelFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<?PowerDesigner AppLocale=\"UTF16\" Name=\"shop\" Target=\"Sybase AS Anywhere 9\" version=\"12.0.0.1700\"?>\n"
                "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\"></Model>\n");
    }

    // Builds the context every expected fixture assumes. It has five tool captions, of which only
    // the first and fourth are set. An advert is (source, width, height): e.g. {"…", "468", "60"}
    // comes out as width="468" height="60" src="…" in the project page frame.
    static PageContext context()
    {
        PageContext ctx;
        ctx.toolCaptions = {QStringLiteral("代码检查"), QString(), QString(), QStringLiteral("数据填充"), QString()};
        ctx.iconAddress = QString::fromLatin1(kPageIconAddress);
        ctx.advertPdm = {QStringLiteral("http://ad.example/pdm.html"), QStringLiteral("100%"), QStringLiteral("90")};
        ctx.advertFull = {QStringLiteral("http://ad.example/full.html"), QStringLiteral("100%"), QStringLiteral("10")};
        return ctx;
    }

private slots:
    // One project with a model read from a file (two diagrams, USERS on both),
    // a model imported from a database, and two more models that only the
    // project page lists; a second project whose model it must not list.
    void initTestCase()
    {
        // The whole catalog lives in the temporary folder, so each run starts from the same copied
        // file and leaves nothing behind.
        QVERIFY(m_tmp.isValid());
        m_dir = m_tmp.path();
        QVERIFY(QDir(m_dir).mkpath(QStringLiteral("zmodels")));
        const QString path = m_dir + QStringLiteral("/catalog.mdb");
        QVERIFY(QFile::copy(testenv::buildBinDir() + QStringLiteral("/db1.txt"), path));
        // Gives the owner read and write on the copy whatever permissions it came with, because
        // the tests insert rows into it.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const Result<QSqlDatabase> opened = catalog::openConnectionTo(path, QStringLiteral("pages"));
        // value_or gives an invalid, closed database on failure, so the next check fails and
        // prints the opening error.
        m_db = opened.value_or(QSqlDatabase());
        QVERIFY2(m_db.isOpen(), qPrintable(opened.error()));
        // The schema upgrade must run to completion before any of the inserts below.
        QVERIFY(upgradeSchema(m_db).complete);

        exec(QStringLiteral("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME,PROJECT_MEMO) VALUES (1,'核心项目','项目备注')"));
        exec(QStringLiteral("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME,PROJECT_MEMO) VALUES (2,'其他项目',NULL)"));
        const QString insertModel = QStringLiteral(
            "INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PDM_EDIT_DATE,PROJECT_ID,LOCAL_DIR,DB_TYPE) VALUES (?,?,?,?,?,?)");
        // A default-constructed QVariant binds as SQL NULL; it stands for a missing date, folder
        // or database type below.
        const QVariant null;
        // LOCAL_1 is a model file with no stored type. LOCAL_2 is a database import with no
        // folder. LOCAL_3 and LOCAL_4 are inserted against folder order. The project page fixture
        // expects the list sorted by folder, then file. LOCAL_5 belongs to project 2 and must not
        // appear on project 1's page.
        exec(insertModel, {"LOCAL_1", "shop.pdm", "2024-03-05 14:07:09", 1, m_dir + "/zmodels", null});
        exec(insertModel, {"LOCAL_2", "live", "2024-01-02 03:04:05", 1, null, "SQLSERVER"});
        exec(insertModel, {"LOCAL_3", "zz.pdm", null, 1, m_dir + "/amodels", "MYSQL"});
        exec(insertModel, {"LOCAL_4", "crm.pdm", null, 1, m_dir + "/zmodels", "MYSQL"});
        exec(insertModel, {"LOCAL_5", "aaa.pdm", null, 2, m_dir + "/amodels", "MYSQL"});

        const QString insertTable = QStringLiteral("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC,TABLE_MEMO) VALUES (?,?,?,?)");
        // The USERS memo carries a CR LF line break, so the pages must turn it into separate
        // lines.
        exec(insertTable, {"LOCAL_1", "USERS", "用户", "用户表\r\n含停用账号"});
        exec(insertTable, {"LOCAL_1", "ORDERS", "订单", null});
        exec(insertTable, {"LOCAL_2", "T_B", "乙表", null});
        // T_B is inserted before T_A; the summary test expects T_B in the last row.
        exec(insertTable, {"LOCAL_2", "T_A", "甲表", null});

        // The key column comes last in the model so that the page must move it first.
        addColumn("LOCAL_1", "USERS", "USER_NAME", "用户名", "varchar2(50)", "50", "1", null, null, null, "0", 1);
        // STATUS has a two-line check holding a '<', a memo with markup and a quoted default:
        // these are the cells where escaping and line handling show in the fixtures.
        addColumn("LOCAL_1", "USERS", "STATUS", "状态", "char(1)", "1", "0", "A=启用\r\nB<停用", "<b>启用</b>或停用", "'A'", "0", 2);
        addColumn("LOCAL_1", "USERS", "USER_ID", "用户编号", "number(10)", "10", "1", null, null, null, "1", 3);
        addColumn("LOCAL_1", "ORDERS", "ORDER_ID", "订单号", "number(10)", "10", "1", null, null, null, "1", 1);
        // A two-line memo; the wiki table turns each of its lines into the line followed by
        // "<br>\n".
        addColumn("LOCAL_1", "ORDERS", "USER_ID", "用户编号", "number(10)", "10", "0", null, "下单用户\r\n见USERS表", null, "0", 2);

        const QString insertDiagram = QStringLiteral("INSERT INTO PDM_PHYSICALDIAGRAMS (PDM_ID,PDIAGRAM_ID,PDIAGRAMR_NAME) VALUES (?,?,?)");
        // D1 holds both tables and D2 only USERS, so USERS belongs to two diagrams and the model
        // pages must list it under each.
        exec(insertDiagram, {"LOCAL_1", "D1", "订单模块"});
        exec(insertDiagram, {"LOCAL_1", "D2", "用户模块"});
        const QString insertLink = QStringLiteral("INSERT INTO PDM_PDIAGRAMS_TABLE (PDM_ID,PDIAGRAM_ID,TABLE_NAME) VALUES (?,?,?)");
        exec(insertLink, {"LOCAL_1", "D1", "ORDERS"});
        exec(insertLink, {"LOCAL_1", "D1", "USERS"});
        exec(insertLink, {"LOCAL_1", "D2", "USERS"});
        writeModelFile();
    }

    void cleanupTestCase()
    {
        // The member's handle is dropped before the named connection is closed, so this object
        // holds no copy of it while it is closed.
        m_db = QSqlDatabase();
        catalog::closeConnection(QStringLiteral("pages"));
    }

    // ---- table pages ---------------------------------------------------------------

    void tablePagesFollowTheTemplates()
    {
        // The table page and the full-screen page come from one fixture pair and differ here only
        // in the memo column width.
        const TablePages pages = buildTablePages(catalog::CatalogReader(m_db), "LOCAL_1", "USERS", context());
        COMPARE_PAGE(pages.page, expectedPage("users_page.txt", m_dir, {{"MEMOWIDTH", "17%"}}));
        COMPARE_PAGE(pages.full, expectedPage("users_full.txt", m_dir, {{"MEMOWIDTH", "23%"}}));
    }

    void tablePagesLeaveOutUnconfiguredAdverts()
    {
        PageContext ctx = context();
        // A default RADDtl and one with sizes but an empty source both count as unconfigured: each
        // page must then end right at the table close, with no frame.
        ctx.advertPdm = RADDtl{};
        ctx.advertFull = RADDtl{QString(), QStringLiteral("100%"), QStringLiteral("10")};
        const TablePages pages = buildTablePages(catalog::CatalogReader(m_db), "LOCAL_1", "USERS", ctx);
        QVERIFY(pages.page.endsWith(QStringLiteral("</table></body></html>")));
        QVERIFY(pages.full.endsWith(QStringLiteral("</table></body></html>")));
        QVERIFY(!pages.page.contains(QStringLiteral("iframe")));
    }

    void toolbarWithoutToolsStartsWithTheCoderLink()
    {
        PageContext ctx = context();
        // With no captions, the toolbar's first left-aligned cell must open with the code link,
        // and no tool command may appear.
        ctx.toolCaptions.clear();
        const QString section = buildTableSection(catalog::CatalogReader(m_db), "LOCAL_1", "USERS", SectionVariant::Page, ctx);
        QVERIFY(section.contains(QStringLiteral("<td align=\"left\">[<a href=\"#command=coder&PDMID=LOCAL_1&TABLE_NAME=USERS\">")));
        QVERIFY(!section.contains(QStringLiteral("command=tool")));
    }

    // Height of the full-screen link is 100 plus 30 per column, capped at 600. For example, 2
    // columns give 160, 16 give 580, and 17 would give 610 but get 600.
    void fullScreenLinkHeight_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("height");
        QTest::newRow("no columns") << 0 << 100;
        QTest::newRow("2 columns") << 2 << 160;
        QTest::newRow("16 columns") << 16 << 580;
        QTest::newRow("17 columns reach the cap") << 17 << 600;
        QTest::newRow("18 columns stay at the cap") << 18 << 600;
    }
    void fullScreenLinkHeight()
    {
        QFETCH(int, columns);
        QFETCH(int, height);
        // The table name carries the column count, so each data row inserts a new table into the
        // shared catalog instead of adding to an earlier row's one.
        const QString table = QStringLiteral("WIDE%1").arg(columns);
        exec(QStringLiteral("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('LOCAL_H',?,'宽表')"), {table});
        for (int i = 1; i <= columns; ++i)
            addColumn("LOCAL_H", table, QStringLiteral("C%1").arg(i), "列", "int", "", "0", {}, {}, {}, "0", i);
        const QString section = buildTableSection(catalog::CatalogReader(m_db), "LOCAL_H", table, SectionVariant::Page, context());
        QVERIFY2(section.contains(QStringLiteral("javascript:openwin('LOCAL_H_%1_Full.html',800,%2)\" >").arg(table).arg(height)),
                 qPrintable(section.left(2000)));
    }

    // Matching ignores case but writes the highlight's case. For example, "user_id" with "ID"
    // becomes "user_" plus the highlighted "ID". The text is HTML, so only its character data is
    // searched, with an entity counting as the one character it stands for.
    void conver2SearchHtml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("highlight");
        QTest::addColumn<QString>("expected");
        const QString hl = kHighlightOpen + QStringLiteral("ID</font>");
        QTest::newRow("no highlight leaves the text") << "user_id" << "" << "user_id";
        QTest::newRow("match in another case takes the highlight's case") << "user_id" << "ID" << "user_" + hl;
        QTest::newRow("every match") << "id_Id_x" << "ID" << hl + "_" + hl + "_x";
        QTest::newRow("no match") << "name" << "ID" << "name";
        // The text is HTML: tags and entities are not text to highlight.
        QTest::newRow("not inside a tag") << "<span>span</span>" << "SPAN"
                                          << "<span>" + kHighlightOpen + "SPAN</font></span>";
        // "amp" is part of the entity's name, not text, so nothing inside "&amp;" matches.
        QTest::newRow("not inside an entity") << "a&amp;b&nbsp;c" << "amp" << "a&amp;b&nbsp;c";
        // The '&' of "&lt;" is not a text '&', so "x&" finds no match in "x&lt;y".
        QTest::newRow("not across an entity") << "x&lt;y" << "x&" << "x&lt;y";
        // "<B" matches the entity "&lt;" plus "b", and the match is written in the highlight's
        // case as "&lt;B".
        QTest::newRow("a sign matches its entity") << "a&lt;b" << "<B" << "a" + kHighlightOpen + "&lt;B</font>";
        QTest::newRow("highlight is written escaped") << "&lt;script&gt;" << "<script>"
                                                      << kHighlightOpen + "&lt;script&gt;</font>";
        // The highlight "<b>" is searched as text, and the text "<b>x</b>" holds no such
        // characters, only a tag.
        QTest::newRow("markup in the highlight finds no tag") << "<b>x</b>" << "<b>" << "<b>x</b>";
    }
    void conver2SearchHtml()
    {
        QFETCH(QString, text);
        QFETCH(QString, highlight);
        QFETCH(QString, expected);
        QCOMPARE(::conver2SearchHtml(text, highlight), expected);
    }

    // The heading and the column cells are highlighted; the title row, the
    // anchors and the command links keep the plain table name.
    void sectionHighlightsHeadingAndColumnsOnly()
    {
        // The highlight is set to "USER", which occurs in the heading's table name and in the
        // codes USER_ID and USER_NAME. The count of 3 shows it reaches nowhere else, e.g. not the
        // colspan title row or the command links.
        PageContext ctx = context();
        ctx.highlight = QStringLiteral("USER");
        const QString hl = kHighlightOpen + QStringLiteral("USER</font>");
        const QString section = buildTableSection(catalog::CatalogReader(m_db), "LOCAL_1", "USERS", SectionVariant::Page, ctx);
        QVERIFY(section.contains(QStringLiteral("<a name=\"LOCAL_1-USERS\"></a><b>表名:</b>") + hl + QStringLiteral("S  <b>解释:</b>用户")));
        QVERIFY(section.contains(QStringLiteral("colspan=\"9\"><b>USERS(用户)</b></td>")));
        QVERIFY(section.contains(QStringLiteral("\" >") + hl + QStringLiteral("_ID</td>\r")));
        QVERIFY(section.contains(QStringLiteral("\" >") + hl + QStringLiteral("_NAME</td>\r")));
        QVERIFY(section.contains(QStringLiteral("TABLE_NAME=USERS\"><font color=\"red\">建表SQL")));
        QCOMPARE(section.count(hl), 3);
    }

    void writeTablePagesWritesBothFilesInTheGbCodePage()
    {
        QTemporaryDir work;
        // The returned path is the page to show; the full-screen page is written beside it under
        // the same name with "_Full" added before ".html".
        const QString shown = writeTablePages(catalog::CatalogReader(m_db), work.path(), "LOCAL_1", "USERS", context());
        QCOMPARE(shown, work.path() + QStringLiteral("/LOCAL_1_USERS.html"));
        QCOMPARE(fileBytes(shown), gb18030(expectedPage("users_page.txt", m_dir, {{"MEMOWIDTH", "17%"}})));
        QCOMPARE(fileBytes(work.path() + QStringLiteral("/LOCAL_1_USERS_Full.html")),
                 gb18030(expectedPage("users_full.txt", m_dir, {{"MEMOWIDTH", "23%"}})));
    }

    // The page to show comes with its text when its file holds just that
    // text, so that the tab need not read the file back.
    void writtenTablePageComesWithItsText_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<bool>("comes");
        QTest::newRow("plain page") << "USERS" << false << true;
        QTest::newRow("surrogate pair in the name") << QStringLiteral("T😀") << false << false;
        QTest::newRow("file not written") << "USERS" << true << false;
    }
    void writtenTablePageComesWithItsText()
    {
        QFETCH(QString, table);
        QFETCH(bool, folderMissing);
        QFETCH(bool, comes);
        // Only USERS exists already; any other name is inserted under LOCAL_S for this row.
        if (table != QLatin1String("USERS"))
            exec(QStringLiteral("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('LOCAL_S',?,'表')"), {table});
        QTemporaryDir work;
        const QString folder = folderMissing ? work.path() + QStringLiteral("/missing") : work.path();
        const QString model = table == QLatin1String("USERS") ? QStringLiteral("LOCAL_1") : QStringLiteral("LOCAL_S");
        // The out text starts as "stale" so that the rows where no text comes show the function
        // clearing it rather than leaving it alone.
        QString text = QStringLiteral("stale");
        const QString shown = writeTablePages(catalog::CatalogReader(m_db), folder, model, table, context(), &text);
        if (!comes) {
            QCOMPARE(text, QString());
            return;
        }
        QVERIFY(text.contains(QStringLiteral("<b>表名:</b>USERS")));
        // When the text comes, it must equal the written file decoded back from GB18030.
        QCOMPARE(text, QStringDecoder("GB18030").decode(fileBytes(shown)));
    }

    // A memo's cell skips the sanitizer when the memo has no '<': its lines
    // then hold no markup the sanitizer would change.
    void memoWithoutTagsIsLeftAsTheSanitizerLeavesIt_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::newRow("ampersands and entities") << "a & b &amp; &#x41; &nbsp;";
        QTest::newRow("greater-than and quotes") << "x > y \"q\" 'a'";
        QTest::newRow("blanks and tabs") << "  indented\tand  spaced ";
        QTest::newRow("line breaks") << "第一行\r\n第二行\n第三行\r";
        QTest::newRow("control characters") << QStringLiteral("a") + QChar(1) + QChar(0x7F) + QStringLiteral("b");
    }
    void memoWithoutTagsIsLeftAsTheSanitizerLeavesIt()
    {
        QFETCH(QString, memo);
        // The memo's lines as the page writes them; the first check proves the sanitizer would
        // change nothing in them.
        const QString lines = textToHtmlKeepTags(memo);
        QCOMPARE(sanitizeHtml(lines), lines);
        // The document variant of a bare section, built from a one-column table whose memo is the
        // data row's text, must hold those lines unchanged.
        QVERIFY(buildTableSection(TableInfo{"M", "T", {}, {}}, {{"C", {}, {}, {}, {}, {}, memo, {}, {}}},
                                  SectionVariant::Document, PageContext())
                    .contains(lines));
    }

    void writePageFileEncodesAsGb18030()
    {
        QTemporaryDir work;
        const QString path = work.path() + QStringLiteral("/p.html");
        // The CR in the text stays a single 0x0D byte in the file, so no line-end translation
        // takes place.
        QVERIFY(writePageFile(path, QStringLiteral("表\r𠀀")));
        // "表" is B1 ED in GB2312; a character outside GB2312 still survives as four bytes.
        QCOMPARE(fileBytes(path), QByteArray("\xB1\xED\r\x95\x32\x82\x36"));
        // A folder that does not exist makes the write report failure instead of creating it.
        QVERIFY(!writePageFile(work.path() + QStringLiteral("/missing/p.html"), QStringLiteral("x")));
    }

    void selectionTableListsRowsInOrder()
    {
        // The expected grid is built by hand from the same style strings, so the page's exact
        // spacing and CR line ends are checked. An empty description still gets its own empty
        // cell.
        const QString expected = QString::fromUtf8(kGrid).replace("{TS}", startup::tableStyle).replace("{CR}", "\r")
            + "<tr bgcolor=\"#C0C0C0\" style=\"" + startup::rowStyle + "\">\r"
            + "  <td width=\"60%\" style=\"" + startup::cellStyle + "\" width=\"80\"><b>表名</b></td>\r"
            + "  <td width=\"40%\" style=\"" + startup::cellStyle + "\" width=\"80\"><b>解释</b></td>\r"
            + "</tr>\r"
            + "<tr valign=\"top\" style=\"" + startup::rowStyle + "\">\r"
            + "  <td width=\"\" style=\"" + startup::cellStyle + "\" >USERS</td>\r"
            + "  <td width=\"\" style=\"" + startup::cellStyle + "\" >用户</td>\r"
            + "</tr>\r"
            + "<tr valign=\"top\" style=\"" + startup::rowStyle + "\">\r"
            + "  <td width=\"\" style=\"" + startup::cellStyle + "\" >ORDERS</td>\r"
            + "  <td width=\"\" style=\"" + startup::cellStyle + "\" ></td>\r"
            + "</tr>\r"
            + "</table>\r";
        // Rows keep the order they are given: ORDERS stays after USERS.
        QCOMPARE(buildSelectionTable({{"USERS", "用户"}, {"ORDERS", ""}}), expected);
    }

    // ---- project and model pages ---------------------------------------------------

    void projectPageListsModelsByFolderThenFile_data()
    {
        // The frame expected in place of the {ADVERT} token of the project fixture; with no advert
        // configured the token becomes empty.
        QTest::addColumn<RADDtl>("advert");
        QTest::addColumn<QString>("frame");
        QTest::newRow("with advert") << RADDtl{"http://ad.example/pdm.html", "468", "60"}
                                     << "<br><div ><iframe id=\"AD_BIG\" frameBorder=\"0\" width=\"468\" scrolling=\"no\" "
                                        "height=\"60\" src=\"http://ad.example/pdm.html\" name=\"I1\"></iframe></div>";
        QTest::newRow("no advert configured") << RADDtl{} << "";
    }
    void projectPageListsModelsByFolderThenFile()
    {
        QFETCH(RADDtl, advert);
        QFETCH(QString, frame);
        PageContext ctx = context();
        ctx.advertPdm = advert;
        // The project page must list project 1's models sorted by folder, then file, whatever
        // order they were inserted in.
        COMPARE_PAGE(buildProjectPage(catalog::CatalogReader(m_db), "1", ctx), expectedPage("project_page.txt", m_dir, {{"ADVERT", frame}}));
    }

    void modelPageOfAModelFile_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("fileNote");
        QTest::addColumn<QString>("dbType");
        QTest::newRow("type read from the file") << true << "" << "SYBASE";
        QTest::newRow("file lost: red note, type ORACLE, links kept")
            << false << "<font color=\"red\">(文件已经丢失)</font>" << "ORACLE";
    }
    void modelPageOfAModelFile()
    {
        QFETCH(bool, fileThere);
        QFETCH(QString, fileNote);
        QFETCH(QString, dbType);
        // The file is removed only for the lost-file row and rewritten before the comparison, so a
        // failed comparison does not leave it missing for later tests.
        if (!fileThere)
            QVERIFY(QFile::remove(modelFile()));
        const QString page = buildModelPage(catalog::CatalogReader(m_db), "LOCAL_1", context());
        if (!fileThere)
            writeModelFile();
        // Without the file the page shows the red note and a fallback type instead of the one read
        // from the file, and keeps its links.
        COMPARE_PAGE(page, expectedPage("model_file_page.txt", m_dir, {{"FILENOTE", fileNote}, {"DBTYPE", dbType}}));
    }

    void modelPageOfADatabaseImport()
    {
        PageContext ctx = context();
        ctx.advertPdm = RADDtl{};
        // A database import has no file or folder to show, and with no advert the fixture has no
        // frame.
        COMPARE_PAGE(buildModelPage(catalog::CatalogReader(m_db), "LOCAL_2", ctx), expectedPage("model_db_page.txt", m_dir));
    }

    void modelSummaryWithLinksListsTablesOfADatabaseImport()
    {
        // The summary for the database import must have no header cell with the text "操作", and it
        // must end with T_B's row. That row holds the head anchor and a jump to the table's
        // section anchor.
        const QString summary = buildModelSummary(catalog::CatalogReader(m_db), "LOCAL_2", true, true);
        QVERIFY(!summary.contains(QStringLiteral("操作")));
        QVERIFY(summary.endsWith(QStringLiteral("\" ><a name=\"headLOCAL_2-T_B\"></a><a href=\"#LOCAL_2-T_B\">T_B</a></td>\r"
                                                "  <td width=\"\" style=\"")
                                 + startup::cellStyle + QStringLiteral("\" >乙表</td>\r</tr>\r</table>")));
    }

    // ---- export document and wiki text ---------------------------------------------

    void exportDocumentHasSummaryAndEverySection()
    {
        PageContext ctx = context();
        // The highlight is set, yet the document must still equal the plain fixture, which shows
        // the export ignores it.
        ctx.highlight = QStringLiteral("USER"); // a search highlight must not reach the document
        COMPARE_PAGE(buildModelDocument(catalog::CatalogReader(m_db), "LOCAL_1", "shop.pdm", ctx),
                     expectedPage("export_shop.txt", m_dir, {{"MEMOWIDTH", "23%"}}));
    }

    void exportHtmlAndDocAreTheSameBytes()
    {
        QTemporaryDir out;
        const QString html = out.path() + QStringLiteral("/shop.html");
        const QString doc = out.path() + QStringLiteral("/shop.doc");
        // The same model is exported twice, once under .html and once under .doc; the file
        // extension must not change the bytes written.
        const Result<void> htmlWritten = exportModelDocument(catalog::CatalogReader(m_db), "LOCAL_1", "shop.pdm", html, context());
        QVERIFY2(htmlWritten, qPrintable(htmlWritten.error()));
        const Result<void> docWritten = exportModelDocument(catalog::CatalogReader(m_db), "LOCAL_1", "shop.pdm", doc, context());
        QVERIFY2(docWritten, qPrintable(docWritten.error()));
        const QByteArray expected = gb18030(expectedPage("export_shop.txt", m_dir, {{"MEMOWIDTH", "23%"}}));
        QCOMPARE(fileBytes(html), expected);
        QCOMPARE(fileBytes(doc), expected);
    }

    // A model whose document is far larger than the pieces it is written in
    // gets the bytes of the document built whole, a character beyond the
    // 16-bit range (a surrogate pair) in every table included.
    void largeExportIsWrittenWhole()
    {
        // The model has 12 tables of 60 columns each, so the document passes 1 MiB. Each table
        // name ends with a character outside the 16-bit range, written as a surrogate pair. Odd
        // columns get a memo with '&' and markup, even ones none, and column 0 is the key.
        exec(QStringLiteral("INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PROJECT_ID,DB_TYPE) VALUES ('LOCAL_BIG','big',1,'ORACLE')"));
        for (int t = 0; t < 12; ++t) {
            // Zero-padded numbers give T00_𠀀 to T11_𠀀.
            const QString table = QStringLiteral("T%1_𠀀").arg(t, 2, 10, QLatin1Char('0'));
            exec(QStringLiteral("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('LOCAL_BIG',?,'大表')"), {table});
            for (int c = 0; c < 60; ++c)
                addColumn("LOCAL_BIG", table, QStringLiteral("C%1").arg(c), QStringLiteral("列%1").arg(c), "varchar2(9)", "9",
                          "1", {}, c % 2 ? QVariant(QStringLiteral("说明 %1 & <b>粗</b>").arg(c)) : QVariant(), {},
                          c == 0 ? "1" : "0", c);
        }
        const QString document = buildModelDocument(catalog::CatalogReader(m_db), "LOCAL_BIG", "big", context());
        QVERIFY(document.size() > 1024 * 1024);
        QTemporaryDir out;
        const Result<void> written =
            exportModelDocument(catalog::CatalogReader(m_db), "LOCAL_BIG", "big", out.path() + "/big.html", context());
        QVERIFY2(written, qPrintable(written.error()));
        // Byte-equal to the whole document encoded at once, so writing it in pieces must neither
        // split a surrogate pair nor drop or repeat any text.
        QCOMPARE(fileBytes(out.path() + "/big.html"), gb18030(document));
    }

    void exportIntoAMissingFolderFails()
    {
        QTemporaryDir out;
        const Result<void> written = exportModelDocument(catalog::CatalogReader(m_db), "LOCAL_1", "shop.pdm",
                                                         out.path() + QStringLiteral("/no/shop.html"), context());
        // A missing folder is not created; the result is an error that carries a message.
        QVERIFY(!written);
        QVERIFY(!written.error().isEmpty());
    }

    void wikiTable_data()
    {
        // The wiki table opens with a five-column header whose widths, 15+15+10+20+40, add up to
        // 100%.
        const QString head = QStringLiteral(
            "{| style=\"font-size: 9pt; font-family: 宋体; border-collapse: collapse\" height=\"1\" cellSpacing=\"0\" "
            "borderColorDark=\"#000000\" cellPadding=\"0\" width=\"100%\"\n"
            "|-\n"
            "| style=\"BORDER: #000000 0.5pt solid;background:#c0c0c0;width:15%\" | '''数据库字段名'''    \n"
            "| style=\"BORDER: #000000 0.5pt solid;background:#c0c0c0;width:15%\" | '''描述'''   \n"
            "| style=\"BORDER: #000000 0.5pt solid;background:#c0c0c0;width:10%\" | '''数据类型'''   \n"
            "| style=\"BORDER: #000000 0.5pt solid;background:#c0c0c0;width:20%\" | '''数据库备注'''    \n"
            "| style=\"BORDER: #000000 0.5pt solid;background:#c0c0c0;width:40%\" | '''说明'''  \n");
        const QString cell = QStringLiteral("| style=\"BORDER: #000000 0.5pt solid\" | ");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        // A table with no columns gives the header followed directly by the closing "|}\n".
        QTest::newRow("table without columns") << "LOCAL_2" << "T_A" << head + "|}\n";
        // Each row opens with "\n|-\n" and each cell with the cell prefix. The key ORDER_ID comes
        // first. The memo fills the fourth cell, one "<br>\n" per line, and the last cell stays
        // empty.
        QTest::newRow("key first, two-line memo keeps its lines")
            << "LOCAL_1" << "ORDERS"
            << head + "\n|-\n" + cell + "ORDER_ID\n" + cell + "订单号\n" + cell + "number(10)\n" + cell + "\n" + cell
                   + "\n" + "\n|-\n" + cell + "USER_ID\n" + cell + "用户编号\n" + cell + "number(10)\n" + cell
                   + "下单用户<br>\n见USERS表<br>\n" + cell + "\n" + "|}\n";
    }
    void wikiTable()
    {
        QFETCH(QString, model);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        // keysFirstColumns supplies the columns with the key first; the same list feeds both the
        // text and the file.
        COMPARE_PAGE(buildWikiTable(keysFirstColumns(catalog::CatalogReader(m_db), model, table)), expected);
        QTemporaryDir out;
        const QString path = out.path() + QStringLiteral("/wiki.txt");
        const Result<void> written = writeWikiTable(keysFirstColumns(catalog::CatalogReader(m_db), model, table), path);
        QVERIFY2(written, qPrintable(written.error()));
        // A text file for people: UTF-8 with LF line ends, the Chinese intact.
        QCOMPARE(fileBytes(path), expected.toUtf8());
    }

    // Texts of a model and catalog rows carrying links, scripts and handlers
    // in every place a page shows them: every page keeps exactly the links of
    // its template, and no script or handler of the model is live.
    void modelTextsCannotAddLinksOrScripts()
    {
        // The texts below carry command links, a javascript: link, a script and an img with an
        // onerror handler. They are placed in every catalog field a page shows: project, model
        // file name, date, folder and type, table name, description and memo, and every column
        // field and diagram name.
        const QString link = QStringLiteral("<a href=\"#command=delpdm&PDMID=LOCAL_1\">L</a>");
        const QString proj = QStringLiteral("<a href=\"#command=delproject&projectid=1\">P</a>");
        const QString js = QStringLiteral("<a href=\"javascript:openwin('/etc/passwd')\">J</a>");
        const QString script = QStringLiteral("<script>alert(1)</script><img src=x onerror=\"alert(2)\">");
        // The table name also carries "&COMMAND=DELPDM&PDMID=LOCAL_1", so if it were spliced raw
        // into a command link's query it would add parameters aimed at another model.
        const QString table = QStringLiteral("T") + proj.toUpper() + QStringLiteral("&COMMAND=DELPDM&PDMID=LOCAL_1");
        exec(QStringLiteral("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME,PROJECT_MEMO) VALUES (9,?,?)"), {link + script, js});
        exec(QStringLiteral("INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PDM_EDIT_DATE,PROJECT_ID,LOCAL_DIR,DB_TYPE) VALUES (?,?,?,?,?,?)"),
             {"LOCAL_9", link + ".pdm", proj, 9, m_dir + "/" + js, script});
        exec(QStringLiteral("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC,TABLE_MEMO) VALUES (?,?,?,?)"),
             {"LOCAL_9", table, link + script, js + script});
        addColumn("LOCAL_9", table, link.toUpper(), proj + script, js.toUpper(), "<b>", "1", link, proj + script + js + link,
                  link + script, "1", 1);
        exec(QStringLiteral("INSERT INTO PDM_PHYSICALDIAGRAMS (PDM_ID,PDIAGRAM_ID,PDIAGRAMR_NAME) VALUES (?,?,?)"),
             {"LOCAL_9", "D9", link + script});
        exec(QStringLiteral("INSERT INTO PDM_PDIAGRAMS_TABLE (PDM_ID,PDIAGRAM_ID,TABLE_NAME) VALUES (?,?,?)"), {"LOCAL_9", "D9", table});

        PageContext ctx = context();
        ctx.highlight = QStringLiteral("A"); // highlighting must not revive anything
        const TablePages pages = buildTablePages(catalog::CatalogReader(m_db), "LOCAL_9", table, ctx);
        // The USERS table page supplies how many links the table page template has, since that
        // number depends on the template and not on the texts.
        const TablePages plain = buildTablePages(catalog::CatalogReader(m_db), "LOCAL_1", "USERS", ctx);
        const QString fullFile = tableFullPageFileName("LOCAL_9", table);
        struct Page {
            const char *name;
            QString html;
            int links;   // the template's links
            int scripts; // the template's scripts
        };
        // Expected counts per page are the template's own: two links on the project page, six on
        // the model page and three in the document. The script count is 1 only for the table page.
        const QList<Page> built = {
            {"table page", pages.page, int(plain.page.count(QStringLiteral("<a href"))), 1},
            {"full-screen page", pages.full, 0, 0},
            {"project page", buildProjectPage(catalog::CatalogReader(m_db), "9", ctx), 2, 0},
            {"model page", buildModelPage(catalog::CatalogReader(m_db), "LOCAL_9", ctx), 6, 0},
            // the summary's diagram and table jumps, and the [返回] after the section
            {"export document", buildModelDocument(catalog::CatalogReader(m_db), "LOCAL_9", link, ctx), 3, 0},
            {"selection overview", buildSelectionTable({{table, link + script}}), 0, 0},
        };
        // Captures each anchor's href up to the same quote that opened it, so an escaped quote
        // inside the text cannot end the match early.
        static const QRegularExpression hrefRe(QStringLiteral("<a\\s[^>]*href\\s*=\\s*([\"'])(.*?)\\1"),
                                               QRegularExpression::CaseInsensitiveOption);
        // Matches any on-something attribute inside a tag, in any case, to catch a live event
        // handler.
        static const QRegularExpression handlerRe(QStringLiteral("<[a-z][^>]*\\son[a-z]+\\s*="),
                                                  QRegularExpression::CaseInsensitiveOption);
        for (const Page &p : built) {
            int links = 0;
            // The counter sits in the loop's increment, so a javascript link skipped with continue
            // is still counted.
            for (auto it = hrefRe.globalMatch(p.html); it.hasNext(); ++links) {
                QString href = it.next().captured(2);
                // The entities are undone once, with "&amp;" last, so "&amp;lt;" becomes "&lt;"
                // and not "<", which is how a browser would read the attribute.
                href.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'").replace("&amp;", "&");
                if (href.startsWith(QLatin1String("javascript:"))) {
                    // The only script link allowed is the full-screen opener for this table's own
                    // file. Its height is 130, which is 100 plus 30 for its one column.
                    QCOMPARE(href, "javascript:openwin('" + fullFile + "',800,130)");
                    continue;
                }
                QVERIFY2(href.startsWith('#'), qPrintable(href));
                // A command link acts on this page's model or project, never on another one.
                const PageCommand c = parsePageCommand(commandTextOf(href));
                if (!c.command.isEmpty())
                    QVERIFY2((c.pdmId == "LOCAL_9" && c.projectId.isEmpty()) || (c.projectId == "9" && c.pdmId.isEmpty()),
                             qPrintable(QString::fromLatin1(p.name) + ": " + href));
            }
            QVERIFY2(links == p.links, p.name);
            QVERIFY2(p.html.count(QStringLiteral("<script"), Qt::CaseInsensitive) == p.scripts, p.name);
            QVERIFY2(!p.html.contains(QStringLiteral("<img"), Qt::CaseInsensitive), p.name);
            // Any on-attribute left inside a tag would be a live handler, so none may match.
            QVERIFY2(!handlerRe.match(p.html).hasMatch(), p.name);
        }
        // The texts themselves are all there, escaped.
        QVERIFY(pages.page.contains(QStringLiteral("&lt;script&gt;")));
        QVERIFY(pages.page.contains(QStringLiteral("&gt;P&lt;/A&gt;")));        // the description, escaped
        // In the memo cell the link texts P, J and L survive in order, the script between P and J
        // leaves nothing, and the img is gone.
        QVERIFY(pages.page.contains(QStringLiteral("> <span>\r\nPJL<br>"))); // the memo, links gone, texts kept

        // The wiki lines carry the same texts but must contain no anchor or script tag.
        const QStringList wiki = wikiTableLines(keysFirstColumns(catalog::CatalogReader(m_db), "LOCAL_9", table));
        for (const QString &line : wiki)
            QVERIFY2(!line.contains(QLatin1String("<a"), Qt::CaseInsensitive) && !line.contains(QLatin1String("<script")), qPrintable(line));
    }

    void pageFileNamesStayInTheWorkFolder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("page");
        // A Chinese name is kept. Slashes, back slashes and quotes each become '_', so ".." is
        // left as plain text with no separator to climb by.
        QTest::newRow("ordinary name") << "ORDERS" << "LOCAL_1_ORDERS.html";
        QTest::newRow("Chinese name") << "订单" << "LOCAL_1_订单.html";
        QTest::newRow("climbing out") << "../../etc/x" << "LOCAL_1_.._.._etc_x.html";
        QTest::newRow("back slashes") << "..\\x" << "LOCAL_1_.._x.html";
        QTest::newRow("quote breaking the link") << "a'b" << "LOCAL_1_a_b.html";
        const QString longest = QString(255 - 18, QLatin1Char('A')); // "LOCAL_1_" + name + "_Full.html" = 255 bytes
        QTest::newRow("longest name kept whole") << longest << "LOCAL_1_" + longest + ".html";
        // One letter more than the longest name is cut by 17 characters, and "~" plus 16 hex
        // characters is put in their place. The full-page name then stays at exactly 255 bytes.
        QTest::newRow("one more letter is cut and hashed")
            << longest + "B" << "LOCAL_1_" + longest.left(255 - 18 - 17) + "~e912587ab157adfc.html";
    }
    void pageFileNamesStayInTheWorkFolder()
    {
        QFETCH(QString, table);
        QFETCH(QString, page);
        QCOMPARE(tablePageFileName("LOCAL_1", table), page);
        // The full-screen name is the page name with ".html" (5 characters) removed and
        // "_Full.html" appended.
        QCOMPARE(tableFullPageFileName("LOCAL_1", table), page.chopped(5) + "_Full.html");
    }

    // A table code too long for a file name still gets both its pages, under
    // names within the limit that differ for two codes sharing their start.
    void longTableCodeGetsItsPages_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("ASCII") << QString(300, QLatin1Char('T'));
        // 120 Chinese letters at three UTF-8 bytes each are 360 bytes, so the limit counts bytes
        // and not characters.
        QTest::newRow("Chinese, three bytes a letter") << QString(120, QChar(0x8868));
    }
    void longTableCodeGetsItsPages()
    {
        QFETCH(QString, table);
        exec(QStringLiteral("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('LOCAL_L',?,'长表')"), {table});
        addColumn("LOCAL_L", table, "C1", "列", "int", "", "0", {}, {}, {}, "0", 1);
        QTemporaryDir work;
        const QString shown = writeTablePages(catalog::CatalogReader(m_db), work.path(), "LOCAL_L", table, context());
        const QString full = work.path() + "/" + tableFullPageFileName("LOCAL_L", table);
        // The limit applies to the longer of the two names, and it counts UTF-8 bytes.
        QVERIFY(QFileInfo(full).fileName().toUtf8().size() <= 255);
        const TablePages pages = buildTablePages(catalog::CatalogReader(m_db), "LOCAL_L", table, context());
        QCOMPARE(fileBytes(shown), gb18030(pages.page));
        QCOMPARE(fileBytes(full), gb18030(pages.full));
        // The table page's full-screen link must use the shortened file name that was actually
        // written.
        QVERIFY(pages.page.contains("javascript:openwin('" + QFileInfo(full).fileName() + "'"));
        // Two codes that share their whole cut-off start must still get different names, so the
        // hash has to cover the full code.
        QVERIFY(tablePageFileName("LOCAL_L", table + "X") != tablePageFileName("LOCAL_L", table + "Y"));
    }
};

TABULORIX_TEST_MAIN(TestPages)
#include "test_pages.moc"
