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
    setHtml(dec.decode(data));
    return true;
}

void HtmlView::setBody(const QString &html)
{
    setHtml(html);
    scrollToTop();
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
