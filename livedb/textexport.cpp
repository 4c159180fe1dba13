// The four text formats of the grid exports. csv and txt are text files for
// people: UTF-8 without a byte-order mark, lines ended by LF. The htm page is
// UTF-8 as its meta label says: the cells are a live database's text, any
// script at all, which a gb2312 label would promise to hold only as long as
// every reader treats that label as GB18030. The rtf file is 7-bit: every
// character beyond ASCII is a \uN escape any RTF reader decodes.
#include "livedb/gridsink.h"

#include <QDate>

#include <array>
#include <cstring>

namespace livedb {

namespace {

// ---- csv: a caption row, then one line per row, fields quoted when needed ----

// NULL is an empty field, an empty text a quoted empty field; a field is
// quoted when it holds a separator, a quote, a line break or edge blanks.
void appendCsvField(QString &line, const QString &text, bool null)
{
    if (null)
        return;
    bool quote = text.isEmpty() || text.front().isSpace() || text.back().isSpace();
    for (qsizetype i = 0; !quote && i < text.size(); ++i) {
        const QChar c = text.at(i);
        quote = c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }
    if (!quote) {
        line += text;
        return;
    }
    line += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

// The first or the last character of UTF-8 text is a blank as QChar::isSpace()
// sees it (characters beyond the 16-bit range never are).
bool edgeIsSpace(QByteArrayView text, bool last)
{
    qsizetype at = last ? text.size() - 1 : 0;
    if (last)
        while (at > 0 && text.size() - at < 4 && (uchar(text[at]) & 0xC0) == 0x80)
            --at;
    const uchar b0 = uchar(text[at]);
    if (b0 < 0x80)
        return b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d);
    const qsizetype left = text.size() - at;
    char32_t c = b0;
    if (b0 >= 0xE0 && b0 < 0xF0 && left >= 3)
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(uchar(text[at + 1]) & 0x3F) << 6) | (uchar(text[at + 2]) & 0x3F);
    else if (b0 >= 0xC0 && b0 < 0xE0 && left >= 2)
        c = (char32_t(b0 & 0x1F) << 6) | (uchar(text[at + 1]) & 0x3F);
    else if (b0 >= 0x80)
        return false;
    return QChar::isSpace(c);
}

// appendCsvField() on UTF-8 text: the same rules, the same bytes, written at
// out, which has room for twice the text and its two quotes; the end.
char *writeCsvField(char *out, QByteArrayView text)
{
    if (text.isNull())
        return out;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    bool quote = text.isEmpty() || edgeIsSpace(text, false) || edgeIsSpace(text, true);
    // Bytes that call for quotes: , " LF CR.
    static constexpr auto special = [] {
        std::array<bool, 256> table{};
        table[uchar(',')] = table[uchar('"')] = table[uchar('\n')] = table[uchar('\r')] = true;
        return table;
    }();
    for (const char *p = begin; !quote && p != end; ++p)
        quote = special[uchar(*p)];
    if (!quote) {
        memcpy(out, begin, size_t(text.size()));
        return out + text.size();
    }
    *out++ = '"';
    for (const char *p = begin; p != end; ++p) {
        *out++ = *p;
        if (*p == '"')
            *out++ = '"';
    }
    *out++ = '"';
    return out;
}

class CsvSink : public TextFileSink {
public:
    using TextFileSink::TextFileSink;
    Result<void> begin(const QStringList &captions, const QList<QMetaType> &) override
    {
        if (Result<void> opened = open(); !opened)
            return opened;
        m_line.clear();
        for (qsizetype i = 0; i < captions.size(); ++i) {
            if (i)
                m_line += QLatin1Char(',');
            appendCsvField(m_line, captions.at(i), false);
        }
        m_line += QLatin1Char('\n');
        return put(m_line);
    }
    Result<void> row(const QVariantList &cells) override
    {
        m_line.resize(0);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                m_line += QLatin1Char(',');
            const QVariant &v = cells.at(i);
            appendCsvField(m_line, cellText(v), v.isNull());
        }
        m_line += QLatin1Char('\n');
        return put(m_line);
    }
    bool takesCellTexts() const override { return true; }
    Result<void> textRow(const QList<QByteArrayView> &cells) override
    {
        // Room for the worst case (every character a quote), then the bytes written in place.
        qsizetype room = cells.size() + 1;
        for (const QByteArrayView &cell : cells)
            room += 2 * cell.size() + 2;
        QByteArray &out = buffer();
        const qsizetype start = out.size();
        out.resize(start + room);
        char *const first = out.data() + start;
        char *at = first;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                *at++ = ',';
            at = writeCsvField(at, cells.at(i));
        }
        *at++ = '\n';
        out.resize(start + (at - first));
        return written();
    }
    Result<void> finish(ExportReport &) override { return commit(); }

private:
    QString m_line;
};

// ---- txt: tab-separated, a caption row first; a cell's own tabs and line
// breaks become blanks so that every row stays one line of its columns ------

void appendTxtField(QString &line, const QString &text)
{
    for (const QChar c : text)
        line += (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) ? QChar(u' ') : c;
}

class TxtSink : public TextFileSink {
public:
    using TextFileSink::TextFileSink;
    Result<void> begin(const QStringList &captions, const QList<QMetaType> &) override
    {
        if (Result<void> opened = open(); !opened)
            return opened;
        QString line;
        for (qsizetype i = 0; i < captions.size(); ++i) {
            if (i)
                line += QLatin1Char('\t');
            appendTxtField(line, captions.at(i));
        }
        return put(line + QLatin1Char('\n'));
    }
    Result<void> row(const QVariantList &cells) override
    {
        m_line.resize(0);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                m_line += QLatin1Char('\t');
            appendTxtField(m_line, cellText(cells.at(i)));
        }
        m_line += QLatin1Char('\n');
        return put(m_line);
    }
    Result<void> finish(ExportReport &) override { return commit(); }

private:
    QString m_line;
};

// ---- htm: one table, the captions as its head ----------------------------------

void appendHtml(QString &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                break; // CR LF: one break, given by the LF
            out += QLatin1String("<br>");
            break;
        case '\n': out += QLatin1String("<br>"); break;
        default: out += c;
        }
    }
}

bool isNumberValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

class HtmSink : public TextFileSink {
public:
    HtmSink(const QString &fileName, const QString &title) : TextFileSink(fileName), m_title(title) {}
    Result<void> begin(const QStringList &captions, const QList<QMetaType> &) override
    {
        if (Result<void> opened = open(); !opened)
            return opened;
        QString head = QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
        appendHtml(head, m_title);
        head += QStringLiteral(
            "</title>\n<style>\ntable { border-collapse: collapse; }\n"
            "th, td { border: 1px solid #999; padding: 2px 6px; vertical-align: top; }\n"
            "th { background: #eee; }\ntd.n { text-align: right; }\n</style>\n</head>\n<body>\n"
            "<table>\n<thead>\n<tr>");
        for (const QString &caption : captions) {
            head += QLatin1String("<th>");
            appendHtml(head, caption);
            head += QLatin1String("</th>");
        }
        head += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
        return put(head);
    }
    Result<void> row(const QVariantList &cells) override
    {
        m_line = QStringLiteral("<tr>");
        for (const QVariant &v : cells) {
            m_line += isNumberValue(v) ? QLatin1String("<td class=\"n\">") : QLatin1String("<td>");
            appendHtml(m_line, cellText(v));
            m_line += QLatin1String("</td>");
        }
        m_line += QLatin1String("</tr>\n");
        return put(m_line);
    }
    Result<void> finish(ExportReport &) override
    {
        if (Result<void> ended = put(QByteArrayLiteral("</tbody>\n</table>\n</body>\n</html>\n")); !ended)
            return ended;
        return commit();
    }

private:
    QString m_title;
    QString m_line;
};

// ---- rtf: a table on landscape A4, the caption row bold and repeated on
// every page ---------------------------------------------------------------------

// Plain ASCII as it is; \ { } escaped; a line break as \line; other control
// characters dropped; everything else as \uN (signed 16-bit, a surrogate
// pair as two) with '?' as the fallback for readers without Unicode.
void appendRtf(QByteArray &out, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\n') {
            out += "\\line ";
        } else if (c == u'\r') {
            if (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n'))
                out += "\\line ";
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c < 0x20) {
            // not text
        } else if (c < 0x80) {
            out += char(c);
        } else {
            out += "\\u";
            out += QByteArray::number(int(qint16(c)));
            out += "\\'3f";
        }
    }
}

class RtfSink : public TextFileSink {
public:
    RtfSink(const QString &fileName, const QString &title) : TextFileSink(fileName), m_title(title) {}
    Result<void> begin(const QStringList &captions, const QList<QMetaType> &) override
    {
        if (Result<void> opened = open(); !opened)
            return opened;
        // A4 landscape with 2 cm margins: 14570 twips across for the columns.
        const int columns = int(qMax<qsizetype>(1, captions.size()));
        const int width = qMax(900, 14570 / columns);
        m_rowHead = "\\trowd\\trgaph60\\trleft0";
        QByteArray cells;
        for (int i = 1; i <= columns; ++i) {
            cells += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                     "\\clbrdrr\\brdrs\\brdrw10\\cellx";
            cells += QByteArray::number(i * width);
        }
        m_rowCells = cells + '\n';

        QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                          "{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset134 SimSun;}}\n";
        if (!m_title.isEmpty()) {
            head += "{\\info{\\title ";
            appendRtf(head, m_title);
            head += "}}\n";
        }
        head += "\\paperw16838\\paperh11906\\landscape\\margl1134\\margr1134\\margt1134\\margb1134\n"
                "\\f0\\fs20\n";
        head += m_rowHead + "\\trhdr" + m_rowCells;
        for (const QString &caption : captions) {
            head += "\\pard\\intbl\\b ";
            appendRtf(head, caption);
            head += "\\b0\\cell\n";
        }
        head += "\\row\n";
        return put(head);
    }
    Result<void> row(const QVariantList &cells) override
    {
        m_line = m_rowHead + m_rowCells;
        for (const QVariant &v : cells) {
            m_line += isNumberValue(v) ? "\\pard\\intbl\\qr " : "\\pard\\intbl ";
            appendRtf(m_line, cellText(v));
            m_line += "\\cell\n";
        }
        m_line += "\\row\n";
        return put(m_line);
    }
    Result<void> finish(ExportReport &) override
    {
        if (Result<void> ended = put(QByteArrayLiteral("\\pard\\par\n}\n")); !ended)
            return ended;
        return commit();
    }

private:
    QString m_title;
    QByteArray m_rowHead;
    QByteArray m_rowCells;
    QByteArray m_line;
};

} // namespace

std::unique_ptr<GridSink> makeTextSink(GridFormat format, const QString &fileName, const QString &title)
{
    switch (format) {
    case GridFormat::Txt:
        return std::make_unique<TxtSink>(fileName);
    case GridFormat::Htm:
        return std::make_unique<HtmSink>(fileName, title);
    case GridFormat::Rtf:
        return std::make_unique<RtfSink>(fileName, title);
    default:
        return std::make_unique<CsvSink>(fileName);
    }
}

} // namespace livedb
