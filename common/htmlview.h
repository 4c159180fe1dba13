#pragma once
// An embedded HTML view: loads a page file or an address, replaces the body,
// scrolls, and reports every link the user follows before anything happens,
// with the link's address exactly as the page wrote it, so the window can run
// page commands.
#include <QTextBrowser>
#include <QUrl>

class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlView(QWidget *parent = nullptr);

    // Loads a page file (decoded by its declared charset; gb2312 pages as GB18030) or "about:blank".
    bool loadPage(const QString &pathOrAddress);
    // Shows the page file at path, whose text (as loadPage would read it) is
    // html, without reading the file again.
    void showPage(const QString &path, const QString &html);
    // Inline styles that many cells and rows of the pages repeat. The text
    // control reads every style attribute on its own; a shared one it reads
    // once, from the style sheet, as a class of the cells and rows that carry
    // it. Only styles of properties that no attribute of a cell or row sets
    // and that children do not inherit (borders, padding, height) may be
    // shared: the page then lays out exactly as with the inline styles. (A
    // row's style of a height alone the view leaves out: the text control
    // ignores it.)
    void setSharedStyles(const QStringList &styles);
    QString currentAddress() const { return m_address; }
    // Replaces the body's content and scrolls to the top-left corner.
    void setBody(const QString &html);
    void clearBody();
    void scrollToTop();

    // The page as this view should lay it out, read as a web browser reads
    // it: of an attribute given twice in a tag the first counts (the text
    // control would take the last); font sizes below the normal one and line
    // breaks that end a paragraph, both common in descriptions converted from
    // rich text, are dropped so such text shows at the page's size without
    // empty lines.
    static QString prepareForView(const QString &html);

signals:
    // Emitted for every followed link with its address as written in the page
    // (no decoding, no resolving); set *cancel to keep the view where it is.
    // A link to a fragment of the page itself ("#…") then stays an in-page
    // jump; an http(s) or mailto link opens in the user's browser.
    void beforeNavigate(const QString &href, bool *cancel);
    // A page asked for one of its files in a window of its own
    // ("javascript:openwin('file.html',…)"); only a page file of the work
    // folder is handed on.
    void openWindowRequested(const QString &path);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Prepares html for the view, with the style sheet it needs, and shows it.
    void showHtml(const QString &html);
    void onAnchor(const QUrl &url);
    void openPageWindow(const QString &href);
    QString m_address;
    QStringList m_sharedStyles;
    // The address of the link being activated, read from the page before the
    // text control turns it into a URL.
    QString m_activeHref;
    bool m_activeHrefKnown = false;
};
