#include "browser/pdm_main.h"

#include "app/Unit_app.h"
#include "app/config.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"
#include "import/Unit_ImportPDM.h"
#include "import/Unit_checkpdm.h"
#include "import/Unit_waiting.h"
#include "import/changecheck.h"
#include "import/importmessages.h"
#include "import/jobs.h"
#include "browser/pagecommands.h"
#include "import/modelbuffer.h"
#include "scripts/Unit_CreatTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole;

// The model-file dialog of the import and of the XML test.
const QString kOpenPdmTitle = QStringLiteral("打开*.PDM(支持同时打开多个文件)");
const QString kPdmFilter = QStringLiteral("power designer file (*.pdm)");
const QString kChooseProject = QStringLiteral("请您选择项目目录!");

// The model's file name, for questions about the model.
QString modelFileOf(const QString &modelId)
{
    const auto model = catalog::ModelRepository(catalog::db()).model(modelId);
    return model ? model->file : QString();
}

// A question names the object it acts on on a line of its own.
QString namedLine(const QString &name) { return name.isEmpty() ? QString() : QLatin1Char('\n') + name; }

// Depth of a tree node: 0 for a project, 1 for a model, 2 for a diagram.
int nodeLevel(const QTreeWidgetItem *node)
{
    int level = -1;
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        ++level;
    return level;
}

QAction *makeAction(QWidget *owner, QMenu *menu, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (menu)
        menu->addAction(a);
    return a;
}

QToolButton *makeToolButton(QToolBar *bar, const char *name, const QString &caption, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(bar->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addWidget(b);
    return b;
}

// The small image list of the tree, by index.
QIcon treeIcon(const QStyle *style, int index)
{
    switch (index) {
    case 0: return style->standardIcon(QStyle::SP_FileIcon);
    case 1: return style->standardIcon(QStyle::SP_DirIcon);
    case 2: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 6: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 12: return style->standardIcon(QStyle::SP_DriveHDIcon);
    default: return {};
    }
}
} // namespace

Tfrmmain::Tfrmmain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(appTitle());
    buildMenus();
    buildToolBand();
    buildBody();
    buildPopups();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, &Tfrmmain::Timer1Timer);
    Timer1->start();

    setupBrowsing();
    registerPageCommands();
    connect(pdm1, &QAction::triggered, this, &Tfrmmain::pdm1Click);
    connect(pdm2, &QAction::triggered, this, &Tfrmmain::pdm2Click);
    connect(btn_pdm_open, &QToolButton::clicked, this, &Tfrmmain::btn_pdm_openClick);
    connect(popReInput, &QAction::triggered, this, &Tfrmmain::popReInputClick);
    connect(popDel, &QAction::triggered, this, &Tfrmmain::popDelClick);
    connect(popDir, &QAction::triggered, this, &Tfrmmain::popDirClick);
    for (HtmlView *view : {WebBrowser_project, WebBrowser_pdm}) {
        connect(view, &HtmlView::beforeNavigate, this,
                [this, view](const QString &href, bool *) { WebBrowser_pdmBeforeNavigate2(view, href); });
        connect(view, &HtmlView::openWindowRequested, this, &Tfrmmain::openPageWindow);
    }
    connect(NCheckChanged, &QAction::triggered, this, &Tfrmmain::NCheckChangedClick);
    connect(NCheckPdmFiles, &QAction::triggered, this, &Tfrmmain::NCheckPdmFilesClick);

    // Placed at the top-left corner, sized to the screen, maximised.
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        move(s->availableGeometry().topLeft());
        resize(s->availableGeometry().size());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    pop_projectPopup();
}

Tfrmmain::~Tfrmmain() = default;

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
    connect(NHome, &QAction::triggered, this, [] { shellOpenLink(currentSettings().homeUrl); });
    connect(N19, &QAction::triggered, this, [] { shellOpenLink(currentSettings().updateMemo); });
}

void Tfrmmain::buildToolBand()
{
    CoolBarTool = addToolBar(QStringLiteral("工具栏"));
    CoolBarTool->setObjectName(QStringLiteral("CoolBarTool"));
    CoolBarTool->setMovable(false);
    btn_project_new = makeToolButton(CoolBarTool, "btn_project_new", QStringLiteral("新建项目"), QStyle::SP_FileDialogNewFolder);
    btn_project_mod = makeToolButton(CoolBarTool, "btn_project_mod", QStringLiteral("修改项目名称"), QStyle::SP_FileDialogContentsView);
    btn_project_del = makeToolButton(CoolBarTool, "btn_project_del", QStringLiteral("删除项目"), QStyle::SP_TrashIcon);
    btn_pdm_open = makeToolButton(CoolBarTool, "btn_pdm_open", QStringLiteral("导入数据字典"), QStyle::SP_DialogOpenButton);
    ToolButtonTool = makeToolButton(CoolBarTool, "ToolButtonTool", QStringLiteral("工具"), QStyle::SP_ComputerIcon);
    PopTool = new QMenu(this);
    PopTool->setObjectName(QStringLiteral("PopTool"));
    NToolPowerDesigner = makeAction(this, PopTool, "NToolPowerDesigner", QStringLiteral("打开PowerDesigner 12"));
    NToolPlsql = makeAction(this, PopTool, "NToolPlsql", QStringLiteral("打开PLSQL Developer"));
    for (int k = 1; k <= 5; ++k) {
        QAction *a = makeAction(this, PopTool, QStringLiteral("NToolCoder%1").arg(k).toLatin1().constData(),
                                QStringLiteral("代码生成工具%1").arg(k));
        a->setVisible(false);
        NToolCoders << a;
    }
    ToolButtonTool->setMenu(PopTool);
    ToolButtonTool->setPopupMode(QToolButton::InstantPopup);
    connect(PopTool, &QMenu::aboutToShow, this, &Tfrmmain::pop_projectPopup);
    ToolButton1 = makeToolButton(CoolBarTool, "ToolButton1", QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    connect(ToolButton1, &QToolButton::clicked, this, &Tfrmmain::ToolButton1Click);
    CoolBarTool->addSeparator();

    PanelSearchBar = new QWidget(CoolBarTool);
    PanelSearchBar->setObjectName(QStringLiteral("PanelSearchBar"));
    auto *h = new QHBoxLayout(PanelSearchBar);
    h->setContentsMargins(20, 0, 4, 0);
    searchKey = new QLineEdit(PanelSearchBar);
    searchKey->setObjectName(QStringLiteral("searchKey"));
    searchKey->setMinimumWidth(220);
    // What is typed is shown in capitals.
    connect(searchKey, &QLineEdit::textEdited, searchKey, [this](const QString &t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = searchKey->cursorPosition();
            searchKey->setText(up);
            searchKey->setCursorPosition(pos);
        }
    });
    btnSearch = new QPushButton(QStringLiteral("字典搜索"), PanelSearchBar);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    CheckBoxTableName = new QRadioButton(QStringLiteral("搜表"), PanelSearchBar);
    CheckBoxTableName->setObjectName(QStringLiteral("CheckBoxTableName"));
    CheckBoxTableName->setChecked(true);
    CheckBoxFieldName = new QRadioButton(QStringLiteral("搜字段"), PanelSearchBar);
    CheckBoxFieldName->setObjectName(QStringLiteral("CheckBoxFieldName"));
    CheckBoxAll = new QCheckBox(QStringLiteral("搜索所有节点"), PanelSearchBar);
    CheckBoxAll->setObjectName(QStringLiteral("CheckBoxAll"));
    CheckBoxAll->setChecked(true);
    LabelChinese = new QLabel(QStringLiteral("支持中文查询"), PanelSearchBar);
    LabelChinese->setObjectName(QStringLiteral("LabelChinese"));
    LabelChinese->setStyleSheet(QStringLiteral("color: red"));
    h->addWidget(searchKey);
    h->addWidget(btnSearch);
    h->addWidget(CheckBoxTableName);
    h->addWidget(CheckBoxFieldName);
    h->addWidget(CheckBoxAll);
    h->addWidget(LabelChinese);
    CoolBarTool->addWidget(PanelSearchBar);

    ListPop = new QListWidget(this);
    ListPop->setObjectName(QStringLiteral("ListPop"));
    ListPop->hide();
}

void Tfrmmain::buildBody()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    auto *left = new QWidget(Splitter1);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    Rtreegrps = new QTreeWidget(left);
    Rtreegrps->setObjectName(QStringLiteral("Rtreegrps"));
    Rtreegrps->setHeaderHidden(true);
    Rtreegrps->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Rtreegrps, &QTreeWidget::currentItemChanged, this, &Tfrmmain::RtreegrpsChange);
    GroupBoxDbSrc = new QGroupBox(QStringLiteral("数据源设置"), left);
    GroupBoxDbSrc->setObjectName(QStringLiteral("GroupBoxDbSrc"));
    auto *gv = new QVBoxLayout(GroupBoxDbSrc);
    comboDB = new QComboBox(GroupBoxDbSrc);
    comboDB->setObjectName(QStringLiteral("comboDB"));
    gv->addWidget(comboDB);
    lv->addWidget(Rtreegrps, 1);
    lv->addWidget(GroupBoxDbSrc);

    Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    RzListView_PdmDtl = new QTreeWidget(Splitter2);
    RzListView_PdmDtl->setObjectName(QStringLiteral("RzListView_PdmDtl"));
    RzListView_PdmDtl->setColumnCount(2);
    RzListView_PdmDtl->setHeaderLabels({QStringLiteral("表名"), QStringLiteral("表描述")});
    RzListView_PdmDtl->setColumnWidth(0, 180);
    RzListView_PdmDtl->setColumnWidth(1, 320);
    RzListView_PdmDtl->setRootIsDecorated(false);
    RzListView_PdmDtl->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RzListView_PdmDtl->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzListView_PdmDtl->setAllColumnsShowFocus(true);
    RzListView_PdmDtl->setUniformRowHeights(true);
    RzListView_PdmDtl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzListView_PdmDtl->setContextMenuPolicy(Qt::CustomContextMenu);
    RzListView_PdmDtl->setSortingEnabled(false);
    RzListView_PdmDtl->header()->setSectionsClickable(true);
    connect(RzListView_PdmDtl->header(), &QHeaderView::sectionClicked, this, &Tfrmmain::sortTableList);

    PageControlMain = new QTabWidget(Splitter2);
    PageControlMain->setObjectName(QStringLiteral("PageControlMain"));
    tabSheetProject = new QWidget;
    tabSheetProject->setObjectName(QStringLiteral("tabSheetProject"));
    WebBrowser_project = new HtmlView(tabSheetProject);
    WebBrowser_project->setObjectName(QStringLiteral("WebBrowser_project"));
    (new QVBoxLayout(tabSheetProject))->addWidget(WebBrowser_project);
    TabSheetPdm = new QWidget;
    TabSheetPdm->setObjectName(QStringLiteral("TabSheetPdm"));
    WebBrowser_pdm = new HtmlView(TabSheetPdm);
    WebBrowser_pdm->setObjectName(QStringLiteral("WebBrowser_pdm"));
    (new QVBoxLayout(TabSheetPdm))->addWidget(WebBrowser_pdm);
    tabSheetTables = new QWidget;
    tabSheetTables->setObjectName(QStringLiteral("tabSheetTables"));
    PageControl_favor = new QTabWidget(tabSheetTables);
    PageControl_favor->setObjectName(QStringLiteral("PageControl_favor"));
    PageControl_favor->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QVBoxLayout(tabSheetTables))->addWidget(PageControl_favor);
    for (QWidget *w : {tabSheetProject, TabSheetPdm, tabSheetTables})
        w->layout()->setContentsMargins(0, 0, 0, 0);
    PageControlMain->addTab(tabSheetProject, QStringLiteral("项目信息"));
    PageControlMain->addTab(TabSheetPdm, QStringLiteral("PDM文件信息"));
    PageControlMain->addTab(tabSheetTables, QStringLiteral("浏览表信息"));

    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({260, 900});
    Splitter2->setSizes({260, 500});
    connect(Splitter1, &QSplitter::splitterMoved, this, &Tfrmmain::movePanelSearchBar);
    connect(Splitter2, &QSplitter::splitterMoved, this, &Tfrmmain::movePanelSearchBar);
    setCentralWidget(Splitter1);

    StatusBar_txl = new QStatusBar(this);
    StatusBar_txl->setObjectName(QStringLiteral("StatusBar_txl"));
    StatusPanel0 = new QLabel(StatusBar_txl);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusBar_txl->addWidget(StatusPanel0, 1);
    setStatusBar(StatusBar_txl);
}

void Tfrmmain::buildPopups()
{
    pop_project = new QMenu(this);
    pop_project->setObjectName(QStringLiteral("pop_project"));
    np_new = makeAction(this, pop_project, "np_new", QStringLiteral("创建新项目目录"));
    np_mod = makeAction(this, pop_project, "np_mod", QStringLiteral("修改项目名称"));
    np_del = makeAction(this, pop_project, "np_del", QStringLiteral("删除项目目录"));
    N13 = pop_project->addSeparator();
    N13->setObjectName(QStringLiteral("N13"));
    pdm2 = makeAction(this, pop_project, "pdm2", QStringLiteral("导入数据字典"));
    popDir = makeAction(this, pop_project, "popDir", QStringLiteral("打开所在目录"));
    popPower = makeAction(this, pop_project, "popPower", QStringLiteral("用PowerDesigner打开"));
    popReInput = makeAction(this, pop_project, "popReInput", QStringLiteral("刷新"));
    popDel = makeAction(this, pop_project, "popDel", QStringLiteral("删除"));
    popExportMenu = pop_project->addMenu(QStringLiteral("文档导出"));
    popExport = popExportMenu->menuAction();
    popExport->setObjectName(QStringLiteral("popExport"));
    popExopotHtml = makeAction(this, popExportMenu, "popExopotHtml", QStringLiteral("导出到html"));
    popExopotWord = makeAction(this, popExportMenu, "popExopotWord", QStringLiteral("导出到word"));
    N29 = makeAction(this, pop_project, "N29", QStringLiteral("字典和数据库校对"));
    connect(pop_project, &QMenu::aboutToShow, this, &Tfrmmain::pop_projectPopup);
    connect(Rtreegrps, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QTreeWidgetItem *it = Rtreegrps->itemAt(pos))
            Rtreegrps->setCurrentItem(it);
        pop_project->popup(Rtreegrps->viewport()->mapToGlobal(pos));
    });

    PopSQL = new QMenu(this);
    PopSQL->setObjectName(QStringLiteral("PopSQL"));
    NBrowseData = makeAction(this, PopSQL, "NBrowseData", QStringLiteral("浏览数据"));
    SQL1Menu = PopSQL->addMenu(QStringLiteral("SQL"));
    SQL1 = SQL1Menu->menuAction();
    SQL1->setObjectName(QStringLiteral("SQL1"));
    N2 = makeAction(this, SQL1Menu, "N2", QStringLiteral("建表SQL脚本"));
    ORACLE1Menu = SQL1Menu->addMenu(QStringLiteral("ORACLE"));
    ORACLE1 = ORACLE1Menu->menuAction();
    ORACLE1->setObjectName(QStringLiteral("ORACLE1"));
    N11 = makeAction(this, ORACLE1Menu, "N11", QStringLiteral("生成oracle表备注SQL脚本"));
    N12 = makeAction(this, ORACLE1Menu, "N12", QStringLiteral("生成oracle字段备注SQL"));
    N15 = makeAction(this, SQL1Menu, "N15", QStringLiteral("字典和数据库结构校对"));
    N15->setVisible(false);
    N15->setEnabled(false);
    N27 = makeAction(this, PopSQL, "N27", QStringLiteral("字典和数据库校对"));
    N28 = makeAction(this, PopSQL, "N28", QStringLiteral("导出WIKI表格"));
    connect(RzListView_PdmDtl, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopSQL->popup(RzListView_PdmDtl->viewport()->mapToGlobal(pos));
    });

    PopupTabFavor = new QMenu(this);
    PopupTabFavor->setObjectName(QStringLiteral("PopupTabFavor"));
    N24 = makeAction(this, PopupTabFavor, "N24", QStringLiteral("关闭"));
    N25 = makeAction(this, PopupTabFavor, "N25", QStringLiteral("关闭所有"));
    connect(PageControl_favor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupTabFavor->popup(PageControl_favor->mapToGlobal(pos));
    });
}

// ---- start-up ------------------------------------------------------------------------

void Tfrmmain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Some window systems (and the off-screen one) never report activation:
    // the start-up sequence then runs once the window is on screen.
    if (!m_activated && !m_activationQueued) {
        m_activationQueued = true;
        QTimer::singleShot(0, this, &Tfrmmain::FormActivate);
    }
}

void Tfrmmain::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !m_activated && !m_activationQueued) {
        m_activationQueued = true;
        QTimer::singleShot(0, this, &Tfrmmain::FormActivate);
    }
}

void Tfrmmain::FormActivate()
{
    // The start-up sequence runs once, on the first activation.
    if (m_activated)
        return;
    m_activated = true;
    QString error;
    if (!catalog::openCatalog(&error)) {
        appMessageBox(error, msgbox::IconInformation);
        return;
    }
    setWindowTitle(appTitle());
    startup::ensureWorkFolder();
    readToolPaths();
    WebBrowser_project->loadPage(QStringLiteral("about:blank"));
    WebBrowser_pdm->loadPage(QStringLiteral("about:blank"));

    const Result<InitialLoad> load = runJob<InitialLoad>(this, JobInitLoad, &Tfrmmain::FormInitLoad);
    if (!load)
        appMessageBox(load.error(), msgbox::IconInformation);
    else if (load->loaded) {
        fillDbSrcCombo(load->sources);
        movePanelSearchBar();
        applyProjectTree(load->tree);
        searchKey->setFocus();
        pop_projectPopup();
    }

    // Model files changed on disk since they were read are offered for re-reading.
    if (!findChangedModels(catalog::db()).value_or({}).isEmpty())
        showChangedModels();

    if (Rtreegrps->topLevelItemCount() > 0)
        Rtreegrps->setCurrentItem(Rtreegrps->topLevelItem(0));
}

Tfrmmain::InitialLoad Tfrmmain::FormInitLoad(JobSession &session)
{
    InitialLoad load;
    if (!session.catalog.isOpen())
        return load;
    upgradeSchema(session.catalog);
    load.sources = loadDataSourceNames(session.catalog);
    load.tree = loadProjectTree(session.catalog);
    loadSettings(SettingsSource::LocalFile);
    load.loaded = true;
    return load;
}

const ImportResult &Tfrmmain::importModelFile(const QString &modelId, const QString &path, const QString &projectId)
{
    // The job reads the file once: a file that is not well-formed is never
    // registered; a known file asks before it is read again. The look-up (and
    // that question) runs on the user-interface thread, which owns the shared
    // connection, before the job opens its transaction; a new model's row is
    // written with its content.
    Job<ImportResult> job = [this, modelId, path, projectId](JobSession &session) {
        if (!session.catalog.isOpen()) {
            ImportResult r;
            r.failure = {ImportFailure::Catalog, path, session.catalogError};
            r.error = session.catalogError;
            return r;
        }
        ImportRequest req;
        req.modelId = modelId;
        req.path = path;
        req.projectId = projectId;
        req.statusFn = [this](const QString &text) { JobSession::postToUi(this, [this, text] { setStatusText(text); }); };
        req.lookupFn = [this, projectId](const QString &file) {
            ModelLookup found;
            JobSession::runOnUi(this, [&] { found = lookupModelForImport(catalog::db(), file, projectId); });
            return found;
        };
        req.progress = [&session](qint64 done, qint64 total) { session.progress(done, total); };
        req.cancel = &session.control.cancelFlag();
        return writepdminfo(session.catalog, req);
    };
    const Result<ImportResult> r = runJob(this, JobImport, std::move(job), true);
    if (r) {
        m_lastImport = *r;
    } else {
        // The job itself failed: nothing was stored, and the user is told why.
        m_lastImport = ImportResult{};
        m_lastImport.modelId = modelId;
        m_lastImport.failure = {ImportFailure::Catalog, path, r.error()};
        m_lastImport.error = r.error();
    }
    return m_lastImport;
}

void Tfrmmain::Timer1Timer()
{
    // The version check starts here once its part of the program exists.
    Timer1->stop();
}

// ---- tree ----------------------------------------------------------------------------

QString Tfrmmain::nodeId(QTreeWidgetItem *node) const { return node ? node->data(0, kIdRole).toString() : QString(); }

QString Tfrmmain::selectedProjectId() const
{
    QTreeWidgetItem *node = Rtreegrps->currentItem();
    while (node && node->parent())
        node = node->parent();
    return nodeId(node);
}

void Tfrmmain::rebuildProjectTree()
{
    if (catalog::isOpen())
        applyProjectTree(loadProjectTree(catalog::db()));
}

void Tfrmmain::applyProjectTree(const QList<ProjectNodeData> &projects)
{
    const QString selected = nodeId(Rtreegrps->currentItem());
    const bool hadSelection = Rtreegrps->currentItem() != nullptr;
    QSignalBlocker block(Rtreegrps);
    Rtreegrps->clear();
    auto addNode = [this](QTreeWidgetItem *parent, const QString &caption, const QString &id, int icon) {
        auto *it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Rtreegrps);
        it->setText(0, caption);
        it->setData(0, kIdRole, id);
        it->setData(0, kIconRole, icon);
        it->setIcon(0, treeIcon(style(), icon));
        return it;
    };
    QTreeWidgetItem *toSelect = nullptr;
    QSet<QString> modelIds;
    for (const auto &p : projects) {
        QTreeWidgetItem *pn = addNode(nullptr, p.caption, p.id, kProjectIcon);
        if (hadSelection && p.id == selected)
            toSelect = pn;
        for (const auto &m : p.models) {
            modelIds.insert(m.id);
            QTreeWidgetItem *mn = addNode(pn, m.caption, m.id, m.icon);
            if (hadSelection && m.id == selected)
                toSelect = mn;
            for (const auto &d : m.diagrams) {
                QTreeWidgetItem *dn = addNode(mn, d.caption, d.id, kDiagramIcon);
                if (hadSelection && d.id == selected)
                    toSelect = dn;
            }
        }
    }
    block.unblock();
    // Table tabs of a model that is gone would offer commands on nothing.
    closeTabsOfGoneModels(modelIds);
    if (toSelect) {
        Rtreegrps->setCurrentItem(toSelect);
    } else if (hadSelection) {
        // The selected object is gone: nothing is selected, and the list, the
        // pages, the buttons and the status bar no longer show it.
        RtreegrpsChange();
        setStatusText(QString());
    }
    Rtreegrps->viewport()->update();
}

namespace {
// A row of the table list; sorts by the list's own rule (letter case ignored
// for ASCII, empty texts last). The model id is the row's data.
class TableListItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return compareListTexts(text(column), other.text(column)) < 0;
    }
};
} // namespace

QTreeWidgetItem *Tfrmmain::makeTableListItem(const QStringList &texts, const QString &modelId)
{
    auto *it = new TableListItem(texts);
    it->setData(0, Qt::UserRole, modelId);
    return it;
}

void Tfrmmain::fillTableList(const QList<TableListRow> &rows)
{
    // Columns added by a search go again.
    RzListView_PdmDtl->setColumnCount(2);
    RzListView_PdmDtl->setColumnWidth(0, 180);
    RzListView_PdmDtl->setColumnWidth(1, qMax(100, RzListView_PdmDtl->width() - 200));
    RzListView_PdmDtl->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const TableListRow &r : rows)
        items.append(makeTableListItem({r.name, r.desc}, r.modelId));
    RzListView_PdmDtl->addTopLevelItems(items);
    sortTableListAfterFill();
    setStatusText(QStringLiteral("总计") + QString::number(rows.size()) + QStringLiteral("个表"));
}

void Tfrmmain::sortTableListAfterFill()
{
    // This sort counts as the first click on the name column.
    m_sortColumn = -1;
    sortTableList(0);
}

void Tfrmmain::sortTableList(int column)
{
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    const Qt::SortOrder order = m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
    RzListView_PdmDtl->sortItems(column, order);
    RzListView_PdmDtl->header()->setSortIndicatorShown(true);
    RzListView_PdmDtl->header()->setSortIndicator(column, order);
}

void Tfrmmain::fillModelTables(const QString &modelId)
{
    if (catalog::isOpen())
        fillTableList(loadModelTables(catalog::db(), modelId));
}

void Tfrmmain::fillDiagramTables(const QString &modelId, const QString &diagramId)
{
    if (catalog::isOpen())
        fillTableList(loadDiagramTables(catalog::db(), modelId, diagramId));
}

void Tfrmmain::RtreegrpsChange()
{
    pop_projectPopup();
    QTreeWidgetItem *node = Rtreegrps->currentItem();
    int level = -1;
    for (QTreeWidgetItem *n = node; n; n = n->parent())
        ++level;
    if (level < 0) {
        RzListView_PdmDtl->clear();
        WebBrowser_project->clearBody();
        WebBrowser_pdm->clearBody();
    } else if (level == 0) {
        // The rows go; the columns and the status text stay.
        RzListView_PdmDtl->clear();
        showProjectPage(nodeId(node));
        PageControlMain->setCurrentWidget(tabSheetProject);
    } else if (level == 1) {
        fillModelTables(nodeId(node));
        showModelPage(nodeId(node));
        PageControlMain->setCurrentWidget(TabSheetPdm);
        highlightText.clear();
    } else {
        fillDiagramTables(nodeId(node->parent()), nodeId(node));
        highlightText.clear();
    }
}

void Tfrmmain::pop_projectPopup()
{
    QTreeWidgetItem *node = Rtreegrps->currentItem();
    int level = -1;
    for (QTreeWidgetItem *n = node; n; n = n->parent())
        ++level;
    const bool project = level == 0, model = level == 1;
    if (level < 0) {
        np_new->setVisible(true);
        np_mod->setVisible(false);
        np_del->setVisible(false);
    } else {
        np_new->setVisible(project);
        np_mod->setVisible(project);
        np_del->setVisible(project);
    }
    if (level == 0 || level == 1)
        pdm2->setVisible(true);
    else if (level == 2)
        pdm2->setVisible(false);
    for (QAction *a : {popPower, popReInput, popDel, popDir, popExport})
        a->setVisible(model);
    btn_project_new->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(btn_project_mod), static_cast<QWidget *>(btn_project_del)})
        w->setEnabled(project);
    N17->setEnabled(project);
    N18->setEnabled(project);
    btn_pdm_open->setEnabled(level >= 0);
    N13->setVisible(true);
    N29->setVisible(true);
}

void Tfrmmain::fillDbSrcCombo(const QStringList &names)
{
    comboDB->clear();
    comboDB->addItems(names);
    comboDB->addItem(QStringLiteral("[关闭连接]"));
    comboDB->addItem(QStringLiteral("[设置..]"));
    comboDB->setCurrentIndex(-1);
}

void Tfrmmain::setStatusText(const QString &text)
{
    StatusPanel0->setText(text);
    StatusPanel0->repaint();
}

void Tfrmmain::movePanelSearchBar()
{
    // The search bar sits in the tool band's layout; the suggestion list follows the search box.
    const QPoint p = searchKey->mapTo(this, QPoint(2, searchKey->height() + 5));
    ListPop->move(p);
}

// ---- import ----------------------------------------------------------------------------

void Tfrmmain::pdm1Click()
{
    if (selectedProjectId().isEmpty()) {
        appMessageBox(kChooseProject, msgbox::IconInformation);
        return;
    }
    // Each file is imported to its end, waiting window included, before the
    // next one starts; a cancelled import stops the rest.
    const QStringList files = prompter()->openFiles(kOpenPdmTitle, kPdmFilter, QString());
    for (const QString &file : files) {
        readFile(file);
        if (m_lastImport.cancelled)
            break;
    }
}

void Tfrmmain::readFile(const QString &path)
{
    const QString projectId = selectedProjectId();
    if (projectId.isEmpty()) {
        appMessageBox(kChooseProject, msgbox::IconInformation);
        return;
    }
    importModelFile(QString(), path, projectId);
    tellImportFailure(path);
    rebuildProjectTree();
}

bool Tfrmmain::tellImportFailure(const QString &path)
{
    Q_UNUSED(path) // the outcome names its file
    return tellImportOutcome(m_lastImport);
}

void Tfrmmain::popReInputClick()
{
    QTreeWidgetItem *node = Rtreegrps->currentItem();
    if (nodeLevel(node) != 1)
        return;
    if (node->data(0, kIconRole).toInt() == ModelNodeData::FromDatabase) {
        appMessageBox(QStringLiteral("该字典从数据库直接读入，不能进行刷新。请重新导入!"), msgbox::IconInformation);
        return;
    }
    const QString modelId = nodeId(node);
    const QString path = modelFilePath(catalog::db(), modelId);
    const QString projectId = nodeId(node->parent());
    if (prompter()->messageBox(QStringLiteral("提示"), QStringLiteral("确认刷新重新入库吗?") + namedLine(modelFileOf(modelId)),
                               msgbox::OkCancel | msgbox::IconInformation)
        != msgbox::IdOk)
        return;
    importModelFile(modelId, path, projectId);
    tellImportFailure(path);
    // The rebuilt tree brings the model's diagrams up to date.
    rebuildProjectTree();
    PageControlMain->setCurrentWidget(TabSheetPdm);
    while (PageControl_favor->count() > 0) {
        QWidget *page = PageControl_favor->widget(0);
        PageControl_favor->removeTab(0);
        page->deleteLater();
    }
}

void Tfrmmain::popDelClick()
{
    QTreeWidgetItem *node = Rtreegrps->currentItem();
    if (nodeLevel(node) != 1)
        return;
    if (!confirmModelDelete(nodeId(node)))
        return;
    deletePdm(catalog::db(), nodeId(node));
    RzListView_PdmDtl->clear();
    // The model's project stays selected, ready for the next import.
    Rtreegrps->setCurrentItem(node->parent());
    rebuildProjectTree();
}

// ---- page links ------------------------------------------------------------------------

bool Tfrmmain::confirmModelDelete(const QString &modelId)
{
    return prompter()->messageBox(QStringLiteral("提示"),
                                  QStringLiteral("该删除不会真正删除pdm文件,只会清除该pdm在数据中的信息,确认吗?")
                                      + namedLine(modelFileOf(modelId)),
                                  msgbox::OkCancel | msgbox::IconInformation)
        == msgbox::IdOk;
}

void Tfrmmain::WebBrowser_pdmBeforeNavigate2(HtmlView *view, const QString &href)
{
    // Commands come only from the pages' own links, which are fragments of the
    // page itself ("#command=…"); an address with a scheme, a host or a path
    // (http://x/#command=…) is never a command. Other links pass untouched.
    if (!href.startsWith(QLatin1Char('#')))
        return;
    const QString text = commandTextOf(href);
    if (!text.isEmpty())
        runPageCommand(view, text);
}

void Tfrmmain::runPageCommand(HtmlView *view, const QString &commandText)
{
    PageCommand c = parsePageCommand(commandText);
    // A table page writes its model id and table name into its links as
    // linkValue() gives them; the tab knows the names they stand for.
    if (view && view->property(kViewModelId).isValid()) {
        const QString modelId = view->property(kViewModelId).toString();
        const QString tableName = view->property(kViewTableName).toString();
        if (c.pdmId == linkValue(modelId) && c.tableName == linkValue(tableName)) {
            c.pdmId = modelId;
            c.tableName = tableName;
        }
    }
    m_pageCommands.run(c, view);
}

void Tfrmmain::registerPageCommands()
{
    auto add = [this](const char *name, PageCommandRouter::Handler handler) {
        m_pageCommands.add(QString::fromLatin1(name), std::move(handler));
    };
    add("field_dtl", [](const PageCommand &c, QObject *) { appMessageBox(c.fieldName, msgbox::Ok); });
    add("dir", [this](const PageCommand &c, QObject *) { openDir(c.pdmId); });
    add("refresh", [this](const PageCommand &, QObject *) { popReInputClick(); });
    add("delpdm", [this](const PageCommand &c, QObject *) {
        if (!confirmModelDelete(c.pdmId))
            return;
        deletePdm(catalog::db(), c.pdmId);
        rebuildProjectTree();
        WebBrowser_pdm->setBody(QString());
    });
    add("2html", [this](const PageCommand &c, QObject *) { pdm2html(c.pdmId); });
    add("2doc", [this](const PageCommand &c, QObject *) { pdm2doc(c.pdmId); });
    add("CREATE_WIKI", [this](const PageCommand &c, QObject *) { exportWikiTable(c.pdmId, c.tableName); });
    add("editproject", [this](const PageCommand &c, QObject *) { editProject(c.projectId); });
    add("delproject", [this](const PageCommand &c, QObject *) { removeProject(c.projectId); });
    add("full", [](const PageCommand &, QObject *source) {
        auto *view = qobject_cast<HtmlView *>(source);
        appMessageBox(view ? view->currentAddress() : QString(), msgbox::Ok);
    });
    add("create_table", [this](const PageCommand &c, QObject *) {
        TfrmSQL w({{c.pdmId, c.tableName, QStringLiteral("tabledesc")}}, this);
        w.exec();
    });
    // Their windows come with later versions.
    for (const char *later : {"view_table", "compair_table", "tool", "coder", "powerdesigner"})
        add(later, [](const PageCommand &, QObject *) {
            appMessageBox(QStringLiteral("该功能将在以后的版本中提供。"), msgbox::IconInformation);
        });
}

void Tfrmmain::openDir(const QString &modelId)
{
    const auto model = catalog::ModelRepository(catalog::db()).model(modelId);
    const QString dir = model ? model->localDir : QString();
    // A model read from a database has no folder: the file manager opens on the home folder.
    shellOpen(dir.isEmpty() ? QDir::homePath() : dir);
}

void Tfrmmain::popDirClick()
{
    QTreeWidgetItem *node = Rtreegrps->currentItem();
    if (nodeLevel(node) >= 1)
        openDir(nodeId(nodeLevel(node) == 2 ? node->parent() : node));
}

void Tfrmmain::openPageWindow(const QString &path)
{
    auto *w = new QWidget(nullptr, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(QStringLiteral("PageWindow"));
    w->setWindowTitle(appTitle());
    auto *view = new HtmlView(w);
    view->setObjectName(QStringLiteral("PageWindowView"));
    (new QVBoxLayout(w))->addWidget(view);
    w->layout()->setContentsMargins(0, 0, 0, 0);
    view->loadPage(path);
    connect(view, &HtmlView::beforeNavigate, this,
            [this, view](const QString &href, bool *) { WebBrowser_pdmBeforeNavigate2(view, href); });
    w->showMaximized();
}

void Tfrmmain::showImportDialog()
{
    TfrmImportPDM dlg(this, [this] { pdm1Click(); });
    dlg.exec();
}

void Tfrmmain::btn_pdm_openClick() { showImportDialog(); }

void Tfrmmain::pdm2Click() { showImportDialog(); }

// ---- changed and faulty model files ----------------------------------------------------

void Tfrmmain::showChangedModels()
{
    Tfrmcheckpdm dlg(this, [this] { rebuildProjectTree(); },
                     [this](const pdmcheck &c) { return importModelFile(c.modelId, c.fullFileName, c.projectId); });
    dlg.exec();
}

void Tfrmmain::NCheckChangedClick()
{
    if (findChangedModels(catalog::db()).value_or({}).isEmpty()) {
        appMessageBox(QStringLiteral("没有要更新的文件!"), msgbox::IconInformation);
        return;
    }
    showChangedModels();
}

void Tfrmmain::NCheckPdmFilesClick()
{
    // Only tests the files: nothing is imported.
    const QStringList files = prompter()->openFiles(kOpenPdmTitle, kPdmFilter, QString());
    for (const QString &file : files) {
        ModelBuffer scratch;
        const ModelRead read = readModel(file, scratch);
        if (read.status == ModelRead::Ok)
            continue;
        const QString why = read.status == ModelRead::NotWellFormed
            ? read.xmlError.toString()
            : QStringLiteral("读取pdm文件错误,可能文件丢失或者被占用!");
        appMessageBox(QStringLiteral("错误信息:") + why, msgbox::IconInformation);
    }
}

// ---- closing -------------------------------------------------------------------------

void Tfrmmain::N5Click() { close(); }

void Tfrmmain::ToolButton1Click() { close(); }

void Tfrmmain::raiseFromOtherInstance()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != this && modal->isVisible() && modal->isEnabled()) {
        modal->raise();
        modal->activateWindow();
    }
}

bool Tfrmmain::FormCloseQuery()
{
    startup::emptyWorkFolder();
    // The live-database connection is closed here once data sources exist.
    startup::closeAndCompactCatalog();
    return true;
}

void Tfrmmain::closeEvent(QCloseEvent *e)
{
    // Page windows opened from the pages go with the main window: the program ends here.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != this && top->objectName() == QLatin1String("PageWindow"))
            top->close();
    FormCloseQuery();
    e->accept();
}
