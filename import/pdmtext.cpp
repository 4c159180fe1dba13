#include "import/pdmtext.h"

#include "common/xmldoc.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qint64 kChunkSize = 64 * 1024;
// The longest line read: a longer one ends the reading with an error instead of
// filling the memory (a file of one line of hundreds of megabytes).
constexpr qint64 kMaxLineBytes = kMaxTextBytes;
// How much of an XML file the detection of its version looks at.
constexpr qint64 kDetectPrefix = 256 * 1024;

QString lineTooLongMessage(qint64 line)
{
    return QStringLiteral("文件第%1行超过%2 MB,不是正常的pdm文件,该文件没有被读取。")
        .arg(line)
        .arg(kMaxLineBytes / (1024 * 1024));
}

// Reads a file line by line in one pass, in chunks, so that the time is linear in
// the file's size however long its lines are.
//
// 8-bit files are split at LF bytes and each line is decoded on its own (GB18030,
// or UTF-8 after a UTF-8 byte-order mark); a broken byte sequence therefore never
// reaches into the next line, and a backslash is recognised only where the
// decoded text has one (not as the second byte of a double-byte character).
// UTF-16 files (byte-order mark FF FE or FE FF) are decoded as they are read and
// split at LF characters. A CR just before the LF is dropped with it.
class LineReader {
public:
    explicit LineReader(const QString &path) : m_file(path) {}

    bool open()
    {
        bool refused = false;
        if (!openRegularFile(m_file, m_file.fileName(), &m_openError, &refused)) {
            m_refused = refused;
            return false;
        }
        // The byte-order mark decides the decoding; read until it is certain.
        while (!m_eof && m_bytes.size() < 3)
            fill();
        if (m_bytes.startsWith("\xEF\xBB\xBF")) {
            m_pos = m_scan = 3;
            m_decoder = QStringDecoder(QStringDecoder::Utf8, kLineFlags);
        } else if (m_bytes.startsWith("\xFF\xFE") || m_bytes.startsWith("\xFE\xFF")) {
            m_utf16 = true;
            m_decoder = QStringDecoder(m_bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                      : QStringDecoder::Utf16BE,
                                       QStringDecoder::Flag::ConvertInitialBom);
            m_text = m_decoder.decode(QByteArrayView(m_bytes).sliced(2));
            m_bytes.clear();
        } else {
            m_decoder = QStringDecoder("GB18030", kLineFlags);
            if (!m_decoder.isValid())
                m_decoder = QStringDecoder(QStringDecoder::Latin1, kLineFlags);
        }
        return true;
    }

    // The next line without its line ending; false (and an empty line) at the end
    // of the file or after a read error.
    bool next(QString &line)
    {
        line.clear();
        return m_utf16 ? nextUtf16(line) : next8Bit(line);
    }

    bool failed() const { return m_failed; }
    bool refused() const { return m_refused || m_tooLong; }
    QString errorString() const
    {
        if (m_tooLong)
            return lineTooLongMessage(m_lines + 1);
        return m_openError.isEmpty() ? m_file.errorString() : m_openError;
    }

private:
    static constexpr QStringDecoder::Flags kLineFlags =
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

    // Appends the next chunk of the file to m_bytes; sets m_eof at the end or on an error.
    void fill()
    {
        if (m_eof)
            return;
        const qsizetype old = m_bytes.size();
        m_bytes.resize(old + kChunkSize);
        const qint64 n = m_file.read(m_bytes.data() + old, kChunkSize);
        m_bytes.resize(old + std::max<qint64>(n, 0));
        if (n < 0)
            m_failed = true;
        if (n <= 0)
            m_eof = true;
    }

    bool next8Bit(QString &line)
    {
        for (;;) {
            const qsizetype nl = m_bytes.indexOf('\n', m_scan);
            if (nl >= 0) {
                qsizetype end = nl;
                if (end > m_pos && m_bytes.at(end - 1) == '\r')
                    --end;
                line = m_decoder.decode(QByteArrayView(m_bytes).sliced(m_pos, end - m_pos));
                m_pos = m_scan = nl + 1;
                ++m_lines;
                return true;
            }
            if (m_bytes.size() - m_pos > kMaxLineBytes)
                return tooLong();
            if (m_eof) {
                if (m_pos >= m_bytes.size())
                    return false;
                // The last line has no line ending.
                line = m_decoder.decode(QByteArrayView(m_bytes).sliced(m_pos));
                m_pos = m_scan = m_bytes.size();
                ++m_lines;
                return true;
            }
            // Drop what was consumed, then read on; the scan resumes where it stopped.
            m_bytes.remove(0, m_pos);
            m_scan = m_bytes.size();
            m_pos = 0;
            fill();
        }
    }

    bool nextUtf16(QString &line)
    {
        for (;;) {
            const qsizetype nl = m_text.indexOf(QLatin1Char('\n'), m_scan);
            if (nl >= 0) {
                qsizetype end = nl;
                if (end > m_pos && m_text.at(end - 1) == QLatin1Char('\r'))
                    --end;
                line = m_text.sliced(m_pos, end - m_pos);
                m_pos = m_scan = nl + 1;
                ++m_lines;
                return true;
            }
            if ((m_text.size() - m_pos) * 2 > kMaxLineBytes)
                return tooLong();
            if (m_eof) {
                if (m_pos >= m_text.size())
                    return false;
                line = m_text.sliced(m_pos);
                m_pos = m_scan = m_text.size();
                ++m_lines;
                return true;
            }
            m_text.remove(0, m_pos);
            m_scan = m_text.size();
            m_pos = 0;
            m_bytes.clear();
            fill();
            m_text += m_decoder.decode(m_bytes);
        }
    }

    bool tooLong()
    {
        m_tooLong = m_failed = m_eof = true;
        m_bytes.clear();
        m_text.clear();
        m_pos = m_scan = 0;
        return false;
    }

    QFile m_file;
    QString m_openError;
    qint64 m_lines = 0; // lines handed out
    bool m_refused = false;
    bool m_tooLong = false;
    QStringDecoder m_decoder;
    QByteArray m_bytes; // 8-bit: the unread bytes; UTF-16: the last chunk read
    QString m_text;     // UTF-16: the decoded, unread text
    qsizetype m_pos = 0;  // start of the next line
    qsizetype m_scan = 0; // where the search for the next LF goes on
    bool m_utf16 = false;
    bool m_eof = false;
    bool m_failed = false;
};

TextReadResult readFailure(const QString &path, const LineReader &in)
{
    TextReadResult r{false, QStringLiteral("Cannot read the model file %1: %2").arg(path, in.errorString()), {}};
    if (in.refused())
        r.refusal = in.errorString();
    return r;
}

// Reads the first block between the two marker lines into records of recordSize
// values; assign(record, k, value) stores value k of a record.
template <typename Rec, typename Assign>
TextReadResult readBlock(const QString &path, QLatin1StringView beginMarker, QLatin1StringView endMarker,
                         int recordSize, QList<Rec> &out, Assign assign)
{
    out.clear();
    LineReader in(path);
    if (!in.open())
        return readFailure(path, in);

    QString line;
    bool found = false;
    while (!found && in.next(line))
        found = line == beginMarker;

    if (found) {
        Rec current;
        int filled = 0;   // values in the current record
        bool anyComplete = false;
        while (in.next(line) && line != endMarker) {
            // A value goes on while its last line ends in a backslash, which becomes a CR.
            // The line after such a line is always part of the value, even a marker.
            QString value = std::move(line);
            while (value.endsWith(QLatin1Char('\\'))) {
                value.back() = QChar(13);
                QString more;
                if (!in.next(more))
                    break;
                value += more;
            }
            assign(current, filled, std::move(value));
            if (++filled == recordSize) {
                out.append(std::move(current));
                current = Rec();
                filled = 0;
                anyComplete = true;
            }
        }
        // An incomplete last record is kept only when it is the only one.
        if (!anyComplete && filled > 0)
            out.append(std::move(current));
    }

    if (in.failed())
        return readFailure(path, in);
    return {};
}

void assignTable(tableRec &t, int k, QString &&v)
{
    switch (k) {
    case kTableObjectId: t.objectId = std::move(v); break;
    case kTableId: t.id = std::move(v); break;
    case kTableName: t.name = std::move(v); break;
    case kTableCode: t.code = std::move(v); break;
    case kTableComment: t.comment = std::move(v); break;
    case kTableKeyCode: t.keyCode = std::move(v); break;
    default: break;
    }
}

void assignColumn(columnRec &c, int k, QString &&v)
{
    switch (k) {
    case kColumnId: c.id = std::move(v); break;
    case kColumnId2: c.id2 = std::move(v); break;
    case kColumnName: c.name = std::move(v); break;
    case kColumnCode: c.code = std::move(v); break;
    case kColumnComment: c.comment = std::move(v); break;
    case kColumnTableId: c.tableId = std::move(v); break;
    case kColumnDataType: c.dataType = std::move(v); break;
    case kColumnLength: c.length = std::move(v); break;
    case kColumnListOfValues: c.listOfValues = std::move(v); break;
    case kColumnPrimaryKey: c.primaryKey = std::move(v); break;
    case kColumnDefault: c.defaultValue = std::move(v); break;
    case kColumnMandatory: c.mandatory = std::move(v); break;
    default: break;
    }
}

} // namespace

TextReadResult readTextTables(const QString &path, ModelBuffer &buf)
{
    return readBlock(path, QLatin1StringView("/BEGIN_DATA AMCTABL"), QLatin1StringView("/END_TABLE AMCTABL"),
                     kTableSlots, buf.tables, assignTable);
}

TextReadResult readTextColumns(const QString &path, ModelBuffer &buf)
{
    return readBlock(path, QLatin1StringView("/BEGIN_DATA AMCCOLN"), QLatin1StringView("/END_TABLE AMCCOLN"),
                     kColumnSlots, buf.columns, assignColumn);
}

QString versionFromXmlLine(const QString &line)
{
    // Only the last occurrence of "version" counts: each one replaces the result.
    const qsizetype at = line.lastIndexOf(QLatin1StringView("version"));
    if (at < 0)
        return line;
    // Skip the word, the equals sign and the opening quote; leave out the closing
    // quote and the "?>" that ends the processing instruction.
    const qsizetype start = std::min(at + 9, line.size());
    const qsizetype end = line.size() - 3;
    return end > start ? line.sliced(start, end - start) : QString();
}

QString powerDesignerInstruction(const QString &head)
{
    // Walks the nodes before the document element: the XML declaration and
    // other processing instructions, comments, a document type declaration and
    // the blanks between them. The first element ends the search.
    qsizetype i = 0;
    const qsizetype n = head.size();
    while (i < n) {
        const QChar c = head.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c != QLatin1Char('<'))
            return QString(); // text before the document element: not for us to judge
        if (head.mid(i, 2) == QLatin1StringView("<?")) {
            const qsizetype end = head.indexOf(QLatin1StringView("?>"), i + 2);
            if (end < 0)
                return QString();
            const QString pi = head.sliced(i, end + 2 - i);
            static const QLatin1StringView target("<?PowerDesigner");
            if (pi.startsWith(target) && (pi.size() == target.size() + 2 || pi.at(target.size()).isSpace()))
                return pi;
            i = end + 2;
        } else if (head.mid(i, 4) == QLatin1StringView("<!--")) {
            const qsizetype end = head.indexOf(QLatin1StringView("-->"), i + 4);
            if (end < 0)
                return QString();
            i = end + 3;
        } else if (head.mid(i, 2) == QLatin1StringView("<!")) {
            // A document type declaration, with or without an internal subset.
            const qsizetype gt = head.indexOf(QLatin1Char('>'), i);
            const qsizetype open = head.indexOf(QLatin1Char('['), i);
            qsizetype end = gt;
            if (open >= 0 && (gt < 0 || open < gt))
                end = head.indexOf(QLatin1StringView("]>"), open) >= 0
                    ? head.indexOf(QLatin1StringView("]>"), open) + 1
                    : -1;
            if (end < 0)
                return QString();
            i = end + 1;
        } else {
            return QString(); // the document element
        }
    }
    return QString();
}

namespace {

// The first bytes of a file, decoded far enough to find the nodes before its
// document element: UTF-16 by its byte-order mark (or its zero bytes), anything
// else byte by byte (the markup that matters is ASCII in every encoding we read).
QString decodeHead(const QByteArray &raw)
{
    QByteArrayView b(raw);
    if (b.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(b.sliced(3));
    auto utf16 = [&](QStringDecoder::Encoding e, qsizetype skip) {
        QStringDecoder d(e);
        return QString(d.decode(b.sliced(skip)));
    };
    if (b.startsWith("\xFF\xFE"))
        return utf16(QStringDecoder::Utf16LE, 2);
    if (b.startsWith("\xFE\xFF"))
        return utf16(QStringDecoder::Utf16BE, 2);
    if (b.size() >= 2 && b[0] == '<' && b[1] == '\0')
        return utf16(QStringDecoder::Utf16LE, 0);
    if (b.size() >= 2 && b[0] == '\0' && b[1] == '<')
        return utf16(QStringDecoder::Utf16BE, 0);
    return QString::fromLatin1(b);
}

} // namespace

FormatInfo detectFormat(const QString &path)
{
    FormatInfo info;
    QFile file(path);
    QString why;
    bool refused = false;
    if (!openRegularFile(file, path, &why, &refused)) {
        info.ok = false;
        if (refused)
            info.refusal = why;
        return info;
    }
    // Only a bounded prefix decides the form: a file of one endless line (or a
    // device) must not be read whole to find its first line.
    const QByteArray raw = file.read(kDetectPrefix);
    if (raw.isNull() && file.error() != QFileDevice::NoError) {
        info.ok = false;
        return info;
    }
    file.close();
    const QString head = decodeHead(raw);

    // The first non-empty line decides the form.
    qsizetype first = 0;
    while (first < head.size()) {
        if (head.at(first) == QLatin1Char('\n'))
            ++first;
        else if (head.at(first) == QLatin1Char('\r') && first + 1 < head.size() && head.at(first + 1) == QLatin1Char('\n'))
            first += 2;
        else
            break;
    }
    if (first < head.size() && head.at(first) == QLatin1Char('/')) {
        info.format = QStringLiteral("txt");
        info.version = QStringLiteral("6.0");
        LineReader in(path);
        if (!in.open()) {
            info.ok = false;
            info.refusal = in.refused() ? in.errorString() : QString();
            return info;
        }
        QString line;
        while (in.next(line)) {
            if (line == QLatin1StringView("/BEGIN_DATA AMCHEAD")) {
                in.next(line);
                in.next(line);
                info.version = line;
                break;
            }
        }
        if (in.failed()) {
            info.ok = false;
            if (in.refused())
                info.refusal = in.errorString();
        }
        return info;
    }

    // XML: the version is that of the PowerDesigner processing instruction,
    // wherever it stands before the document element (on its own line, or on
    // the line of the XML declaration).
    info.format = QStringLiteral("xml");
    const QString pi = powerDesignerInstruction(head);
    info.version = pi.isEmpty() ? QString() : versionFromXmlLine(pi);
    return info;
}

double versionNumber(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    QString text;
    if (parts.size() >= 2)
        text = parts.at(0) + QLatin1Char('.') + parts.at(1);
    else if (!parts.isEmpty() && !parts.at(0).isEmpty())
        text = parts.at(0);
    else
        return 16;
    bool ok = false;
    const double number = text.toDouble(&ok); // C locale: "." is the decimal point
    return ok && std::isfinite(number) ? number : 0;
}
