#pragma once
// An embedded HTML view: loads a page file or an address, replaces the body,
// scrolls, and reports every link the user follows before anything happens,
// with the full address, so the window can run page commands.
#include <QTextBrowser>
#include <QUrl>

class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlView(QWidget *parent = nullptr);

    // Loads a page file (decoded by its declared charset; gb2312 pages as GB18030) or "about:blank".
    bool loadPage(const QString &pathOrAddress);
    QString currentAddress() const { return m_address; }
    // Replaces the body's content and scrolls to the top-left corner.
    void setBody(const QString &html);
    void clearBody();
    void scrollToTop();

signals:
    // Emitted for every followed link; set *cancel to keep the view where it is.
    void beforeNavigate(const QUrl &url, bool *cancel);
    // A page asked for one of its files in a window of its own
    // ("javascript:openwin('file.html',…)"); the path is resolved against the page.
    void openWindowRequested(const QString &path);

private:
    void onAnchor(const QUrl &url);
    QString m_address;
};
