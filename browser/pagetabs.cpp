/*
 * Hosts the three main tabs: a view for the project page, a view for the model page, and a tab
 * widget of table pages, where each table tab is keyed by model id and table name. The page
 * builders write project, model and table pages as files into the work directory, and the views
 * then load them. Link navigation in every view goes through WebBrowser_pdmBeforeNavigate2 and
 * runPageCommand to the router given by setCommandRouter, which is null until it is set.
 */
#include "browser/pagetabs.h"

#include "app/config.h"
#include "browser/modelpages.h"
#include "browser/pagecommands.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/apppaths.h"
#include "common/tools.h"
#include "common/htmlview.h"
#include "common/prompter.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Dynamic properties of each table tab widget: openTableTab uses the key to find an open tab
// again, and closeTabsOfGoneModels uses the model id to pick the tabs to close.
const char *const kTabKey = "tableKey";
const char *const kTabModel = "modelId";

QAction *makeAction(QObject *owner, QMenu *menu, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    return a;
}

// A page of the main tabs: one widget filling it, without margins.
QWidget *makeSheet(const char *name, QWidget *content)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(name));
    // The content is created without a parent; the sheet takes it over, and the sheet in turn is
    // owned by the tab widget it is added to.
    content->setParent(sheet);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(content);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

HtmlView *makeView(const char *name, QWidget *parent = nullptr)
{
    auto *view = new HtmlView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setSharedStyles(sharedGridStyles());
    return view;
}

QTabWidget *makeTableTabs()
{
    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("PageControl_favor"));
    // Needed for customContextMenuRequested, which the constructor connects to the tab menu.
    tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    return tabs;
}

// The small product icon the table pages show in their tool bar.
void writePageIcon()
{
    const QString path = apppaths::workDir() + QString::fromLatin1(kPageIconAddress);
    // Written once; an existing file of that name is kept, whatever it holds.
    if (QFileInfo::exists(path))
        return;
    QPixmap pm(16, 16);
    pm.fill(QColor(0x2f, 0x6f, 0xb3));
    QPainter p(&pm);
    p.setPen(Qt::white);
    p.drawRect(3, 3, 9, 9);
    p.drawLine(3, 6, 12, 6);
    p.drawLine(7, 6, 7, 12);
    p.end();
    pm.save(path, "PNG");
}
} // namespace

// The initializer list relies on the header's member order: the three sheets are made before the
// findChild calls that fetch their views and inner tab widget from them.
PageTabs::PageTabs(QWidget *parent)
    : QWidget(parent), PageControlMain(new QTabWidget(this)), tabSheetProject(makeSheet("tabSheetProject", makeView("WebBrowser_project"))),
      TabSheetPdm(makeSheet("TabSheetPdm", makeView("WebBrowser_pdm"))),
      tabSheetTables(makeSheet("tabSheetTables", makeTableTabs())),
      WebBrowser_project(tabSheetProject->findChild<HtmlView *>()), WebBrowser_pdm(TabSheetPdm->findChild<HtmlView *>()),
      PageControl_favor(tabSheetTables->findChild<QTabWidget *>()), PopupTabFavor(new QMenu(this))
{
    setObjectName(QStringLiteral("pageTabs"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControlMain);
    PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
    PageControlMain->addTab(tabSheetProject, QStringLiteral("项目信息"));
    PageControlMain->addTab(TabSheetPdm, QStringLiteral("PDM文件信息"));
    PageControlMain->addTab(tabSheetTables, QStringLiteral("浏览表信息"));
    // Both fixed views may open page windows; views inside page windows do not.
    for (HtmlView *view : {WebBrowser_project, WebBrowser_pdm})
        followLinksOf(view, true);

    PopupTabFavor->setObjectName(QStringLiteral("PopupTabFavor"));
    N24 = makeAction(this, PopupTabFavor, "N24", QStringLiteral("关闭"));
    N25 = makeAction(this, PopupTabFavor, "N25", QStringLiteral("关闭所有"));
    connect(N24, &QAction::triggered, this, &PageTabs::N24Click);
    connect(N25, &QAction::triggered, this, &PageTabs::N25Click);
    connect(PageControl_favor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupTabFavor->popup(PageControl_favor->mapToGlobal(pos)); });
    // The filter on the tab bar handles double, middle and right clicks in eventFilter.
    PageControl_favor->tabBar()->installEventFilter(this);
    // Each table tab closes by its button, by Ctrl+W and by a middle click.
    PageControl_favor->setTabsClosable(true);
    connect(PageControl_favor, &QTabWidget::tabCloseRequested, this, &PageTabs::closeTableTab);
    auto *closeCurrent = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    closeCurrent->setObjectName(QStringLiteral("closeTabShortcut"));
    // Ctrl+W works anywhere in the window and does nothing when no table tab is open, because
    // N24Click checks the count.
    closeCurrent->setContext(Qt::WindowShortcut);
    connect(closeCurrent, &QShortcut::activated, this, &PageTabs::N24Click);
}

void PageTabs::followLinksOf(HtmlView *view, bool opensWindows)
{
    // The lambda leaves the cancel flag as it is.
    connect(view, &HtmlView::beforeNavigate, this,
            [this, view](const QString &href, bool *) { WebBrowser_pdmBeforeNavigate2(view, href); });
    if (opensWindows)
        connect(view, &HtmlView::openWindowRequested, this, &PageTabs::openPageWindow);
}

PageContext PageTabs::pageContext() const
{
    // Built afresh on each call, so changed settings and plug-in captions show on the next page
    // written.
    PageContext ctx;
    ctx.highlight = m_highlight;
    ctx.toolCaptions = tools::pluginToolCaptions();
    ctx.iconAddress = QString::fromLatin1(kPageIconAddress);
    const AppSettings settings = currentSettings();
    ctx.advertPdm = settings.ad.pdm;
    ctx.advertFull = settings.ad.pdmFull;
    return ctx;
}

// ---- project and model pages -----------------------------------------------------------

void PageTabs::showProjectPage(const QString &projectId)
{
    const QString path = apppaths::workDir() + projectPageFileName(projectId);
    // A fresh CatalogReader reads the catalog for each page; the file name comes from the project
    // id, so showing the same project again overwrites its file.
    writePageFile(path, buildProjectPage(catalog::CatalogReader(catalog::db()), projectId, pageContext()));
    WebBrowser_project->loadPage(path);
    PageControlMain->setCurrentWidget(tabSheetProject);
}

void PageTabs::showModelPage(const QString &modelId)
{
    const QString path = apppaths::workDir() + modelPageFileName(modelId);
    writePageFile(path, buildModelPage(catalog::CatalogReader(catalog::db()), modelId, pageContext()));
    WebBrowser_pdm->loadPage(path);
    PageControlMain->setCurrentWidget(TabSheetPdm);
}

void PageTabs::showTableSelection(const QList<SelectedTable> &rows)
{
    // The selection list is set directly as body text, without a page file.
    WebBrowser_pdm->setBody(QStringLiteral("<font style=\"font-size:9pt\">您选择的表清单:</font>") + buildSelectionTable(rows));
    PageControlMain->setCurrentWidget(TabSheetPdm);
}

void PageTabs::showModelTab() { PageControlMain->setCurrentWidget(TabSheetPdm); }

void PageTabs::loadBlankPages()
{
    // about:blank navigates away from the page, whereas clearPages only empties the body of the
    // page being shown.
    WebBrowser_project->loadPage(QStringLiteral("about:blank"));
    WebBrowser_pdm->loadPage(QStringLiteral("about:blank"));
}

void PageTabs::clearPages()
{
    WebBrowser_project->clearBody();
    WebBrowser_pdm->clearBody();
}

void PageTabs::clearProjectPage() { WebBrowser_project->setBody(QString()); }

void PageTabs::clearModelPage() { WebBrowser_pdm->setBody(QString()); }

// ---- table tabs ------------------------------------------------------------------------

void PageTabs::openTableTab(const QString &modelId, const QString &tableName)
{
    // A separator no id holds: "LOCAL_1" + "2T" and "LOCAL_12" + "T" are two tabs.
    const QString key = modelId + QChar(0) + tableName;
    // Linear search by key: an open tab is brought forward instead of a second one being made.
    for (int i = 0; i < PageControl_favor->count(); ++i) {
        if (PageControl_favor->widget(i)->property(kTabKey).toString() == key) {
            PageControl_favor->setCurrentIndex(i);
            PageControlMain->setCurrentWidget(tabSheetTables);
            return;
        }
    }
    // The table page refers to the icon by kPageIconAddress, so the icon file is made before the
    // page.
    writePageIcon();
    auto *tab = new QWidget;
    tab->setProperty(kTabKey, key);
    tab->setProperty(kTabModel, modelId);
    HtmlView *view = makeView("TableView", tab);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // runPageCommand reads these back to map link values to the real names.
    view->setProperty(kViewModelId, modelId);
    view->setProperty(kViewTableName, tableName);
    followLinksOf(view, true);
    QString text;
    const QString page = writeTablePages(catalog::CatalogReader(catalog::db()), apppaths::workDir(), modelId, tableName,
                                         pageContext(), &text);
    // When writeTablePages leaves text empty the view loads the page file; otherwise the view gets
    // the page together with that text.
    if (text.isEmpty())
        view->loadPage(page);
    else
        view->showPage(page, text);
    const int index = PageControl_favor->addTab(tab, tableName);
    PageControl_favor->setCurrentIndex(index);
    PageControlMain->setCurrentWidget(tabSheetTables);
}

void PageTabs::closeTableTab(int index)
{
    // widget() gives null for an index out of range, and then nothing happens; the removed widget
    // is deleted along with its view.
    if (QWidget *w = PageControl_favor->widget(index)) {
        PageControl_favor->removeTab(index);
        delete w;
    }
}

void PageTabs::closeTabsOfGoneModels(const QSet<QString> &modelIds)
{
    // Walking backwards keeps the indexes still to visit valid: with three tabs where the first
    // and last belong to gone models, tab 2 closes first and then tab 0.
    for (int i = PageControl_favor->count() - 1; i >= 0; --i)
        if (!modelIds.contains(PageControl_favor->widget(i)->property(kTabModel).toString()))
            closeTableTab(i);
}

void PageTabs::dropTableTabs()
{
    // Pages leave the tab widget at once but are deleted only when control returns to the event
    // loop.
    while (PageControl_favor->count() > 0) {
        QWidget *page = PageControl_favor->widget(0);
        PageControl_favor->removeTab(0);
        page->deleteLater();
    }
}

void PageTabs::N24Click()
{
    // With no tabs, currentIndex is -1, hence the guard.
    if (PageControl_favor->count() > 0)
        closeTableTab(PageControl_favor->currentIndex());
}

void PageTabs::N25Click()
{
    // Each pass removes one tab, so the loop ends; while any tab remains there is a current one to
    // close.
    while (PageControl_favor->count() > 0)
        closeTableTab(PageControl_favor->currentIndex());
}

bool PageTabs::eventFilter(QObject *watched, QEvent *event)
{
    QTabBar *bar = PageControl_favor->tabBar();
    if (watched == bar) {
        // A double click closes the tab; a right click chooses it and offers the tab menu.
        if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            N24Click();
            // Returning true keeps the tab bar from acting on the same click as well.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton) {
            const int index = bar->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            // tabAt gives -1 outside every tab; the click is swallowed either way.
            if (index >= 0)
                closeTableTab(index);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const int index = bar->tabAt(pos);
            // The press, not the release, opens the menu; it opens even over the empty part of the
            // bar, and then the current tab is kept.
            if (index >= 0)
                PageControl_favor->setCurrentIndex(index);
            PopupTabFavor->popup(bar->mapToGlobal(pos));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- links -----------------------------------------------------------------------------

void PageTabs::WebBrowser_pdmBeforeNavigate2(HtmlView *view, const QString &href)
{
    // Commands come only from the pages' own links, which are fragments of the
    // page itself ("#command=…"); an address with a scheme, a host or a path
    // (http://x/#command=…) is never a command. Other links pass untouched.
    if (!href.startsWith(QLatin1Char('#')))
        return;
    // For "#command=refresh&PDMID=LOCAL_1" this is "command=refresh&PDMID=LOCAL_1"; an empty
    // command text runs nothing.
    const QString text = commandTextOf(href);
    if (!text.isEmpty())
        runPageCommand(view, text);
}

void PageTabs::runPageCommand(HtmlView *view, const QString &commandText)
{
    PageCommand c = parsePageCommand(commandText);
    // A table page writes its model id and table name into its links as
    // linkValue() gives them; the tab knows the names they stand for.
    if (view && view->property(kViewModelId).isValid()) {
        const QString modelId = view->property(kViewModelId).toString();
        const QString tableName = view->property(kViewTableName).toString();
        // Example: for a table named "A&B" the link carries TABLE_NAME=A%26B, which equals
        // linkValue("A&B"), so the tab's real names replace the link's; a command naming another
        // model or table keeps its values as written.
        if (c.pdmId == linkValue(modelId) && c.tableName == linkValue(tableName)) {
            c.pdmId = modelId;
            c.tableName = tableName;
        }
    }
    // Without a router the command is dropped; whether a handler ran is not used.
    if (m_router)
        m_router->run(c, view);
}

void PageTabs::openPageWindow(const QString &path)
{
    auto *w = new QWidget(nullptr, Qt::Window);
    // A top-level window with no parent, deleted when it is closed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(QStringLiteral("PageWindow"));
    w->setWindowTitle(appTitle());
    HtmlView *view = makeView("PageWindowView", w);
    (new QVBoxLayout(w))->addWidget(view);
    w->layout()->setContentsMargins(0, 0, 0, 0);
    view->loadPage(path);
    // The page's own title (the program's and the table's name) names the window; Escape closes it.
    if (!view->documentTitle().isEmpty())
        w->setWindowTitle(view->documentTitle());
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    connect(close, &QShortcut::activated, w, &QWidget::close);
    // false: links in this window still run commands, but its requests for further windows are not
    // connected.
    followLinksOf(view, false);
    w->showMaximized();
}
