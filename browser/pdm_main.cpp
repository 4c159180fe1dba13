/*
 * Assembles the main window. It has a menu bar, a tool band ending in the search bar, and a
 * horizontal splitter with the project tree and data source panel on the left and, on the right,
 * the table list above the page tabs, plus a one-label status bar. The constructor builds these
 * widgets first, then wires them in connectPanels and connectTools and fills m_pageCommands, the
 * router that PageTabs hands page links to, and only then restores the saved layout. The tree's
 * selection drives the list and pages through showTreeSelection, and link commands reach the tree,
 * the catalog and the database tools through the handlers registered here.
 */
#include "browser/pdm_main.h"

#include "app/config.h"
#include "browser/pagetabs.h"
#include "browser/projecttreepanel.h"
#include "browser/searchbar.h"
#include "browser/tablelistpanel.h"
#include "browser/windowlayout.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"
#include "livedb/Unit_Compair.h"
#include "livedb/Unit_Option.h"
#include "livedb/Unit_TableList.h"
#include "livedb/Unit_ViewTableData.h"
#include "livedb/datasourcepanel.h"
#include "scripts/Unit_CreatTable.h"
#include "browser/searchindexbuild.h"
#include "update/versioncheckdriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QAction *makeAction(QWidget *owner, QMenu *menu, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    // menu may be null, which leaves the action in no menu.
    if (menu)
        menu->addAction(a);
    return a;
}

// The icon comes from the desktop's icon theme where it has one by that name,
// else from the style (drawn for high-density screens as well).
QToolButton *makeToolButton(QToolBar *bar, const char *name, const QString &caption, const char *themeIcon,
                            QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(caption);
    // fromTheme returns the style's standard icon when the theme has no icon of that name.
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(themeIcon), bar->style()->standardIcon(icon)));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addWidget(b);
    return b;
}
} // namespace

Tfrmmain::Tfrmmain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(appTitle());
    // Build order matters: connectPanels and connectTools use the actions, buttons and panels
    // these calls create, and PopTool exists only after buildToolBand.
    buildMenus();
    buildToolBand();
    buildBody();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once, five seconds after the window is made.
    Timer1->setSingleShot(true);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &Tfrmmain::Timer1Timer);
    Timer1->start();
    // Confirmed updates hand over to the updater; the program then ends at
    // once, without its closing work (the updater replaces its files).
    m_versionCheck = new VersionCheckDriver(this);
    // The builder reports its progress through the window's status text.
    m_searchIndexBuild = new SearchIndexBuild([this](const QString &text) { setStatusText(text); }, this);
    connect(m_versionCheck, &VersionCheckDriver::updaterStarted, this, [] { QCoreApplication::exit(0); });

    connectPanels();
    connectTools();
    registerPageCommands();

    // Where the user left it; on the first start at the top-left corner,
    // sized to the screen, maximised.
    if (!windowlayout::restore(this, {Splitter1, Splitter2}, m_tableList)) {
        if (QScreen *s = QGuiApplication::primaryScreen()) {
            move(s->availableGeometry().topLeft());
            resize(s->availableGeometry().size());
        }
        // Maximised is added to the current state instead of replacing it.
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // Runs once at startup, and again each time PopTool is about to show, through the connection
    // made in connectPanels.
    m_projectTree->pop_projectPopup();
}

Tfrmmain::~Tfrmmain() = default;

QString Tfrmmain::highlightText() const { return m_pageTabs->highlightText(); }

void Tfrmmain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    menuFile = bar->addMenu(QStringLiteral("文件"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    N1 = makeAction(this, menuFile, "N1", QStringLiteral("创建新项目目录"));
    N17 = makeAction(this, menuFile, "N17", QStringLiteral("修改项目名称"));
    N18 = makeAction(this, menuFile, "N18", QStringLiteral("删除项目"));
    menuFile->addSeparator();
    pdm1 = makeAction(this, menuFile, "pdm1", QStringLiteral("打开*.pdm数据字典文件"));
    menuFile->addSeparator();
    N5 = makeAction(this, menuFile, "N5", QStringLiteral("退出"));
    // Only exit and options are wired here; the project and import actions are connected in
    // connectPanels.
    connect(N5, &QAction::triggered, this, &Tfrmmain::N5Click);

    menuSettings = bar->addMenu(QStringLiteral("设置"));
    menuSettings->setObjectName(QStringLiteral("menuSettings"));
    N23 = makeAction(this, menuSettings, "N23", QStringLiteral("选项"));
    NOpenCatalog = makeAction(this, menuSettings, "NOpenCatalog", QStringLiteral("打开PDM数据库（ACCESS数据库）"));

    menuTools = bar->addMenu(QStringLiteral("工具"));
    menuTools->setObjectName(QStringLiteral("menuTools"));
    NOpenPowerDesigner = makeAction(this, menuTools, "NOpenPowerDesigner", QStringLiteral("打开PowerDesigner 12"));
    NOpenPlsql = makeAction(this, menuTools, "NOpenPlsql", QStringLiteral("打开PLSQL Developer"));
    menuTools->addSeparator();
    NCheckChanged = makeAction(this, menuTools, "NCheckChanged", QStringLiteral("PDM数据字典文件更新检查"));
    NCheckPdmFiles = makeAction(this, menuTools, "NCheckPdmFiles", QStringLiteral("检查pdm文件"));

    menuHelp = bar->addMenu(QStringLiteral("帮助"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    NHome = makeAction(this, menuHelp, "NHome", QStringLiteral("主页"));
    N19 = makeAction(this, menuHelp, "N19", QStringLiteral("版本更新说明"));
    N7 = makeAction(this, menuHelp, "N7", QStringLiteral("版本检查"));
    // Each click reads the settings anew, so a changed home or memo address takes effect at once.
    connect(NHome, &QAction::triggered, this, [] { shellOpenLink(currentSettings().homeUrl); });
    connect(N19, &QAction::triggered, this, [] { shellOpenLink(currentSettings().updateMemo); });
    connect(N7, &QAction::triggered, this, [this] { m_versionCheck->N7Click(); });
    connect(N23, &QAction::triggered, this, &Tfrmmain::N23Click);
}

void Tfrmmain::buildToolBand()
{
    CoolBarTool = addToolBar(QStringLiteral("工具栏"));
    CoolBarTool->setObjectName(QStringLiteral("CoolBarTool"));
    CoolBarTool->setMovable(false);
    btn_project_new = makeToolButton(CoolBarTool, "btn_project_new", QStringLiteral("新建项目"), "folder-new", QStyle::SP_FileDialogNewFolder);
    btn_project_mod = makeToolButton(CoolBarTool, "btn_project_mod", QStringLiteral("修改项目名称"), "document-properties", QStyle::SP_FileDialogContentsView);
    btn_project_del = makeToolButton(CoolBarTool, "btn_project_del", QStringLiteral("删除项目"), "edit-delete", QStyle::SP_TrashIcon);
    btn_pdm_open = makeToolButton(CoolBarTool, "btn_pdm_open", QStringLiteral("导入数据字典"), "document-open", QStyle::SP_DialogOpenButton);
    ToolButtonTool = makeToolButton(CoolBarTool, "ToolButtonTool", QStringLiteral("工具"), "applications-utilities", QStyle::SP_FileDialogListView);
    PopTool = new QMenu(this);
    PopTool->setObjectName(QStringLiteral("PopTool"));
    NToolPowerDesigner = makeAction(this, PopTool, "NToolPowerDesigner", QStringLiteral("打开PowerDesigner 12"));
    NToolPlsql = makeAction(this, PopTool, "NToolPlsql", QStringLiteral("打开PLSQL Developer"));
    // Five hidden coder actions, named NToolCoder1 to NToolCoder5, go into NToolCoders in slot
    // order after the two fixed tools.
    for (int k = 1; k <= 5; ++k) {
        QAction *a = makeAction(this, PopTool, QStringLiteral("NToolCoder%1").arg(k).toLatin1().constData(),
                                QStringLiteral("代码生成工具%1").arg(k));
        a->setVisible(false);
        NToolCoders << a;
    }
    ToolButtonTool->setMenu(PopTool);
    // InstantPopup makes a click open the menu directly instead of firing the button.
    ToolButtonTool->setPopupMode(QToolButton::InstantPopup);
    ToolButton1 = makeToolButton(CoolBarTool, "ToolButton1", QStringLiteral("退出"), "application-exit", QStyle::SP_DialogCloseButton);
    connect(ToolButton1, &QToolButton::clicked, this, &Tfrmmain::ToolButton1Click);
    CoolBarTool->addSeparator();

    m_searchBar = new SearchBar(this, CoolBarTool);
    CoolBarTool->addWidget(m_searchBar);
}

void Tfrmmain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    // Runs after the base class has resized, so width() is already the new width.
    fitToolBand();
}

void Tfrmmain::fitToolBand()
{
    // Only actions shown as tool buttons are counted; the search bar is measured separately.
    QList<QToolButton *> buttons;
    for (QAction *a : CoolBarTool->actions())
        if (auto *b = qobject_cast<QToolButton *>(CoolBarTool->widgetForAction(a)))
            buttons << b;
    QLabel *note = m_searchBar->LabelChinese;
    const int noteWidth = note->sizeHint().width() + 6;
    // The note's width comes off only while the note is shown, so barWidth stands for the bar
    // without the note in both cases, plus 24 pixels.
    const int barWidth = m_searchBar->minimumSizeHint().width() - (note->isHidden() ? 0 : noteWidth) + 24;
    const auto bandWidth = [&](Qt::ToolButtonStyle style) {
        // Each button is switched to the style being tried, measured with 4 pixels of spacing and
        // switched back, so measuring changes nothing on screen.
        int w = barWidth;
        for (QToolButton *b : buttons) {
            const Qt::ToolButtonStyle old = b->toolButtonStyle();
            b->setToolButtonStyle(style);
            w += b->sizeHint().width() + 4;
            b->setToolButtonStyle(old);
        }
        return w;
    };
    const int room = width();
    // Example: room 900, buttons and bar 820 with text under the icons, note 60. Then 880 fits, so
    // the text stays under the icons and the note is shown. At room 850 the buttons drop their
    // text, and the note is hidden only if the icon-only band plus 60 exceeds 850.
    const Qt::ToolButtonStyle style =
        bandWidth(Qt::ToolButtonTextUnderIcon) + noteWidth <= room ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    // Styles are set only where they differ, so unchanged buttons are not laid out again.
    for (QToolButton *b : buttons)
        if (b->toolButtonStyle() != style)
            b->setToolButtonStyle(style);
    // The note beside the choices goes first when even that is too wide.
    note->setHidden(bandWidth(style) + noteWidth > room);
}

void Tfrmmain::buildBody()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    auto *left = new QWidget(Splitter1);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    m_projectTree = new ProjectTreePanel(left);
    m_dataSources = new DataSourcePanel(left);
    // GroupBoxDbSrc and comboDB refer to the data source panel and its combo, not to separate
    // widgets.
    GroupBoxDbSrc = m_dataSources;
    comboDB = m_dataSources->comboDB;
    // The tree takes all spare height of the left column; the source panel keeps its own height.
    lv->addWidget(m_projectTree, 1);
    lv->addWidget(GroupBoxDbSrc);

    Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    m_tableList = new TableListPanel(Splitter2);
    m_pageTabs = new PageTabs(Splitter2);

    // The right side takes the extra width when the window grows; these sizes are starting values
    // that the constructor's later layout restore may replace.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({260, 900});
    Splitter2->setSizes({260, 500});
    setCentralWidget(Splitter1);

    StatusBar_txl = new QStatusBar(this);
    StatusBar_txl->setObjectName(QStringLiteral("StatusBar_txl"));
    StatusPanel0 = new QLabel(StatusBar_txl);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    // Stretch 1 lets the label fill the status bar.
    StatusBar_txl->addWidget(StatusPanel0, 1);
    setStatusBar(StatusBar_txl);
}

void Tfrmmain::connectPanels()
{
    ProjectTreePanel *tree = m_projectTree;
    TableListPanel *list = m_tableList;
    PageTabs *tabs = m_pageTabs;

    // The tree: its node decides what the list and the pages show and which commands apply.
    connect(tree, &ProjectTreePanel::selectionChanged, this, &Tfrmmain::showTreeSelection);
    // nodeLevelShown only enables and disables commands; selectionChanged decides the content.
    connect(tree, &ProjectTreePanel::nodeLevelShown, this, &Tfrmmain::updateProjectCommands);
    // Table tabs of a model that is gone would offer commands on nothing.
    connect(tree, &ProjectTreePanel::modelsListed, tabs, &PageTabs::closeTabsOfGoneModels);
    connect(tree, &ProjectTreePanel::selectionLost, this, [this] { setStatusText(QString()); });
    connect(tree, &ProjectTreePanel::exportRequested, this, &Tfrmmain::exportModel);
    connect(tree->pdm2, &QAction::triggered, this, &Tfrmmain::pdm2Click);
    connect(tree->popReInput, &QAction::triggered, this, &Tfrmmain::popReInputClick);
    connect(tree->popDel, &QAction::triggered, this, &Tfrmmain::popDelClick);
    connect(PopTool, &QMenu::aboutToShow, tree, &ProjectTreePanel::pop_projectPopup);
    connect(N1, &QAction::triggered, tree, &ProjectTreePanel::np_newClick);
    connect(N17, &QAction::triggered, tree, &ProjectTreePanel::np_modClick);
    connect(N18, &QAction::triggered, tree, &ProjectTreePanel::np_delClick);
    connect(btn_project_new, &QToolButton::clicked, tree, &ProjectTreePanel::np_newClick);
    connect(btn_project_mod, &QToolButton::clicked, tree, &ProjectTreePanel::np_modClick);
    connect(btn_project_del, &QToolButton::clicked, tree, &ProjectTreePanel::np_delClick);

    // The list: a chosen table opens in its tab, several are listed on the model's tab.
    list->setScopeCaption([tree] { return tree->currentCaption(); });
    connect(list, &TableListPanel::statusTextChanged, this, &Tfrmmain::setStatusText);
    connect(list, &TableListPanel::tableChosen, tabs, &PageTabs::openTableTab);
    connect(list, &TableListPanel::tablesChosen, tabs, &PageTabs::showTableSelection);
    connect(list, &TableListPanel::browseDataRequested, this, qOverload<>(&Tfrmmain::browseTableData));
    connect(list, &TableListPanel::wikiExportRequested, this, &Tfrmmain::exportWikiTable);
    // "字典和数据库校对": the selected tables, or from the tree every table of the list.
    auto compareTables = [this, list, tree] {
        compareSelectedTables(this, *m_dataSources, list->RzListView_PdmDtl, tree->currentCaption());
    };
    connect(list->N27, &QAction::triggered, this, compareTables);
    // From the tree, every row is selected first, so the comparison covers the whole list.
    connect(tree->N29, &QAction::triggered, this, [list, compareTables] {
        list->RzListView_PdmDtl->selectAll();
        compareTables();
    });

    // The search bar: typing locates a table in the list; a search fills it.
    connect(m_searchBar, &SearchBar::searchRequested, this, &Tfrmmain::searchCatalog);
    // Typing only moves within the list; filling the list needs an explicit search.
    connect(m_searchBar, &SearchBar::searchTextChanged, list, &TableListPanel::locate);
    // Moving either splitter lets the search bar reposition its panel.
    connect(Splitter1, &QSplitter::splitterMoved, m_searchBar, &SearchBar::movePanelSearchBar);
    connect(Splitter2, &QSplitter::splitterMoved, m_searchBar, &SearchBar::movePanelSearchBar);

    // The router is a member of this window; commands from the page links of every view in the
    // tabs reach the handlers registered in registerPageCommands.
    tabs->setCommandRouter(&m_pageCommands);

    connect(pdm1, &QAction::triggered, this, &Tfrmmain::pdm1Click);
    connect(btn_pdm_open, &QToolButton::clicked, this, &Tfrmmain::btn_pdm_openClick);
    connect(NCheckChanged, &QAction::triggered, this, &Tfrmmain::NCheckChangedClick);
    connect(NCheckPdmFiles, &QAction::triggered, this, &Tfrmmain::NCheckPdmFilesClick);
}

void Tfrmmain::showTreeSelection(int level)
{
    const QString id = m_projectTree->currentId();
    // level: below 0 means no node, 0 a project, 1 a model, and anything higher a diagram of the
    // selected model.
    if (level < 0) {
        m_tableList->clearRows();
        m_pageTabs->clearPages();
    } else if (level == 0) {
        // The rows go; the columns and the status text stay.
        m_tableList->clearRows();
        m_pageTabs->showProjectPage(id);
    } else if (level == 1) {
        m_tableList->fillModelTables(id);
        m_pageTabs->showModelPage(id);
        m_pageTabs->setHighlightText(QString());
    } else {
        // A diagram node refills only the list and leaves the pages as they are.
        m_tableList->fillDiagramTables(m_projectTree->selectedModelId(), id);
        m_pageTabs->setHighlightText(QString());
    }
}

void Tfrmmain::updateProjectCommands(int level)
{
    const bool project = level == 0;
    // New project stays possible at every level; rename and delete only on a project node;
    // importing needs any node at all.
    btn_project_new->setEnabled(true);
    btn_project_mod->setEnabled(project);
    btn_project_del->setEnabled(project);
    N17->setEnabled(project);
    N18->setEnabled(project);
    btn_pdm_open->setEnabled(level >= 0);
}

void Tfrmmain::rebuildProjectTree()
{
    m_projectTree->rebuildProjectTree();
    // Models just written here or elsewhere without their search entries (on
    // PostgreSQL every import leaves them to the builder) get them behind the window.
    m_searchIndexBuild->start();
}

void Tfrmmain::fillDbSrcCombo(const QStringList &names) { m_dataSources->showSourceNames(names); }

void Tfrmmain::importFromDatabase()
{
    // The callback ignores its argument and rebuilds the tree, which also starts the search index
    // build.
    importTablesFromDatabase(this, *m_dataSources, m_projectTree->selectedProjectId(),
                             [this](const QString &) { rebuildProjectTree(); });
}

void Tfrmmain::N23Click()
{
    // The callback refills the data source list.
    TfrmOption::open(this, QString(), [this] { m_dataSources->fillDbSrcCombo(); });
}

void Tfrmmain::setStatusText(const QString &text)
{
    StatusPanel0->setText(text);
    // repaint draws the label at once, so the text shows even while long work keeps the event loop
    // from running.
    StatusPanel0->repaint();
}

void Tfrmmain::browseTableData()
{
    const QList<TableSQL> chosen = m_tableList->selectedTables();
    // Only the first selected table is browsed; with none selected, nothing happens.
    if (!chosen.isEmpty())
        browseTableData(chosen.first().modelId, chosen.first().tableName);
}

void Tfrmmain::browseTableData(const QString &modelId, const QString &tableName)
{
    // The browser reads the connected source; a list showing no connected source has none to give.
    if (comboDB->currentText().isEmpty() || !m_dataSources->isConnected()) {
        // Focus is set before the message and again after the list opens, so the keyboard ends on
        // the list.
        comboDB->setFocus();
        appMessageBox(QStringLiteral("请您选择数据源,如果没有设置请进行设置!"), msgbox::IconInformation | msgbox::Ok);
        comboDB->showPopup();
        comboDB->setFocus();
        return;
    }
    openTableDataBrowser(this, modelId, tableName, m_dataSources->source());
}

void Tfrmmain::registerPageCommands()
{
    // Names go in as Latin-1 and the router case-folds them, so "CREATE_WIKI" matches a link that
    // writes create_wiki.
    auto add = [this](const char *name, PageCommandRouter::Handler handler) {
        m_pageCommands.add(QString::fromLatin1(name), std::move(handler));
    };
    // field_dtl shows the link's field name as a message.
    add("field_dtl", [](const PageCommand &c, QObject *) { appMessageBox(c.fieldName, msgbox::Ok); });
    add("dir", [](const PageCommand &c, QObject *) { ProjectTreePanel::openModelFolder(c.pdmId); });
    add("refresh", [this](const PageCommand &, QObject *) { popReInputClick(); });
    add("delpdm", [this](const PageCommand &c, QObject *) {
        // Nothing is deleted unless the user confirms; afterwards the tree is rebuilt and the
        // deleted model's page is emptied.
        if (!confirmModelDelete(c.pdmId))
            return;
        deletePdm(catalog::db(), c.pdmId);
        rebuildProjectTree();
        m_pageTabs->clearModelPage();
    });
    add("2html", [this](const PageCommand &c, QObject *) { pdm2html(c.pdmId); });
    add("2doc", [this](const PageCommand &c, QObject *) { pdm2doc(c.pdmId); });
    add("CREATE_WIKI", [this](const PageCommand &c, QObject *) { exportWikiTable(c.pdmId, c.tableName); });
    add("editproject", [this](const PageCommand &c, QObject *) { m_projectTree->editProject(c.projectId); });
    add("delproject", [this](const PageCommand &c, QObject *) {
        // The project page is emptied only when the removal went through.
        if (m_projectTree->removeProject(c.projectId))
            m_pageTabs->clearProjectPage();
    });
    add("full", [](const PageCommand &, QObject *source) {
        // source is the view the link came from; when it is null or not an HtmlView, the message
        // is empty.
        auto *view = qobject_cast<HtmlView *>(source);
        appMessageBox(view ? view->currentAddress() : QString(), msgbox::Ok);
    });
    add("create_table", [this](const PageCommand &c, QObject *) {
        // The table's own description becomes its comment, as from the table list.
        const auto table = catalog::TableRepository(catalog::db()).table(c.pdmId, c.tableName);
        TfrmSQL w({{c.pdmId, c.tableName, table ? table->desc : QString()}}, this);
        w.exec();
    });
    add("compair_table", [this](const PageCommand &c, QObject *) {
        compareOneTable(this, *m_dataSources, m_tableList->RzListView_PdmDtl, c.pdmId, c.tableName);
    });
    add("view_table", [this](const PageCommand &c, QObject *) { browseTableData(c.pdmId, c.tableName); });
    // Tool commands are registered last, so one with a name used above would replace that handler,
    // just as any later add replaces an earlier one.
    registerToolCommands();
}
