/*
 * Turns result rows into files. exportGrid picks a GridSink for the format, and runExport reads a
 * RowSource row by row and hands each row to that sink. Before every row it checks the stop flag;
 * it reports progress every 4096 rows and once more after the sink finishes. Text sinks write
 * through TextFileSink, which gathers bytes in its own buffer and writes them to a QSaveFile, so
 * the named file changes only at commit. cellText gives the one text form of a value that text
 * exports and the INSERT script share. sheetCell and sheetName decide how values and titles go
 * into spreadsheet cells and sheet names.
 */
#include "livedb/gridexport.h"

#include "livedb/gridsink.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstring>

namespace livedb {

namespace {

// Rows between two progress reports.
constexpr qint64 kProgressEvery = 4096;
// Bytes a text export gathers before writing them out.
constexpr qsizetype kBufferBytes = 256 * 1024;

// One entry per format, with its kind (the file extension) and the save dialog's filter; kindRow
// and gridFormatFromKind search this table from the top.
struct KindRow {
    GridFormat format;
    const char *kind;
    const char *filter;
};
const KindRow kKinds[] = {
    {GridFormat::Csv, "csv", "Comma separated values (*.csv *.CSV)"},
    {GridFormat::Txt, "txt", "Text files (*.txt *.TXT)"},
    {GridFormat::Htm, "htm", "HTML file (*.htm *.HTM)"},
    {GridFormat::Rtf, "rtf", "Rich Text Format (*.rtf *.RTF)"},
    {GridFormat::Xls, "xls", "Excel 文档 (*.xls *.XLS)"},
    {GridFormat::Xlsx, "xlsx", "Excel 工作簿 (*.xlsx *.XLSX)"},
};

// A format missing from the table falls back to the first entry (csv), so the kind and filter are
// never null.
const KindRow &kindRow(GridFormat format)
{
    for (const KindRow &row : kKinds)
        if (row.format == format)
            return row;
    return kKinds[0];
}

// Writes value into out and returns the length. std::to_chars without a precision gives the
// shortest text that reads back to the same T. Zero and magnitudes from 1e-5 up to below 1e15 use
// fixed notation, others the general form: 0.5 gives "0.5", 1e20 gives "1e+20". For a float the
// shortest float text comes out, so 0.1f gives "0.1".
template <typename T>
int shortestChars(T value, char *out)
{
    const T magnitude = std::fabs(value);
    const auto done = (magnitude == 0 || (magnitude >= T(1e-5) && magnitude < T(1e15)))
        ? std::to_chars(out, out + kShortestNumberChars, value, std::chars_format::fixed)
        : std::to_chars(out, out + kShortestNumberChars, value);
    return int(done.ptr - out);
}

template <typename T>
QString shortestNumber(T value)
{
    // Infinities and NaN take QString::number's text instead.
    if (!std::isfinite(value))
        return QString::number(double(value));
    char buffer[kShortestNumberChars];
    return QString::fromLatin1(buffer, shortestChars(value, buffer));
}

// Drops every NUL character; a text without one is returned unchanged.
QString withoutNul(QString text)
{
    if (text.contains(QChar(0)))
        text.remove(QChar(0));
    return text;
}

// Integer, character and floating types count as numeric; bool does not, so cellText and sheetCell
// give it a case of its own.
bool isNumericType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A decimal text a double holds exactly enough to show it unchanged: at most
// 15 significant digits (what a spreadsheet shows of a number).
bool decimalFitsDouble(const QString &text, double &number)
{
    bool ok = false;
    number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    // Only the mantissa before an 'e' is checked; the exponent's digits are never counted.
    qsizetype end = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (end < 0)
        end = text.size();
    QString digits;
    bool fraction = false;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c.isDigit())
            digits += c;
        else if (c == QLatin1Char('.'))
            fraction = true;
        else if (c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false; // blanks, "inf", "nan" and the like stay texts
    }
    // Leading zeros never count, and trailing zeros only when there is a decimal point:
    // "0012.3400" counts 4 digits (1234), and "1000" counts 4 as well.
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    qsizetype last = digits.size();
    if (fraction)
        while (last > first && digits.at(last - 1) == QLatin1Char('0'))
            --last;
    return last - first <= 15;
}

// "yyyy-MM-dd" and "hh:mm:ss", written directly: an export formats millions of them.
QString dateText(const QDate &date)
{
    // An invalid date gives an empty text, the same as NULL.
    if (!date.isValid())
        return QString();
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    // The fixed four-digit form covers years 0 to 9999; any other year, a negative one for
    // example, takes Qt's ISO text.
    if (y < 0 || y > 9999)
        return date.toString(Qt::ISODate);
    char b[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10), '-',
                  char('0' + m / 10), char('0' + m % 10), '-', char('0' + d / 10), char('0' + d % 10)};
    return QString::fromLatin1(b, 10);
}

QString timeText(const QTime &time)
{
    // Milliseconds are not written; an invalid time gives an empty text.
    if (!time.isValid())
        return QString();
    const int h = time.hour(), m = time.minute(), s = time.second();
    const char b[8] = {char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10), char('0' + m % 10), ':',
                       char('0' + s / 10), char('0' + s % 10)};
    return QString::fromLatin1(b, 8);
}

// Integers of at most this magnitude are exact in a double; larger ones go to spreadsheets as
// text.
constexpr double kExactIntegers = 9007199254740992.0; // 2^53

// Day number of the spreadsheets' 1900 date system; dates before 1900-03-01
// fall on that system's missing 29 February and are left to the text.
bool excelDay(const QDate &date, double &day)
{
    // Day 0 is 1899-12-30, so 1900-03-01 is day 61: 2 days to the new year, 31 for January and 28
    // for February. Dates after 9999-12-31 are refused as well.
    if (!date.isValid() || date < QDate(1900, 3, 1) || date > QDate(9999, 12, 31))
        return false;
    day = double(QDate(1899, 12, 30).daysTo(date));
    return true;
}

} // namespace

QString gridFormatKind(GridFormat format) { return QString::fromLatin1(kindRow(format).kind); }

std::optional<GridFormat> gridFormatFromKind(const QString &kind)
{
    for (const KindRow &row : kKinds)
        if (kind.compare(QLatin1String(row.kind), Qt::CaseInsensitive) == 0)
            return row.format;
    return std::nullopt;
}

QString gridExportFilter(GridFormat format) { return QString::fromUtf8(kindRow(format).filter); }

QString gridExportFileName(const QString &chosen, GridFormat format)
{
    // The kind is compared with the tail of the name, ignoring case: "report.CSV" is kept, and
    // "report" becomes "report.csv".
    const QString kind = gridFormatKind(format);
    if (chosen.right(kind.size()).compare(kind, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1Char('.') + kind;
}

QStringList ExportReport::notes() const
{
    // A note is added only for more than one sheet or at least one cut cell, so an ordinary export
    // gives an empty list.
    QStringList notes;
    if (sheets > 1)
        notes << QStringLiteral("结果超过一个工作表能容纳的行数，已分成%1个工作表，每个工作表都有标题行。").arg(sheets);
    if (cutCells > 0)
        notes << QStringLiteral("%1个单元格的内容超过%2个字符，已截断。").arg(cutCells).arg(kMaxCellChars);
    return notes;
}

QString exportCancelledText() { return QStringLiteral("导出已取消，没有写入文件。"); }

QString writeFailedText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("无法写入文件%1：%2").arg(QDir::toNativeSeparators(fileName), reason);
}

int writeShortestNumber(double value, char *out)
{
    // Non-finite values are copied from QByteArray::number's text. out must hold
    // kShortestNumberChars bytes.
    if (std::isfinite(value))
        return shortestChars(value, out);
    const QByteArray text = QByteArray::number(value);
    memcpy(out, text.constData(), size_t(text.size()));
    return int(text.size());
}

QString cellText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return withoutNul(value.toString());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return shortestNumber(value.toDouble());
    case QMetaType::Float:
        return shortestNumber(value.toFloat());
    // Unsigned types are read as unsigned 64-bit, so values above the signed range keep their
    // digits.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
        return QString::number(value.toULongLong());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        const QTime time = dt.time();
        // Exactly midnight (milliseconds included) writes the date alone; any other time adds "
        // hh:mm:ss", with milliseconds dropped.
        if (time == QTime(0, 0))
            return dateText(dt.date());
        return dateText(dt.date()) + QLatin1Char(' ') + timeText(time);
    }
    case QMetaType::QDate:
        return dateText(value.toDate());
    case QMetaType::QTime:
        return timeText(value.toTime());
    case QMetaType::QByteArray:
        // Each byte becomes two upper-case hex digits after 0x: the bytes 0x0A 0xFF give "0x0AFF".
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    default:
        // Remaining signed integer types go through qint64; any other type takes QVariant's own
        // string conversion, with NULs removed.
        if (isNumericType(value.typeId()))
            return QString::number(value.toLongLong());
        return withoutNul(value.toString());
    }
}

SheetCell sheetCell(const QVariant &value, QMetaType columnType)
{
    SheetCell cell;
    // NULL stays an Empty cell.
    if (value.isNull())
        return cell;
    const int type = value.typeId();
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (std::isfinite(value.toDouble())) {
            cell.kind = SheetCell::Number;
            // A float goes through its shortest text first, so 0.1f becomes the double 0.1 rather
            // than 0.100000001490116...
            cell.number = type == QMetaType::Float ? cellText(value).toDouble() : value.toDouble();
            return cell;
        }
        // Non-finite values fall through to the text handling at the end.
        break;
    case QMetaType::Bool:
        cell.kind = SheetCell::Number;
        cell.number = value.toBool() ? 1 : 0;
        return cell;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
        if (double(value.toULongLong()) <= kExactIntegers) {
            cell.kind = SheetCell::Number;
            cell.number = double(value.toULongLong());
            return cell;
        }
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (excelDay(dt.date(), cell.number)) {
            // The time of day is added as a fraction of 86,400,000 ms: noon on 1900-03-01 is 61.5.
            // Only a value with no time at all is a Date cell.
            const int ms = dt.time().msecsSinceStartOfDay();
            cell.kind = ms == 0 ? SheetCell::Date : SheetCell::DateTime;
            cell.number += ms / 86400000.0;
            return cell;
        }
        break;
    }
    case QMetaType::QDate:
        if (excelDay(value.toDate(), cell.number)) {
            cell.kind = SheetCell::Date;
            return cell;
        }
        break;
    case QMetaType::QString:
        // A text is read as a number only in a column whose declared type is numeric and only when
        // it has at most 15 significant digits; otherwise it stays text.
        if (isNumericType(columnType.id()) && decimalFitsDouble(value.toString(), cell.number)) {
            cell.kind = SheetCell::Number;
            return cell;
        }
        break;
    default:
        // Signed integers become numbers within ±2^53; beyond that they are written as text.
        if (isNumericType(type)) {
            const qint64 v = value.toLongLong();
            if (double(v < 0 ? -v : v) <= kExactIntegers) {
                cell.kind = SheetCell::Number;
                cell.number = double(v);
                return cell;
            }
        }
        break;
    }
    // Anything not taken above becomes its cellText, and an empty text leaves the cell Empty.
    cell.text = cellText(value);
    if (cell.text.isEmpty())
        return cell;
    cell.kind = SheetCell::Text;
    // The text is cut to 32,767 characters. If the last kept one would be the first half of a
    // surrogate pair, it is cut to 32,766. The cell is marked cut for the report.
    if (cell.text.size() > kMaxCellChars) {
        qsizetype keep = kMaxCellChars;
        if (cell.text.at(keep - 1).isHighSurrogate())
            --keep;
        cell.text.truncate(keep);
        cell.cut = true;
    }
    return cell;
}

QString sheetName(const QString &title, int number)
{
    QString base;
    for (const QChar c : title)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            base += c;
    base = base.trimmed();
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    const QString suffix = number > 1 ? QStringLiteral(" (%1)").arg(number) : QString();
    // The base is cut so it fits with the suffix within 31 characters: sheet 2 leaves 27 for the
    // base, sheet 1 all 31. A surrogate pair at the cut is dropped whole.
    qsizetype room = 31 - suffix.size();
    if (base.size() > room) {
        if (base.at(room - 1).isHighSurrogate())
            --room;
        base.truncate(room);
    }
    return base + suffix;
}

Result<void> copyIntoPlace(const QString &tempPath, const QString &fileName)
{
    // Copies in 1 MiB chunks into a QSaveFile. An early return leaves the QSaveFile uncommitted,
    // so it discards its temporary file and fileName is not touched.
    QFile in(tempPath);
    if (!in.open(QIODevice::ReadOnly))
        return ResultError(writeFailedText(fileName, in.errorString()));
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ResultError(writeFailedText(fileName, out.errorString()));
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        // An empty read counts as a failure only when the file reports an error.
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            return ResultError(writeFailedText(fileName, in.errorString()));
        if (out.write(chunk) != chunk.size())
            return ResultError(writeFailedText(fileName, out.errorString()));
    }
    if (!out.commit())
        return ResultError(writeFailedText(fileName, out.errorString()));
    return resultOk();
}

// ---- the text file every text sink writes -------------------------------------

TextFileSink::TextFileSink(const QString &fileName) : m_file(fileName) {}

Result<void> TextFileSink::open()
{
    // The buffer's room is reserved once, a little above the flush threshold. The file is
    // unbuffered because this class does its own buffering.
    m_buffer.reserve(kBufferBytes + 4096);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ResultError(writeFailedText(m_file.fileName(), m_file.errorString()));
    return resultOk();
}

Result<void> TextFileSink::put(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    return written();
}

Result<void> TextFileSink::written()
{
    // The buffer is written out once it reaches 256 KiB, so a text export holds about that much of
    // the file in memory.
    if (m_buffer.size() >= kBufferBytes)
        return flushBuffer();
    return resultOk();
}

Result<void> TextFileSink::flushBuffer()
{
    // The buffer is emptied only after a write of all its bytes succeeds; on failure the error is
    // returned.
    if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
        return ResultError(writeFailedText(m_file.fileName(), m_file.errorString()));
    m_buffer.resize(0);
    return resultOk();
}

Result<void> TextFileSink::commit()
{
    // Buffered bytes are written before QSaveFile::commit puts the finished file under its name.
    // If either step fails, the named file keeps its former contents.
    if (Result<void> flushed = flushBuffer(); !flushed)
        return flushed;
    if (!m_file.commit())
        return ResultError(writeFailedText(m_file.fileName(), m_file.errorString()));
    return resultOk();
}

// ---- driving a sink ------------------------------------------------------------

Result<ExportReport> runExport(GridSink &sink, RowSource &source, const ExportControl &control)
{
    // Column types are padded or cut to the number of captions, so a sink can index types by
    // column.
    const QStringList captions = source.captions();
    QList<QMetaType> types = source.columnTypes();
    types.resize(captions.size());
    if (Result<void> begun = sink.begin(captions, types); !begun)
        return ResultError(begun.error());
    ExportReport report;
    // A sink that writes texts takes them straight from a source that has them.
    const bool texts = sink.takesCellTexts() && source.hasCellTexts();
    QVariantList row;
    QList<QByteArrayView> cells;
    for (;;) {
        // The stop is checked before each read, the first one included. Returning here skips
        // finish(), so the sink never puts its file in place.
        if (control.cancel && control.cancel->load(std::memory_order_relaxed))
            return ResultError(exportCancelledText());
        // more is an error, false at the end of the rows, or true with the row in cells or row.
        const Result<bool> more = texts ? source.nextCellTexts(cells) : source.next(row);
        if (!more)
            return ResultError(QStringLiteral("读取查询结果时出错，没有写入文件：") + more.error());
        if (!*more)
            break;
        Result<void> written = resultOk();
        if (texts) {
            // Rows are padded or cut to the number of captions. Padded text cells are null views,
            // which a sink takes as NULL.
            if (cells.size() != captions.size())
                cells.resize(captions.size());
            written = sink.textRow(cells);
        } else {
            if (row.size() != captions.size())
                row.resize(captions.size());
            written = sink.row(row);
        }
        if (!written)
            return ResultError(written.error());
        ++report.rows;
        // Progress fires at rows 4096, 8192 and so on, and the final count is reported again after
        // finish: an export of 8192 rows reports 8192 twice.
        if (control.progress && report.rows % kProgressEvery == 0)
            control.progress(report.rows);
    }
    if (Result<void> finished = sink.finish(report); !finished)
        return ResultError(finished.error());
    if (control.progress)
        control.progress(report.rows);
    return report;
}

Result<ExportReport> exportGrid(GridFormat format, const QString &fileName, RowSource &source, const QString &title,
                                const ExportControl &control)
{
    std::unique_ptr<GridSink> sink;
    // Xls and Xlsx have sinks of their own; every other format goes to makeTextSink, which is
    // passed the format. The sink is destroyed on return, so a stopped or failed export's sink
    // goes without finish().
    switch (format) {
    case GridFormat::Xls:
        sink = makeXlsSink(fileName, title);
        break;
    case GridFormat::Xlsx:
        sink = makeXlsxSink(fileName, title);
        break;
    default:
        sink = makeTextSink(format, fileName, title);
        break;
    }
    return runExport(*sink, source, control);
}

} // namespace livedb
