// The main window's browsing: project and model pages, table tabs, the table
// list's keys and menus, search, projects and export.
#include "browser/pdm_main.h"

#include "app/config.h"
#include "browser/Unit_TableFind.h"
#include "browser/Unit_grp.h"
#include "browser/docexport.h"
#include "browser/modelpages.h"
#include "browser/projects.h"
#include "browser/tablepage.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"
#include "import/Unit_waiting.h"
#include "import/jobs.h"
#include "scripts/Unit_CreatTable.h"
#include "scripts/Unit_SQLORACLE.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Table-list rows keep their model id in column 0 under this role; selectedTableRows, the click
// handlers and N28 all read it back from there.
constexpr int kIdRole = Qt::UserRole;
// Dynamic property names set on each table tab's page widget: openTableTab matches the tab key to
// find a tab that is already open, and closeTabsOfGoneModels reads the model id to drop tabs whose
// model has left the catalog.
const char *const kTabKey = "tableKey";
const char *const kTabModel = "modelId";

// Counts the node's ancestors starting from -1, so a top-level node is 0, its child 1, a
// grandchild 2, and a null node gives -1; btnSearchClick reads 0 as a project and 2 as a diagram.
int levelOf(const QTreeWidgetItem *node)
{
    int level = -1;
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        ++level;
    return level;
}

// The selected rows of the table list, top to bottom: model id, table name, description.
QList<TableSQL> selectedTableRows(const QTreeWidget *list)
{
    // Walks the top-level items by index instead of using selectedItems(), so the rows come out in
    // list order whatever order the user picked them in.
    QList<TableSQL> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = list->topLevelItem(i);
        if (it->isSelected())
            rows.append({it->data(0, kIdRole).toString(), it->text(0), it->text(1)});
    }
    return rows;
}

// The small product icon the table pages show in their tool bar.
void writePageIcon()
{
    // The icon is written only once under the work directory; an existing file is left untouched,
    // so each later table tab costs only an existence check.
    const QString path = apppaths::workDir() + QString::fromLatin1(kPageIconAddress);
    if (QFileInfo::exists(path))
        return;
    // A 16x16 blue square with a white frame, a horizontal bar and a stroke below it, saved as PNG
    // at the address the table pages refer to.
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

namespace {
// What the search job found: nothing to search for, a failure, or the rows.
struct SearchOutcome {
    // noTerm lets the caller tell "nothing to search for" apart from "nothing found"; a non-empty
    // error marks a failure, and rows count only when neither is set.
    bool noTerm = false;
    QString error;
    QList<SearchRow> rows;
};

// The search job, on the worker thread with its own connection.
SearchOutcome searchJob(JobSession &session, const QString &text, bool columns, const SearchScope &scope)
{
    SearchOutcome out;
    // The term is checked before the connection, so an empty term is reported as such even when
    // the catalog could not be opened.
    if (searchTerm(text).isEmpty()) {
        out.noTerm = true;
        return out;
    }
    if (!session.catalog.isOpen()) {
        out.error = session.catalogError;
        return out;
    }
    // runSearch reports through out.error; the caller treats any non-empty error as a failure even
    // if some rows came back.
    out.rows = runSearch(session.catalog, text, columns, scope, &out.error);
    return out;
}

// The export job: writes the model's document; a catalog that cannot be opened exports nothing, silently.
Result<void> exportJob(JobSession &session, const QString &modelId, const QString &title, const QString &file)
{
    if (!session.catalog.isOpen())
        return resultOk();
    PageContext pc;
    QString error;
    // The document writer's message becomes the job's inner error, which exportModel shows to the
    // user.
    if (!exportModelDocument(session.catalog, modelId, title, file, pc, &error))
        return ResultError(error);
    return resultOk();
}
} // namespace

// Wires the table list, its context menu, the table-tab bar, the search box, the suggestion list
// and the project commands; the list, the tab bar, the box, the search button and the suggestion
// list also send their keys and mouse events through eventFilter below.
void Tfrmmain::setupBrowsing()
{
    // The clicked item is ignored; both handlers read the whole selection.
    connect(RzListView_PdmDtl, &QTreeWidget::itemClicked, this, [this] { RzListView_PdmDtlClick(); });
    connect(RzListView_PdmDtl, &QTreeWidget::itemDoubleClicked, this, [this] { RzListView_PdmDtlDblClick(); });
    RzListView_PdmDtl->installEventFilter(this);
    connect(NBrowseData, &QAction::triggered, this, &Tfrmmain::RzListView_PdmDtlDblClick);
    connect(PopSQL, &QMenu::aboutToShow, this, &Tfrmmain::PopSQLPopup);
    connect(N24, &QAction::triggered, this, &Tfrmmain::N24Click);
    connect(N25, &QAction::triggered, this, &Tfrmmain::N25Click);
    // With several rows selected only the first entry of selectedItems() is exported; with none
    // selected nothing happens.
    connect(N28, &QAction::triggered, this, [this] {
        const QList<QTreeWidgetItem *> sel = RzListView_PdmDtl->selectedItems();
        if (!sel.isEmpty())
            exportWikiTable(sel.first()->data(0, kIdRole).toString(), sel.first()->text(0));
    });
    // "建表SQL脚本": the CREATE TABLE window for the selected tables.
    connect(N2, &QAction::triggered, this, [this] {
        const QList<TableSQL> rows = selectedTableRows(RzListView_PdmDtl);
        if (rows.isEmpty()) {
            appMessageBox(QStringLiteral("请您选择表！"), msgbox::IconInformation);
            return;
        }
        // The window is modal and gets the rows as they were selected at the moment of the click.
        TfrmSQL w(rows, this);
        w.exec();
    });
    // The Oracle comment scripts read the list's selection at each generation.
    const auto openComments = [this](CommentMode mode) {
        QTreeWidgetItem *node = Rtreegrps->currentItem();
        TfrmSQLOracle w(mode, [this] { return selectedTableRows(RzListView_PdmDtl); }, node ? node->text(0) : QString(),
                        this);
        w.exec();
    };
    connect(N11, &QAction::triggered, this, [openComments] { openComments(TableComments); });
    connect(N12, &QAction::triggered, this, [openComments] { openComments(ColumnComments); });
    // These two entries only show a notice and do nothing else.
    for (QAction *a : {N27, N29})
        connect(a, &QAction::triggered, this,
                [] { appMessageBox(QStringLiteral("该功能将在以后的版本中提供。"), msgbox::IconInformation); });
    // Double-click and right-click on the tab bar are handled in eventFilter; tabs have no close
    // buttons, so closing goes through N24 and N25.
    PageControl_favor->tabBar()->installEventFilter(this);
    PageControl_favor->setTabsClosable(false);

    connect(btnSearch, &QPushButton::clicked, this, &Tfrmmain::btnSearchClick);
    connect(searchKey, &QLineEdit::textChanged, this, &Tfrmmain::searchKeyChange);
    searchKey->installEventFilter(this);
    btnSearch->installEventFilter(this);
    ListPop->installEventFilter(this);
    connect(ListPop, &QListWidget::itemDoubleClicked, this, &Tfrmmain::ListPopDblClick);

    // Menu actions and tool buttons share the same three project handlers.
    for (QAction *a : {np_new, N1})
        connect(a, &QAction::triggered, this, &Tfrmmain::np_newClick);
    for (QAction *a : {np_mod, N17})
        connect(a, &QAction::triggered, this, &Tfrmmain::np_modClick);
    for (QAction *a : {np_del, N18})
        connect(a, &QAction::triggered, this, &Tfrmmain::np_delClick);
    connect(btn_project_new, &QToolButton::clicked, this, &Tfrmmain::np_newClick);
    connect(btn_project_mod, &QToolButton::clicked, this, &Tfrmmain::np_modClick);
    connect(btn_project_del, &QToolButton::clicked, this, &Tfrmmain::np_delClick);
    // Both exports take the tree's current node id; exportModel returns at once when that id is
    // empty.
    connect(popExopotHtml, &QAction::triggered, this, [this] { pdm2html(nodeId(Rtreegrps->currentItem())); });
    connect(popExopotWord, &QAction::triggered, this, [this] { pdm2doc(nodeId(Rtreegrps->currentItem())); });
}

PageContext Tfrmmain::pageContext() const
{
    // Settings are read again on each call, so a changed advert setting shows on the next page
    // written; toolCaptions holds five empty entries, one per plug-in tool slot.
    PageContext ctx;
    ctx.highlight = highlightText;
    ctx.toolCaptions = QStringList(5); // plug-in tools are not configured yet
    ctx.iconAddress = QString::fromLatin1(kPageIconAddress);
    const AppSettings settings = currentSettings();
    ctx.advertPdm = settings.ad.pdm;
    ctx.advertFull = settings.ad.pdmFull;
    return ctx;
}

void Tfrmmain::showProjectPage(const QString &projectId)
{
    // The page is written to a file in the work directory named after the project and then loaded
    // from disk, so the view always shows the page as last built.
    const QString path = apppaths::workDir() + projectPageFileName(projectId);
    writePageFile(path, buildProjectPage(catalog::db(), projectId, pageContext()));
    WebBrowser_project->loadPage(path);
}

void Tfrmmain::showModelPage(const QString &modelId)
{
    const QString path = apppaths::workDir() + modelPageFileName(modelId);
    writePageFile(path, buildModelPage(catalog::db(), modelId, pageContext()));
    WebBrowser_pdm->loadPage(path);
}

// ---- table tabs ----------------------------------------------------------------------

void Tfrmmain::openTableTab(const QString &modelId, const QString &tableName)
{
    // A separator no id holds: "LOCAL_1" + "2T" and "LOCAL_12" + "T" are two tabs.
    const QString key = modelId + QChar(0) + tableName;
    // A match only switches to the existing tab, which keeps the page it was first rendered with.
    for (int i = 0; i < PageControl_favor->count(); ++i) {
        if (PageControl_favor->widget(i)->property(kTabKey).toString() == key) {
            PageControl_favor->setCurrentIndex(i);
            PageControlMain->setCurrentWidget(tabSheetTables);
            return;
        }
    }
    // The icon must exist before the table page that refers to it is loaded.
    writePageIcon();
    auto *tab = new QWidget;
    tab->setProperty(kTabKey, key);
    tab->setProperty(kTabModel, modelId);
    auto *view = new HtmlView(tab);
    view->setObjectName(QStringLiteral("TableView"));
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The model and table are attached to the view itself as well as to the tab; the navigation
    // handler receives the view.
    view->setProperty(kViewModelId, modelId);
    view->setProperty(kViewTableName, tableName);
    // The handler is given the view and the link; the cancel flag is not used here.
    connect(view, &HtmlView::beforeNavigate, this,
            [this, view](const QString &href, bool *) { WebBrowser_pdmBeforeNavigate2(view, href); });
    connect(view, &HtmlView::openWindowRequested, this, &Tfrmmain::openPageWindow);
    // writeTablePages builds the table's pages in the work directory and returns the path of the
    // one to load.
    const QString page = writeTablePages(catalog::db(), apppaths::workDir(), modelId, tableName, pageContext());
    view->loadPage(page);
    const int index = PageControl_favor->addTab(tab, tableName);
    PageControl_favor->setCurrentIndex(index);
    PageControlMain->setCurrentWidget(tabSheetTables);
}

void Tfrmmain::closeTableTab(int index)
{
    // removeTab only detaches the page, so it is deleted here, which frees the view and the layout
    // with it; an index with no widget does nothing.
    if (QWidget *w = PageControl_favor->widget(index)) {
        PageControl_favor->removeTab(index);
        delete w;
    }
}

void Tfrmmain::closeTabsOfGoneModels(const QSet<QString> &modelIds)
{
    // Walks backward so that removing tab i does not shift the indexes still to be visited: with
    // tabs 0, 1 and 2, where 0 and 2 belong to gone models, 2 closes first and then 0, leaving the
    // old tab 1.
    for (int i = PageControl_favor->count() - 1; i >= 0; --i)
        if (!modelIds.contains(PageControl_favor->widget(i)->property(kTabModel).toString()))
            closeTableTab(i);
}

void Tfrmmain::N24Click()
{
    // An empty tab widget has a current index of -1, so the count is checked first.
    if (PageControl_favor->count() > 0)
        closeTableTab(PageControl_favor->currentIndex());
}

void Tfrmmain::N25Click()
{
    // Each removal makes another tab current, so the loop ends only when the count reaches zero.
    while (PageControl_favor->count() > 0)
        closeTableTab(PageControl_favor->currentIndex());
}

// ---- the table list ------------------------------------------------------------------

void Tfrmmain::RzListView_PdmDtlClick()
{
    // The selection is gathered in list order, so with several rows the rendered list follows the
    // table list's order.
    QList<QTreeWidgetItem *> sel;
    for (int i = 0; i < RzListView_PdmDtl->topLevelItemCount(); ++i)
        if (RzListView_PdmDtl->topLevelItem(i)->isSelected())
            sel << RzListView_PdmDtl->topLevelItem(i); // in list order
    if (sel.isEmpty())
        return;
    // One row opens or switches to its table tab; several rows render a list of them into the
    // model page and bring that page forward.
    if (sel.size() == 1) {
        openTableTab(sel.first()->data(0, kIdRole).toString(), sel.first()->text(0));
        return;
    }
    QList<SelectedTable> rows;
    for (QTreeWidgetItem *it : sel)
        rows.append({it->text(0), it->text(1)});
    WebBrowser_pdm->setBody(QStringLiteral("<font style=\"font-size:9pt\">您选择的表清单:</font>") + buildSelectionTable(rows));
    PageControlMain->setCurrentWidget(TabSheetPdm);
}

void Tfrmmain::RzListView_PdmDtlDblClick()
{
    // Browsing data needs a selection and a data source; without a source the combo's drop-down is
    // opened, and with one only a notice is shown.
    if (RzListView_PdmDtl->selectedItems().isEmpty())
        return;
    if (comboDB->currentText().isEmpty()) {
        comboDB->setFocus();
        appMessageBox(QStringLiteral("请您选择数据源,如果没有设置请进行设置!"), msgbox::IconInformation | msgbox::Ok);
        comboDB->showPopup();
        comboDB->setFocus();
        return;
    }
    appMessageBox(QStringLiteral("该功能将在以后的版本中提供。"), msgbox::IconInformation);
}

void Tfrmmain::PopSQLPopup()
{
    // Commands are enabled whenever the list has rows; browsing data is then disabled again when
    // more than one row is selected.
    const bool rows = RzListView_PdmDtl->topLevelItemCount() > 0;
    for (QAction *a : {NBrowseData, SQL1, N27, N28})
        a->setEnabled(rows);
    if (rows && RzListView_PdmDtl->selectedItems().size() > 1)
        NBrowseData->setEnabled(false);
}

bool Tfrmmain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == RzListView_PdmDtl && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Ctrl+A selects every row and runs the click handler, which renders the selection list,
        // or opens the tab when the list holds a single row.
        if (k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier)) {
            RzListView_PdmDtl->selectAll();
            RzListView_PdmDtlClick();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            RzListView_PdmDtlClick();
            return true;
        }
        // The find window opens only when something is selected, but the key is consumed either
        // way; a table chosen there runs the click handler.
        if (k->key() == Qt::Key_F && (k->modifiers() & Qt::ControlModifier)) {
            if (!RzListView_PdmDtl->selectedItems().isEmpty()) {
                TfrmTableFind find(RzListView_PdmDtl, this);
                connect(&find, &TfrmTableFind::tableChosen, this, &Tfrmmain::RzListView_PdmDtlClick);
                find.exec();
            }
            return true;
        }
    }
    if (watched == PageControl_favor->tabBar()) {
        auto *bar = PageControl_favor->tabBar();
        // The presses before a double-click reach the bar and make the clicked tab current, so
        // N24Click closes that tab.
        if (event->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            N24Click();
            return true;
        }
        // The tab under the cursor is made current before the menu opens, so the menu's close
        // command acts on it; a press away from any tab opens the menu for the current tab.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            const int index = bar->tabAt(pos);
            if (index >= 0)
                PageControl_favor->setCurrentIndex(index);
            PopupTabFavor->popup(bar->mapToGlobal(pos));
            return true;
        }
    }
    if (watched == searchKey && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // With suggestions showing, Enter only closes them and moves focus to the button, so a
        // second Enter searches through the button branch below.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (ListPop->isVisible()) {
                ListPop->hide();
                btnSearch->setFocus();
            } else {
                btnSearchClick();
            }
            return true;
        }
        // Down moves the focus into the suggestions and selects the first one.
        if (k->key() == Qt::Key_Down && ListPop->count() > 0) {
            ListPop->show();
            ListPop->raise();
            ListPop->setFocus();
            ListPop->setCurrentRow(0);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            ListPop->hide();
            return true;
        }
    }
    // Enter on the search button (where Enter in the search box leaves the focus) searches.
    if (watched == btnSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSearchClick();
            return true;
        }
    }
    // Focus leaving the box for anything but the suggestion list hides the list; the event is not
    // consumed.
    if (watched == searchKey && event->type() == QEvent::FocusOut && ListPop->isVisible() && !ListPop->hasFocus())
        ListPop->hide();
    if (watched == ListPop && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // ListPopDblClick copies the suggestion into the box; focus then returns with the cursor
        // at the end and no selection, so typing carries on.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            ListPopDblClick();
            searchKey->setFocus();
            searchKey->deselect();
            searchKey->end(false);
            return true;
        }
        // The Backspace itself is swallowed; it only moves the focus back to the box.
        if (k->key() == Qt::Key_Backspace) {
            searchKey->setFocus();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            ListPop->hide();
            searchKey->setFocus();
            searchKey->end(false);
            return true;
        }
    }
    if (watched == ListPop && event->type() == QEvent::FocusOut)
        ListPop->hide();
    return QMainWindow::eventFilter(watched, event);
}

// ---- search --------------------------------------------------------------------------

void Tfrmmain::btnSearchClick()
{
    // A non-empty box can still give an empty search term, which searchJob reports as noTerm and
    // is shown with the same message.
    if (searchKey->text().isEmpty()) {
        appMessageBox(QStringLiteral("请您输入查询条件!"), msgbox::IconInformation);
        searchKey->setFocus();
        return;
    }
    // With "all" checked, the tree selection is cleared first, so the scope below stays at its
    // default.
    if (Rtreegrps->currentItem() && CheckBoxAll->isChecked())
        Rtreegrps->setCurrentItem(nullptr);
    const QString text = searchKey->text();
    const bool columns = CheckBoxFieldName->isChecked();
    SearchScope scope;
    QTreeWidgetItem *node = Rtreegrps->currentItem();
    // Scope by tree level: 0, a project, searches that project; 1, a model, searches that model;
    // 2, a diagram, searches its parent model.
    if (!CheckBoxAll->isChecked() && node) {
        // A diagram searches its whole model.
        const int level = levelOf(node);
        if (level == 0)
            scope = {SearchScope::Project, nodeId(node)};
        else
            scope = {SearchScope::Model, nodeId(level == 2 ? node->parent() : node)};
    }
    // The outer Result fails when the job itself could not run; a search failure comes back inside
    // the outcome.
    const Result<SearchOutcome> found =
        runJob<SearchOutcome>(this, JobSearch, [text, columns, scope](JobSession &s) { return searchJob(s, text, columns, scope); });
    if (found && found->noTerm) {
        appMessageBox(QStringLiteral("请您输入查询条件!"), msgbox::IconInformation);
    } else if (!found || !found->error.isEmpty()) {
        // A failed search is not an empty result: the list keeps what it showed.
        setStatusText(QStringLiteral("查询失败"));
        appMessageBox(QStringLiteral("查询失败,目录数据库出错:\n") + (found ? found->error : found.error()),
                      msgbox::IconInformation);
    } else {
        fillSearchResults(found->rows);
    }
    // The highlight follows the box even after a failed search, so table pages opened later mark
    // this text.
    highlightText = searchKey->text();
}

void Tfrmmain::fillSearchResults(const QList<SearchRow> &rows)
{
    RzListView_PdmDtl->clear();
    // The column layout is set only when the count differs from four; the last column takes the
    // rest with a floor of 80, so a list 800 wide gives 800 - 180 - 260 - 140 - 20 = 200.
    if (RzListView_PdmDtl->columnCount() != 4) {
        RzListView_PdmDtl->setColumnCount(4);
        RzListView_PdmDtl->setHeaderLabels({QStringLiteral("表名"), QStringLiteral("表描述"), QStringLiteral("项目名称"),
                                            QStringLiteral("PDM文件")});
        RzListView_PdmDtl->setColumnWidth(0, 180);
        RzListView_PdmDtl->setColumnWidth(1, 260);
        RzListView_PdmDtl->setColumnWidth(2, 140);
        RzListView_PdmDtl->setColumnWidth(3, qMax(80, RzListView_PdmDtl->width() - 180 - 260 - 140 - 20));
    }
    QList<QTreeWidgetItem *> items;
    for (const SearchRow &r : rows)
        items << makeTableListItem({r.tableName, r.tableDesc, r.projectName, r.modelFile}, r.modelId);
    RzListView_PdmDtl->addTopLevelItems(items);
    sortTableListAfterFill();
    setStatusText(QStringLiteral("总计查询到") + QString::number(rows.size()) + QStringLiteral("个结果!"));
    RzListView_PdmDtl->setVisible(true);
}

void Tfrmmain::searchKeyChange(const QString &text)
{
    ListPop->clear();
    // Suggestions need a gbByteLength of at least 3 and an open catalog; the list is 14 per entry
    // plus 6, capped at 200, so 5 entries give 76 and 20 give 200.
    if (gbByteLength(text) < 3 || !catalog::isOpen()) {
        ListPop->hide();
    } else {
        ListPop->addItems(suggestTables(catalog::db(), text));
        if (ListPop->count() > 0) {
            movePanelSearchBar();
            ListPop->resize(searchKey->width(), qMin(200, 14 * ListPop->count() + 6));
            ListPop->show();
            ListPop->raise();
        } else {
            ListPop->hide();
        }
    }
    // The table list is searched on every change, whether or not suggestions show.
    TfrmTableFind::locateInList(RzListView_PdmDtl, text);
}

void Tfrmmain::ListPopDblClick()
{
    QListWidgetItem *it = ListPop->currentItem();
    if (!it)
        return;
    // setText fires searchKeyChange at once, which may refill and show the list, so the list is
    // hidden afterwards.
    searchKey->setText(it->text());
    ListPop->hide();
}

// ---- projects ------------------------------------------------------------------------

void Tfrmmain::np_newClick()
{
    // The tree is rebuilt after the dialog whatever its outcome.
    TfrmProject::run(this, QLatin1Char('A'), QString());
    rebuildProjectTree();
}

void Tfrmmain::np_modClick() { editProject(selectedProjectId()); }

void Tfrmmain::np_delClick()
{
    TfrmProject::run(this, QLatin1Char('D'), selectedProjectId());
    rebuildProjectTree();
}

void Tfrmmain::editProject(const QString &projectId)
{
    TfrmProject::run(this, QLatin1Char('M'), projectId);
    rebuildProjectTree();
}

void Tfrmmain::removeProject(const QString &projectId)
{
    // Here the tree is rebuilt and the project page cleared only when the dialog reports success.
    if (TfrmProject::run(this, QLatin1Char('D'), projectId)) {
        rebuildProjectTree();
        WebBrowser_project->setBody(QString());
    }
}

// ---- export --------------------------------------------------------------------------

void Tfrmmain::pdm2html(const QString &modelId) { exportModel(modelId, QStringLiteral("html")); }

void Tfrmmain::pdm2doc(const QString &modelId) { exportModel(modelId, QStringLiteral("doc")); }

void Tfrmmain::exportModel(const QString &modelId, const QString &extension)
{
    // The title is the model's file field, or empty when the model is not found; it gives the
    // suggested save name with the extension added.
    if (modelId.isEmpty())
        return;
    const auto model = catalog::ModelRepository(catalog::db()).model(modelId);
    const QString title = model ? model->file : QString();
    const QString file = prompter()->saveFile(QStringLiteral("导出为"), QStringLiteral("*.") + extension,
                                              title + QLatin1Char('.') + extension);
    if (file.isEmpty())
        return;
    // The overwrite question defaults to Cancel, and any answer but OK stops the export.
    if (QFileInfo::exists(file)
        && appMessageBox(file + QStringLiteral("已经存在,确实要覆盖吗?"),
                         msgbox::IconInformation | msgbox::OkCancel | msgbox::DefButton2)
               != msgbox::IdOk)
        return;
    highlightText.clear();
    const Result<Result<void>> exported = runJob<Result<void>>(this, JobExport, [modelId, title, file](JobSession &s) {
        return exportJob(s, modelId, title, file);
    });
    // Either layer's message is shown: the job failing to run or the export failing; an export
    // skipped because the catalog is closed shows nothing.
    const QString error = !exported ? exported.error() : exported->error();
    if (!error.isEmpty())
        appMessageBox(error, msgbox::IconInformation);
}

void Tfrmmain::exportWikiTable(const QString &modelId, const QString &tableName)
{
    // Runs on this thread against catalog::db(), writes to one fixed file in the program
    // directory, which each call overwrites, and opens it through the shell only on success.
    const QString path = apppaths::programFile(QStringLiteral("wiki.txt"));
    QString error;
    if (!writeWikiTable(catalog::db(), modelId, tableName, path, &error)) {
        appMessageBox(error, msgbox::IconInformation);
        return;
    }
    shellOpen(path);
}
