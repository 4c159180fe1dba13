#pragma once
// The page tabs of the main window: the project page, the model page and the
// tabs of open tables. Links followed on their pages go to the window's
// command router; pages that ask for a window of their own get one.
#include <QSet>
#include <QWidget>

#include "browser/pages.h"
#include "browser/tablepage.h"

class HtmlView;
class PageCommandRouter;
class QAction;
class QMenu;
class QTabWidget;

class PageTabs : public QWidget {
    Q_OBJECT
public:
    explicit PageTabs(QWidget *parent = nullptr);

    // Where the commands of the pages' links go.
    void setCommandRouter(const PageCommandRouter *router) { m_router = router; }
    // Search text that table pages highlight; empty when nothing is highlighted.
    QString highlightText() const { return m_highlight; }
    void setHighlightText(const QString &text) { m_highlight = text; }
    PageContext pageContext() const;

    // Writes the page and shows it in its tab.
    void showProjectPage(const QString &projectId);
    void showModelPage(const QString &modelId);
    // The list of several chosen tables, on the model's tab.
    void showTableSelection(const QList<SelectedTable> &rows);
    void showModelTab();
    // Empty pages: before the catalog is read, and when nothing is selected.
    void loadBlankPages();
    void clearPages();
    void clearProjectPage();
    void clearModelPage();

    // Activates the table's tab, or makes one with the table's page.
    void openTableTab(const QString &modelId, const QString &tableName);
    void closeTableTab(int index);
    // Closes the table tabs whose model is not among modelIds.
    void closeTabsOfGoneModels(const QSet<QString> &modelIds);
    // Drops every table tab (their pages are read again after a refresh).
    void dropTableTabs();

    QTabWidget *const PageControlMain;
    QWidget *const tabSheetProject, *const TabSheetPdm, *const tabSheetTables;
    HtmlView *const WebBrowser_project, *const WebBrowser_pdm;
    QTabWidget *const PageControl_favor;
    // The pop-up menu of the table tabs.
    QMenu *const PopupTabFavor;
    QAction *N24 = nullptr, *N25 = nullptr;

    // Properties of a table tab's view: the model id and table name it shows.
    static constexpr const char *kViewModelId = "pageModelId";
    static constexpr const char *kViewTableName = "pageTableName";

public slots:
    // Closes the current table tab.
    void N24Click();
    // Closes every table tab.
    void N25Click();
    // href: the followed link's address as the page wrote it.
    void WebBrowser_pdmBeforeNavigate2(HtmlView *view, const QString &href);
    // Runs the command of a page link (the text after '#'); view is the view it came from.
    void runPageCommand(HtmlView *view, const QString &commandText);
    // Shows a page file in a maximised window of its own.
    void openPageWindow(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Sends the view's links to the router and its window requests here.
    void followLinksOf(HtmlView *view, bool opensWindows);

    const PageCommandRouter *m_router = nullptr;
    QString m_highlight;
};
