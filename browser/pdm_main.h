#pragma once
// The main window: project tree on the left, table list and page tabs on the
// right, menus, tool bar with the search bar, and the data-source box.
#include <QMainWindow>
#include <QSet>

#include "browser/pagecommands.h"
#include "browser/pages.h"
#include "browser/projecttree.h"
#include "browser/search.h"
#include "import/pdmimport.h"

class HtmlView;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class Tfrmmain : public QMainWindow {
    Q_OBJECT
    // The search text table pages highlight, as the last search left it.
    Q_PROPERTY(QString highlightText MEMBER highlightText)
public:
    explicit Tfrmmain(QWidget *parent = nullptr);
    ~Tfrmmain() override;

    // True once the start-up sequence has run (it runs on the first activation only).
    bool activationDone() const { return m_activated; }
    // Brings the window, and any dialog it shows, to the front.
    void raiseFromOtherInstance();

    // ---- menus ---------------------------------------------------------------------
    QMenu *menuFile = nullptr, *menuSettings = nullptr, *menuTools = nullptr, *menuHelp = nullptr;
    QAction *N1 = nullptr, *N17 = nullptr, *N18 = nullptr, *pdm1 = nullptr, *N5 = nullptr;
    QAction *N23 = nullptr, *NOpenCatalog = nullptr;
    QAction *NOpenPowerDesigner = nullptr, *NOpenPlsql = nullptr, *NCheckChanged = nullptr, *NCheckPdmFiles = nullptr;
    QAction *NHome = nullptr, *N7 = nullptr, *N19 = nullptr;

    // ---- tool band -----------------------------------------------------------------
    QToolBar *CoolBarTool = nullptr;
    QToolButton *btn_project_new = nullptr, *btn_project_mod = nullptr, *btn_project_del = nullptr;
    QToolButton *btn_pdm_open = nullptr, *ToolButtonTool = nullptr, *ToolButton1 = nullptr;
    QMenu *PopTool = nullptr;
    QAction *NToolPowerDesigner = nullptr, *NToolPlsql = nullptr;
    QList<QAction *> NToolCoders; // "代码生成工具1" … "代码生成工具5", hidden until tools are named

    // ---- search bar ----------------------------------------------------------------
    QWidget *PanelSearchBar = nullptr;
    QLineEdit *searchKey = nullptr;
    QPushButton *btnSearch = nullptr;
    QRadioButton *CheckBoxTableName = nullptr, *CheckBoxFieldName = nullptr;
    QCheckBox *CheckBoxAll = nullptr;
    QLabel *LabelChinese = nullptr;
    QListWidget *ListPop = nullptr;

    // ---- left side -----------------------------------------------------------------
    QSplitter *Splitter1 = nullptr, *Splitter2 = nullptr;
    QTreeWidget *Rtreegrps = nullptr;
    QGroupBox *GroupBoxDbSrc = nullptr;
    QComboBox *comboDB = nullptr;

    // ---- right side ----------------------------------------------------------------
    QTreeWidget *RzListView_PdmDtl = nullptr;
    QTabWidget *PageControlMain = nullptr;
    QWidget *tabSheetProject = nullptr, *TabSheetPdm = nullptr, *tabSheetTables = nullptr;
    HtmlView *WebBrowser_project = nullptr, *WebBrowser_pdm = nullptr;
    QTabWidget *PageControl_favor = nullptr;
    QStatusBar *StatusBar_txl = nullptr;
    QLabel *StatusPanel0 = nullptr;

    // ---- pop-up menus --------------------------------------------------------------
    QMenu *pop_project = nullptr;
    QAction *np_new = nullptr, *np_mod = nullptr, *np_del = nullptr, *N13 = nullptr, *pdm2 = nullptr;
    QAction *popDir = nullptr, *popPower = nullptr, *popReInput = nullptr, *popDel = nullptr, *N29 = nullptr;
    QMenu *popExportMenu = nullptr;
    QAction *popExport = nullptr, *popExopotHtml = nullptr, *popExopotWord = nullptr;
    QMenu *PopSQL = nullptr, *SQL1Menu = nullptr, *ORACLE1Menu = nullptr;
    QAction *NBrowseData = nullptr, *SQL1 = nullptr, *N2 = nullptr, *ORACLE1 = nullptr, *N11 = nullptr, *N12 = nullptr;
    QAction *N15 = nullptr, *N27 = nullptr, *N28 = nullptr;
    QMenu *PopupTabFavor = nullptr;
    QAction *N24 = nullptr, *N25 = nullptr;

    // ---- timers --------------------------------------------------------------------
    QTimer *Timer1 = nullptr; // version check a few seconds after start

    // Tree and list operations.
    void applyProjectTree(const QList<ProjectNodeData> &projects);
    void fillDbSrcCombo(const QStringList &names);
    void setStatusText(const QString &text);
    QString nodeId(QTreeWidgetItem *node) const;
    // The project at or above the selected node; empty with no node selected.
    QString selectedProjectId() const;
    void pop_projectPopup();
    void movePanelSearchBar();

    // The table list: filled from a model or one of its diagrams, sorted by a header click.
    void fillModelTables(const QString &modelId);
    void fillDiagramTables(const QString &modelId, const QString &diagramId);
    void fillTableList(const QList<TableListRow> &rows);
    void sortTableList(int column);
    // A row of the table list (sorted by the list's own rule); the model id is its data.
    static QTreeWidgetItem *makeTableListItem(const QStringList &texts, const QString &modelId);
    // Sorts by the name column, ascending, as the first click on it would.
    void sortTableListAfterFill();
    // Search text that table pages highlight; empty when nothing is highlighted.
    QString highlightText;

    // Runs the command of a page link (the text after '#'); view is the view it came from.
    void runPageCommand(HtmlView *view, const QString &commandText);
    // href: the followed link's address as the page wrote it.
    void WebBrowser_pdmBeforeNavigate2(HtmlView *view, const QString &href);
    // Properties of a table tab's view: the model id and table name it shows.
    static constexpr const char *kViewModelId = "pageModelId";
    static constexpr const char *kViewTableName = "pageTableName";
    // The delete question for a model, naming its file; true on OK.
    bool confirmModelDelete(const QString &modelId);
    // Opens the model's folder with the desktop's file manager.
    void openDir(const QString &modelId);
    // Shows a page file in a maximised window of its own.
    void openPageWindow(const QString &path);

    // ---- pages, tabs, search, projects, export ------------------------------------
    PageContext pageContext() const;
    void showProjectPage(const QString &projectId);
    void showModelPage(const QString &modelId);
    // Activates the table's tab, or makes one with the table's page.
    void openTableTab(const QString &modelId, const QString &tableName);
    void closeTableTab(int index);
    void RzListView_PdmDtlClick();
    void RzListView_PdmDtlDblClick();
    void PopSQLPopup();
    void N24Click();
    void N25Click();
    void btnSearchClick();
    void searchKeyChange(const QString &text);
    void ListPopDblClick();
    void np_newClick();
    void np_modClick();
    void np_delClick();
    void editProject(const QString &projectId);
    void removeProject(const QString &projectId);
    void pdm2html(const QString &modelId);
    void pdm2doc(const QString &modelId);
    void exportWikiTable(const QString &modelId, const QString &tableName);

    // Outcome of the last import job (job 0) this window ran.
    const ImportResult &lastImport() const { return m_lastImport; }
    // Runs the import of one model file behind the waiting window (modelId
    // empty: look the file up in the project first); its outcome is lastImport().
    const ImportResult &importModelFile(const QString &modelId, const QString &path, const QString &projectId);

public slots:
    // Reads the project tree again from the catalog, keeping the selection where it still exists.
    void rebuildProjectTree();
    // Model import, refresh, deletion and the import dialog.
    void pdm1Click();
    void readFile(const QString &path);
    // After an import job: says why it stored nothing, unless the user has been
    // told already; true when the model was stored.
    bool tellImportFailure(const QString &path);
    void popReInputClick();
    void popDelClick();
    void btn_pdm_openClick();
    void pdm2Click();
    // Model files changed on disk, and files tested for XML errors.
    void NCheckChangedClick();
    void NCheckPdmFilesClick();

    void popDirClick();
    void N5Click();
    void ToolButton1Click();
    void FormActivate();
    void RtreegrpsChange();
    void Timer1Timer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildMenus();
    // Closes the table tabs whose model is not among modelIds.
    void closeTabsOfGoneModels(const QSet<QString> &modelIds);
    void buildToolBand();
    void buildBody();
    void buildPopups();
    // What the initial load job reads for the window.
    struct InitialLoad {
        bool loaded = false; // false when the catalog could not be opened
        QStringList sources;
        QList<ProjectNodeData> tree;
    };
    static InitialLoad FormInitLoad(struct JobSession &session);
    void setupBrowsing();
    // The commands of page links, by name.
    void registerPageCommands();
    PageCommandRouter m_pageCommands;
    void exportModel(const QString &modelId, const QString &extension);
    void fillSearchResults(const QList<SearchRow> &rows);
    void showChangedModels();
    void showImportDialog();
    bool FormCloseQuery();
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_activated = false;
    bool m_activationQueued = false;
    ImportResult m_lastImport; // set once the import job has ended
};
