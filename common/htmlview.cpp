#include "common/htmlview.h"

#include "common/apppaths.h"
#include "common/htmlsanitize.h"
#include "common/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QVarLengthArray>

#include <algorithm>

namespace {
// Paragraphs of converted descriptions sit in table cells: no margins.
const QString kParagraphRule = QStringLiteral("p { margin-top: 0px; margin-bottom: 0px; }");
} // namespace

HtmlView::HtmlView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Lines break between words (and after a path's separators), never inside
    // a name or a type: a cell grows for its longest word instead.
    setWordWrapMode(QTextOption::WordWrap);
    document()->setDefaultStyleSheet(kParagraphRule);
    // Pages are printed matter: dark text on a light ground under every
    // colour scheme, as their own colours (grey title rows, red links) assume.
    QPalette paper = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        paper.setColor(g, QPalette::Base, Qt::white);
        paper.setColor(g, QPalette::Text, g == QPalette::Disabled ? QColor(Qt::darkGray) : QColor(Qt::black));
        paper.setColor(g, QPalette::Link, QColor(0, 0, 238));
        paper.setColor(g, QPalette::LinkVisited, QColor(85, 26, 139));
    }
    setPalette(paper);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::onAnchor);
}

bool HtmlView::loadPage(const QString &pathOrAddress)
{
    if (pathOrAddress.isEmpty() || pathOrAddress == QLatin1String("about:blank")) {
        m_address = pathOrAddress;
        setHtml(QString());
        return true;
    }
    // A page file is a path; characters such as '#' in a table's file name are part of it.
    const QString path = QFileInfo(pathOrAddress).isAbsolute()
        ? pathOrAddress
        : QUrl::fromUserInput(pathOrAddress, QString(), QUrl::AssumeLocalFile).toLocalFile();
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    m_address = pathOrAddress;
    const QByteArray data = f.readAll();
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_-]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString charset = charsetRe.match(QString::fromLatin1(data.left(2048))).captured(1).toLower();
    if (charset == QLatin1String("gb2312") || charset == QLatin1String("gbk") || charset.isEmpty())
        charset = QStringLiteral("GB18030");
    QStringDecoder dec(charset.toLatin1().constData());
    if (!dec.isValid())
        dec = QStringDecoder(QStringDecoder::Utf8);
    document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(f).absolutePath() + QLatin1Char('/')));
    showHtml(dec.decode(data));
    return true;
}

void HtmlView::showPage(const QString &path, const QString &html)
{
    m_address = path;
    document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/')));
    showHtml(html);
}

void HtmlView::setSharedStyles(const QStringList &styles)
{
    m_sharedStyles.clear();
    // A style that could reach beyond its rule in a style sheet, or that the
    // page could not write inside quotes as it is, is never shared.
    for (const QString &style : styles) {
        const bool plain = !style.isEmpty() && !style.contains(QLatin1String("/*"))
            && std::none_of(style.cbegin(), style.cend(), [](QChar c) {
                   return QStringView(u"{}<>&\"'\\").contains(c);
               });
        if (plain)
            m_sharedStyles << style;
    }
}

void HtmlView::setBody(const QString &html)
{
    showHtml(html);
    scrollToTop();
}

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// a equals the lower-case ASCII word b as QString::toLower() compares them.
bool isWord(QStringView a, QLatin1StringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t c = a[i].unicode();
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != char16_t(uchar(b.at(i).toLatin1())))
            return false;
    }
    return true;
}

// Two attribute names are the same name: equal once lower-cased.
bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return a.toString().toLower() == b.toString().toLower();
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

// What the view does beyond the fixes with a page that has no style sheet of
// its own: it gives the shared styles, by class, to the cells and rows that
// carry one of them, and leaves out what the text control would read only to
// ignore it: a row's style of nothing but a height (rows take the height of
// their cells), and the tags of a span without attributes around nothing but
// blanks.
struct PlainPage {
    const QStringList *styles = nullptr;
    QList<bool> used;
};

// A style of a height alone ("height:20"), as the grids give their rows.
bool isHeightAlone(QStringView style)
{
    static const QRegularExpression re(QStringLiteral("^\\s*height\\s*:[^;{}<>&\"'\\\\]*;?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(style).hasMatch();
}

QString sharedClassName(qsizetype index) { return QStringLiteral("tbx-s%1").arg(index); }

// One start tag from html[pos] ('<' followed by a letter) to its '>': the tag
// as the view should see it appended to *out; the position after the tag, or
// -1 when the tag does not end (nothing is appended then).
qsizetype rewriteStartTag(const QString &html, qsizetype pos, QString *out, PlainPage *sharing)
{
    const qsizetype n = html.size();
    const QChar *d = html.constData();
    qsizetype i = pos + 1;
    while (i < n && isNameChar(d[i]))
        ++i;
    const qsizetype nameEnd = i;
    const QStringView name(d + pos + 1, nameEnd - pos - 1);
    const bool isFont = isWord(name, QLatin1StringView("font"));
    const bool mayShare = sharing && (isWord(name, QLatin1StringView("td")) || isWord(name, QLatin1StringView("tr")));
    // The attributes kept, as written: [start, end) with the blanks before them.
    struct Segment {
        qsizetype start, nameStart, end;
    };
    QVarLengthArray<Segment, 16> kept;
    QVarLengthArray<QStringView, 16> seen;
    bool changed = false, hasClass = false;
    qsizetype sharedStyle = -1, sharedSegment = -1;
    while (i < n) {
        const qsizetype attrStart = i;
        while (i < n && d[i].isSpace())
            ++i;
        if (i >= n)
            return -1;
        const QChar c = d[i];
        if (c == QLatin1Char('>') || (c == QLatin1Char('/') && i + 1 < n && d[i + 1] == QLatin1Char('>'))) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), i) + 1;
            if (!changed && (sharedStyle < 0 || hasClass)) {
                out->append(QStringView(d + pos, end - pos));
                return end;
            }
            out->append(QStringView(d + pos, nameEnd - pos));
            for (qsizetype k = 0; k < kept.size(); ++k) {
                const Segment &sg = kept.at(k);
                if (k == sharedSegment && !hasClass) {
                    out->append(QStringView(d + sg.start, sg.nameStart - sg.start));
                    out->append(QLatin1StringView("class=\""));
                    out->append(sharedClassName(sharedStyle));
                    out->append(QLatin1Char('"'));
                    sharing->used[sharedStyle] = true;
                } else {
                    out->append(QStringView(d + sg.start, sg.end - sg.start));
                }
            }
            out->append(QStringView(d + attrStart, end - attrStart));
            return end;
        }
        const qsizetype nameStart = i;
        while (i < n && !d[i].isSpace() && d[i] != QLatin1Char('=') && d[i] != QLatin1Char('>'))
            ++i;
        const QStringView attr(d + nameStart, i - nameStart);
        qsizetype j = i;
        while (j < n && d[j].isSpace())
            ++j;
        QStringView value;
        bool quoted = false;
        if (j < n && d[j] == QLatin1Char('=')) {
            ++j;
            while (j < n && d[j].isSpace())
                ++j;
            if (j < n && (d[j] == QLatin1Char('"') || d[j] == QLatin1Char('\''))) {
                const qsizetype close = html.indexOf(d[j], j + 1);
                if (close < 0)
                    return -1;
                value = QStringView(d + j + 1, close - j - 1);
                quoted = true;
                j = close + 1;
            } else {
                const qsizetype vStart = j;
                while (j < n && !d[j].isSpace() && d[j] != QLatin1Char('>'))
                    ++j;
                value = QStringView(d + vStart, j - vStart);
            }
            i = j;
        }
        if (attr.isEmpty()) {
            ++i; // a stray character: keep it
            kept.append({attrStart, attrStart, qMin(i, n)});
            continue;
        }
        if (isWord(attr, QLatin1StringView("class")))
            hasClass = true;
        const QStringView size = value.trimmed();
        const bool smallFont = isFont && isWord(attr, QLatin1StringView("size"))
            && (size == QLatin1StringView("1") || size == QLatin1StringView("2") || size == QLatin1StringView("-1")
                || size == QLatin1StringView("-2"));
        bool repeated = false;
        for (const QStringView &s : seen)
            repeated = repeated || sameName(s, attr);
        if (repeated || smallFont) {
            changed = true;
            continue;
        }
        seen.append(attr);
        if (mayShare && quoted && isWord(attr, QLatin1StringView("style")) && isWord(name, QLatin1StringView("tr"))
            && isHeightAlone(value)) {
            changed = true;
            continue;
        }
        if (mayShare && quoted && isWord(attr, QLatin1StringView("style"))) {
            const qsizetype k = sharing->styles->indexOf(value);
            if (k >= 0) {
                sharedStyle = k;
                sharedSegment = kept.size();
            }
        }
        kept.append({attrStart, nameStart, i});
    }
    return -1;
}

// The text control's view of which tags a page may hold: a paragraph, a
// style sheet of its own (<style> or <link>). It reads a tag name after '<'
// and blanks, a quote even, decoding entities; a name it could read as one of
// those counts as one.
struct PageTags {
    bool paragraph = false;
    bool styleSheet = false;
};

PageTags pageTags(const QString &html)
{
    PageTags tags;
    const qsizetype n = html.size();
    const QChar *d = html.constData();
    for (qsizetype lt = html.indexOf(QLatin1Char('<')); lt >= 0; lt = html.indexOf(QLatin1Char('<'), lt + 1)) {
        qsizetype i = lt + 1;
        while (i < n && d[i].isSpace() && d[i] != QChar::ParagraphSeparator)
            ++i;
        if (i < n && (d[i] == QLatin1Char('"') || d[i] == QLatin1Char('\'')))
            ++i;
        QString word;
        bool entity = false;
        while (i < n && word.size() < 6 && !d[i].isSpace() && d[i] != QLatin1Char('>') && d[i] != QLatin1Char('<')
               && d[i] != QLatin1Char('=') && d[i] != QLatin1Char('/') && d[i] != QLatin1Char('"')
               && d[i] != QLatin1Char('\'')) {
            entity = entity || d[i] == QLatin1Char('&');
            char16_t c = d[i].unicode();
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            else if (c == 0x212A) // the Kelvin sign lower-cases to 'k'
                c = 'k';
            word += QChar(c);
            ++i;
        }
        if (entity) {
            tags.paragraph = tags.styleSheet = true;
            break;
        }
        tags.paragraph = tags.paragraph || word == QLatin1String("p");
        tags.styleSheet = tags.styleSheet || word == QLatin1String("style") || word == QLatin1String("link");
        if (tags.paragraph && tags.styleSheet)
            break;
    }
    return tags;
}

// The page as the view should lay it out (see HtmlView::prepareForView), and
// for a page without a style sheet of its own (plain given) as the view reads it.
QString prepare(const QString &html, PlainPage *sharing)
{
    // Line breaks next to a paragraph's start or end, or ending a cell, only
    // add empty lines.
    static const QRegularExpression breaksAtParagraphEdges(
        QStringLiteral("(?:<br\\s*/?>\\s*)+(?=</?p[\\s>]|(?:</span>\\s*)?</td>)|(?<=</p>)(?:\\s*<br\\s*/?>)+"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size());
    const QChar *d = html.constData();
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0 || lt + 1 >= n) {
            out += QStringView(d + i, n - i);
            break;
        }
        out += QStringView(d + i, lt - i);
        const QChar next = d[lt + 1];
        if (QStringView(d + lt, qMin<qsizetype>(4, n - lt)) == QLatin1StringView("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
            const qsizetype until = close < 0 ? n : close + 3;
            out += QStringView(d + lt, until - lt);
            i = until;
            continue;
        }
        if (sharing && isWord(QStringView(d + lt + 1, qMin<qsizetype>(5, n - lt - 1)), QLatin1StringView("span>"))) {
            qsizetype j = lt + 6;
            while (j < n && d[j].isSpace())
                ++j;
            if (isWord(QStringView(d + j, qMin<qsizetype>(7, n - j)), QLatin1StringView("</span>"))) {
                out += QStringView(d + lt + 6, j - lt - 6);
                i = j + 7;
                continue;
            }
        }
        if (!next.isLetter()) {
            // End tags, comments and declarations pass as they are.
            out += QLatin1Char('<');
            i = lt + 1;
            continue;
        }
        const qsizetype tagEnd = rewriteStartTag(html, lt, &out, sharing);
        if (tagEnd < 0) {
            out += QStringView(d + lt, n - lt);
            break;
        }
        // A script's or style's text is not markup.
        const QStringView name(d + lt + 1, qMin<qsizetype>(6, n - lt - 1));
        const bool script = isWord(name.left(6), QLatin1StringView("script"));
        if (script || isWord(name.left(5), QLatin1StringView("style"))) {
            const QString closing = script ? QStringLiteral("</script") : QStringLiteral("</style");
            const qsizetype close = html.indexOf(closing, tagEnd, Qt::CaseInsensitive);
            const qsizetype until = close < 0 ? n : close;
            out += QStringView(d + tagEnd, until - tagEnd);
            i = until;
            continue;
        }
        i = tagEnd;
    }
    if (out.contains(QLatin1String("<br"), Qt::CaseInsensitive))
        out.replace(breaksAtParagraphEdges, QString());
    return out;
}

} // namespace

QString HtmlView::prepareForView(const QString &html) { return prepare(html, nullptr); }

void HtmlView::showHtml(const QString &html)
{
    // The style sheet holds only rules the page can use: a page without
    // paragraphs does without their rule, which the text control would
    // otherwise try on every element. Shared styles and what is left out need
    // a page without a style sheet of its own, whose rules could outrank the
    // classes or style what is left out.
    const PageTags tags = pageTags(html);
    PlainPage plain;
    plain.styles = &m_sharedStyles;
    plain.used.fill(false, m_sharedStyles.size());
    const QString prepared = prepare(html, tags.styleSheet ? nullptr : &plain);
    QString sheet = tags.paragraph ? kParagraphRule : QString();
    for (qsizetype k = 0; k < m_sharedStyles.size(); ++k)
        if (plain.used.at(k))
            sheet += QLatin1Char('.') + sharedClassName(k) + QStringLiteral(" { ") + m_sharedStyles.at(k)
                + QStringLiteral(" }\n");
    document()->setDefaultStyleSheet(sheet);
    setHtml(prepared);
}

void HtmlView::clearBody() { setHtml(QString()); }

void HtmlView::scrollToTop()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void HtmlView::mouseReleaseEvent(QMouseEvent *event)
{
    // The text control activates the link under the pointer on release.
    m_activeHref = anchorAt(event->position().toPoint());
    m_activeHrefKnown = true;
    QTextBrowser::mouseReleaseEvent(event);
    m_activeHrefKnown = false;
}

void HtmlView::keyPressEvent(QKeyEvent *event)
{
    // Enter activates the link that Tab moved the focus to (the selection).
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Select;
    if (activates) {
        QTextCursor c = textCursor();
        if (c.selectionStart() != c.position())
            c.setPosition(c.selectionStart());
        c.movePosition(QTextCursor::NextCharacter);
        m_activeHref = c.charFormat().anchorHref();
        m_activeHrefKnown = true;
    }
    QTextBrowser::keyPressEvent(event);
    m_activeHrefKnown = false;
}

void HtmlView::onAnchor(const QUrl &url)
{
    // Links reach here from a click or a key; the page's own text of the
    // address is used, never the URL made of it (which decodes and resolves).
    const QString href = m_activeHrefKnown && !m_activeHref.isEmpty() ? m_activeHref : url.toString(QUrl::FullyEncoded);
    bool cancel = false;
    emit beforeNavigate(href, &cancel);
    if (cancel)
        return;
    if (href.startsWith(QLatin1Char('#'))) {
        // An in-page jump: the page and its address stay.
        const QString name = href.mid(1);
        if (!name.isEmpty())
            scrollToAnchor(name);
        return;
    }
    if (isWebLink(href)) {
        shellOpenLink(href.trimmed());
        return;
    }
    if (href.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
        openPageWindow(href);
        return;
    }
    // Any other address (another file, another scheme) is not followed.
}

void HtmlView::openPageWindow(const QString &href)
{
    // The pages' only script: openwin('name', width, height), naming a page
    // file beside the current page. Only a file of the work folder opens.
    static const QRegularExpression re(QStringLiteral("^javascript:openwin\\('([^'/\\\\]*)'"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(href);
    if (!m.hasMatch() || m.captured(1).isEmpty() || m.captured(1) == QLatin1String("..")
        || m.captured(1) == QLatin1String("."))
        return;
    const QString pageFolder = document()->baseUrl().toLocalFile();
    if (pageFolder.isEmpty())
        return;
    const QString workFolder = QDir(apppaths::workDir()).canonicalPath();
    const QFileInfo target(QDir(pageFolder).filePath(m.captured(1)));
    if (workFolder.isEmpty() || !target.isFile() || target.isSymLink()
        || QFileInfo(target.absolutePath()).canonicalFilePath() != workFolder)
        return;
    emit openWindowRequested(target.absoluteFilePath());
}
