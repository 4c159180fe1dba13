#include "common/htmlview.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringDecoder>

HtmlView::HtmlView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::onAnchor);
}

bool HtmlView::loadPage(const QString &pathOrAddress)
{
    m_address = pathOrAddress;
    if (pathOrAddress.isEmpty() || pathOrAddress == QLatin1String("about:blank")) {
        setHtml(QString());
        return true;
    }
    const QUrl url = QUrl::fromUserInput(pathOrAddress, QString(), QUrl::AssumeLocalFile);
    if (!url.isLocalFile())
        return false;
    QFile f(url.toLocalFile());
    if (!f.open(QIODevice::ReadOnly))
        return false;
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

void HtmlView::onAnchor(const QUrl &url)
{
    bool cancel = false;
    emit beforeNavigate(url, &cancel);
    if (cancel)
        return;
    if (url.scheme() == QLatin1String("javascript")) {
        // The pages' only script: openwin('name', width, height).
        static const QRegularExpression re(QStringLiteral("^openwin\\('([^']*)'"));
        const auto m = re.match(QUrl::fromPercentEncoding(url.toEncoded()).mid(int(qstrlen("javascript:"))));
        if (m.hasMatch()) {
            const QUrl target = document()->baseUrl().resolved(QUrl(m.captured(1)));
            if (target.isLocalFile())
                emit openWindowRequested(target.toLocalFile());
        }
        return;
    }
    if (url.isLocalFile() || url.isRelative()) {
        const QUrl resolved = document()->baseUrl().resolved(url);
        if (resolved.isLocalFile() && QFileInfo::exists(resolved.toLocalFile()))
            loadPage(resolved.toLocalFile());
    }
}
