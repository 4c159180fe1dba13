// Grid exports and the INSERT script of the data browser. Every file format is
// read back by a reader the program did not write (Python's csv and
// html.parser, xlrd, openpyxl, unrtf) through fixtures/gridexport/readback.py.
#include "livedb/gridexport.h"
#include "livedb/insertscript.h"
#include "livedb/rowsource.h"
#include "testenv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace livedb;

// Lets GridFormat be a column of test data, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(livedb::GridFormat)

namespace {

using Rows = QList<QStringList>;

// Debian's python3 is the one that has python3-xlrd and python3-openpyxl.
QString python()
{
    // Looks in /usr/bin first and only then on the PATH. If both come back empty there is no
    // python3, and initTestCase turns that into a failure.
    QString found = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return found.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : found;
}

// One sheet as the outside reader reports it: its name and its rows, with each cell turned into
// text by cellKey.
struct Sheet {
    QString name;
    Rows rows;
};

// A read-back cell as one text: numbers "n:VALUE", dates "d:VALUE", empty "".
QString cellKey(const QJsonValue &v)
{
    // NULL becomes the empty text, so a NULL cell and an empty text cell compare the same.
    if (v.isNull())
        return QString();
    // Numbers are printed with 17 significant digits, enough to tell any two doubles apart. So
    // 12.5 gives "n:12.5" and 2.25 gives "n:2.25", with no rounding hidden.
    if (v.isDouble())
        return QStringLiteral("n:") + QString::number(v.toDouble(), 'g', 17);
    if (v.isObject() && v.toObject().contains(QStringLiteral("date")))
        return QStringLiteral("d:") + v.toObject().value(QStringLiteral("date")).toString();
    if (v.isString())
        return v.toString();
    // Any other shape is kept as '?' followed by its JSON, so an unexpected reading fails the
    // comparison where it can be seen.
    return QStringLiteral("?") + QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The sheets of an exported file as the outside reader sees them.
QList<Sheet> readBack(GridFormat format, const QString &path)
{
    QProcess p;
    // readback.py gets the format's kind and the file. The two-minute wait covers the largest
    // files read here.
    p.start(python(), {testenv::fixture(QStringLiteral("gridexport/readback.py")), gridFormatKind(format), path});
    // A reader that times out or fails logs its errors and yields no sheets, so the checks on the
    // sheet count fail.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning().noquote() << "readback failed:" << p.readAllStandardError();
        return {};
    }
    QList<Sheet> sheets;
    // Standard output holds one JSON object whose "sheets" array lists each sheet's "name" and
    // "rows", where a row is an array of cells.
    const QJsonArray list = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("sheets")).toArray();
    for (const QJsonValue &s : list) {
        Sheet sheet;
        sheet.name = s.toObject().value(QStringLiteral("name")).toString();
        for (const QJsonValue &r : s.toObject().value(QStringLiteral("rows")).toArray()) {
            QStringList row;
            for (const QJsonValue &c : r.toArray())
                row << cellKey(c);
            // A spreadsheet row ends at its last cell; compare rows without trailing empties.
            while (!row.isEmpty() && row.last().isEmpty())
                row.removeLast();
            sheet.rows << row;
        }
        sheets << sheet;
    }
    return sheets;
}

// Only xls and xlsx keep numbers, dates and sheet names, so the tests expect other things from
// them.
bool isSpreadsheet(GridFormat f) { return f == GridFormat::Xls || f == GridFormat::Xlsx; }

// Files in a folder, hidden ones too.
QStringList filesIn(const QString &dir)
{
    // Sorted by name. Hidden files are counted, so a leftover temporary file whose name starts
    // with a dot is seen too.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Rows of one column of texts.
class GeneratedRows : public RowSource {
public:
    // Row k holds the text followed by k, counting from 1: for "r", the third row is "r3".
    GeneratedRows(qint64 count, QString text) : m_count(count), m_text(std::move(text)) {}
    QStringList captions() const override { return {QStringLiteral("值")}; }
    QList<QMetaType> columnTypes() const override { return {QMetaType(QMetaType::QString)}; }
    Result<bool> next(QVariantList &row) override
    {
        // m_done counts the rows handed out. Once it reaches m_count, each call answers false and
        // leaves the row as it was.
        if (m_done == m_count)
            return false;
        ++m_done;
        row = {m_text + QString::number(m_done)};
        return true;
    }
    // The counters are public so that FailingRows can read m_done.
    qint64 m_count;
    QString m_text;
    qint64 m_done = 0;
};

// Rows until the connection is "lost" after a few.
class FailingRows : public GeneratedRows {
public:
    using GeneratedRows::GeneratedRows;
    Result<bool> next(QVariantList &row) override
    {
        // After ten rows every call fails, since m_done no longer grows: the eleventh row and all
        // later ones are an error.
        if (m_done == 10)
            return ResultError(QStringLiteral("server closed the connection unexpectedly"));
        return GeneratedRows::next(row);
    }
};

// The result every format is checked with: Chinese, NULLs, an apostrophe,
// quotes, a separator and a line break in one cell, a NUL character, a
// character beyond the BMP, dates with and without a time and one before
// 1900, exact decimals that come as texts, an integer a double cannot hold.
ListRowSource sampleRows()
{
    const QStringList captions = {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额"),
                                  QStringLiteral("日期"), QStringLiteral("备注"), QStringLiteral("精确数"),
                                  QStringLiteral("大整数")};
    const QList<QMetaType> types = {QMetaType(QMetaType::LongLong), QMetaType(QMetaType::QString),
                                    QMetaType(QMetaType::Double),   QMetaType(QMetaType::QDateTime),
                                    QMetaType(QMetaType::QString),  QMetaType(QMetaType::Double),
                                    QMetaType(QMetaType::LongLong)};
    // These NULLs keep a type: each is a null QVariant of the column's type rather than an invalid
    // one.
    const QVariant nullText(QMetaType(QMetaType::QString));
    const QVariant nullDouble(QMetaType(QMetaType::Double));
    const QVariant nullDate(QMetaType(QMetaType::QDateTime));
    // Row 1's last cell is 1 << 60 = 1152921504606846976, which is above 2^53. The expected sheet
    // rows keep it as text, while the -7 in row 2 becomes a number. The lengths given to fromUtf16
    // keep the NUL inside "x\0y" (3 units) and count 𝄞 as two units, 13 in all.
    const QList<QVariantList> rows = {
        {qlonglong(1), QStringLiteral("中文名称"), 12.5, QDateTime(QDate(2024, 3, 5), QTime(13, 45, 10)),
         QStringLiteral("it's"), QStringLiteral("12345.678"), qlonglong(1) << 60},
        {qlonglong(2), nullText, -3.0, QDateTime(QDate(2024, 3, 6), QTime(0, 0)),
         QStringLiteral("a,b \"q\"\nline2"), QStringLiteral("12345678901234567890"), qlonglong(-7)},
        {qlonglong(3), QString::fromUtf16(u"x\0y", 3), nullDouble, QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
         QString::fromUtf16(u"<b>𝄞</b> & 表", 13), nullText, nullDate},
    };
    return ListRowSource(captions, rows, types);
}

} // namespace

class TestGridExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every format test reads its file back through python3, so the readers are checked once
        // up front: the xlrd and openpyxl modules and the unrtf program.
        QVERIFY2(!python().isEmpty(), "python3 is needed to read the exports back");
        QProcess probe;
        probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import xlrd, openpyxl")});
        QVERIFY(probe.waitForFinished(60000));
        QVERIFY2(probe.exitCode() == 0, "python3-xlrd and python3-openpyxl are needed (see build.sh)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty(), "unrtf is needed (see build.sh)");
    }

    void outsideReadersSeeTheRows_data()
    {
        QTest::addColumn<GridFormat>("format");
        QTest::addColumn<Rows>("expected");
        // The captions come back as the first row in every format.
        const QStringList head = {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("金额"),
                                  QStringLiteral("日期"), QStringLiteral("备注"), QStringLiteral("精确数"),
                                  QStringLiteral("大整数")};
        // Text formats: every cell its text; NULL empty; the NUL dropped.
        const Rows text = {
            head,
            {"1", "中文名称", "12.5", "2024-03-05 13:45:10", "it's", "12345.678", "1152921504606846976"},
            {"2", "", "-3", "2024-03-06", "a,b \"q\"\nline2", "12345678901234567890", "-7"},
            {"3", "xy", "", "1899-12-30", "<b>𝄞</b> & 表"},
        };
        // Row 3 has only five cells. Its last two values are NULL, and readBack drops empty cells
        // at the end of a row.
        QTest::newRow("csv") << GridFormat::Csv << text;
        // txt differs from csv only in the cell with the line break, which comes back with a blank
        // in its place.
        Rows txt = text;
        txt[2][4] = QStringLiteral("a,b \"q\" line2"); // one line per row
        QTest::newRow("txt") << GridFormat::Txt << txt;
        QTest::newRow("htm") << GridFormat::Htm << text;
        QTest::newRow("rtf") << GridFormat::Rtf << text;
        // Spreadsheets: numbers as numbers, dates as dates; what a double cannot
        // hold exactly, and a date before 1900, stay texts.
        const Rows sheet = {
            head,
            {"n:1", "中文名称", "n:12.5", "d:2024-03-05 13:45:10", "it's", "n:12345.678", "1152921504606846976"},
            {"n:2", "", "n:-3", "d:2024-03-06 00:00:00", "a,b \"q\"\nline2", "12345678901234567890", "n:-7"},
            {"n:3", "xy", "", "1899-12-30", "<b>𝄞</b> & 表"},
        };
        // In a sheet, midnight is a date with a time, "d:2024-03-06 00:00:00", where the text
        // formats write the date alone. The 1899-12-30 date stays the same text as in the text
        // formats.
        QTest::newRow("xls") << GridFormat::Xls << sheet;
        QTest::newRow("xlsx") << GridFormat::Xlsx << sheet;
    }
    void outsideReadersSeeTheRows()
    {
        QFETCH(GridFormat, format);
        QFETCH(Rows, expected);
        QTemporaryDir dir;
        // The file takes the format's kind as its extension, and that name is the only file
        // expected in the folder afterwards.
        const QString path = dir.filePath(QStringLiteral("out.") + gridFormatKind(format));
        ListRowSource source = sampleRows();
        QList<qint64> progress;
        ExportControl control;
        control.progress = [&progress](qint64 rows) { progress << rows; };
        const Result<ExportReport> report = exportGrid(format, path, source, QStringLiteral("T_客户"), control);
        QVERIFY2(report, qPrintable(report.error()));
        // With three rows, the only progress report is the final count.
        QCOMPARE(report->rows, 3);
        QCOMPARE(progress, QList<qint64>{3});
        // Only the output file is left in the folder: nothing else written beside it survives a
        // successful export.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("out.") + gridFormatKind(format)});

        const QList<Sheet> sheets = readBack(format, path);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first().rows, expected);
        if (isSpreadsheet(format))
            QCOMPARE(sheets.first().name, QStringLiteral("T_客户"));
        if (format == GridFormat::Csv || format == GridFormat::Txt) {
            const QByteArray bytes = testenv::readAll(path);
            // csv and txt must have no UTF-8 byte order mark, lines ended by LF alone, and a final
            // line break.
            QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
            QVERIFY(!bytes.contains('\r'));
            QVERIFY(bytes.endsWith('\n'));
        }
        // 0xE4 starts the UTF-8 form of many CJK characters, among them 中 and 文. A 7-bit file
        // holds no byte of 0x80 or above, and this checks for one such byte.
        if (format == GridFormat::Rtf) // 7-bit, every other character escaped
            QVERIFY(!testenv::readAll(path).contains(QByteArrayView("\xE4")));
    }

    // A cell of 1 MB of text: whole in the text formats; cut without splitting
    // a character to the 32,767 a spreadsheet cell holds, and said so.
    void megabyteCell_data()
    {
        QTest::addColumn<GridFormat>("format");
        for (GridFormat f : {GridFormat::Csv, GridFormat::Txt, GridFormat::Htm, GridFormat::Rtf, GridFormat::Xls,
                             GridFormat::Xlsx})
            QTest::newRow(qPrintable(gridFormatKind(f))) << f;
    }
    void megabyteCell()
    {
        QFETCH(GridFormat, format);
        // A character of two UTF-16 units sits across the cut.
        const QString big = QString(32766, QLatin1Char('a')) + QStringLiteral("𝄞") + QString(1 << 20, QChar(u'表'));
        ListRowSource source({QStringLiteral("C")}, {{big}, {QStringLiteral("next")}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.") + gridFormatKind(format));
        const Result<ExportReport> report = exportGrid(format, path, source);
        QVERIFY2(report, qPrintable(report.error()));
        const QList<Sheet> sheets = readBack(format, path);
        QCOMPARE(sheets.size(), 1);
        // Three rows: the caption, the big cell and "next", so the big cell does not spill into a
        // row of its own.
        QCOMPARE(sheets.first().rows.size(), 3);
        const QString cell = sheets.first().rows.at(1).value(0);
        if (isSpreadsheet(format)) {
            // The cut keeps only the 'a's. The cut cell is counted once and reported in one note.
            QCOMPARE(cell, QString(32766, QLatin1Char('a')));
            QCOMPARE(report->cutCells, 1);
            QCOMPARE(report->notes().size(), 1);
        } else {
            // The lengths are compared first, so a mismatch reports two numbers. The whole text is
            // then compared without printing a megabyte.
            QCOMPARE(cell.size(), big.size());
            QVERIFY(cell == big);
            QCOMPARE(report->cutCells, 0);
            QVERIFY(report->notes().isEmpty());
        }
        // The row after the big cell still comes out whole and in its place.
        QCOMPARE(sheets.first().rows.at(2), QStringList{QStringLiteral("next")});
    }

    // A stop, a row source that fails and a write that fails leave no file under
    // the name (or the old one as it was) and no temporary file anywhere.
    void failedExportLeavesNoFile_data()
    {
        QTest::addColumn<GridFormat>("format");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("oldFile");
        // Four cases for each format: a stop without an earlier file, a stop over an earlier file
        // under the name, a source that fails, and a write that fails. The last two also run over
        // an earlier file.
        for (GridFormat f : {GridFormat::Csv, GridFormat::Txt, GridFormat::Htm, GridFormat::Rtf, GridFormat::Xls,
                             GridFormat::Xlsx}) {
            const QString kind = gridFormatKind(f);
            QTest::newRow(qPrintable(kind + QStringLiteral(" stopped"))) << f << QStringLiteral("stop") << false;
            QTest::newRow(qPrintable(kind + QStringLiteral(" stopped over an old file")))
                << f << QStringLiteral("stop") << true;
            QTest::newRow(qPrintable(kind + QStringLiteral(" source fails"))) << f << QStringLiteral("source") << true;
            QTest::newRow(qPrintable(kind + QStringLiteral(" disk full"))) << f << QStringLiteral("write") << true;
        }
        // GridFormat(-1) marks the INSERT script rows. The test calls exportInsertScript for any
        // negative format.
        QTest::newRow("insert script stopped") << GridFormat(-1) << QStringLiteral("stop") << true;
        QTest::newRow("insert script source fails") << GridFormat(-1) << QStringLiteral("source") << false;
        QTest::newRow("insert script disk full") << GridFormat(-1) << QStringLiteral("write") << true;
    }
    void failedExportLeavesNoFile()
    {
        QFETCH(GridFormat, format);
        QFETCH(QString, failure);
        QFETCH(bool, oldFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("result.out"));
        if (oldFile)
            testenv::writeFile(path, "old content");
        // The temporary folder is listed before the export, so any temporary file left there
        // afterwards shows up as a difference.
        const QStringList tempBefore = filesIn(QDir::tempPath());

        // 20,000 rows of 100 characters: about 2 MB in any format.
        const QString filler(100, QLatin1Char('x'));
        // Only the "source" case fails mid-read, after ten rows. The others get 20,000 rows.
        std::unique_ptr<GeneratedRows> source = failure == QLatin1String("source")
            ? std::make_unique<FailingRows>(20000, filler)
            : std::make_unique<GeneratedRows>(20000, filler);
        std::atomic_bool cancel = false;
        QList<qint64> progress;
        ExportControl control;
        control.cancel = &cancel;
        // In the stop case, cancel is set at the first progress report, so no later report
        // follows. The checks below expect that report to come at 4,096 rows.
        control.progress = [&](qint64 rows) {
            progress << rows;
            cancel = failure == QLatin1String("stop");
        };

        // A disk that fills: files of this process may not grow beyond 512 KiB.
        rlimit saved {};
        // 512 KiB is well under the export's size, so the write runs out part way through.
        const bool limitWrites = failure == QLatin1String("write");
        if (limitWrites) {
            // With SIGXFSZ ignored, a write beyond RLIMIT_FSIZE fails with an error instead of
            // ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit limit = saved;
            limit.rlim_cur = 512 * 1024;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        const Result<ExportReport> report = int(format) < 0
            ? exportInsertScript(path, QStringLiteral("ORACLE"), QStringLiteral("T"),
                                 {{QStringLiteral("V"), QStringLiteral("VARCHAR2")}}, *source, control)
            : exportGrid(format, path, *source, QString(), control);
        // The old limit comes back as soon as the export returns, so the checks and the tests that
        // follow can write again.
        if (limitWrites)
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

        QVERIFY(!report);
        if (failure == QLatin1String("stop")) {
            QCOMPARE(report.error(), exportCancelledText());
            QCOMPARE(progress, QList<qint64>{4096});
        } else if (failure == QLatin1String("source")) {
            QVERIFY2(report.error().contains(QStringLiteral("server closed the connection unexpectedly")),
                     qPrintable(report.error()));
        } else {
            QVERIFY2(report.error().contains(QStringLiteral("无法写入文件")), qPrintable(report.error()));
        }
        // Over an old file, that file stays as it was and stands alone in the folder. Without one,
        // the folder is empty.
        if (oldFile) {
            QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("result.out")});
            QCOMPARE(testenv::readAll(path), QByteArray("old content"));
        } else {
            QCOMPARE(filesIn(dir.path()), QStringList());
        }
        // No temporary file is left in the system's temporary folder either.
        QCOMPARE(filesIn(QDir::tempPath()), tempBefore);
    }

    // A sheet holds 65,536 rows: the rest of a longer result goes on to a
    // second sheet that starts with the captions again.
    void xlsStartsANewSheetAfter65536Rows()
    {
        // 70,000 rows, "r1" to "r70000". The first sheet holds the caption and 65,535 rows, ending
        // at "r65535". The second holds the caption again and the remaining 70,000 − 65,535 =
        // 4,465 rows.
        GeneratedRows source(70000, QStringLiteral("r"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.xls"));
        const Result<ExportReport> report = exportGrid(GridFormat::Xls, path, source, QStringLiteral("长表"));
        QVERIFY2(report, qPrintable(report.error()));
        QCOMPARE(report->rows, 70000);
        QCOMPARE(report->sheets, 2);
        QCOMPARE(report->notes().size(), 1);
        const QList<Sheet> sheets = readBack(GridFormat::Xls, path);
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets.at(0).name, QStringLiteral("长表"));
        // The second sheet takes the first one's name followed by " (2)".
        QCOMPARE(sheets.at(1).name, QStringLiteral("长表 (2)"));
        QCOMPARE(sheets.at(0).rows.size(), 65536);
        QCOMPARE(sheets.at(0).rows.first(), QStringList{QStringLiteral("值")});
        QCOMPARE(sheets.at(0).rows.last(), QStringList{QStringLiteral("r65535")});
        QCOMPARE(sheets.at(1).rows.size(), 1 + 70000 - 65535);
        QCOMPARE(sheets.at(1).rows.first(), QStringList{QStringLiteral("值")});
        QCOMPARE(sheets.at(1).rows.at(1), QStringList{QStringLiteral("r65536")});
        QCOMPARE(sheets.at(1).rows.last(), QStringList{QStringLiteral("r70000")});
    }

    void xlsRefusesMoreThan256Columns()
    {
        QStringList captions;
        QVariantList row;
        // 257 columns, one more than an xls sheet has. The export fails, naming the count and
        // xlsx, and leaves no file.
        for (int i = 0; i < 257; ++i) {
            captions << QStringLiteral("C%1").arg(i);
            row << i;
        }
        ListRowSource source(captions, {row});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.xls"));
        const Result<ExportReport> report = exportGrid(GridFormat::Xls, path, source);
        QVERIFY(!report);
        QVERIFY2(report.error().contains(QStringLiteral("257")) && report.error().contains(QStringLiteral("xlsx")),
                 qPrintable(report.error()));
        QCOMPARE(filesIn(dir.path()), QStringList());

        // A new source is built for the xlsx export instead of reusing the one passed to the
        // failed xls export.
        ListRowSource again(captions, {row});
        const QString xlsx = dir.filePath(QStringLiteral("wide.xlsx"));
        const Result<ExportReport> wide = exportGrid(GridFormat::Xlsx, xlsx, again);
        QVERIFY2(wide, qPrintable(wide.error()));
        // Row 1, after the captions, comes back with all 257 cells.
        QCOMPARE(readBack(GridFormat::Xlsx, xlsx).value(0).rows.value(1).size(), 257);
    }

    // The rows of a query the caller ran, with the driver's types: exact
    // decimals that come as texts are numbers in a spreadsheet.
    void queryRowsExport()
    {
        {
            // The connection and the query live in an inner block, so both are gone before
            // removeDatabase. Qt warns when a connection is removed while still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            QVERIFY(testenv::execSql(db, QStringLiteral("create table t (id integer, amount double, name text)")));
            QVERIFY(testenv::execSql(db, QStringLiteral("insert into t values (1, 2.25, '甲'), (2, null, null)")));
            QSqlQuery query(db);
            query.setForwardOnly(true);
            QVERIFY(query.exec(QStringLiteral("select id, amount, name from t order by id")));
            // The captions given replace the field names as the file's first row.
            QueryRowSource source(query, {QStringLiteral("编号"), QStringLiteral("金额"), QStringLiteral("名称")});
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("q.xls"));
            const Result<ExportReport> report = exportGrid(GridFormat::Xls, path, source);
            QVERIFY2(report, qPrintable(report.error()));
            // Row 2's NULL amount and name are empty trailing cells, which readBack drops, leaving
            // just "n:2".
            const Rows expected = {{"编号", "金额", "名称"}, {"n:1", "n:2.25", "甲"}, {"n:2"}};
            QCOMPARE(readBack(GridFormat::Xls, path).value(0).rows, expected);

            // Captions default to the result's field names.
            QVERIFY(query.exec(QStringLiteral("select id as 编号 from t")));
            // Without captions, the source takes them from the query's field names, here the alias
            // 编号.
            QueryRowSource named(query);
            QCOMPARE(named.captions(), QStringList{QStringLiteral("编号")});
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    }

    void cellText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::QDateTime)) << QString();
        // Milliseconds are dropped: 03:04:05.600 is written as 03:04:05, not rounded up.
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 600)))
                                       << QStringLiteral("2024-01-02 03:04:05");
        // A date-time at midnight is written as the date alone. This is the rule behind
        // "2024-03-06" in the text formats.
        QTest::newRow("midnight is a date") << QVariant(QDateTime(QDate(2024, 1, 2), QTime(0, 0)))
                                            << QStringLiteral("2024-01-02");
        QTest::newRow("date") << QVariant(QDate(2024, 12, 31)) << QStringLiteral("2024-12-31");
        QTest::newRow("time") << QVariant(QTime(23, 59, 1)) << QStringLiteral("23:59:01");
        QTest::newRow("decimal") << QVariant(0.1) << QStringLiteral("0.1");
        // 1e20 comes out as "1e+20" and 1234567.0 without a fraction. A float 0.1 prints as 0.1,
        // not as the longer double it widens to.
        QTest::newRow("large double") << QVariant(1e20) << QStringLiteral("1e+20");
        QTest::newRow("whole double") << QVariant(1234567.0) << QStringLiteral("1234567");
        QTest::newRow("float") << QVariant(0.1f) << QStringLiteral("0.1");
        QTest::newRow("largest integer") << QVariant(std::numeric_limits<qlonglong>::max())
                                         << QStringLiteral("9223372036854775807");
        // true becomes "1", bytes become "0x" followed by upper-case hex, and a NUL inside a text
        // is dropped.
        QTest::newRow("boolean") << QVariant(true) << QStringLiteral("1");
        QTest::newRow("binary") << QVariant(QByteArray("\x00\xff", 2)) << QStringLiteral("0x00FF");
        QTest::newRow("NUL dropped") << QVariant(QString::fromUtf16(u"a\0b", 3)) << QStringLiteral("ab");
    }
    void cellText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(livedb::cellText(value), text);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("kind"); // "sql" for the INSERT script
        QTest::addColumn<QString>("written");
        // A grid file keeps the chosen name when it already ends in the kind, in any case and even
        // without a dot ("reportcsv"). Otherwise "." plus the kind is added, so "a.xls" becomes
        // "a.xls.xlsx".
        QTest::newRow("csv without extension") << "out" << "csv" << "out.csv";
        QTest::newRow("extension in capitals") << "out.CSV" << "csv" << "out.CSV";
        QTest::newRow("another extension") << "out.txt" << "csv" << "out.txt.csv";
        QTest::newRow("ends in the kind without a dot") << "reportcsv" << "csv" << "reportcsv";
        QTest::newRow("xlsx") << "a.xlsx" << "xlsx" << "a.xlsx";
        QTest::newRow("xls is not xlsx") << "a.xls" << "xlsx" << "a.xls.xlsx";
        // An INSERT script gets ".sql" only when the file name has no dot. A dot in a folder name,
        // as in "v1.2/load", does not count.
        QTest::newRow("script without a dot") << "load" << "sql" << "load.sql";
        QTest::newRow("script with a dot") << "load.txt" << "sql" << "load.txt";
        QTest::newRow("dot only in the folder") << "v1.2/load" << "sql" << "v1.2/load.sql";
    }
    void fileNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, kind);
        QFETCH(QString, written);
        if (kind == QLatin1String("sql"))
            QCOMPARE(insertScriptFileName(chosen), written);
        else
            QCOMPARE(gridExportFileName(chosen, *gridFormatFromKind(kind)), written);
    }

    void formatInsertValue_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("dataType");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sql");
        // Empty or blank text is null for any type, and quotes are doubled. Text is trimmed, and
        // even a NUMBER value is quoted.
        QTest::newRow("empty") << "ORACLE" << "VARCHAR2(20)" << "" << "null";
        QTest::newRow("empty date") << "ORACLE" << "DATE" << "" << "null";
        QTest::newRow("text trimmed") << "SQL SERVER" << "VARCHAR(20)" << "  abc " << "'abc'";
        QTest::newRow("quote doubled") << "ORACLE" << "VARCHAR2(20)" << "O'Brien" << "'O''Brien'";
        QTest::newRow("blank text") << "ORACLE" << "CHAR(2)" << "  " << "null";
        QTest::newRow("number quoted too") << "ORACLE" << "NUMBER(10)" << "12" << "'12'";
        // An Oracle DATE of 19 characters goes into to_date with the time format. A 10-character
        // date gets " 00:00:00" added, and any other length is given the date-only format. The
        // mixed-case "Oracle" and the type "ADDATE" still take this date path.
        QTest::newRow("oracle date and time") << "ORACLE" << "DATE" << "2024-03-05 13:45:10"
                                              << "to_date('2024-03-05 13:45:10','YYYY-MM-DD HH24:MI:SS')";
        QTest::newRow("oracle date only") << "ORACLE" << "date" << "2024-03-05"
                                          << "to_date('2024-03-05 00:00:00','YYYY-MM-DD HH24:MI:SS')";
        QTest::newRow("oracle other length") << "Oracle" << "ADDATE" << "2024-3-5"
                                             << "to_date('2024-3-5','YYYY-MM-DD')";
        // 1899-12-30 is written as null for both targets, with or without a time.
        QTest::newRow("oracle zero date") << "ORACLE" << "DATE" << "1899-12-30" << "null";
        QTest::newRow("sql server zero date") << "SQL SERVER" << "DATE" << "1899-12-30 00:00:00" << "null";
        QTest::newRow("sql server date") << "SQL SERVER" << "DATE" << "2024-03-05 13:45:10"
                                         << "'2024-03-05 13:45:10'";
        // For a SQL Server DATE the value is quoted as given, blanks kept. A DATETIME value is
        // trimmed the way text is.
        QTest::newRow("sql server date not trimmed") << "SQL SERVER" << "DATE" << " 2024-03-05" << "' 2024-03-05'";
        QTest::newRow("DATETIME is not a date type") << "SQL SERVER" << "DATETIME" << " 2024-03-05 "
                                                     << "'2024-03-05'";
        // Quotes are doubled inside date values too, so the value cannot end the string early.
        QTest::newRow("quote in a date cell") << "SQL SERVER" << "DATE" << "x'); drop table t; --"
                                              << "'x''); drop table t; --'";
        QTest::newRow("quote in an oracle date") << "ORACLE" << "DATE" << "2024'"
                                                 << "to_date('2024''','YYYY-MM-DD')";
    }
    void formatInsertValue()
    {
        QFETCH(QString, target);
        QFETCH(QString, dataType);
        QFETCH(QString, value);
        QFETCH(QString, sql);
        QCOMPARE(livedb::formatInsertValue(target, dataType, value), sql);
    }

    // The script of a small result, byte for byte, for both targets.
    void insertScript_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("script");
        // For Oracle a midnight date still carries 00:00:00, while for SQL Server it is the date
        // alone, the cell's own text. The empty note and the 1899-12-30 birth date are null.
        QTest::newRow("oracle") << "ORACLE" << "T_USER"
                                << QByteArray("INSERT INTO T_USER(ID,NAME,BIRTH,NOTE) VALUES ('1','张三',"
                                              "to_date('1990-05-06 07:08:09','YYYY-MM-DD HH24:MI:SS'),'it''s');\n"
                                              "INSERT INTO T_USER(ID,NAME,BIRTH,NOTE) VALUES ('2',null,"
                                              "to_date('1991-01-02 00:00:00','YYYY-MM-DD HH24:MI:SS'),null);\n"
                                              "INSERT INTO T_USER(ID,NAME,BIRTH,NOTE) VALUES ('3','李四',null,'a');\n");
        QTest::newRow("sql server") << "SQL SERVER" << "T_USER"
                                    << QByteArray("INSERT INTO T_USER(ID,NAME,BIRTH,NOTE) VALUES ('1','张三',"
                                                  "'1990-05-06 07:08:09','it''s');\n"
                                                  "INSERT INTO T_USER(ID,NAME,BIRTH,NOTE) VALUES ('2',null,"
                                                  "'1991-01-02',null);\n"
                                                  "INSERT INTO T_USER(ID,NAME,BIRTH,NOTE) VALUES ('3','李四',null,'a');\n");
        // A name that is not a plain code is quoted the target's way.
        QTest::newRow("sql server, table name with a blank")
            << "SQL SERVER" << "T USER]"
            << QByteArray("INSERT INTO [T USER]]](ID,NAME,BIRTH,NOTE) VALUES ('1','张三','1990-05-06 07:08:09','it''s');\n"
                          "INSERT INTO [T USER]]](ID,NAME,BIRTH,NOTE) VALUES ('2',null,'1991-01-02',null);\n"
                          "INSERT INTO [T USER]]](ID,NAME,BIRTH,NOTE) VALUES ('3','李四',null,'a');\n");
        // SQL Server puts the name in brackets and doubles its ']'. Oracle puts it in double
        // quotes and doubles the '"'.
        QTest::newRow("oracle, table name with a quote")
            << "ORACLE" << "T\"U"
            << QByteArray("INSERT INTO \"T\"\"U\"(ID,NAME,BIRTH,NOTE) VALUES ('1','张三',"
                          "to_date('1990-05-06 07:08:09','YYYY-MM-DD HH24:MI:SS'),'it''s');\n"
                          "INSERT INTO \"T\"\"U\"(ID,NAME,BIRTH,NOTE) VALUES ('2',null,"
                          "to_date('1991-01-02 00:00:00','YYYY-MM-DD HH24:MI:SS'),null);\n"
                          "INSERT INTO \"T\"\"U\"(ID,NAME,BIRTH,NOTE) VALUES ('3','李四',null,'a');\n");
    }
    void insertScript()
    {
        QFETCH(QString, target);
        QFETCH(QString, table);
        QFETCH(QByteArray, script);
        // Captions as descriptions: the columns given are the catalog's names.
        ListRowSource source(
            {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("生日"), QStringLiteral("备注")},
            {{qlonglong(1), QStringLiteral("张三"), QDateTime(QDate(1990, 5, 6), QTime(7, 8, 9)), QStringLiteral("it's")},
             {qlonglong(2), QVariant(QMetaType(QMetaType::QString)), QDateTime(QDate(1991, 1, 2), QTime(0, 0)),
              QStringLiteral("")},
             {qlonglong(3), QStringLiteral("李四"), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QStringLiteral("a")}});
        // The INSERT uses these names and types, not the Chinese captions. ID's NUMBER values come
        // out quoted, and NOTE's unknown type is written as text.
        const QList<InsertColumn> columns = {{QStringLiteral("ID"), QStringLiteral("NUMBER(10)")},
                                             {QStringLiteral("NAME"), QStringLiteral("VARCHAR2(20)")},
                                             {QStringLiteral("BIRTH"), QStringLiteral("DATE")},
                                             {QStringLiteral("NOTE"), QStringLiteral("未知")}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.sql"));
        const Result<ExportReport> report = exportInsertScript(path, target, table, columns, source);
        QVERIFY2(report, qPrintable(report.error()));
        QCOMPARE(report->rows, 3);
        QCOMPARE(testenv::readAll(path), script);
    }

    void insertScriptNeedsOneColumnPerValue()
    {
        // Each row has two values but only one column is given, so the script is refused and no
        // file is written.
        ListRowSource source({QStringLiteral("A"), QStringLiteral("B")}, {{1, 2}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.sql"));
        const Result<ExportReport> report =
            exportInsertScript(path, QStringLiteral("ORACLE"), QStringLiteral("T"),
                               {{QStringLiteral("A"), QStringLiteral("NUMBER")}}, source);
        QVERIFY(!report);
        QCOMPARE(filesIn(dir.path()), QStringList());
    }
};

TABULORIX_TEST_MAIN(TestGridExport)
#include "test_gridexport.moc"
