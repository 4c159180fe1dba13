#include "common/RtfToHtmUnit.h"

#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <atomic>
#include <limits>

namespace {

// The default font number (\deff). It starts at 0 with the program and is not
// reset between conversions: a conversion whose header has no \deff uses the
// number the last conversion read. It is the only state shared by conversions.
std::atomic<int> g_defaultFont{0};

// Style flag bits.
enum : unsigned {
    BoldOpen = 2,
    ItalicOpen = 4,
    UnderlineOpen = 8,
    ParagraphReset = 16,
    Centred = 32,
    RightAligned = 64,
};

// Font state of TFontFmt.
enum : int { FontNone = 0, FontPending = 1, FontOpen = 2 };
// Paragraph state.
enum : int { ParagraphNone = 0, ParagraphOpen = 2, ParagraphPending = 3 };
// Reader state: header text is ignored; after a formatting word text may start.
enum : int { ReaderHeader = 0, ReaderFormatting = 1, ReaderText = 2 };

// One entry of the font table.
struct TFontTbl {
    int number = 0;
    QByteArray name;
};

// The current font: each attribute is empty or a complete HTML attribute with
// its leading blank.
struct TFontFmt {
    QByteArray face;
    int state = FontNone;
    QByteArray size;
    QByteArray color;
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A run of decimal digits as a signed 32-bit number; false when empty or too large.
bool toInt(const QByteArray &digits, int &value)
{
    if (digits.isEmpty())
        return false;
    qint64 v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > std::numeric_limits<int>::max())
            return false;
    }
    value = int(v);
    return true;
}

int toIntOr(const QByteArray &digits, int fallback)
{
    int v = fallback;
    return toInt(digits, v) ? v : fallback;
}

// Characters that may form a control word: printable ASCII except blanks,
// digits, backslash and braces.
bool isWordChar(unsigned char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '[') || (c >= ']' && c <= 'z') || c == '|'
        || c == '~';
}

// Every occurrence of before, left to right without overlaps, replaced by after; one pass.
QByteArray replaceAll(const QByteArray &text, QByteArrayView before, QByteArrayView after)
{
    if (text.indexOf(before) < 0)
        return text;
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype hit = text.indexOf(before, from);
        if (hit < 0)
            break;
        out.append(text.constData() + from, hit - from);
        out.append(after);
        from = hit + before.size();
    }
    out.append(text.constData() + from, text.size() - from);
    return out;
}

// The state of one conversion. A fresh object is used for every call, so
// conversions never see each other's tables, flags or output.
class RtfConverter {
public:
    QByteArray convert(const QByteArray &rtf);

private:
    static QByteArray decodeHexEscapes(const QByteArray &in);
    static QByteArray readControlWord(const QByteArray &t, qsizetype end, qsizetype &pos);
    static QByteArray readNumber(const QByteArray &t, qsizetype end, qsizetype &pos);
    void readFontTable(const QByteArray &t, qsizetype end, qsizetype &pos);
    void readColorTable(const QByteArray &t, qsizetype end, qsizetype &pos);
    void applyControlWord(const QByteArray &word, const QByteArray &t, qsizetype end, qsizetype &pos);
    void openParagraph();
    void openFont();
    QByteArray faceAttr(const QByteArray &number) const;
    static QByteArray sizeAttr(const QByteArray &number);
    QByteArray colorAttr(const QByteArray &number) const;
    static QByteArray faceOf(const QByteArray &name);
    static QByteArray blanksOutsideTags(const QByteArray &html);

    QList<TFontTbl> m_fonts;
    QHash<int, qsizetype> m_firstFont; // font number -> index of its first entry
    QList<quint32> m_colors;           // colour value by position
    TFontFmt m_font;
    unsigned m_flags = 0;
    int m_paragraph = ParagraphNone;
    int m_reader = ReaderHeader;
    int m_defaultFont = 0;
    QByteArray m_out;
};

// Hex escapes become the bytes they name, so a double-byte character comes out
// as its two bytes in the RTF's code page. The last character of the input is
// not copied; the two digits of an escape may still be read from it.
QByteArray RtfConverter::decodeHexEscapes(const QByteArray &in)
{
    const qsizetype n = in.size();
    QByteArray out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n - 1) {
        if (in[i] == '\\' && in[i + 1] == '\'') {
            const int hi = i + 2 < n ? hexDigit(in[i + 2]) : -1;
            const int lo = i + 3 < n ? hexDigit(in[i + 3]) : -1;
            out.append(hi >= 0 && lo >= 0 ? char(hi * 16 + lo) : '\0');
            i += 4;
        } else {
            out.append(in[i]);
            ++i;
        }
    }
    return out;
}

// Reads the control word at pos (a backslash, or whatever the caller stands on):
// "\word" without its number, or an escaped "\", "{" or "}" alone. A blank
// directly after the word is consumed.
QByteArray RtfConverter::readControlWord(const QByteArray &t, qsizetype end, qsizetype &pos)
{
    if (pos >= end)
        return {};
    ++pos;
    while (pos < end && t[pos] == ' ')
        ++pos;
    if (pos < end && (t[pos] == '\\' || t[pos] == '{' || t[pos] == '}'))
        return QByteArray(1, t[pos++]);
    const qsizetype start = pos;
    while (pos < end && isWordChar(static_cast<unsigned char>(t[pos])))
        ++pos;
    QByteArray word = '\\' + t.mid(start, pos - start);
    if (pos < end && t[pos] == ' ')
        ++pos;
    return word;
}

// The decimal digits at pos (no sign), possibly none; a following blank stays.
QByteArray RtfConverter::readNumber(const QByteArray &t, qsizetype end, qsizetype &pos)
{
    const qsizetype start = pos;
    while (pos < end && t[pos] >= '0' && t[pos] <= '9')
        ++pos;
    return t.mid(start, pos - start);
}

// Reads {\fonttbl ...} up to and past its closing brace. Each "{\fN ... name;}"
// at depth 1 adds an entry; the name starts after the first blank following
// the number. Then the entry at the default font's position in the table gives
// the current face.
void RtfConverter::readFontTable(const QByteArray &t, qsizetype end, qsizetype &pos)
{
    while (pos < end && t[pos] == ' ')
        ++pos;
    int depth = 0;
    while (pos < end && depth != -1) {
        if (t[pos] == '{') {
            ++depth;
            ++pos;
        } else if (t[pos] == '}') {
            --depth;
        }
        if (depth == 1) {
            if (readControlWord(t, end, pos) != "\\f")
                continue;
            const QByteArray number = readNumber(t, end, pos);
            --pos; // the word "\f" was read, so this stays within it
            while (pos < end && t[pos] != ' ')
                ++pos;
            if (pos < end)
                ++pos;
            const qsizetype start = pos;
            while (pos < end && t[pos] != ';')
                ++pos;
            const QByteArray name = t.mid(start, pos - start);
            if (pos < end)
                ++pos;
            int n = -1;
            if (toInt(number, n)) {
                m_fonts.append({n, name});
                if (!m_firstFont.contains(n))
                    m_firstFont.insert(n, m_fonts.size() - 1);
            }
        } else {
            ++pos;
        }
    }
    pos = qMin(pos, end);
    if (m_defaultFont >= 0 && m_defaultFont < m_fonts.size())
        m_font.face = faceOf(m_fonts.at(m_defaultFont).name);
}

// Reads the entries of {\colortbl ...} up to its closing brace, which stays.
// An entry is what precedes each ";": "\redN", "\greenN" and "\blueN" make up
// its value, an empty entry is black.
void RtfConverter::readColorTable(const QByteArray &t, qsizetype end, qsizetype &pos)
{
    while (pos < end && t[pos] == ' ')
        ++pos;
    qsizetype counter = 0;
    QByteArray collected;
    while (pos < end) {
        const char c = t[pos];
        if (c == '}')
            break;
        if (c != ';') {
            if (c != ' ')
                collected.append(c);
            ++pos;
            continue;
        }
        ++pos;
        quint32 value = 0; // wraps like the 32-bit sum it stands for
        qsizetype j = 0;
        const qsizetype cend = collected.size();
        while (j < cend) {
            const QByteArray word = readControlWord(collected, cend, j);
            const quint32 n = quint32(toIntOr(readNumber(collected, cend, j), 0));
            if (word == "\\red")
                value += n * 65536u;
            else if (word == "\\green")
                value += n * 256u;
            else if (word == "\\blue")
                value += n;
        }
        // Lookups take the first entry with a position; a later table only
        // adds positions the earlier ones did not reach.
        if (counter == m_colors.size())
            m_colors.append(value);
        ++counter;
        collected.clear();
    }
}

void RtfConverter::applyControlWord(const QByteArray &word, const QByteArray &t, qsizetype end,
                                    qsizetype &pos)
{
    const QByteArray w = word.toLower();
    const QByteArray number = readNumber(t, end, pos);
    if (w.isEmpty())
        return;

    if (w == "\\deff") {
        m_defaultFont = toIntOr(number, 0);
        g_defaultFont.store(m_defaultFont, std::memory_order_relaxed);
        return;
    }
    if (w == "\\fonttbl") {
        readFontTable(t, end, pos);
        return;
    }
    if (w == "\\colortbl") {
        readColorTable(t, end, pos);
        return;
    }

    if (m_reader == ReaderHeader
        && (w == "\\pard" || w == "\\viewkind" || w == "\\uc" || w == "\\fs" || w == "\\f"
            || w == "\\cf"))
        m_reader = ReaderFormatting;

    auto setAttr = [this](QByteArray &current, const QByteArray &value) {
        if (value != current) {
            current = value;
            m_font.state = FontPending;
        }
    };
    auto toggle = [this, &number](const char *open, const char *close, unsigned flag) {
        if (number.isEmpty()) {
            m_out.append(open);
            m_flags |= flag;
        } else {
            m_out.append(close);
            m_flags &= ~flag;
        }
    };

    if (w == "\\cf") {
        setAttr(m_font.color, colorAttr(number));
    } else if (w == "\\f") {
        setAttr(m_font.face, faceAttr(number));
    } else if (w == "\\fs") {
        setAttr(m_font.size, sizeAttr(number));
    } else if (w == "\\b") {
        toggle("<B>", "</B>", BoldOpen);
    } else if (w == "\\i") {
        toggle("<I>", "</I>", ItalicOpen);
    } else if (w == "\\ul") {
        toggle("<U>", "</U>", UnderlineOpen);
    } else if (w == "\\ulnone") {
        m_out.append("</U>");
        m_flags &= ~UnderlineOpen;
    } else if (w == "\\pard") {
        m_flags |= ParagraphReset;
        if (m_paragraph == ParagraphOpen)
            m_out.append("</P>");
        m_paragraph = ParagraphPending;
        m_font.state = FontPending;
    } else if (w == "\\qc") {
        m_flags |= Centred;
    } else if (w == "\\qr") {
        m_flags |= RightAligned;
    } else if (w == "\\par") {
        m_out.append("<BR>");
    }
}

void RtfConverter::openParagraph()
{
    m_paragraph = ParagraphOpen;
    if (m_flags & Centred)
        m_out.append("<P align=center>");
    else if (m_flags & RightAligned)
        m_out.append("<P align=right>");
    else
        m_out.append("<P align=left>");
    m_flags &= ~(ParagraphReset | Centred | RightAligned);
}

void RtfConverter::openFont()
{
    m_out.append("<Font");
    m_out.append(m_font.face);
    m_out.append(m_font.size);
    m_out.append(m_font.color);
    m_out.append('>');
    m_font.state = FontOpen;
}

QByteArray RtfConverter::faceOf(const QByteArray &name)
{
    return " face=\"" + name + '"';
}

QByteArray RtfConverter::faceAttr(const QByteArray &number) const
{
    const auto it = m_firstFont.constFind(toIntOr(number, -1));
    return it == m_firstFont.constEnd() ? QByteArray() : faceOf(m_fonts.at(*it).name);
}

// Half-points to the HTML font size.
QByteArray RtfConverter::sizeAttr(const QByteArray &number)
{
    const int points = toIntOr(number, 0) / 2;
    char size = '6';
    if (points >= 1 && points <= 10)
        size = '1';
    else if (points >= 11 && points <= 14)
        size = '2';
    else if (points >= 15 && points <= 20)
        size = '3';
    else if (points >= 21 && points <= 25)
        size = '4';
    else if (points >= 26 && points <= 30)
        size = '5';
    return QByteArray(" size=") + size;
}

// The colour at a table position as six upper-case hex digits (red, green, blue).
QByteArray RtfConverter::colorAttr(const QByteArray &number) const
{
    const int n = toIntOr(number, -1);
    if (n < 0 || n >= m_colors.size())
        return {};
    return " color=#" + QByteArray::number(m_colors.at(n) & 0xFFFFFFu, 16).toUpper().rightJustified(6, '0');
}

// Blanks outside tags become "&nbsp;". Angle brackets are counted as they come,
// so a '<' typed in the text keeps the blanks up to the next '>' as blanks.
QByteArray RtfConverter::blanksOutsideTags(const QByteArray &html)
{
    QByteArray out;
    out.reserve(html.size() + html.size() / 4);
    qsizetype depth = 0;
    for (char c : html) {
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        if (c == ' ' && depth == 0)
            out.append("&nbsp;");
        else
            out.append(c);
    }
    return out;
}

QByteArray RtfConverter::convert(const QByteArray &rtf)
{
    m_defaultFont = g_defaultFont.load(std::memory_order_relaxed);

    // A paragraph mark directly followed by a paragraph reset gives no line break.
    QByteArray text = decodeHexEscapes(rtf);
    text = replaceAll(text, "\\par\\pard", "\\pard");
    text = replaceAll(text, "\\par\r\n\\pard", "\\pard");

    // The last character of the text is not read.
    const qsizetype end = text.size() - 1;
    qsizetype pos = 0;
    while (pos < end) {
        const char c = text[pos];
        if (m_reader == ReaderText) {
            if (m_paragraph == ParagraphPending)
                openParagraph();
            if (m_font.state == FontPending)
                openFont();
            if (c == '\\') {
                const QByteArray word = readControlWord(text, end, pos);
                if (word == "\\" || word == "{" || word == "}") {
                    m_out.append(word);
                } else {
                    // A font switch or a new paragraph closes the font tag at once;
                    // the next text opens a new one.
                    if (word == "\\f" || word == "\\fs" || word == "\\cf" || word == "\\pard") {
                        m_out.append("</Font>");
                        m_font.state = FontNone;
                        m_reader = ReaderFormatting;
                    }
                    applyControlWord(word, text, end, pos);
                }
            } else {
                if (c != '{' && c != '}')
                    m_out.append(c);
                ++pos;
            }
        } else if (m_reader == ReaderFormatting && c != '\\' && c != '{' && c != '}' && c != '\r'
                   && c != '\n') {
            // Text starts here; one blank separating it from the last word is dropped.
            m_reader = ReaderText;
            if (c == ' ')
                ++pos;
        } else if (c == '\\') {
            const QByteArray word = readControlWord(text, end, pos);
            applyControlWord(word, text, end, pos);
        } else {
            ++pos;
        }
    }

    if (m_flags & BoldOpen)
        m_out.append("</B>");
    if (m_flags & ItalicOpen)
        m_out.append("</I>");
    if (m_flags & UnderlineOpen)
        m_out.append("</U>");
    if (m_paragraph == ParagraphOpen)
        m_out.append("</P>");
    return blanksOutsideTags(m_out);
}

// The code page named by \ansicpg, GB2312 (read as GB18030) when none is given.
QByteArray codePageOf(const QString &rtf)
{
    static const QString kWord = QStringLiteral("\\ansicpg");
    const qsizetype at = rtf.indexOf(kWord, 0, Qt::CaseInsensitive);
    if (at < 0)
        return "GB18030";
    qsizetype i = at + kWord.size();
    QByteArray digits;
    while (i < rtf.size() && rtf.at(i) >= u'0' && rtf.at(i) <= u'9')
        digits.append(char(rtf.at(i++).unicode()));
    int cp = 0;
    if (!toInt(digits, cp))
        return "GB18030";
    switch (cp) {
    case 936:
        return "GB18030";
    case 1252:
        return "windows-1252";
    case 950:
        return "Big5";
    case 932:
        return "Shift_JIS";
    case 65001:
        return "UTF-8";
    default:
        break;
    }
    for (const QByteArray &name : {"windows-" + QByteArray::number(cp), "cp" + QByteArray::number(cp)}) {
        if (QStringEncoder(name.constData()).isValid() && QStringDecoder(name.constData()).isValid())
            return name;
    }
    return "GB18030";
}

} // namespace

QByteArray rtfToHtmlBytes(const QByteArray &rtf)
{
    if (rtf.isEmpty() || rtf.at(0) != '{')
        return {};
    // Each call has its own converter, so a nested call (or one on another
    // thread) converts normally instead of being turned away to protect a
    // running conversion; only the default font number is shared.
    RtfConverter converter;
    return converter.convert(rtf);
}

QString rtfToHtml(const QString &rtf)
{
    if (rtf.isEmpty() || rtf.at(0) != u'{')
        return {};
    // The scanner works on the bytes of the RTF's code page, so hex escapes
    // turn into characters of that code page when the result is decoded.
    const QByteArray codePage = codePageOf(rtf);
    QStringEncoder encoder(codePage.constData());
    QStringDecoder decoder(codePage.constData());
    const QByteArray bytes = encoder.encode(rtf);
    return decoder.decode(rtfToHtmlBytes(bytes));
}
