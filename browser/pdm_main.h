#pragma once
// The main window: the project tree on the left with the data-source box,
// the table list and the page tabs on the right, menus, the tool band with
// the search bar, and the status bar. The panels own their controls; the
// window puts them together and runs the jobs they ask for.
#include <QMainWindow>

#include "browser/pagecommands.h"
#include "browser/projecttree.h"
#include "catalog/PubAccess.h"
#include "import/pdmimport.h"

class PageTabs;
class ProjectTreePanel;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTimer;
class VersionCheckDriver;
class SearchIndexBuild;
class QToolBar;
class QToolButton;
class SearchBar;
class TableListPanel;
class DataSourcePanel;
struct JobSession;

class Tfrmmain : public QMainWindow {
    Q_OBJECT
    // The search text table pages highlight, as the last search left it.
    Q_PROPERTY(QString highlightText READ highlightText)
public:
    explicit Tfrmmain(QWidget *parent = nullptr);
    ~Tfrmmain() override;

    // True once the start-up sequence has run (it runs on the first activation only).
    bool activationDone() const { return m_activated; }
    // Brings the window, and any dialog it shows, to the front.
    void raiseFromOtherInstance();
    QString highlightText() const;
    // The commands the pages' links can run.
    const PageCommandRouter &pageCommands() const { return m_pageCommands; }

    // Outcome of the last import job this window ran.
    const ImportResult &lastImport() const { return m_lastImport; }
    // Runs the import of one model file behind the waiting window (modelId
    // empty: look the file up in the project first); its outcome is lastImport().
    const ImportResult &importModelFile(const QString &modelId, const QString &path, const QString &projectId);

public slots:
    // The import of tables of the chosen data source into the selected project.
    void importFromDatabase();
    // "选项": the options window on its tool page.
    void N23Click();
    // Reads the project tree again from the catalog, keeping the selection where it still exists.
    void rebuildProjectTree();
    // Model import, refresh, deletion and the import dialog.
    void pdm1Click();
    // inBatch: one of several files chosen together; a failure then names its file.
    void readFile(const QString &path, bool inBatch = false);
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
    // Searches the catalog for the search bar's text.
    void searchCatalog();
    void pdm2html(const QString &modelId);
    void pdm2doc(const QString &modelId);
    void exportWikiTable(const QString &modelId, const QString &tableName);
    void N5Click();
    void ToolButton1Click();
    void FormActivate();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Tool buttons lose their captions (kept as tips) when the window is too
    // narrow for them and the whole search bar.
    void fitToolBand();
    // ---- assembly (pdm_main.cpp) ---------------------------------------------------
    void buildMenus();
    void buildToolBand();
    void buildBody();
    void connectPanels();
    // Shows what the tree's selected node holds in the list and the pages.
    void showTreeSelection(int level);
    // The project commands of the menus and the tool band follow the tree's node.
    void updateProjectCommands(int level);
    void fillDbSrcCombo(const QStringList &names);
    void setStatusText(const QString &text);
    // Browsing a table's data needs a data source.
    void browseTableData();
    void browseTableData(const QString &modelId, const QString &tableName);
    // The commands of page links, by name.
    void registerPageCommands();

    // ---- outside tools (pdm_main_tools.cpp) ----------------------------------------
    void connectTools();
    // The page commands "tool", "coder" and "powerdesigner".
    void registerToolCommands();
    // Reads cfg/plugin.xml; the drop-down shows the named plug-in tools.
    void loadPluginTools();
    // Runs plug-in tool slot (1 to 5) for the table and waits for it to end.
    void launchPluginTool(int slot, const QString &modelId, const QString &tableName);

    // ---- models (pdm_main_models.cpp) ----------------------------------------------
    // The delete question for a model, naming its file; true on OK.
    bool confirmModelDelete(const QString &modelId);
    void showChangedModels();
    void showImportDialog();

    // ---- export (pdm_main_export.cpp) ----------------------------------------------
    void exportModel(const QString &modelId, const QString &extension);

    // ---- start-up and closing (pdm_main_startup.cpp) -------------------------------
    // What the initial load job reads for the window.
    struct InitialLoad {
        bool loaded = false; // false when the catalog could not be opened
        QStringList sources;
        QList<ProjectNodeData> tree;
        SchemaUpgrade upgrade;
        bool searchIndexIncomplete = false; // some models wait for their search entries
    };
    static InitialLoad FormInitLoad(JobSession &session);
    bool FormCloseQuery();

    // Menus.
    QMenu *menuFile = nullptr, *menuSettings = nullptr, *menuTools = nullptr, *menuHelp = nullptr;
    QAction *N1 = nullptr, *N17 = nullptr, *N18 = nullptr, *pdm1 = nullptr, *N5 = nullptr;
    QAction *N23 = nullptr, *NOpenCatalog = nullptr;
    QAction *NOpenPowerDesigner = nullptr, *NOpenPlsql = nullptr, *NCheckChanged = nullptr, *NCheckPdmFiles = nullptr;
    QAction *NHome = nullptr, *N7 = nullptr, *N19 = nullptr;

    // The tool band.
    QToolBar *CoolBarTool = nullptr;
    QToolButton *btn_project_new = nullptr, *btn_project_mod = nullptr, *btn_project_del = nullptr;
    QToolButton *btn_pdm_open = nullptr, *ToolButtonTool = nullptr, *ToolButton1 = nullptr;
    QMenu *PopTool = nullptr;
    QAction *NToolPowerDesigner = nullptr, *NToolPlsql = nullptr;
    QList<QAction *> NToolCoders; // "代码生成工具1" … "代码生成工具5", hidden until tools are named

    // The panels and what lies between them.
    SearchBar *m_searchBar = nullptr;
    ProjectTreePanel *m_projectTree = nullptr;
    TableListPanel *m_tableList = nullptr;
    PageTabs *m_pageTabs = nullptr;
    QSplitter *Splitter1 = nullptr, *Splitter2 = nullptr;
    QGroupBox *GroupBoxDbSrc = nullptr;
    QComboBox *comboDB = nullptr;
    DataSourcePanel *m_dataSources = nullptr;
    QStatusBar *StatusBar_txl = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QTimer *Timer1 = nullptr; // version check a few seconds after start
    VersionCheckDriver *m_versionCheck = nullptr;
    SearchIndexBuild *m_searchIndexBuild = nullptr;

    PageCommandRouter m_pageCommands;
    bool m_activated = false;
    bool m_activationQueued = false;
    ImportResult m_lastImport; // set once the import job has ended
};
