/*
 * Filters HTML taken from the catalog into a fragment that only formats. sanitizeHtml walks the
 * text once. Well-formed character references are kept, and a lone '&' or a '<' that starts no tag
 * is escaped. Comments and declarations are removed. Each tag is read by parseTag into a Tag and
 * is then dropped, dropped together with its content, or rebuilt by rebuildTag from the allowed
 * attributes. Attribute values are decoded by decodeEntities before they are judged, so style and
 * href are checked as the browser reads them, and they are escaped again on output. Links survive
 * only with an http, https or mailto address.
 */
#include "common/htmlsanitize.h"

#include <QList>
#include <QSet>
#include <QStringList>

namespace {

// ASCII only, so a tag, attribute or entity name starting with any other letter is not recognised.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The HTML whitespace set. Other Unicode spaces count as ordinary characters.
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
        || c == QLatin1Char('\f');
}

// A tag is kept, after rebuilding, only when its lower-cased name is here. A tag found neither
// here nor in droppedWithContent is removed, but its content stays as text.
const QSet<QString> &allowedTags()
{
    static const QSet<QString> tags = {
        "a",     "b",     "i",     "u",    "s",          "em",     "strong", "strike", "sub",  "sup",
        "small", "big",   "tt",    "code", "pre",        "center", "blockquote", "br",   "hr",   "p",
        "div",   "span",  "font",  "nobr", "table",      "thead",  "tbody",  "tfoot",  "tr",   "td",
        "th",    "caption", "ul",  "ol",   "li",         "h1",     "h2",     "h3",     "h4",   "h5",
        "h6",
    };
    return tags;
}

// Elements whose content is never text for the reader: they go whole.
const QSet<QString> &droppedWithContent()
{
    static const QSet<QString> tags = {
        "script", "style",   "iframe",   "frame",    "frameset", "object", "embed", "applet", "noscript",
        "noembed", "noframes", "textarea", "title",  "xmp",      "template", "svg", "math",   "head",
        "select",
    };
    return tags;
}

const QSet<QString> &allowedAttributes()
{
    // Compared lower-cased in rebuildTag. No event handler, href or src is listed, so every such
    // attribute is removed; <a> gets its href back separately.
    static const QSet<QString> attrs = {
        "align",  "valign",      "color",       "face",    "size",        "width",           "height",
        "colspan", "rowspan",    "border",      "cellspacing", "cellpadding", "bgcolor",     "nowrap",
        "style",  "title",       "bordercolor", "bordercolordark", "bordercolorlight",
    };
    return attrs;
}

// Length of the entity starting at text[i] ('&'), 0 when none starts there.
qsizetype entityLength(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    qsizetype j = i + 1;
    if (j < n && text.at(j) == QLatin1Char('#')) {
        ++j;
        const bool hex = j < n && (text.at(j) == QLatin1Char('x') || text.at(j) == QLatin1Char('X'));
        if (hex)
            ++j;
        const qsizetype start = j;
        while (j < n && (hex ? isHexDigit(text.at(j)) : isAsciiDigit(text.at(j))))
            ++j;
        if (j == start)
            return 0;
    } else {
        if (j >= n || !isAsciiLetter(text.at(j)))
            return 0;
        while (j < n && (isAsciiLetter(text.at(j)) || isAsciiDigit(text.at(j))))
            ++j;
    }
    // The reference must end with ';'. For '&#x41;' the loop stops at ';' with j = i + 5, giving
    // length 6. '&amp' without ';' gives 0, and so does '&#;', where no digit follows.
    return j < n && text.at(j) == QLatin1Char(';') ? j + 1 - i : 0;
}

// An attribute value as the browser reads it: character references decoded.
QString decodeEntities(const QString &value)
{
    // Only these names are decoded, case ignored; any other named reference is copied as written.
    // A value spelled with &colon; or &tab; is therefore judged by the characters it stands for.
    static const QList<QPair<QString, QChar>> named = {
        {"amp", QLatin1Char('&')}, {"lt", QLatin1Char('<')},   {"gt", QLatin1Char('>')},
        {"quot", QLatin1Char('"')}, {"apos", QLatin1Char('\'')}, {"nbsp", QChar(0xA0)},
        {"colon", QLatin1Char(':')}, {"tab", QLatin1Char('\t')}, {"newline", QLatin1Char('\n')},
    };
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size();) {
        const qsizetype len = value.at(i) == QLatin1Char('&') ? entityLength(value, i) : 0;
        if (len == 0) {
            out += value.at(i++);
            continue;
        }
        const QString body = value.mid(i + 1, len - 2);
        bool decoded = false;
        if (body.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X'));
            // toUInt fails on a number too long for uint. Zero and codes above 0x10FFFF are
            // refused as well, and such a reference stays as written.
            const uint code = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF) {
                // A code above U+FFFF becomes a surrogate pair in the result.
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                decoded = true;
            }
        } else {
            for (const auto &e : named)
                if (body.compare(e.first, Qt::CaseInsensitive) == 0) {
                    out += e.second;
                    decoded = true;
                    break;
                }
        }
        if (!decoded)
            out += value.mid(i, len);
        i += len;
    }
    return out;
}

// A style that only formats: no loading, no scripting, no covering the page.
bool isHarmlessStyle(const QString &style)
{
    // Whitespace is removed before matching, so 'url (' still contains 'url('.
    QString s;
    for (const QChar c : style.toLower())
        if (!isSpace(c))
            s += c;
    static const char *const bad[] = {"url(", "expression", "javascript", "vbscript", "behavior", "binding",
                                      "import", "position", "\\", "/*", "&", "<", ">", "@"};
    for (const char *b : bad)
        if (s.contains(QLatin1String(b)))
            return false;
    // Checked on the original text: CR, LF and form feed were removed above but still refuse the
    // style here. Only tab passes.
    for (const QChar c : style)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return false;
    return true;
}

struct Attribute {
    QString name;      // as written
    QString value;     // decoded
    QChar quote;       // '"', '\'' or null when unquoted
    // False for a bare attribute such as 'nowrap', which rebuildTag writes back without '='.
    bool hasValue = false;
};

struct Tag {
    QString name; // as written
    bool closing = false;
    bool selfClosing = false;
    QList<Attribute> attributes;
};

// Reads the tag starting at text[i] ('<'). False when no tag starts there
// (the '<' is then text). *end is the position after the tag; a tag that
// never closes runs to the end of the text.
bool parseTag(const QString &text, qsizetype i, Tag *tag, qsizetype *end)
{
    const qsizetype n = text.size();
    qsizetype j = i + 1;
    if (j < n && text.at(j) == QLatin1Char('/')) {
        tag->closing = true;
        ++j;
    }
    // A '<' (or '</') not followed by an ASCII letter is not a tag, e.g. '<3' or '< b'. The caller
    // then escapes the '<'.
    if (j >= n || !isAsciiLetter(text.at(j)))
        return false;
    const qsizetype nameStart = j;
    while (j < n && (isAsciiLetter(text.at(j)) || isAsciiDigit(text.at(j))))
        ++j;
    tag->name = text.mid(nameStart, j - nameStart);
    while (j < n) {
        const QChar c = text.at(j);
        if (c == QLatin1Char('>')) {
            // For '<br/>' the character before '>' is '/'. '<a href=x/>' also counts as
            // self-closing, because the unquoted value took the '/'.
            tag->selfClosing = j > 0 && text.at(j - 1) == QLatin1Char('/');
            *end = j + 1;
            return true;
        }
        // Whitespace and stray '/' between attributes are skipped.
        if (isSpace(c) || c == QLatin1Char('/')) {
            ++j;
            continue;
        }
        Attribute a;
        const qsizetype attrStart = j;
        ++j; // a first '=' belongs to the name, as browsers read it
        while (j < n && !isSpace(text.at(j)) && text.at(j) != QLatin1Char('/') && text.at(j) != QLatin1Char('>')
               && text.at(j) != QLatin1Char('='))
            ++j;
        a.name = text.mid(attrStart, j - attrStart);
        qsizetype k = j;
        while (k < n && isSpace(text.at(k)))
            ++k;
        // A name followed by '=', with optional spaces around it, takes a value. Otherwise the
        // attribute keeps hasValue false.
        if (k < n && text.at(k) == QLatin1Char('=')) {
            ++k;
            while (k < n && isSpace(text.at(k)))
                ++k;
            a.hasValue = true;
            if (k < n && (text.at(k) == QLatin1Char('"') || text.at(k) == QLatin1Char('\''))) {
                a.quote = text.at(k);
                const qsizetype close = text.indexOf(a.quote, k + 1);
                // Without a closing quote the rest of the text is consumed. The empty name tells
                // the caller to drop the tag.
                if (close < 0) {
                    *end = n;
                    tag->attributes.clear();
                    tag->name.clear(); // unterminated: nothing of it is kept
                    return true;
                }
                a.value = decodeEntities(text.mid(k + 1, close - k - 1));
                j = close + 1;
            } else {
                const qsizetype valueStart = k;
                // An unquoted value ends only at whitespace or '>', so quotes, '=' and '/' inside
                // it stay part of it.
                while (k < n && !isSpace(text.at(k)) && text.at(k) != QLatin1Char('>'))
                    ++k;
                a.value = decodeEntities(text.mid(valueStart, k - valueStart));
                j = k;
            }
        }
        tag->attributes.append(a);
    }
    // No closing '>': browsers drop such a tag with the rest of the text.
    *end = n;
    // True is still returned so the caller moves to end instead of escaping the '<'. The empty
    // name makes sanitizeHtml skip the tag.
    tag->name.clear();
    return true;
}

QString escapeAttributeValue(const QString &value, QChar quote)
{
    // escapeHtml leaves apostrophes alone. Inside single quotes they become &#39;, while &quot;
    // already covers double quotes.
    QString out = escapeHtml(value);
    if (quote == QLatin1Char('\''))
        out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

// Values made only of these characters are written unquoted, e.g. width=100% or color=#ff0000. An
// empty value returns false, so 'x=' comes out as x="".
bool isPlainUnquoted(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value)
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || QStringLiteral("#%._,:;+-").contains(c)))
            return false;
    return true;
}

QString rebuildTag(const Tag &tag)
{
    QString out = QLatin1Char('<') + tag.name;
    for (const Attribute &a : tag.attributes) {
        // Checked lower-cased but written as given. A style that fails isHarmlessStyle drops only
        // that attribute, not the tag.
        const QString name = a.name.toLower();
        if (!allowedAttributes().contains(name))
            continue;
        if (name == QLatin1String("style") && !isHarmlessStyle(a.value))
            continue;
        out += QLatin1Char(' ') + a.name;
        if (!a.hasValue)
            continue;
        // The original quote is kept. Unquoted values that are not plain get double quotes, so the
        // rebuilt tag cannot be split by its values.
        if (!a.quote.isNull())
            out += QLatin1Char('=') + a.quote + escapeAttributeValue(a.value, a.quote) + a.quote;
        else if (isPlainUnquoted(a.value))
            out += QLatin1Char('=') + a.value;
        else
            out += QStringLiteral("=\"") + escapeHtml(a.value) + QLatin1Char('"');
    }
    if (tag.selfClosing)
        out += QLatin1Char('/');
    return out + QLatin1Char('>');
}

} // namespace

QString escapeHtml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendEscapedHtml(out, text);
    return out;
}

void appendEscapedHtml(QString &out, QStringView text)
{
    // Runs without a special character are appended whole.
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // One comparison passes most characters: nothing above '>' needs escaping, and below it
        // only '&', '<', '>' and '"' do.
        if (c > '>' || (c != '&' && c != '<' && c != '>' && c != '"'))
            continue;
        // The plain run since the last special character is appended in one piece before its
        // escape.
        out.append(text.mid(from, i - from));
        switch (c) {
        case '&': out.append(QLatin1StringView("&amp;")); break;
        case '<': out.append(QLatin1StringView("&lt;")); break;
        case '>': out.append(QLatin1StringView("&gt;")); break;
        default: out.append(QLatin1StringView("&quot;")); break;
        }
        from = i + 1;
    }
    out.append(text.mid(from));
}

bool isWebLink(const QString &address)
{
    const QString a = address.trimmed();
    for (const QChar c : a)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || a.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || a.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

QString sanitizeHtml(const QString &html)
{
    QString out;
    out.reserve(html.size());
    QList<bool> openLinks; // one entry per open <a>: whether its tag was kept
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html.at(i);
        // A well-formed reference is copied undecoded. A lone '&', as in 'A & B', becomes &amp;.
        if (c == QLatin1Char('&')) {
            const qsizetype len = entityLength(html, i);
            if (len > 0) {
                out += html.mid(i, len);
                i += len;
            } else {
                out += QStringLiteral("&amp;");
                ++i;
            }
            continue;
        }
        if (c != QLatin1Char('<')) {
            out += c;
            ++i;
            continue;
        }
        // Comments, declarations and processing instructions go.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype e = html.indexOf(QLatin1String("-->"), i + 4);
            i = e < 0 ? n : e + 3;
            continue;
        }
        // '<!' and '<?' forms end at the first '>', or remove the rest of the text when there is
        // none.
        if (i + 1 < n && (html.at(i + 1) == QLatin1Char('!') || html.at(i + 1) == QLatin1Char('?'))) {
            const qsizetype e = html.indexOf(QLatin1Char('>'), i + 2);
            i = e < 0 ? n : e + 1;
            continue;
        }
        Tag tag;
        qsizetype end = i;
        if (!parseTag(html, i, &tag, &end)) {
            out += QStringLiteral("&lt;");
            ++i;
            continue;
        }
        i = end;
        const QString name = tag.name.toLower();
        // An empty name marks a tag that parseTag could not finish. It is dropped and scanning
        // resumes at end.
        if (name.isEmpty())
            continue;
        if (!tag.closing && droppedWithContent().contains(name)) {
            // Everything up to the first '</name' (case ignored) and its '>' goes, or the rest of
            // the text when there is none. Nested elements of the same name therefore end at the
            // first close. A lone closing tag of such a name is simply dropped below.
            const qsizetype close = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            const qsizetype gt = close < 0 ? -1 : html.indexOf(QLatin1Char('>'), close);
            i = gt < 0 ? n : gt + 1;
            continue;
        }
        if (!allowedTags().contains(name))
            continue;
        if (name == QLatin1String("a")) {
            if (tag.closing) {
                // </a> is written only when its opening link was kept. A closing with no open link
                // is dropped.
                if (!openLinks.isEmpty() && openLinks.takeLast())
                    out += QStringLiteral("</") + tag.name + QLatin1Char('>');
                continue;
            }
            QString href;
            bool hasHref = false;
            // Only the first href counts, and the link is rebuilt with it alone, so every other
            // attribute of <a> is dropped.
            for (const Attribute &a : std::as_const(tag.attributes))
                if (a.name.compare(QLatin1String("href"), Qt::CaseInsensitive) == 0 && !hasHref) {
                    href = a.value.trimmed();
                    hasHref = true;
                }
            // When the link is not kept, only the tag disappears and its text stays.
            const bool keep = hasHref && isWebLink(href);
            if (keep)
                out += QLatin1Char('<') + tag.name + QStringLiteral(" href=\"") + escapeHtml(href) + QStringLiteral("\">");
            // '<a/>' opens nothing, so nothing is pushed that a later </a> could pop.
            if (!tag.selfClosing)
                openLinks.append(keep);
            continue;
        }
        // Closing tags of allowed elements are written as they come, without matching them to
        // openings.
        if (tag.closing)
            out += QStringLiteral("</") + tag.name + QLatin1Char('>');
        else
            out += rebuildTag(tag);
    }
    // A kept link left open must not reach into the page's own markup.
    for (const bool kept : std::as_const(openLinks))
        if (kept)
            out += QStringLiteral("</a>");
    return out;
}
