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

HtmlView::HtmlView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Lines break between words (and after a path's separators), never inside
    // a name or a type: a cell grows for its longest word instead.
    setWordWrapMode(QTextOption::WordWrap);
    // Paragraphs of converted descriptions sit in table cells: no margins.
    document()->setDefaultStyleSheet(QStringLiteral("p { margin-top: 0px; margin-bottom: 0px; }"));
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
    setHtml(prepareForView(dec.decode(data)));
    return true;
}

void HtmlView::setBody(const QString &html)
{
    setHtml(prepareForView(html));
    scrollToTop();
}

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// One start tag from html[pos] ('<' followed by a letter) to its '>': the tag
// as the view should see it in *out; the position after the tag, or -1 when
// the tag does not end.
qsizetype rewriteStartTag(const QString &html, qsizetype pos, QString *out)
{
    const qsizetype n = html.size();
    qsizetype i = pos + 1;
    while (i < n && isNameChar(html.at(i)))
        ++i;
    const QString name = html.mid(pos + 1, i - pos - 1).toLower();
    QString tag = html.mid(pos, i - pos);
    QStringList seen;
    bool changed = false;
    while (i < n) {
        const qsizetype attrStart = i;
        while (i < n && html.at(i).isSpace())
            ++i;
        if (i >= n)
            return -1;
        const QChar c = html.at(i);
        if (c == QLatin1Char('>') || (c == QLatin1Char('/') && i + 1 < n && html.at(i + 1) == QLatin1Char('>'))) {
            const qsizetype end = html.indexOf(QLatin1Char('>'), i) + 1;
            tag += html.mid(attrStart, end - attrStart);
            if (changed)
                *out += tag;
            else
                *out += html.mid(pos, end - pos);
            return end;
        }
        const qsizetype nameStart = i;
        while (i < n && !html.at(i).isSpace() && html.at(i) != QLatin1Char('=') && html.at(i) != QLatin1Char('>'))
            ++i;
        const QString attr = html.mid(nameStart, i - nameStart).toLower();
        qsizetype j = i;
        while (j < n && html.at(j).isSpace())
            ++j;
        QString value;
        if (j < n && html.at(j) == QLatin1Char('=')) {
            ++j;
            while (j < n && html.at(j).isSpace())
                ++j;
            if (j < n && (html.at(j) == QLatin1Char('"') || html.at(j) == QLatin1Char('\''))) {
                const qsizetype close = html.indexOf(html.at(j), j + 1);
                if (close < 0)
                    return -1;
                value = html.mid(j + 1, close - j - 1);
                j = close + 1;
            } else {
                const qsizetype vStart = j;
                while (j < n && !html.at(j).isSpace() && html.at(j) != QLatin1Char('>'))
                    ++j;
                value = html.mid(vStart, j - vStart);
            }
            i = j;
        }
        if (attr.isEmpty()) {
            ++i; // a stray character: keep it
            tag += html.mid(attrStart, i - attrStart);
            continue;
        }
        const bool smallFont = name == QLatin1String("font") && attr == QLatin1String("size")
            && QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("-1"), QStringLiteral("-2")}.contains(value.trimmed());
        if (seen.contains(attr) || smallFont) {
            changed = true;
            continue;
        }
        seen << attr;
        tag += html.mid(attrStart, i - attrStart);
    }
    return -1;
}

} // namespace

QString HtmlView::prepareForView(const QString &html)
{
    // Line breaks next to a paragraph's start or end, or ending a cell, only
    // add empty lines.
    static const QRegularExpression breaksAtParagraphEdges(
        QStringLiteral("(?:<br\\s*/?>\\s*)+(?=</?p[\\s>]|(?:</span>\\s*)?</td>)|(?<=</p>)(?:\\s*<br\\s*/?>)+"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0 || lt + 1 >= n) {
            out += QStringView(html).mid(i);
            break;
        }
        out += QStringView(html).mid(i, lt - i);
        const QChar next = html.at(lt + 1);
        if (QStringView(html).mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), lt + 4);
            const qsizetype until = close < 0 ? n : close + 3;
            out += QStringView(html).mid(lt, until - lt);
            i = until;
            continue;
        }
        if (!next.isLetter()) {
            // End tags, comments and declarations pass as they are.
            out += QLatin1Char('<');
            i = lt + 1;
            continue;
        }
        const qsizetype tagEnd = rewriteStartTag(html, lt, &out);
        if (tagEnd < 0) {
            out += QStringView(html).mid(lt);
            break;
        }
        // A script's or style's text is not markup.
        const QString name = html.mid(lt + 1, 6).toLower();
        if (name.startsWith(QLatin1String("script")) || name.startsWith(QLatin1String("style"))) {
            const QString closing = name.startsWith(QLatin1String("script")) ? QStringLiteral("</script") : QStringLiteral("</style");
            const qsizetype close = html.indexOf(closing, tagEnd, Qt::CaseInsensitive);
            const qsizetype until = close < 0 ? n : close;
            out += QStringView(html).mid(tagEnd, until - tagEnd);
            i = until;
            continue;
        }
        i = tagEnd;
    }
    if (out.contains(QLatin1String("<br"), Qt::CaseInsensitive))
        out.replace(breaksAtParagraphEdges, QString());
    return out;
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
