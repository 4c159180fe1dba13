#pragma once
// For widget tests: the main window as the program opens it, and its controls
// found by objectName and driven with real input, as a user reaches them.
#include "app/Unit_app.h"
#include "browser/pdm_main.h"
#include "common/htmlview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QtTest>
#include <memory>

// Prepares the program folder, shows the main window and waits until its
// start-up sequence has run.
inline std::unique_ptr<Tfrmmain> openMainWindow()
{
    if (!startup::prepareProgramFolder())
        qWarning("program folder not ready");
    std::unique_ptr<Tfrmmain> w(new Tfrmmain);
    w->show();
    if (!QTest::qWaitFor([&w] { return w->activationDone() && !QApplication::activeModalWidget(); }, 10000))
        qWarning("start-up sequence did not finish");
    return w;
}

// The child of `owner` with this objectName and type. A missing control ends
// the test run: every later step would act on nothing.
template <typename T = QWidget>
T *widget(const QObject *owner, const char *name)
{
    T *found = owner->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// A menu entry or tool action by objectName; trigger() is what a click on it does.
inline QAction *action(const QObject *owner, const char *name) { return widget<QAction>(owner, name); }

// The main window's controls, found by their objectNames.
struct MainControls {
    explicit MainControls(const QWidget *w)
        : Rtreegrps(widget<QTreeWidget>(w, "Rtreegrps")), RzListView_PdmDtl(widget<QTreeWidget>(w, "RzListView_PdmDtl")),
          PageControlMain(widget<QTabWidget>(w, "PageControlMain")),
          PageControl_favor(widget<QTabWidget>(w, "PageControl_favor")),
          tabSheetProject(widget<QWidget>(w, "tabSheetProject")), TabSheetPdm(widget<QWidget>(w, "TabSheetPdm")),
          tabSheetTables(widget<QWidget>(w, "tabSheetTables")),
          WebBrowser_project(widget<HtmlView>(w, "WebBrowser_project")),
          WebBrowser_pdm(widget<HtmlView>(w, "WebBrowser_pdm")), searchKey(widget<QLineEdit>(w, "searchKey")),
          btnSearch(widget<QPushButton>(w, "btnSearch")), CheckBoxTableName(widget<QRadioButton>(w, "CheckBoxTableName")),
          CheckBoxFieldName(widget<QRadioButton>(w, "CheckBoxFieldName")), CheckBoxAll(widget<QCheckBox>(w, "CheckBoxAll")),
          ListPop(widget<QListWidget>(w, "ListPop")), StatusPanel0(widget<QLabel>(w, "StatusPanel0")),
          comboDB(widget<QComboBox>(w, "comboDB")), btn_pdm_open(widget<QToolButton>(w, "btn_pdm_open")),
          btn_project_del(widget<QToolButton>(w, "btn_project_del"))
    {
    }
    QTreeWidget *Rtreegrps, *RzListView_PdmDtl;
    QTabWidget *PageControlMain, *PageControl_favor;
    QWidget *tabSheetProject, *TabSheetPdm, *tabSheetTables;
    HtmlView *WebBrowser_project, *WebBrowser_pdm;
    QLineEdit *searchKey;
    QPushButton *btnSearch;
    QRadioButton *CheckBoxTableName, *CheckBoxFieldName;
    QCheckBox *CheckBoxAll;
    QListWidget *ListPop;
    QLabel *StatusPanel0;
    QComboBox *comboDB;
    QToolButton *btn_pdm_open, *btn_project_del;
};

// The node of a tree whose id (Qt::UserRole) is id, at any depth; null when none.
inline QTreeWidgetItem *treeNode(const QTreeWidget *tree, const QString &id)
{
    QList<QTreeWidgetItem *> todo;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        todo << tree->topLevelItem(i);
    while (!todo.isEmpty()) {
        QTreeWidgetItem *n = todo.takeFirst();
        if (n->data(0, Qt::UserRole).toString() == id)
            return n;
        for (int i = 0; i < n->childCount(); ++i)
            todo << n->child(i);
    }
    return nullptr;
}

// The row of a list whose first column reads text; null when none.
inline QTreeWidgetItem *rowWithText(const QTreeWidget *list, const QString &text)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == text)
            return list->topLevelItem(i);
    return nullptr;
}

// Scrolls the item into view (opening its parents) and clicks its text.
inline void clickItem(QTreeWidget *tree, QTreeWidgetItem *item, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QVERIFY(item);
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    QVERIFY(r.isValid());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, r.center());
}

inline void doubleClickItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QVERIFY(item);
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    QVERIFY(r.isValid());
    // A double click is a click and then the second press.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Clicks the header of a list's column, as for sorting.
inline void clickHeader(QTreeWidget *list, int column)
{
    QHeaderView *h = list->header();
    const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, h->height() / 2));
}

// Clicks the tab of a tab widget's page.
inline void clickTab(QTabWidget *tabs, QWidget *page)
{
    auto *bar = tabs->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(bar);
    const int index = tabs->indexOf(page);
    QVERIFY(index >= 0);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

// Replaces the text of a line edit as a user does: select all, delete, type.
inline void typeText(QLineEdit *edit, const QString &text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Clicks a check box or radio button until it shows `on`.
inline void setChecked(QAbstractButton *button, bool on)
{
    if (button->isChecked() != on)
        QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->isChecked(), on);
}

// Asks the widget for its context menu at pos (in its own coordinates), as a
// right click does, and closes the pop-up the window showed again.
inline void openContextMenu(QWidget *target, const QPoint &pos)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &e);
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        menu->close();
}

// The project tree read again from the catalog. Tests that write the catalog
// behind the window's back call the window's own slot for this, the one every
// import, deletion and project change ends with.
inline void reloadProjectTree(Tfrmmain *w) { QVERIFY(QMetaObject::invokeMethod(w, "rebuildProjectTree")); }
