#pragma once
// For widget tests: follow a page's links as a user does, by a mouse click on
// the link's text or by Tab and Enter, so that the view's own anchor handling
// runs (never by emitting its signals).
#include "common/htmlview.h"

#include <QFile>
#include <QStackedWidget>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest/QtTest>

namespace anchors {

// The address of every link of the view's page, in document order.
inline QStringList links(const HtmlView *view)
{
    QStringList out;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && !f.anchorHref().isEmpty() && (out.isEmpty() || out.last() != f.anchorHref()))
                out << f.anchorHref();
        }
    return out;
}

// Document position of the first character of the link with this address; -1 when none.
inline int linkPosition(const HtmlView *view, const QString &href)
{
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href)
                return it.fragment().position();
    return -1;
}

// Brings the view to the front of the tabs (stacks) it lies in, as a user
// does before clicking in it.
inline void bringToFront(QWidget *w)
{
    for (QWidget *child = w; child && child->parentWidget(); child = child->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(child->parentWidget()))
            stack->setCurrentWidget(child);
    QVERIFY(w->isVisible());
}

// Left click in the middle of the character at document position pos.
inline void clickAt(HtmlView *view, int pos)
{
    bringToFront(view);
    QTextCursor c(view->document());
    c.setPosition(pos);
    view->setTextCursor(c);
    view->ensureCursorVisible();
    const QRect left = view->cursorRect(c);
    c.setPosition(pos + 1);
    const QRect right = view->cursorRect(c);
    const int x = right.top() == left.top() && right.left() > left.left() ? (left.left() + right.left()) / 2 : left.left() + 2;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, left.center().y()));
}

// Clicks the link with this address; false when the page has no such link.
inline bool click(HtmlView *view, const QString &href)
{
    const int pos = linkPosition(view, href);
    if (pos < 0)
        return false;
    clickAt(view, pos);
    return true;
}

// Clicks the first occurrence of the text on the page; false when it is not there.
inline bool clickText(HtmlView *view, const QString &text)
{
    const QTextCursor found = view->document()->find(text);
    if (found.isNull())
        return false;
    clickAt(view, found.selectionStart());
    return true;
}

// Moves the focus with Tab from link to link until the link with this address
// has it, then presses Enter; false when Tab never reaches it.
inline bool activateByKeys(HtmlView *view, const QString &href)
{
    bringToFront(view);
    view->setFocus();
    view->setTextCursor(QTextCursor(view->document()));
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(view, Qt::Key_Tab);
        QTextCursor c = view->textCursor();
        if (!c.hasSelection())
            continue;
        c.setPosition(c.selectionStart());
        c.movePosition(QTextCursor::NextCharacter);
        if (c.charFormat().anchorHref() == href) {
            QTest::keyClick(view, Qt::Key_Return);
            return true;
        }
    }
    return false;
}

// A page of links (one per address, its text "link<n>") written as a file of
// the given folder and loaded into the view.
inline void showLinks(HtmlView *view, const QString &folder, const QStringList &hrefs)
{
    QString html = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head><body>");
    for (int i = 0; i < hrefs.size(); ++i)
        html += QStringLiteral("<p><a href=\"%1\">link%2</a></p>").arg(hrefs.at(i).toHtmlEscaped()).arg(i);
    html += QStringLiteral("</body></html>");
    const QString path = folder + QStringLiteral("/links.html");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(html.toUtf8());
    f.close();
    QVERIFY(view->loadPage(path));
}

} // namespace anchors
