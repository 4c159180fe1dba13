// The text-form model reader, form and version detection, and the data-type rules.
#include "testenv.h"

#include "import/datatypes.h"
#include "import/pdmtext.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// Values "v0", "v1", ... as lines of a block.
QList<QByteArray> values(int count, const QByteArray &prefix = "v")
{
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i)
        out << prefix + QByteArray::number(i);
    return out;
}

QByteArray joinLines(const QList<QByteArray> &lines, const QByteArray &eol = "\n")
{
    QByteArray out;
    for (const QByteArray &l : lines)
        out += l + eol;
    return out;
}

QList<QByteArray> blockLines(const QList<QByteArray> &vals, bool withEnd = true)
{
    QList<QByteArray> lines{"/BEGIN_DATA AMCTABL"};
    lines += vals;
    if (withEnd)
        lines << "/END_TABLE AMCTABL";
    return lines;
}

// One table block of 26 values "v0".."v25" whose value 5 (the code) is given as
// raw lines (LF inside codeLines separates physical lines).
QByteArray tableWithCode(const QByteArray &codeLines, const QByteArray &eol = "\n")
{
    QList<QByteArray> vals = values(26);
    vals[5] = codeLines;
    QByteArray text = joinLines(blockLines(vals), eol);
    if (eol != "\n")
        text.replace("\\\n", "\\" + eol);
    return text;
}

QByteArray encode(QStringConverter::Encoding encoding, const QString &text)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QStringList tableCodes(const ModelBuffer &buf)
{
    QStringList codes;
    for (const tableRec &t : buf.tables)
        codes << t.code;
    return codes;
}

} // namespace

class TestPdmText : public QObject {
    Q_OBJECT

private slots:
    void tableBlock_data();
    void tableBlock();
    void tableFields_data();
    void tableFields();
    void columnBlockWithoutTableBlock();
    void valueLines_data();
    void valueLines();
    void realisticModel();
    void unreadableFiles();

    void detectFormat_data();
    void detectFormat();
    void versionFromXmlLine_data();
    void versionFromXmlLine();
    void corpusVersions();
    void versionNumber_data();
    void versionNumber();

    void dataTypes_data();
    void dataTypes();

private:
    QString writeFile(const QByteArray &bytes);

    QTemporaryDir m_dir;
    int m_files = 0;
};

QString TestPdmText::writeFile(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("model%1.pdm").arg(++m_files));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPdmText::tableBlock_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("codes");

    const QStringList twoTables{QStringLiteral("v5"), QStringLiteral("v31")};
    const QStringList oneTable{QStringLiteral("v5")};

    QTest::newRow("52 values give two tables") << joinLines(blockLines(values(52))) << twoTables;
    QTest::newRow("53 values give two tables, the last value dropped") << joinLines(blockLines(values(53)))
                                                                       << twoTables;
    QTest::newRow("51 values: the incomplete second table is dropped") << joinLines(blockLines(values(51)))
                                                                       << oneTable;
    QTest::newRow("10 values give one partly filled table") << joinLines(blockLines(values(10))) << oneTable;
    QTest::newRow("3 values give one table without a code") << joinLines(blockLines(values(3)))
                                                            << QStringList{QString()};
    QTest::newRow("empty block gives no table") << joinLines(blockLines({})) << QStringList();
    QTest::newRow("no table block") << joinLines({"/BEGIN_DATA AMCCOLN", "x", "/END_TABLE AMCCOLN"})
                                    << QStringList();
    QTest::newRow("lines before the block are skipped")
        << joinLines(QList<QByteArray>{"/BEGIN_DATA AMCHEAD", "h1", "h2", "/END_TABLE AMCHEAD"} + values(30, "x")
                     + blockLines(values(26)))
        << oneTable;

    QList<QByteArray> withEmpty = values(26);
    withEmpty[3] = withEmpty[4] = "";
    QTest::newRow("empty lines are values") << joinLines(blockLines(withEmpty)) << oneTable;

    QTest::newRow("CR LF line ends") << joinLines(blockLines(values(52)), "\r\n") << twoTables;
    QTest::newRow("only the first block counts")
        << joinLines(blockLines(values(26)) + blockLines(values(52, "w"))) << oneTable;

    QTest::newRow("missing end marker: complete tables are kept") << joinLines(blockLines(values(30), false))
                                                                   << oneTable;
    QTest::newRow("missing end marker: one partly filled table")
        << joinLines(blockLines(values(10), false)) << oneTable;
    QTest::newRow("missing end marker and no line end on the last line")
        << joinLines(blockLines(values(52), false)).chopped(1) << twoTables;

    QTest::newRow("begin marker with a trailing blank is no marker")
        << joinLines(QList<QByteArray>{"/BEGIN_DATA AMCTABL "} + values(26) + QList<QByteArray>{"/END_TABLE AMCTABL"})
        << QStringList();
    QList<QByteArray> blankEnd = values(52);
    blankEnd[26] = "/END_TABLE AMCTABL ";
    QTest::newRow("end marker with a trailing blank is a value") << joinLines(blockLines(blankEnd)) << twoTables;
    QList<QByteArray> lowerEnd = values(52);
    lowerEnd[26] = "/end_table AMCTABL";
    QTest::newRow("end marker in lower case is a value") << joinLines(blockLines(lowerEnd)) << twoTables;

    // The line after a backslash belongs to the value whatever it holds.
    QList<QByteArray> continuedIntoEnd = values(52);
    continuedIntoEnd[25] = "v25\\\n/END_TABLE AMCTABL";
    QTest::newRow("end marker after a continued line is part of the value")
        << joinLines(blockLines(continuedIntoEnd)) << twoTables;
}

void TestPdmText::tableBlock()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, codes);

    ModelBuffer buf;
    const TextReadResult r = readTextTables(writeFile(file), buf);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(tableCodes(buf), codes);
    QVERIFY(buf.columns.isEmpty());
}

void TestPdmText::tableFields_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("keyCode");

    QTest::newRow("complete table") << 26 << QStringLiteral("v20");
    QTest::newRow("partly filled table of 10 values") << 10 << QString();
}

void TestPdmText::tableFields()
{
    QFETCH(int, count);
    QFETCH(QString, keyCode);

    ModelBuffer buf;
    QVERIFY(readTextTables(writeFile(joinLines(blockLines(values(count)))), buf).ok);
    QCOMPARE(buf.tables.size(), 1);
    const tableRec &t = buf.tables.first();
    QCOMPARE(t.objectId, QStringLiteral("v1"));
    QCOMPARE(t.id, QStringLiteral("v2"));
    QCOMPARE(t.name, QStringLiteral("v4"));
    QCOMPARE(t.code, QStringLiteral("v5"));
    QCOMPARE(t.comment, QStringLiteral("v7"));
    QCOMPARE(t.keyCode, keyCode);
}

void TestPdmText::columnBlockWithoutTableBlock()
{
    // 83 values: two complete columns, the 83rd value is dropped.
    const QString path = writeFile(
        joinLines(QList<QByteArray>{"/BEGIN_DATA AMCCOLN"} + values(83) + QList<QByteArray>{"/END_TABLE AMCCOLN"}));
    ModelBuffer buf;
    QVERIFY(readTextTables(path, buf).ok);
    QVERIFY(buf.tables.isEmpty());

    const TextReadResult r = readTextColumns(path, buf);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(buf.columns.size(), 2);
    const columnRec &c = buf.columns.first();
    QCOMPARE(c.id, QStringLiteral("v1"));
    QCOMPARE(c.id2, QStringLiteral("v2"));
    QCOMPARE(c.name, QStringLiteral("v3"));
    QCOMPARE(c.code, QStringLiteral("v4"));
    QCOMPARE(c.comment, QStringLiteral("v6"));
    QCOMPARE(c.tableId, QStringLiteral("v8"));
    QCOMPARE(c.dataType, QStringLiteral("v10"));
    QCOMPARE(c.length, QStringLiteral("v11"));
    QCOMPARE(c.listOfValues, QStringLiteral("v23"));
    QCOMPARE(c.primaryKey, QStringLiteral("v26"));
    QCOMPARE(c.defaultValue, QStringLiteral("v27"));
    QCOMPARE(c.mandatory, QStringLiteral("v28"));
    QCOMPARE(buf.columns.at(1).id, QStringLiteral("v42"));
    QCOMPARE(buf.columns.at(1).mandatory, QStringLiteral("v69"));
}

void TestPdmText::valueLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("code");

    const QString cr(QChar(13));
    QTest::newRow("a\\ b\\ c is one value") << tableWithCode("a\\\nb\\\nc") << QStringLiteral("a\rb\rc");
    QTest::newRow("continuation with CR LF line ends") << tableWithCode("a\\\nb", "\r\n")
                                                       << QStringLiteral("a\rb");
    QTest::newRow("a lone backslash") << tableWithCode("\\\nx") << cr + QStringLiteral("x");
    QTest::newRow("an empty line after the backslash ends the value") << tableWithCode("a\\\n")
                                                                      << QStringLiteral("a\r");
    QTest::newRow("a backslash inside the line") << tableWithCode("a\\b") << QStringLiteral("a\\b");
    QTest::newRow("backslash before a blank") << tableWithCode("a\\ ") << QStringLiteral("a\\ ");

    QTest::newRow("GB2312 Chinese") << tableWithCode("\xd3\xc3\xbb\xa7\xb1\xed") << QStringLiteral("用户表");
    QTest::newRow("GB18030 four-byte character") << tableWithCode("\x95\x32\x82\x36")
                                                 << QString::fromUcs4(U"\U00020000", 1);
    // 0x81 0x5C is one character whose second byte is a backslash byte.
    QTest::newRow("double-byte character ending in byte 5C is no continuation")
        << tableWithCode("\x81\x5c") << QString(QChar(0x4E57));
    QTest::newRow("UTF-8 after a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + tableWithCode("\xe7\x94\xa8\xe6\x88\xb7\\\nx") << QStringLiteral("用户\rx");
    const QString utf16Text = QString::fromUtf8(tableWithCode("\xe7\x94\xa8\xe6\x88\xb7\\\nx", "\r\n"));
    QTest::newRow("UTF-16LE after a byte-order mark")
        << encode(QStringConverter::Utf16LE, utf16Text) << QStringLiteral("用户\rx");
    QTest::newRow("UTF-16BE after a byte-order mark")
        << encode(QStringConverter::Utf16BE, utf16Text) << QStringLiteral("用户\rx");
}

void TestPdmText::valueLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, code);

    ModelBuffer buf;
    QVERIFY(readTextTables(writeFile(file), buf).ok);
    QCOMPARE(buf.tables.size(), 1);
    QCOMPARE(buf.tables.first().code, code);
    // The values after it stay in their places.
    QCOMPARE(buf.tables.first().comment, QStringLiteral("v7"));
}

void TestPdmText::realisticModel()
{
    // A GB2312 model with CR LF line ends, a header and a domain block, two
    // tables (one comment spans two lines) and three columns.
    const QString path = testenv::fixture(QStringLiteral("textform/model.pdm"));

    const FormatInfo info = ::detectFormat(path);
    QVERIFY(info.ok);
    QCOMPARE(info.format, QStringLiteral("txt"));
    QCOMPARE(info.version, QStringLiteral("6.1.0.0"));

    // Each reader replaces its own list only.
    ModelBuffer buf;
    buf.tables.append(tableRec{QStringLiteral("stale"), {}, {}, {}, {}, {}});
    buf.columns.append(columnRec{QStringLiteral("stale"), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    QVERIFY(readTextTables(path, buf).ok);
    QCOMPARE(buf.columns.size(), 1);
    QVERIFY(readTextColumns(path, buf).ok);

    QCOMPARE(buf.tables.size(), 2);
    const tableRec &user = buf.tables.at(0);
    QCOMPARE(user.objectId, QStringLiteral("{A1}"));
    QCOMPARE(user.id, QStringLiteral("{A1}"));
    QCOMPARE(user.name, QStringLiteral("用户表"));
    QCOMPARE(user.code, QStringLiteral("T_USER"));
    QCOMPARE(user.comment, QStringLiteral("用户信息\r第二行"));
    QCOMPARE(user.keyCode, QStringLiteral("PK_USER"));
    const tableRec &role = buf.tables.at(1);
    QCOMPARE(role.id, QStringLiteral("{A2}"));
    QCOMPARE(role.name, QStringLiteral("角色"));
    QCOMPARE(role.code, QStringLiteral("T_ROLE"));
    QCOMPARE(role.comment, QString());

    QCOMPARE(buf.columns.size(), 3);
    const columnRec &id = buf.columns.at(0);
    QCOMPARE(id.id, QStringLiteral("{C1}"));
    QCOMPARE(id.name, QStringLiteral("编号"));
    QCOMPARE(id.code, QStringLiteral("ID"));
    QCOMPARE(id.tableId, user.id);
    QCOMPARE(id.dataType, QStringLiteral("NUMBER(10)"));
    QCOMPARE(id.primaryKey, QStringLiteral("1"));
    QCOMPARE(id.mandatory, QStringLiteral("1"));
    const columnRec &name = buf.columns.at(1);
    QCOMPARE(name.name, QStringLiteral("名称"));
    QCOMPARE(name.comment, QStringLiteral("用户名称"));
    QCOMPARE(name.dataType, QStringLiteral("VARCHAR2(50)"));
    QCOMPARE(name.length, QStringLiteral("50"));
    QCOMPARE(name.listOfValues, QStringLiteral("A,B"));
    QCOMPARE(name.defaultValue, QStringLiteral("'A'"));
    QCOMPARE(name.primaryKey, QString());
    QCOMPARE(name.mandatory, QStringLiteral("0"));
    const columnRec &rate = buf.columns.at(2);
    QCOMPARE(rate.tableId, role.id);
    const Precision p = numberPrecision(rate.dataType);
    QCOMPARE(p.precision, 12);
    QCOMPARE(p.scale, 4);
}

void TestPdmText::unreadableFiles()
{
    for (const QString &path : {m_dir.filePath(QStringLiteral("missing.pdm")), m_dir.path()}) {
        const FormatInfo info = ::detectFormat(path);
        QVERIFY2(!info.ok, qPrintable(path));

        ModelBuffer buf;
        buf.tables.append(tableRec{QStringLiteral("stale"), {}, {}, {}, {}, {}});
        const TextReadResult tables = readTextTables(path, buf);
        QVERIFY(!tables.ok);
        QVERIFY(tables.error.contains(path));
        QVERIFY(buf.tables.isEmpty());
        QVERIFY(!readTextColumns(path, buf).ok);
    }
}

void TestPdmText::detectFormat_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("version");

    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const QByteArray pi = "<?PowerDesigner AppLocale=\"UTF16\" ID=\"{0F1D2C3B-0000-4000-8000-000000000001}\" "
                          "Label=\"\" LastModificationDate=\"1700000000\" Name=\"x\" Objects=\"123\" Symbols=\"4\" "
                          "Target=\"MySQL 5.0\" Type=\"{CDE44E21-9669-11D1-9914-006097355D9B}\" "
                          "signature=\"PDM_DATA_MODEL_XML\" version=\"16.5.0.3982\"?>";
    const QString xmlText = QString::fromLatin1(decl + "\r\n" + pi + "\r\n<!-- do not edit this file -->\r\n");

    QTest::newRow("text form: version is the second line after the header marker")
        << joinLines({"/BEGIN_DATA AMCTABL", "/END_TABLE AMCTABL", "/BEGIN_DATA AMCHEAD", "Model", "7.5.0.120",
                      "x", "/END_TABLE AMCHEAD"})
        << "txt" << "7.5.0.120";
    QTest::newRow("text form: header marker as the first line, CR LF")
        << joinLines({"/BEGIN_DATA AMCHEAD", "Model", "6.1", "/END_TABLE AMCHEAD"}, "\r\n") << "txt" << "6.1";
    QTest::newRow("text form without header block") << joinLines(blockLines(values(26))) << "txt" << "6.0";
    QTest::newRow("text form: header marker with a trailing blank")
        << joinLines({"/BEGIN_DATA AMCHEAD ", "Model", "7.0", "/END_TABLE AMCHEAD"}) << "txt" << "6.0";
    QTest::newRow("text form: file ends after the header marker")
        << joinLines({"/BEGIN_DATA AMCHEAD", "Model"}) << "txt" << "";
    QTest::newRow("text form after empty lines") << joinLines({"", "", "/BEGIN_DATA AMCHEAD", "M", "6.2"})
                                                 << "txt" << "6.2";

    QTest::newRow("xml with the PowerDesigner line") << joinLines({decl, pi}) << "xml" << "16.5.0.3982";
    QTest::newRow("xml: the line after the first non-empty one")
        << joinLines({"", decl, pi, "<a version=\"9.9\"?>"}) << "xml" << "16.5.0.3982";
    QTest::newRow("xml: empty lines before the instruction")
        << joinLines({decl, "", pi}) << "xml" << "16.5.0.3982";
    QTest::newRow("xml: declaration and instruction on one line") << joinLines({decl + pi, "<Model/>"}) << "xml"
                                                                 << "16.5.0.3982";
    QTest::newRow("xml: instruction after a comment and another instruction")
        << joinLines({decl, "<!-- x version=\"1\" -->", "<?other version=\"2\"?>", pi}) << "xml" << "16.5.0.3982";
    QTest::newRow("xml: an instruction after the document element does not count")
        << joinLines({decl, "<Model>", pi, "</Model>"}) << "xml" << "";
    QTest::newRow("xml: no instruction") << joinLines({decl, "<Model/>"}) << "xml" << "";
    QTest::newRow("xml with CR LF and a UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + xmlText.toLatin1() << "xml" << "16.5.0.3982";
    QTest::newRow("xml in UTF-16LE") << encode(QStringConverter::Utf16LE, xmlText) << "xml" << "16.5.0.3982";
    QTest::newRow("xml in UTF-16BE") << encode(QStringConverter::Utf16BE, xmlText) << "xml" << "16.5.0.3982";
    QTest::newRow("one-line xml file") << decl << "xml" << "";
    QTest::newRow("empty file") << QByteArray() << "xml" << "";
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n") << "xml" << "";
}

void TestPdmText::detectFormat()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, format);
    QFETCH(QString, version);

    const FormatInfo info = ::detectFormat(writeFile(file));
    QVERIFY(info.ok);
    QCOMPARE(info.format, format);
    QCOMPARE(info.version, version);
}

void TestPdmText::versionFromXmlLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("version");

    QTest::newRow("last pseudo-attribute")
        << "<?PowerDesigner Name=\"x\" signature=\"PDM_DATA_MODEL_XML\" version=\"12.0.0.1700\"?>" << "12.0.0.1700";
    QTest::newRow("the last occurrence wins") << "<?a version=\"1.0\" b=\"version\" version=\"15.1\"?>" << "15.1";
    QTest::newRow("the cut ignores what the quotes hold") << "<?a version='8.1' x?>" << "8.1' ";
    QTest::newRow("no occurrence: the whole line") << "<?PowerDesigner Version=\"16\"?>"
                                                   << "<?PowerDesigner Version=\"16\"?>";
    QTest::newRow("the word at the end of the line") << "x version" << "";
    QTest::newRow("range closes before it opens") << "version=\"1\"" << "";
    QTest::newRow("one character left") << "version=\"1\"?>" << "1";
    QTest::newRow("empty line") << "" << "";
}

void TestPdmText::versionFromXmlLine()
{
    QFETCH(QString, line);
    QFETCH(QString, version);
    QCOMPARE(::versionFromXmlLine(line), version);
}

void TestPdmText::corpusVersions()
{
    // Real model files: every XML file's version is the one PowerDesigner wrote.
    const QString dir = qEnvironmentVariable("TABULORIX_TEST_CORPUS") + QStringLiteral("/pdm");
    QFile manifest(dir + QStringLiteral("/MANIFEST.tsv"));
    if (!manifest.open(QIODevice::ReadOnly))
        QSKIP("the corpus of model files is not available");
    const QStringList rows = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(rows.size() > 1);
    const QStringList header = rows.first().split(QLatin1Char('\t'));
    const qsizetype fileCol = header.indexOf(QStringLiteral("file"));
    const qsizetype versionCol = header.indexOf(QStringLiteral("pd_version"));
    const qsizetype encodingCol = header.indexOf(QStringLiteral("encoding"));
    QVERIFY(fileCol >= 0 && versionCol >= 0 && encodingCol >= 0);
    int checked = 0;
    for (const QString &row : rows.mid(1)) {
        const QStringList f = row.split(QLatin1Char('\t'));
        const QString encoding = f.value(encodingCol);
        if (encoding != QStringLiteral("UTF-8") && encoding != QStringLiteral("(none)"))
            continue; // binary files are not model files of either form
        const QString expected = encoding == QStringLiteral("(none)") ? QString() : f.value(versionCol);
        const FormatInfo info = ::detectFormat(dir + QLatin1Char('/') + f.value(fileCol));
        QVERIFY2(info.ok, qPrintable(f.value(fileCol)));
        QCOMPARE(info.format, QStringLiteral("xml"));
        QCOMPARE(info.version, expected);
        ++checked;
    }
    QVERIFY(checked > 0);
}

void TestPdmText::versionNumber_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<double>("number");

    QTest::newRow("four parts") << "12.0.0.1700" << 12.0;
    QTest::newRow("minor part counts") << "16.5.0.3982" << 16.5;
    QTest::newRow("two parts") << "8.1" << 8.1;
    QTest::newRow("one part") << "9" << 9.0;
    QTest::newRow("trailing words after the first two parts") << "11.0.0.1363 Evaluation" << 11.0;
    QTest::newRow("empty text reads as 16") << "" << 16.0;
    QTest::newRow("not a number") << "abc" << 0.0;
    QTest::newRow("decimal comma is not a decimal point") << "12,5" << 0.0;
    QTest::newRow("words in the first two parts") << "8.1 beta.2" << 0.0;
    QTest::newRow("not a finite number") << "nan" << 0.0;
}

void TestPdmText::versionNumber()
{
    QFETCH(QString, version);
    QFETCH(double, number);
    QCOMPARE(::versionNumber(version), number);
}

void TestPdmText::dataTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("precisionText");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("scale");

    QTest::newRow("NUMBER(10,2)") << "NUMBER(10,2)" << "NUMBER" << "10,2" << 10 << 2;
    QTest::newRow("NUMBER(12,4)") << "NUMBER(12,4)" << "NUMBER" << "12,4" << 12 << 4;
    QTest::newRow("blank before the scale is skipped") << "NUMBER(10, 2)" << "NUMBER" << "10, 2" << 10 << 2;
    QTest::newRow("blank after the scale fails it") << "NUMBER(10,2 )" << "NUMBER" << "10,2 " << 10 << 0;
    QTest::newRow("NUMBER without scale is LONG") << "NUMBER(10)" << "LONG" << "10,0" << 0 << 0;
    QTest::newRow("bare NUMBER is LONG") << "NUMBER" << "LONG" << "0,0" << 0 << 0;
    QTest::newRow("blank before the parenthesis: not NUMBER") << "NUMBER (12,4)" << "NUMBER " << "12,4" << 0 << 0;
    QTest::newRow("VARCHAR2(20)") << "VARCHAR2(20)" << "VARCHAR2" << "20,0" << 0 << 0;
    QTest::newRow("DECIMAL(10,2) is no NUMBER") << "DECIMAL(10,2)" << "DECIMAL" << "10,2" << 0 << 0;
    QTest::newRow("negative scale") << "NUMBER(10,-2)" << "NUMBER" << "10,-2" << 10 << -2;
    QTest::newRow("failed precision leaves both 0") << "NUMBER(P,2)" << "NUMBER" << "P,2" << 0 << 0;
    QTest::newRow("empty precision") << "NUMBER(,2)" << "NUMBER" << ",2" << 0 << 0;
    QTest::newRow("three parts") << "NUMBER(10,2,1)" << "NUMBER" << "10,2,1" << 0 << 0;
    QTest::newRow("precision out of range") << "NUMBER(99999999999,2)" << "NUMBER" << "99999999999,2" << 0 << 0;
    QTest::newRow("empty parentheses") << "NUMBER()" << "LONG" << "0,0" << 0 << 0;
    QTest::newRow("open parenthesis only") << "CHAR(" << "CHAR" << "0,0" << 0 << 0;
    // baseDataType takes the text as given; the other two upper-case it.
    QTest::newRow("lower case") << "number(10,2)" << "number" << "10,2" << 10 << 2;
    QTest::newRow("full-width parentheses") << "number（10,2） " << "number（10,2） " << "10,2" << 0 << 0;
}

void TestPdmText::dataTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, base);
    QFETCH(QString, precisionText);
    QFETCH(int, precision);
    QFETCH(int, scale);

    QCOMPARE(baseDataType(type), base);
    QCOMPARE(::precisionText(type), precisionText);
    const Precision p = numberPrecision(type);
    QCOMPARE(p.precision, precision);
    QCOMPARE(p.scale, scale);
}

TABULORIX_TEST_MAIN(TestPdmText)
#include "test_pdmtext.moc"
