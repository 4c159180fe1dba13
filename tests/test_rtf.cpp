// RTF descriptions to HTML fragments: the byte-level scanner, font and colour
// tables, the default font kept between conversions, code pages and
// conversions running on several threads.
#include "testenv.h"

#include "common/RtfToHtmUnit.h"

#include <thread>
#include <vector>

namespace {
// How a rich-text edit control ends a description: the line break after the
// last paragraph mark, the closing brace and a line break after it. The
// converter reads neither the last character nor the one before it.
const char kEnd[] = "\r\n}\r\n";

// Every input built here ends in kEnd. The final "\r\n" is never read, which leaves "\r\n}" after
// the last \par; the brace is dropped as an unescaped brace, so the output ends in "<BR>\r\n" and
// not in "<BR>\r".
QByteArray rtf(const char *text)
{
    return QByteArray(text) + kEnd;
}

// A header that sets the default font to the second of two fonts.
const char kDeffSecond[] = R"({\rtf1\ansi\deff1{\fonttbl{\f0\fnil Arial;}{\f1\fnil Courier;}}\pard x\par)";
// Two fonts and no \deff: the face depends on the number the last conversion set.
const char kNoDeff[] = R"({\rtf1\ansi{\fonttbl{\f0\fnil Arial;}{\f1\fnil Courier;}}\pard x\par)";
} // namespace

// Each _data slot builds named rows. The slot of the same name without _data runs once per row and
// fetches the columns by the names given to addColumn.
class TestRtf : public QObject {
    Q_OBJECT

private slots:
    void notRtf_data();
    void notRtf();
    void convert_data();
    void convert();
    void fontSize_data();
    void fontSize();
    void fonts_data();
    void fonts();
    void defaultFontCarriesOver();
    void codePages_data();
    void codePages();
    void concurrentConversions();
};

void TestRtf::notRtf_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("Customer number");
    // The only difference from a converted input is the blank ahead of '{', so the first byte
    // alone decides whether anything is converted.
    QTest::newRow("blank before the brace") << rtf(R"( {\rtf1\pard text\par)");
}

// Only input that starts with '{' is converted; both entries agree.
void TestRtf::notRtf()
{
    QFETCH(QByteArray, input);
    QCOMPARE(rtfToHtmlBytes(input), QByteArray());
    // The QString entry is fed the same bytes through Latin-1, one character per byte, and must
    // also give nothing back.
    QCOMPARE(rtfToHtml(QString::fromLatin1(input)), QString());
}

void TestRtf::convert_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("html");

    // One paragraph in the 9-point default font, as an edit control writes it.
    const QByteArray header =
        QByteArray(R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fnil\fcharset134 SimSun;}})")
        + "\r\n" + R"(\viewkind4\uc1\pard\lang2052\f0\fs18 Order header of a customer\par)";
    // The end is traced here: "\r\n}" with the last two characters unread leaves "\r", so the line
    // break after the paragraph mark is cut in half.
    QTest::newRow("9-point paragraph ending at the brace")
        << header + "\r\n}"
        << QByteArray("<P align=left><Font face=\"SimSun\" size=1>Order&nbsp;header&nbsp;of&nbsp;a&nbsp;"
                      "customer<BR>\r</P>");
    QTest::newRow("9-point paragraph with a line break after the brace")
        << header + kEnd
        << QByteArray("<P align=left><Font face=\"SimSun\" size=1>Order&nbsp;header&nbsp;of&nbsp;a&nbsp;"
                      "customer<BR>\r\n</P>");

    // One byte is shorter than the two trailing characters the converter leaves unread, so nothing
    // is written.
    QTest::newRow("lone brace") << QByteArray("{") << QByteArray();
    // Words between the header control words and \pard are not copied, and with no font or colour
    // set the tag is a bare <Font>.
    QTest::newRow("header text is skipped")
        << rtf(R"({\rtf1\ansi ignored words\pard x\par)") << QByteArray("<P align=left><Font>x<BR>\r\n</P>");
    // A style set before \pard opens its tag ahead of the <P>, and the tag is still closed before
    // </P>.
    QTest::newRow("\\b in the header writes its tag")
        << rtf(R"({\rtf1\b\pard x\par)") << QByteArray("<B><P align=left><Font>x<BR>\r\n</B></P>");

    // \cf counts table entries from 0, and the empty entry before the first ';' is number 0. Each
    // colour change closes the previous Font tag. Of the two blanks after \cf0, one ends the
    // control word and the other becomes &nbsp;.
    QTest::newRow("colour table: \\cf1 red, \\cf0 black")
        << rtf(R"({\rtf1{\colortbl ;\red255\green0\blue0;}\pard\cf1 red\cf0  black\par)")
        << QByteArray("<P align=left><Font color=#FF0000>red</Font><Font color=#000000>&nbsp;black<BR>\r\n</P>");
    // Each component is written as two upper-case hex digits: 0, 10 and 171 become 00, 0A and AB.
    QTest::newRow("colour digits padded and upper-case")
        << rtf(R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green10\blue171;}\pard\cf2 x\par)")
        << QByteArray("<P align=left><Font color=#000AAB>x<BR>\r\n</P>");
    // \cf2 points past the two entries, so the colour attribute is left out.
    QTest::newRow("colour without a table entry")
        << rtf(R"({\rtf1{\colortbl ;\red255\green0\blue0;}\pard\cf2 x\par)")
        << QByteArray("<P align=left><Font>x<BR>\r\n</P>");

    // The blank after \b is eaten as the end of the control word. The blank after \b0 is kept and
    // becomes &nbsp;.
    QTest::newRow("\\b on and off; \\b0 leaves its blank")
        << rtf(R"({\rtf1\pard a\b b\b0 c\par)") << QByteArray("<P align=left><Font>a<B>b</B>&nbsp;c<BR>\r\n</P>");
    QTest::newRow("bold left open is closed before </P>")
        << rtf(R"({\rtf1\pard a\b b\par)") << QByteArray("<P align=left><Font>a<B>b<BR>\r\n</B></P>");
    // The tags were opened as italic, underline and bold, but they are closed in the fixed order
    // bold, italic, underline.
    QTest::newRow("styles left open close bold, italic, underline")
        << rtf(R"({\rtf1\pard x\i i\ul u\b b\par)")
        << QByteArray("<P align=left><Font>x<I>i<U>u<B>b<BR>\r\n</B></I></U></P>");
    // The \i before any text opens <I> ahead of the <P>, as a header style would.
    QTest::newRow("\\i0 and \\ulnone close their tags")
        << rtf(R"({\rtf1\pard \i i\i0\ul u\ulnone x\par)")
        << QByteArray("<I><P align=left><Font>i</I><U>u</U>x<BR>\r\n</P>");

    QTest::newRow("escaped braces and backslash")
        << rtf(R"({\rtf1\pard a\{b\}c\\d\par)") << QByteArray("<P align=left><Font>a{b}c\\d<BR>\r\n</P>");
    QTest::newRow("unescaped braces dropped")
        << rtf(R"({\rtf1\pard a{b}c\par)") << QByteArray("<P align=left><Font>abc<BR>\r\n</P>");
    // Blanks outside a tag become &nbsp;. From '<' up to '>' the text is copied as markup, with
    // its plain blanks.
    QTest::newRow("'<' copied, blanks up to '>' stay")
        << rtf(R"({\rtf1\pard a < b > c\par)")
        << QByteArray("<P align=left><Font>a&nbsp;< b >&nbsp;c<BR>\r\n</P>");
    // The length of 35 keeps the embedded zero byte: 20 bytes of opening tags, 5 bytes of text, 6
    // of "<BR>\r\n" and 4 of "</P>". \'zz takes both characters and gives byte 0, then 'y'
    // follows.
    QTest::newRow("hex escapes become bytes, bad ones 0")
        << rtf(R"({\rtf1\pard x\'41\'6a\'zzy\par)") << QByteArray("<P align=left><Font>xAj\0y<BR>\r\n</P>", 35);
    QTest::newRow("Unicode escape: substitute is the text")
        << rtf(R"({\rtf1\pard a\u20320?b\par)") << QByteArray("<P align=left><Font>a?b<BR>\r\n</P>");

    // A \par followed directly by \pard closes the paragraph with </Font></P> and writes no <BR>.
    QTest::newRow("\\par\\pard gives no <BR>")
        << rtf(R"({\rtf1\pard a\par\pard b\par)")
        << QByteArray("<P align=left><Font>a</Font></P><P align=left><Font>b<BR>\r\n</P>");
    // A CR LF pair between \par and \pard is passed over in the same way.
    QTest::newRow("\\par CR LF \\pard gives no <BR>")
        << rtf("{\\rtf1\\pard a\\par\r\n\\pard b\\par")
        << QByteArray("<P align=left><Font>a</Font></P><P align=left><Font>b<BR>\r\n</P>");
    // A lone LF is not passed over: the <BR> stays, followed by the LF it came with.
    QTest::newRow("\\par LF \\pard keeps the <BR>")
        << rtf("{\\rtf1\\pard a\\par\n\\pard b\\par")
        << QByteArray("<P align=left><Font>a<BR>\n</Font></P><P align=left><Font>b<BR>\r\n</P>");
    // \pard without \qc or \qr brings the alignment back to left.
    QTest::newRow("centred, right, then left again")
        << rtf(R"({\rtf1\pard\qc a\par\pard\qr b\par\pard c\par)")
        << QByteArray("<P align=center><Font>a</Font></P><P align=right><Font>b</Font></P>"
                      "<P align=left><Font>c<BR>\r\n</P>");

    // Repeating the current size closes the open Font tag but opens no new one, so "b" sits
    // outside any Font.
    QTest::newRow("same size again closes the tag, opens none")
        << rtf(R"({\rtf1\pard\fs20 a\fs20 b\par)") << QByteArray("<P align=left><Font size=1>a</Font>b<BR>\r\n</P>");
}

void TestRtf::convert()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, html);
    QCOMPARE(rtfToHtmlBytes(input), html);
}

// From these rows, half-points are halved and truncated to whole points. For example 21 becomes 10
// points and size 1, 28 becomes 14 points and size 2, and 30 becomes 15 points and size 3. A size
// of 0 points and a number too large to read both give size 6.
void TestRtf::fontSize_data()
{
    QTest::addColumn<QByteArray>("halfPoints");
    QTest::addColumn<QByteArray>("size");
    QTest::newRow("20") << QByteArray("20") << QByteArray("1");
    QTest::newRow("22") << QByteArray("22") << QByteArray("2");
    QTest::newRow("28") << QByteArray("28") << QByteArray("2");
    QTest::newRow("30") << QByteArray("30") << QByteArray("3");
    QTest::newRow("42") << QByteArray("42") << QByteArray("4");
    QTest::newRow("52") << QByteArray("52") << QByteArray("5");
    QTest::newRow("62") << QByteArray("62") << QByteArray("6");
    QTest::newRow("0") << QByteArray("0") << QByteArray("6");
    QTest::newRow("21 truncates to 10 points") << QByteArray("21") << QByteArray("1");
    QTest::newRow("1 truncates to 0 points") << QByteArray("1") << QByteArray("6");
    QTest::newRow("too large for a number") << QByteArray("99999999999") << QByteArray("6");
}

void TestRtf::fontSize()
{
    QFETCH(QByteArray, halfPoints);
    QFETCH(QByteArray, size);
    // No font table and no colour are given, so size is the only attribute the Font tag can carry.
    const QByteArray input = "{\\rtf1\\pard\\fs" + halfPoints + " x\\par" + kEnd;
    QCOMPARE(rtfToHtmlBytes(input), "<P align=left><Font size=" + size + ">x<BR>\r\n</P>");
}

void TestRtf::fonts_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("html");

    QTest::newRow("\\deff1 picks the second font") << rtf(kDeffSecond)
                                                   << QByteArray("<P align=left><Font face=\"Courier\">x<BR>\r\n</P>");
    // \deff1 picks the second table entry, which is \f7, even though no font is numbered 1.
    QTest::newRow("\\deff counts table positions, not font numbers")
        << rtf(R"({\rtf1\deff1{\fonttbl{\f5 Arial;}{\f7 Courier;}}\pard x\par)")
        << QByteArray("<P align=left><Font face=\"Courier\">x<BR>\r\n</P>");
    // \deff2 points past the two entries, so the tag has no face.
    QTest::newRow("\\deff past the table gives no face")
        << rtf(R"({\rtf1\deff2{\fonttbl{\f0 Arial;}{\f1 Courier;}}\pard x\par)")
        << QByteArray("<P align=left><Font>x<BR>\r\n</P>");
    QTest::newRow("\\f picks fonts by number")
        << rtf(R"({\rtf1\deff0{\fonttbl{\f5 Arial;}{\f7 Courier;}}\pard\f7 x\par)")
        << QByteArray("<P align=left><Font face=\"Courier\">x<BR>\r\n</P>");
    // \f9 matches no entry and drops the face set by \deff0 rather than keeping it.
    QTest::newRow("\\f without a table entry clears the face")
        << rtf(R"({\rtf1\deff0{\fonttbl{\f5 Arial;}{\f7 Courier;}}\pard\f9 x\par)")
        << QByteArray("<P align=left><Font>x<BR>\r\n</P>");
    // The lookup stops at the first entry numbered 3. \deff5 does not matter here, because \f3
    // sets the face directly.
    QTest::newRow("first of two entries with one number")
        << rtf(R"({\rtf1\deff5{\fonttbl{\f3 Arial;}{\f3 Courier;}}\pard\f3 x\par)")
        << QByteArray("<P align=left><Font face=\"Arial\">x<BR>\r\n</P>");
    // Switching fonts inside the text closes the open Font tag before opening the next one.
    QTest::newRow("font switch in text closes and reopens the tag")
        << rtf(R"({\rtf1\deff0{\fonttbl{\f0 Arial;}{\f1 Courier;}}\pard\f0 a\f1 b\par)")
        << QByteArray("<P align=left><Font face=\"Arial\">a</Font><Font face=\"Courier\">b<BR>\r\n</P>");
}

void TestRtf::fonts()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, html);
    QCOMPARE(rtfToHtmlBytes(input), html);
}

// The default font number outlives a conversion: one without \deff uses the
// number the previous conversion read.
void TestRtf::defaultFontCarriesOver()
{
    // The rows in this test depend on their order, because each call can change the default font
    // number the next call reads.
    const QByteArray courier("<P align=left><Font face=\"Courier\">x<BR>\r\n</P>");
    const QByteArray arial("<P align=left><Font face=\"Arial\">x<BR>\r\n</P>");

    QCOMPARE(rtfToHtmlBytes(rtf(kDeffSecond)), courier);
    // kNoDeff has no \deff, so the 1 read in the call before picks Courier.
    QCOMPARE(rtfToHtmlBytes(rtf(kNoDeff)), courier);

    // \deff0 with no font table stores 0 without naming a face. The next kNoDeff call then picks
    // Arial.
    QCOMPARE(rtfToHtmlBytes(rtf(R"({\rtf1\deff0\pard y\par)")), QByteArray("<P align=left><Font>y<BR>\r\n</P>"));
    QCOMPARE(rtfToHtmlBytes(rtf(kNoDeff)), arial);
    // The QString entry reads the same stored number as the byte entry.
    QCOMPARE(rtfToHtml(QString::fromLatin1(rtf(kNoDeff))), QString::fromLatin1(arial));
}

void TestRtf::codePages_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("html");

    // The same face and text are expected from hex escapes, from typed characters, and with or
    // without \ansicpg936.
    const QString chinese = QString::fromUtf8("<P align=left><Font face=\"\u5b8b\u4f53\" size=1>\u7528\u6237\u8868<BR>\r\n</P>");
    QTest::newRow("GB2312 escapes under \\ansicpg936")
        << QString::fromLatin1(rtf(
               R"({\rtf1\ansi\ansicpg936\deff0{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}})"
               R"(\viewkind4\uc1\pard\lang2052\f0\fs18 \'d3\'c3\'bb\'a7\'b1\'ed\par)"))
        << chinese;
    // Without \ansicpg the escapes give the same result as under 936.
    QTest::newRow("GB2312 without \\ansicpg")
        << QString::fromLatin1(
               rtf(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}})"
                   R"(\viewkind4\uc1\pard\lang2052\f0\fs18 \'d3\'c3\'bb\'a7\'b1\'ed\par)"))
        << chinese;
    // Characters typed as text reach the output unchanged. They are not decoded a second time.
    QTest::newRow("Chinese typed into the text")
        << QString::fromUtf8(rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \u5b8b\u4f53;}}"
                                 "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 \u7528\u6237\u8868\\par"))
        << chinese;
    // A code page number with no matching codec is read the same way as a missing \ansicpg.
    QTest::newRow("unknown code page reads GB2312")
        << QString::fromLatin1(rtf(R"({\rtf1\ansi\ansicpg99999\pard \'d3\'c3\par)"))
        << QString::fromUtf8("<P align=left><Font>\u7528<BR>\r\n</P>");

    QTest::newRow("\\ansicpg1252 \\'e9")
        << QString::fromLatin1(rtf(R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}})"
                                   R"(\pard\f0\fs20 caf\'e9 cr\'e8me\par)"))
        << QString::fromUtf8("<P align=left><Font face=\"Arial\" size=1>caf\u00e9&nbsp;cr\u00e8me<BR>\r\n</P>");
    QTest::newRow("\\ansicpg1252 with é typed")
        << QString::fromUtf8(rtf("{\\rtf1\\ansi\\ansicpg1252\\pard caf\u00e9\\par"))
        << QString::fromUtf8("<P align=left><Font>caf\u00e9<BR>\r\n</P>");
    // The expected character differs from what the same byte gives under 1252 or 936, so the codec
    // really follows \ansicpg.
    QTest::newRow("\\ansicpg1251 through windows-1251")
        << QString::fromLatin1(rtf(R"({\rtf1\ansi\ansicpg1251\pard \'e6\par)"))
        << QString::fromUtf8("<P align=left><Font>\u0436<BR>\r\n</P>");
    // Under 65001 the three escaped bytes together form one character rather than three.
    QTest::newRow("\\ansicpg65001 is UTF-8")
        << QString::fromLatin1(rtf(R"({\rtf1\ansi\ansicpg65001\pard \'e4\'bd\'a0\par)"))
        << QString::fromUtf8("<P align=left><Font>\u4f60<BR>\r\n</P>");
}

// Code pages are checked only through the QString entry, which returns decoded text.
void TestRtf::codePages()
{
    QFETCH(QString, input);
    QFETCH(QString, html);
    QCOMPARE(rtfToHtml(input), html);
}

// Conversions on four threads at once give what they give one after another.
void TestRtf::concurrentConversions()
{
    // Each input with a font table sets its own \deff, so its result does not
    // depend on which conversion ran last.
    const QStringList inputs = {
        QString::fromLatin1(rtf(kDeffSecond)),
        QString::fromLatin1(rtf(R"({\rtf1\ansi\ansicpg936\deff0{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}})"
                                R"(\pard\f0\fs18 \'d3\'c3\'bb\'a7 a\b b\b0 c\par\pard\qc x\par)")),
        QString::fromLatin1(rtf(R"({\rtf1{\colortbl ;\red255\green0\blue0;}\pard\cf1 red\cf0  black\par)")),
        QString::fromLatin1(rtf(R"({\rtf1\ansi\ansicpg1252\deff1{\fonttbl{\f0 Arial;}{\f1 Courier;}})"
                                R"(\pard\fs52 caf\'e9 < b > \i i\par)")),
    };
    // The results computed one at a time on this thread are the reference that every thread must
    // reproduce.
    QStringList serial;
    for (const QString &in : inputs)
        serial << rtfToHtml(in);
    // Non-empty results rule out a pass in which every conversion gives back nothing and so
    // matches trivially.
    QCOMPARE(serial.size(), inputs.size());
    for (const QString &html : serial)
        QVERIFY(!html.isEmpty());

    constexpr int kThreads = 4;
    // 4 threads times 500 rounds times 4 inputs makes 8000 conversions, all running against one
    // shared default font number.
    constexpr int kRounds = 500;
    std::vector<QStringList> differences(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Every thread reads inputs and serial and appends only to its own slot of differences, so
        // no two threads write the same list.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (qsizetype k = 0; k < inputs.size(); ++k) {
                    // The start is shifted by thread number: thread 1 runs inputs 1, 2, 3, 0 and
                    // thread 3 runs 3, 0, 1, 2, so different inputs overlap.
                    const qsizetype i = (k + t) % inputs.size();
                    const QString html = rtfToHtml(inputs.at(i));
                    // At most five mismatches are kept per thread, which keeps the failure message
                    // short.
                    if (html != serial.at(i) && differences[t].size() < 5)
                        differences[t] << QStringLiteral("input %1 gave %2").arg(i).arg(html);
                }
            }
        });
    }
    // All threads are joined before differences is read.
    for (std::thread &th : threads)
        th.join();
    // Comparing with an empty list prints the recorded mismatches if any thread found one.
    for (int t = 0; t < kThreads; ++t)
        QCOMPARE(differences[t], QStringList());
}

// TestRtf declares Q_OBJECT inside a .cpp file, so the generated moc file has to be included after
// the class.
TABULORIX_TEST_MAIN(TestRtf)
#include "test_rtf.moc"
