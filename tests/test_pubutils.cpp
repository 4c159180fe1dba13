// The shared helpers: escaping, splitting, padding, folders, file times,
// one-value queries, message boxes and opening targets.
#include "testenv.h"

#include "catalog/catalogstore.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/htmlsanitize.h"
#include "common/prompter.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>


namespace {
// Connection name for the in-memory SQLite database that initTestCase opens and cleanupTestCase
// removes; the tableExists and queryScalar rows all look it up under this name.
const QString kConn = QStringLiteral("test_pubutils");

// The expected HTML of a list of output lines: each line followed by CR LF.
QString htmlLines(const QStringList &lines)
{
    // Example: {"<span>", "a<br>", "</span>"} gives "<span>\r\na<br>\r\n</span>\r\n", so the
    // expected text ends with CR LF as well.
    QString s;
    for (const QString &l : lines)
        s += l + QStringLiteral("\r\n");
    return s;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields the marker bytes rather than an empty array, so a
    // comparison against expected empty or short content fails instead of passing by accident.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate cuts any older, longer content, so each test starts from exactly these bytes. A failed
// QVERIFY or QCOMPARE here only returns from this helper; QtTest still records the failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

// QtTest runs each slot once per row that its _data slot adds. The temporary folder, the prompter
// and the database connection are shared by all the slots.
class TestPubUtils : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before the first test function, cleanupTestCase once after
    // the last, and cleanup after every test function.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void normalizeDir_data();
    void normalizeDir();
    void systemFolders();

    void splitText_data();
    void splitText();
    void splitWhitespaceRuns_data();
    void splitWhitespaceRuns();

    void textToHtml_data();
    void textToHtml();
    void textToHtmlKeepTags_data();
    void textToHtmlKeepTags();
    void escapeHtml();
    void sanitizeHtml_data();
    void sanitizeHtml();

    void sqlQuote_data();
    void sqlQuote();
    void sqlQuoteMax_data();
    void sqlQuoteMax();
    void padRight_data();
    void padRight();
    void urlEncode_data();
    void urlEncode();
    void toIntDefault_data();
    void toIntDefault();

    void saveTextFileWritesNothingForFewerThanTwoLines_data();
    void saveTextFileWritesNothingForFewerThanTwoLines();
    void saveTextFileWritesUtf8Lf_data();
    void saveTextFileWritesUtf8Lf();
    void saveTextFileReportsFailure();

    void listFiles_data();
    void listFiles();

    void fileModifiedTime_data();
    void fileModifiedTime();
    void fileModifiedTimeUnopenable_data();
    void fileModifiedTimeUnopenable();

    void tableExists_data();
    void tableExists();
    void queryScalar_data();
    void queryScalar();
    void queryScalarOnClosedConnection();

    void appMessageBoxCaptionsWithAppTitle();
    void shellOpen_data();
    void shellOpen();
    void shellOpenLinkKeepsTargetAsGiven();

private:
    // Lives for the whole run, so files such as existing.sql, script.sql and model.pdm carry over
    // between rows; each test rewrites them before it relies on their content.
    QTemporaryDir m_dir;
    // Records each prompt shown and each target opened, and answers from messageAnswers and
    // openResult. It is used only after setPrompter installs it.
    ScriptedPrompter m_prompter;
};

void TestPubUtils::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Row 1 has a NULL note and row 2 a note of 'x'. The view exists so tableExists can show that
    // views do not count as tables. The ":memory:" database lasts only while this connection stays
    // open.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConn);
    db.setDatabaseName(QStringLiteral(":memory:"));
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE T_Items (id INTEGER, name TEXT, note TEXT)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO T_Items VALUES (1, 'first', NULL), (2, 'second', 'x')")));
    QVERIFY(q.exec(QStringLiteral("CREATE VIEW V_Items AS SELECT * FROM T_Items")));
}

void TestPubUtils::cleanupTestCase()
{
    // Passing false fetches the connection without reopening it. The temporary handle is destroyed
    // at the end of this statement, so removeDatabase finds no copy still in use.
    QSqlDatabase::database(kConn, false).close();
    QSqlDatabase::removeDatabase(kConn);
}

void TestPubUtils::cleanup()
{
    // Unregisters the prompter so later tests do not route through it. Assigning a fresh object
    // clears the recorded prompts and targets along with the scripted answers.
    setPrompter(nullptr);
    m_prompter = ScriptedPrompter();
}

// ---- folders -------------------------------------------------------------------

void TestPubUtils::normalizeDir_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Trimming removes ASCII blanks and control characters such as \x01, but not U+3000. An empty
    // result stays empty and gets no separator. Any other result ends in exactly one separator, so
    // "//" collapses to "/".
    QTest::newRow("empty stays empty") << "" << "";
    QTest::newRow("blank and control chars only") << " \t\r\n\x01 " << "";
    QTest::newRow("separator added") << "/data/models" << "/data/models/";
    QTest::newRow("separator kept") << "/data/models/" << "/data/models/";
    QTest::newRow("doubled separator made one") << "/data/models//" << "/data/models/";
    QTest::newRow("trimmed before adding") << " \t/data/models\r\n" << "/data/models/";
    QTest::newRow("inner blank kept") << "/my models" << "/my models/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("ideographic space is not trimmed") << QString::fromUtf8("/a\u3000") << QString::fromUtf8("/a\u3000/");
}

void TestPubUtils::normalizeDir()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The leading :: picks the global helper; inside the class the unqualified name would find
    // this slot of the same name. The other tests qualify their calls the same way.
    QCOMPARE(::normalizeDir(path), expected);
}

void TestPubUtils::systemFolders()
{
    // The test environment points TMPDIR at its own folder.
    const QString tmp = QDir::toNativeSeparators(testenv::root() + QStringLiteral("/tmp")) + QDir::separator();
    QCOMPARE(tempDir(), tmp);
    QCOMPARE(apppaths::workDir(), tmp + QStringLiteral("tabulorix") + QDir::separator());

    // Callers join file names to the system folder: it must be a folder ending in a separator.
    const QString sys = windowsDir();
    // Only the form is checked: a trailing separator and an existing folder. The actual path is
    // not compared.
    QVERIFY(sys.endsWith(QDir::separator()));
    QVERIFY(QFileInfo(sys).isDir());
}

// ---- splitting -----------------------------------------------------------------

void TestPubUtils::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // A single trailing separator adds no empty last item, but "a,," still ends with one. Empty
    // text gives no items at all. Blanks are never trimmed from items.
    QTest::newRow("two items") << "a,b" << QStringList{"a", "b"};
    QTest::newRow("empty text gives empty list") << "" << QStringList{};
    QTest::newRow("empty item between separators") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("leading separator gives empty first item") << ",a" << QStringList{"", "a"};
    QTest::newRow("trailing separator gives no empty last item") << "a,b," << QStringList{"a", "b"};
    QTest::newRow("two trailing separators keep one empty item") << "a,," << QStringList{"a", ""};
    QTest::newRow("separator only") << "," << QStringList{""};
    QTest::newRow("no separator, blanks kept") << " a b " << QStringList{" a b "};
}

void TestPubUtils::splitText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The list is not empty beforehand, so a row passes only if splitText replaces what the list
    // held. splitWhitespaceRuns, by contrast, appends.
    QStringList list{QStringLiteral("left over")};
    ::splitText(text, QLatin1Char(','), list);
    QCOMPARE(list, expected);
}

void TestPubUtils::splitWhitespaceRuns_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    // The line is cut into alternating runs of blanks (space and tab) and non-blanks, so joining
    // the items gives the line back. An empty line still yields one empty item, and \x01 counts as
    // a non-blank.
    QTest::newRow("empty line is one empty item") << "" << QStringList{""};
    QTest::newRow("one character") << " " << QStringList{" "};
    QTest::newRow("words and blanks alternate") << "ab  cd" << QStringList{"ab", "  ", "cd"};
    QTest::newRow("leading and trailing runs") << "\t a b " << QStringList{"\t ", "a", " ", "b", " "};
    QTest::newRow("tabs and blanks one class") << "a \t b" << QStringList{"a", " \t ", "b"};
    QTest::newRow("other control chars are not blanks") << "a\x01\x02" << QStringList{"a\x01\x02"};
}

void TestPubUtils::splitWhitespaceRuns()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    // The runs are appended to what the list already holds.
    QStringList list{QStringLiteral("kept")};
    ::splitWhitespaceRuns(line, list);
    QCOMPARE(list, QStringList{QStringLiteral("kept")} + expected);
}

// ---- HTML ----------------------------------------------------------------------

void TestPubUtils::textToHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Tabs count as blanks. A single blank between words stays, but a run of two or more becomes
    // all &nbsp;, and so does a leading blank. For example "a\t\tb" gives "a&nbsp;&nbsp;b<br>".
    // Empty text yields only the span lines, with no <br> line.
    QTest::newRow("empty text") << "" << QStringList{"<span>", "</span>"};
    QTest::newRow("one blank between words stays") << "a b" << QStringList{"<span>", "a b<br>", "</span>"};
    QTest::newRow("two blanks become nbsp") << "a  b" << QStringList{"<span>", "a&nbsp;&nbsp;b<br>", "</span>"};
    QTest::newRow("leading blank becomes nbsp") << " a" << QStringList{"<span>", "&nbsp;a<br>", "</span>"};
    QTest::newRow("tab between words becomes blank") << "a\tb" << QStringList{"<span>", "a b<br>", "</span>"};
    QTest::newRow("two tabs become two nbsp") << "a\t\tb" << QStringList{"<span>", "a&nbsp;&nbsp;b<br>", "</span>"};
    QTest::newRow("blank line of one blank") << " " << QStringList{"<span>", "&nbsp;<br>", "</span>"};
    QTest::newRow("trailing single blank") << "a " << QStringList{"<span>", "a <br>", "</span>"};
    QTest::newRow("escapes inside a word") << "x<y>&z" << QStringList{"<span>", "x&lt;y&gt;&amp;z<br>", "</span>"};
    QTest::newRow("one-character line escaped") << "<" << QStringList{"<span>", "&lt;<br>", "</span>"};
    // CR LF is one break, a lone CR or LF is one break, and LF CR is two. A break at the very end
    // adds no further line, while a lone "\n" still gives one empty line.
    QTest::newRow("empty middle line, CR LF")
        << "first\r\n\r\nthird" << QStringList{"<span>", "first<br>", "<br>", "third<br>", "</span>"};
    QTest::newRow("lone CR and lone LF break lines")
        << "a\rb\nc" << QStringList{"<span>", "a<br>", "b<br>", "c<br>", "</span>"};
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"<span>", "a<br>", "<br>", "b<br>", "</span>"};
    QTest::newRow("final break adds no line") << "a\r\n" << QStringList{"<span>", "a<br>", "</span>"};
    QTest::newRow("only a break is one empty line") << "\n" << QStringList{"<span>", "<br>", "</span>"};
    QTest::newRow("non-ASCII unchanged")
        << QString::fromUtf8("名称  说明") << QStringList{"<span>", QString::fromUtf8("名称&nbsp;&nbsp;说明<br>"), "</span>"};
}

void TestPubUtils::textToHtml()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(::textToHtml(text), htmlLines(lines));
}

void TestPubUtils::textToHtmlKeepTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Tags in the text pass through untouched, while & is still escaped and leading blanks still
    // become &nbsp;. A <br> already in the text is kept, and the line's own <br> follows it.
    QTest::newRow("bold tag kept, ampersand escaped")
        << "<b>key</b> & value" << QStringList{"<span>", "<b>key</b> &amp; value<br>", "</span>"};
    QTest::newRow("indentation still nbsp") << "  <i>x</i>" << QStringList{"<span>", "&nbsp;&nbsp;<i>x</i><br>", "</span>"};
    QTest::newRow("two lines") << "a<br>\nb" << QStringList{"<span>", "a<br><br>", "b<br>", "</span>"};
}

void TestPubUtils::textToHtmlKeepTags()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(::textToHtmlKeepTags(text), htmlLines(lines));
}

// ---- SQL literals, padding, URL, integers -------------------------------------------

void TestPubUtils::sqlQuote_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // The value is trimmed of ASCII blanks and control characters, every single quote is doubled,
    // and the result is wrapped in quotes. A value that is empty after trimming becomes the
    // unquoted keyword null. U+3000 is not trimmed.
    QTest::newRow("plain") << "abc" << "'abc'";
    QTest::newRow("quotes doubled") << "O'Brien's" << "'O''Brien''s'";
    QTest::newRow("only quotes") << "''" << "''''''";
    QTest::newRow("trimmed before quoting") << "  x y \t" << "'x y'";
    QTest::newRow("control chars trimmed") << "\x01" "a\x1f" << "'a'";
    QTest::newRow("empty is null") << "" << "null";
    QTest::newRow("blanks are null") << "   " << "null";
    QTest::newRow("line breaks are null") << "\r\n\t" << "null";
    QTest::newRow("ideographic space kept") << QString::fromUtf8("\u3000名") << QString::fromUtf8("'\u3000名'");
}

void TestPubUtils::sqlQuote()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(::sqlQuote(value), expected);
}

void TestPubUtils::sqlQuoteMax_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<QString>("expected");
    // The cut comes first, then the trim, the null check and the quote doubling. Example: "ab'cd"
    // with maxLen 3 is cut to "ab'", doubled to "ab''", and quoted as 'ab'''. A maxLen of 0 means
    // no limit.
    const QString a200(200, QLatin1Char('a'));
    QTest::newRow("200 of 200 kept whole") << a200 << 200 << "'" + a200 + "'";
    QTest::newRow("201 cut to 200") << a200 + "b" << 200 << "'" + a200 + "'";
    QTest::newRow("0 means no cut") << a200 + "b" << 0 << "'" + a200 + "b'";
    QTest::newRow("cut before trimming") << "   abc" << 4 << "'a'";
    QTest::newRow("cut to blanks is null") << "   abc" << 3 << "null";
    QTest::newRow("cut before doubling") << "ab'cd" << 3 << "'ab'''";
    QTest::newRow("Chinese counted by characters") << QString::fromUtf8("名称说明") << 2 << QString::fromUtf8("'名称'");
    // The limit counts characters, not UTF-16 units. The emoji is two QChars, yet "a😀b" with
    // maxLen 2 keeps "a😀" whole.
    QTest::newRow("surrogate pair not split") << QString::fromUtf8("a😀b") << 2 << QString::fromUtf8("'a😀'");
}

void TestPubUtils::sqlQuoteMax()
{
    QFETCH(QString, value);
    QFETCH(int, maxLen);
    QFETCH(QString, expected);
    QCOMPARE(::sqlQuoteMax(value, maxLen), expected);
}

void TestPubUtils::padRight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // The text is padded with blanks to width - 1 display columns and is never cut. "ID" fills 2
    // columns, so 17 blanks reach 19. Each Chinese character counts two columns, so "a名" fills 3
    // and gets 16. Width 0 adds nothing.
    QTest::newRow("two letters get 17 blanks") << "ID" << 20 << "ID" + QString(17, QLatin1Char(' '));
    QTest::newRow("18 letters get one blank") << QString(18, 'x') << 20 << QString(18, 'x') + " ";
    QTest::newRow("19 letters unchanged") << QString(19, 'x') << 20 << QString(19, 'x');
    QTest::newRow("25 letters unchanged") << QString(25, 'x') << 20 << QString(25, 'x');
    QTest::newRow("empty gets 19 blanks") << "" << 20 << QString(19, QLatin1Char(' '));
    QTest::newRow("Chinese counts two columns")
        << QString::fromUtf8("名称") << 20 << QString::fromUtf8("名称") + QString(15, QLatin1Char(' '));
    QTest::newRow("mixed text") << QString::fromUtf8("a名") << 20 << QString::fromUtf8("a名") + QString(16, QLatin1Char(' '));
    QTest::newRow("blanks at the end counted") << "a  " << 5 << "a   ";
    QTest::newRow("width 0") << "a" << 0 << "a";
}

void TestPubUtils::padRight()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(::padRight(text, width), expected);
}

void TestPubUtils::urlEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // % is encoded first, so "%20" in the text becomes "%2520" and the escapes added later are not
    // encoded again. Space and + / ? # & = are encoded. Letters, - _ . ~ : and non-ASCII text stay
    // as they are.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("plain unchanged") << "abc-_.~:" << "abc-_.~:";
    QTest::newRow("percent once") << "100%" << "100%25";
    QTest::newRow("percent not re-encoded after later steps") << "a b%" << "a%20b%25";
    QTest::newRow("escape in text encoded once") << "%20" << "%2520";
    QTest::newRow("reserved characters") << "a+b/c?d#e&f=g" << "a%2Bb%2Fc%3Fd%23e%26f%3Dg";
    // CR LF, a lone CR and LF CR each become %0D%0A, but a lone LF is left raw. The next row shows
    // that two CR LF breaks give two encoded breaks followed by one raw LF.
    QTest::newRow("CR LF") << "a\r\nb" << "a%0D%0Ab";
    QTest::newRow("lone CR") << "a\rb" << "a%0D%0Ab";
    QTest::newRow("LF CR") << "a\n\rb" << "a%0D%0Ab";
    QTest::newRow("lone LF kept") << "a\nb" << "a\nb";
    QTest::newRow("CR LF CR LF leaves a stray LF") << "a\r\n\r\nb" << "a%0D%0A%0D%0A\nb";
    QTest::newRow("non-ASCII unchanged") << QString::fromUtf8("名称 x") << QString::fromUtf8("名称%20x");
}

void TestPubUtils::urlEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::urlEncode(text), expected);
}

void TestPubUtils::toIntDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Surrounding ASCII whitespace is trimmed. The rest must be an optional single sign and ASCII
    // decimal digits within the 32-bit int range; anything else, including "0x10", "1.0" or
    // full-width digits, returns the default given.
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("trimmed with sign") << " \t-7\r\n" << -7;
    QTest::newRow("plus sign") << "+5" << 5;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int, so
    // -2147483648 would not have type int.
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("one above largest") << "2147483648" << -99;
    QTest::newRow("one below smallest") << "-2147483649" << -99;
    QTest::newRow("huge") << "99999999999999999999999" << -99;
    QTest::newRow("empty") << "" << -99;
    QTest::newRow("sign only") << "-" << -99;
    QTest::newRow("trailing letter") << "12a" << -99;
    QTest::newRow("inner blank") << "1 2" << -99;
    QTest::newRow("decimal point") << "1.0" << -99;
    QTest::newRow("hex prefix") << "0x10" << -99;
    QTest::newRow("two signs") << "--1" << -99;
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << -99;
    QTest::newRow("ideographic space not trimmed") << QString::fromUtf8("\u30001") << -99;
}

void TestPubUtils::toIntDefault()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(::toIntDefault(text, -99), expected);
}

// ---- saveTextFile --------------------------------------------------------------

void TestPubUtils::saveTextFileWritesNothingForFewerThanTwoLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << QStringList{"only line"};
    QTest::newRow("no line") << QStringList{};
}

void TestPubUtils::saveTextFileWritesNothingForFewerThanTwoLines()
{
    QFETCH(QStringList, lines);
    // With fewer than two lines there is no text to write. saveTextFile still reports success, yet
    // leaves an existing file as it was and creates no new one.
    QCOMPARE(textFileText(lines), QString());
    const QString existing = m_dir.filePath(QStringLiteral("existing.sql"));
    writeFile(existing, "old content\n");
    QVERIFY(saveTextFile(existing, lines));
    QCOMPARE(readAll(existing), QByteArray("old content\n"));

    const QString fresh = m_dir.filePath(QStringLiteral("fresh.sql"));
    // fresh.sql is never created by either row, so the existence check is not disturbed by the
    // shared folder.
    QVERIFY(saveTextFile(fresh, lines));
    QVERIFY(!QFile::exists(fresh));
}

void TestPubUtils::saveTextFileWritesUtf8Lf_data()
{
    // Every line, including the last, ends in LF. An empty line gives an empty line in the file,
    // and CR LF or a lone CR inside a line becomes LF.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("expected");
    // U+9555 is outside GB2312; U+20000 needs a surrogate pair.
    QTest::newRow("Chinese and an empty line")
        << QStringList{"create table t (", "", QString::fromUtf8("  名称 镕 \xF0\xA0\x80\x80")}
        << QByteArray("create table t (\n\n  \xE5\x90\x8D\xE7\xA7\xB0 \xE9\x95\x95 \xF0\xA0\x80\x80\n");
    QTest::newRow("CR LF and CR inside a line become LF")
        << QStringList{QString::fromUtf8("备注\r\n第二行\r第三行"), "|}"}
        << QByteArray("\xE5\xA4\x87\xE6\xB3\xA8\n\xE7\xAC\xAC\xE4\xBA\x8C\xE8\xA1\x8C\n"
                      "\xE7\xAC\xAC\xE4\xB8\x89\xE8\xA1\x8C\n|}\n");
}

void TestPubUtils::saveTextFileWritesUtf8Lf()
{
    // An older, longer file is replaced whole; no byte-order mark.
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, expected);
    const QString path = m_dir.filePath(QStringLiteral("script.sql"));
    // 500 bytes is longer than any expected output, so a leftover tail would show if the file were
    // not truncated.
    writeFile(path, QByteArray(500, 'z'));
    const Result<void> saved = saveTextFile(path, lines);
    // Result<void> tests true on success. On failure, QVERIFY2 prints the error text.
    QVERIFY2(saved, qPrintable(saved.error()));
    QCOMPARE(readAll(path), expected);
    // textFileText must produce exactly the text that is written, so its UTF-8 bytes equal the
    // file's bytes.
    QCOMPARE(textFileText(lines).toUtf8(), expected);
}

void TestPubUtils::saveTextFileReportsFailure()
{
    // The parent folder does not exist, so the write cannot open the file. The error text must
    // name the file.
    const QString path = m_dir.filePath(QStringLiteral("no-such-folder/out.sql"));
    const Result<void> saved = saveTextFile(path, {QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(saved.has_value(), false);
    QVERIFY(saved.error().contains(QStringLiteral("out.sql")));
    QVERIFY(!QFile::exists(path));
    // Asked again, it reports the failure again.
    QCOMPARE(saveTextFile(path, {QStringLiteral("a"), QStringLiteral("b")}).has_value(), false);
}

// ---- listFiles -----------------------------------------------------------------

void TestPubUtils::listFiles_data()
{
    // The helper must accept the folder path both with and without a trailing separator.
    QTest::addColumn<bool>("trailingSeparator");
    QTest::newRow("folder with separator") << true;
    QTest::newRow("folder without separator") << false;
}

void TestPubUtils::listFiles()
{
    QFETCH(bool, trailingSeparator);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only files directly in the folder are listed, so sub and sub/inner.txt stay out while
    // .hidden is included. "Thumbs.db" in exactly that case is left out, but "thumbs.db" is
    // listed.
    for (const char *name : {"a.txt", "noext", ".hidden", "Thumbs.db", "thumbs.db"})
        writeFile(dir.filePath(QString::fromLatin1(name)), "x");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub/deeper")));
    writeFile(dir.filePath(QStringLiteral("sub/inner.txt")), "x");

    QString folder = dir.path();
    if (trailingSeparator)
        folder += QDir::separator();
    QStringList names = ::listFiles(folder);
    // Sorted so that the comparison does not depend on directory listing order.
    names.sort();
    QCOMPARE(names, (QStringList{".hidden", "a.txt", "noext", "thumbs.db"}));

    // A folder that does not exist yields an empty list rather than an error.
    QCOMPARE(::listFiles(dir.filePath(QStringLiteral("missing")) + QDir::separator()), QStringList());
}

// ---- fileModifiedTime ----------------------------------------------------------

void TestPubUtils::fileModifiedTime_data()
{
    QTest::addColumn<QTime>("stamp");
    QTest::addColumn<QTime>("expected");
    // Milliseconds are dropped and the seconds are rounded down to an even number. 33.456 s gives
    // 32 s, and 59.001 s gives 58 s.
    QTest::newRow("odd second rounded down, ms dropped") << QTime(10, 20, 33, 456) << QTime(10, 20, 32);
    QTest::newRow("even second, ms dropped") << QTime(10, 20, 32, 999) << QTime(10, 20, 32);
    QTest::newRow("exact even second") << QTime(23, 59, 58) << QTime(23, 59, 58);
    QTest::newRow("59 seconds") << QTime(0, 0, 59, 1) << QTime(0, 0, 58);
}

void TestPubUtils::fileModifiedTime()
{
    QFETCH(QTime, stamp);
    QFETCH(QTime, expected);
    const QString path = m_dir.filePath(QStringLiteral("model.pdm"));
    writeFile(path, "model content");
    const QDateTime written(QDate(2021, 3, 4), stamp, Qt::LocalTime);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
    }

    const QDateTime t = ::fileModifiedTime(path);
    // The result must be in local time, matching the local time that was written.
    QCOMPARE(t.timeSpec(), Qt::LocalTime);
    QCOMPARE(t, QDateTime(QDate(2021, 3, 4), expected, Qt::LocalTime));
    // Reading the time leaves the file and its time as they were.
    QCOMPARE(readAll(path), QByteArray("model content"));
    QCOMPARE(QFileInfo(path).lastModified(), written);
}

void TestPubUtils::fileModifiedTimeUnopenable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("read-only file") << "readonly";
}

void TestPubUtils::fileModifiedTimeUnopenable()
{
    QFETCH(QString, kind);
    // Every case must yield a null QDateTime, which is also invalid: a missing path, a folder, and
    // an existing file with owner-read permission only.
    QString path;
    if (kind == QLatin1String("missing")) {
        path = m_dir.filePath(QStringLiteral("missing.pdm"));
    } else if (kind == QLatin1String("folder")) {
        path = m_dir.path();
    } else {
        // Marked read-only: no time, whoever runs the test.
        path = m_dir.filePath(QStringLiteral("readonly.pdm"));
        writeFile(path, "x");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    }
    QCOMPARE(::fileModifiedTime(path), QDateTime());
    QVERIFY(!::fileModifiedTime(path).isValid());
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFile::exists(path)); // not created by the attempt
}

// ---- catalog queries -----------------------------------------------------------

void TestPubUtils::tableExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    // Names match case-insensitively but only in full, so "T_Item" fails. Views and sqlite_master
    // do not count, and an empty name is false.
    QTest::newRow("same case") << "T_Items" << true;
    QTest::newRow("lower case") << "t_items" << true;
    QTest::newRow("upper case") << "T_ITEMS" << true;
    QTest::newRow("prefix only") << "T_Item" << false;
    QTest::newRow("view is not a table") << "V_Items" << false;
    QTest::newRow("system table") << "sqlite_master" << false;
    QTest::newRow("empty name") << "" << false;
}

void TestPubUtils::tableExists()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(::tableExists(QSqlDatabase::database(kConn), name), expected);
}

void TestPubUtils::queryScalar_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("binds");
    QTest::addColumn<QString>("expected");
    // The result is the first column of the first row as text, with numbers in decimal. Binds fill
    // the ? marks in order. NULL, no row, and any failure (missing table, syntax error, missing
    // bind, empty statement) all give an empty string.
    QTest::newRow("first column of first row")
        << "SELECT name, id FROM T_Items ORDER BY id" << QVariantList{} << "first";
    QTest::newRow("number as text") << "SELECT count(*) FROM T_Items" << QVariantList{} << "2";
    QTest::newRow("bound value") << "SELECT name FROM T_Items WHERE id = ?" << QVariantList{2} << "second";
    // The quote-bearing text is bound as a value, so it matches no name and the count is "0".
    QTest::newRow("bound text with quote")
        << "SELECT count(*) FROM T_Items WHERE name = ?" << QVariantList{"x' OR '1'='1"} << "0";
    QTest::newRow("null value is empty") << "SELECT note FROM T_Items WHERE id = 1" << QVariantList{} << "";
    QTest::newRow("no row") << "SELECT name FROM T_Items WHERE id = ?" << QVariantList{99} << "";
    QTest::newRow("missing table") << "SELECT x FROM no_such_table" << QVariantList{} << "";
    QTest::newRow("syntax error") << "SELEC name FROM T_Items" << QVariantList{} << "";
    QTest::newRow("missing bind") << "SELECT name FROM T_Items WHERE id = ? AND name = ?" << QVariantList{1} << "";
    QTest::newRow("empty statement") << "" << QVariantList{} << "";
}

void TestPubUtils::queryScalar()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, binds);
    QFETCH(QString, expected);
    // Failures are silent: no warning may be logged.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(::queryScalar(QSqlDatabase::database(kConn), sql, binds), expected);
}

void TestPubUtils::queryScalarOnClosedConnection()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // The connection is added but never opened. Both helpers must return empty or false on it
    // without logging a warning.
    const QString name = QStringLiteral("test_pubutils_closed");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        QCOMPARE(::queryScalar(db, QStringLiteral("SELECT 1")), QString());
        QCOMPARE(::tableExists(db, QStringLiteral("T_Items")), false);
    }
    // The handle's scope has ended by now. Removing a connection that is still held would log a
    // warning, and failOnWarning would fail the test.
    QSqlDatabase::removeDatabase(name);
}

// ---- prompts and opening targets -----------------------------------------------

void TestPubUtils::appMessageBoxCaptionsWithAppTitle()
{
    setPrompter(&m_prompter);
    // The queued answer is returned for the next message shown, and appMessageBox must pass it
    // back as an int.
    m_prompter.messageAnswers = {msgbox::IdCancel};
    const unsigned flags = msgbox::OkCancel | msgbox::IconInformation | msgbox::DefButton2;
    QCOMPARE(appMessageBox(QStringLiteral("Delete the project?"), flags), int(msgbox::IdCancel));
    QCOMPARE(m_prompter.shown.size(), 1);
    const PromptRequest &r = m_prompter.shown.first();
    QCOMPARE(r.kind, PromptRequest::Message);
    QCOMPARE(r.title, appTitle());
    QCOMPARE(r.text, QStringLiteral("Delete the project?"));
    // The caption is always appTitle(), and the text and flags reach the prompter unchanged.
    QCOMPARE(r.flags, flags);
}

void TestPubUtils::shellOpen_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("desktopAccepts");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("expected");
    // The target is trimmed of ASCII blanks before it is handed to the prompter; inner blanks
    // stay. A target that is blank after trimming is never handed over and returns false.
    // Otherwise the result is the desktop's answer.
    QTest::newRow("trimmed, accepted")
        << " \t/data/readme.txt\r\n" << true << QStringList{"/data/readme.txt"} << true;
    QTest::newRow("refused by the desktop") << "/data/readme.txt" << false << QStringList{"/data/readme.txt"} << false;
    QTest::newRow("inner blanks kept") << " /my data/a b.txt " << true << QStringList{"/my data/a b.txt"} << true;
    QTest::newRow("blank target not handed over") << " \r\n" << true << QStringList{} << false;
    QTest::newRow("empty target not handed over") << "" << true << QStringList{} << false;
}

void TestPubUtils::shellOpen()
{
    QFETCH(QString, target);
    QFETCH(bool, desktopAccepts);
    QFETCH(QStringList, opened);
    QFETCH(bool, expected);
    setPrompter(&m_prompter);
    // What the prompter reports back when asked to open a target.
    m_prompter.openResult = desktopAccepts;
    QCOMPARE(::shellOpen(target), expected);
    QCOMPARE(m_prompter.openedTargets(), opened);
}

void TestPubUtils::shellOpenLinkKeepsTargetAsGiven()
{
    setPrompter(&m_prompter);
    m_prompter.openResult = false;
    // Unlike shellOpen, the blanks around the link are passed on as given. A refusal is scripted
    // here, and the call's outcome is not checked.
    const QString link = QStringLiteral(" https://example.org/download?v=1 ");
    shellOpenLink(link);
    QCOMPARE(m_prompter.openedTargets(), QStringList{link});
}

void TestPubUtils::escapeHtml()
{
    // <, >, & and " are escaped, but the single quote is not. Non-ASCII text is left unchanged.
    QCOMPARE(::escapeHtml(QStringLiteral("<a href=\"x\">&'A'")), QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;'A'"));
    QCOMPARE(::escapeHtml(QStringLiteral("用户表 USERS")), QStringLiteral("用户表 USERS"));
}

// Memos keep their formatting and lose everything that could act.
void TestPubUtils::sanitizeHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // Adds a row whose input must come back unchanged. The RTF row shows that uppercase tags,
    // unquoted attributes and existing entities such as &nbsp; are left alone.
    auto same = [](const char *name, const QString &html) { QTest::newRow(name) << html << html; };
    same("plain text", QStringLiteral("下单用户 见USERS表"));
    same("textToHtmlKeepTags output", QStringLiteral("<span>\r\n<b>启用</b>或停用&amp;nbsp;<br>\r\n</span>\r\n"));
    same("RTF converter output",
         QStringLiteral("<P align=left><Font face=\"宋体\" size=1 color=#FF0000>主要&nbsp;<B>粗</B><I>斜</I><U>线</U><BR>\r\n</P>"));
    same("table cells and harmless style", QStringLiteral("<table border=1><tr><td colspan=2 style=\"color:red\">x</td></tr></table>"));
    same("web link", QStringLiteral("<a href=\"http://example.com/?a=1&amp;b=2\">w</a>"));
    same("mail link", QStringLiteral("<a href=\"mailto:dba@example.com\">m</a>"));
    // The link stays because its scheme is https, even though its fragment contains a command.
    same("web link carrying a command fragment", QStringLiteral("<a href=\"https://x/#command=delpdm&amp;PDMID=LOCAL_1\">w</a>"));

    // Links whose target is a #command fragment, a javascript: address or a file: address are
    // dropped, but their text is kept. The check sees through numeric character references and
    // ignores case.
    QTest::newRow("command link keeps its text") << "<a href=\"#command=delpdm&amp;PDMID=LOCAL_1\">x</a>" << "x";
    QTest::newRow("project command link") << "<A HREF=\"#COMMAND=DELPROJECT&PROJECTID=1\">X</A>" << "X";
    QTest::newRow("script link") << "<a href=\"javascript:openwin('/etc/passwd')\">x</a>" << "x";
    QTest::newRow("script link behind character references") << "<a href=\"&#106;avascript&#58;x\">x</a>" << "x";
    QTest::newRow("file link") << "<a href='file:///etc/passwd'>x</a>" << "x";
    // A kept link keeps only its href, rewritten with double quotes.
    QTest::newRow("web link loses its other attributes")
        << "<a target=_blank href=http://e.com onclick=\"x()\">w</a>" << "<a href=\"http://e.com\">w</a>";
    // Removing the outer link leaves the inner kept link whole. A kept link left unclosed gets its
    // closing tag.
    QTest::newRow("link inside a dropped link") << "<a href=\"#x\"><a href=\"http://a\">y</a>z</a>" << "<a href=\"http://a\">y</a>z";
    QTest::newRow("kept link left open is closed") << "<a href=http://a>y" << "<a href=\"http://a\">y</a>";
    // script, iframe and style elements are dropped along with their content. An unclosed script
    // drops everything after it.
    QTest::newRow("script with its content") << "a<script>alert(1)</script>b" << "ab";
    QTest::newRow("unclosed script takes the rest") << "a<SCRIPT>alert(1)" << "a";
    QTest::newRow("iframe and style with content") << "<iframe src=x>t</iframe><style>*{}</style>u" << "u";
    // img is dropped entirely, but text after it survives.
    QTest::newRow("image with handler") << "<img src=x onerror=alert(1)>t" << "t";
    // Any attribute starting with on is removed whatever its case, even when a slash rather than a
    // blank separates it from the tag name.
    QTest::newRow("handlers on kept tags") << "<b onclick=\"x()\" ONMOUSEOVER=y>t</b>" << "<b>t</b>";
    QTest::newRow("handler after a slash") << "<b/onclick=x>t</b>" << "<b>t</b>";
    // A style attribute is removed when it loads an address, fixes an element's position, or
    // contains a backslash escape. A plain style such as color:red is kept.
    QTest::newRow("style loading an address") << "<span style=\"background:url(javascript:x)\">t</span>" << "<span>t</span>";
    QTest::newRow("style covering the page") << "<div style=\"position:fixed;top:0\">t</div>" << "<div>t</div>";
    QTest::newRow("style hiding an escape") << "<span style=\"a\\72 l(x)\">t</span>" << "<span>t</span>";
    QTest::newRow("background image") << "<td background=\"file:///x.png\" align=left>t</td>" << "<td align=left>t</td>";
    // Comments are removed with everything inside them.
    QTest::newRow("comment") << "a<!-- <a href=\"#command=x\">x</a> -->b" << "ab";
    // Unknown tags are removed, but their text stays.
    QTest::newRow("unknown tag keeps its text") << "<blink>t</blink><form action=x>f</form>" << "tf";
    // A tag that never closes is dropped together with the rest of the input.
    QTest::newRow("unterminated tag") << "a<b onclick=\"x" << "a";
    // A < or & that does not start a tag or an entity is escaped; other signs such as ; stay.
    QTest::newRow("stray signs escaped") << "a < b && c ; 1<2" << "a &lt; b &amp;&amp; c ; 1&lt;2";
    // Inside a kept single-quoted value, a double quote becomes &quot; and & becomes &amp;.
    QTest::newRow("quote inside a value") << "<font face='a\"b&c'>t</font>" << "<font face='a&quot;b&amp;c'>t</font>";
}

void TestPubUtils::sanitizeHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(::sanitizeHtml(html), expected);
}

TABULORIX_TEST_MAIN(TestPubUtils)
#include "test_pubutils.moc"
