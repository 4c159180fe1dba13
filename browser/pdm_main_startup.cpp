// The main window's start-up sequence on its first activation, the version
// check's timer, and closing.
#include "browser/pdm_main.h"

#include "app/Unit_app.h"
#include "app/config.h"
#include "browser/windowlayout.h"
#include "browser/pagetabs.h"
#include "browser/projecttreepanel.h"
#include "browser/searchbar.h"
#include "catalog/changewatch.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "catalog/searchindex.h"
#include "browser/searchindexbuild.h"
#include "common/apppaths.h"
#include "common/prompter.h"
#include "import/changecheck.h"
#include "import/Unit_waiting.h"
#include "import/jobs.h"
#include "livedb/datasourcepanel.h"
#include "update/versioncheckdriver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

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
    // The plug-in list is read again whenever the window comes to the front.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_activated)
        loadPluginTools();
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
    const Result<void> opened = catalog::openCatalog();
    if (!opened) {
        appMessageBox(opened.error(), msgbox::IconInformation);
        return;
    }
    setWindowTitle(appTitle());
    // Models another user imports or deletes show up in the tree (the selection kept).
    auto *watch = new catalog::CatalogChangeWatch(catalog::db(), this);
    // (The tree's rebuild also writes the search entries of models written
    // there, unless another user's program is quicker: they are written once.)
    connect(watch, &catalog::CatalogChangeWatch::changedElsewhere, this, &Tfrmmain::rebuildProjectTree);
    startup::ensureWorkFolder();
    readToolPaths();
    m_pageTabs->loadBlankPages();

    const Result<InitialLoad> load = runJob<InitialLoad>(this, JobInitLoad, &Tfrmmain::FormInitLoad);
    if (!load)
        appMessageBox(load.error(), msgbox::IconInformation);
    else if (load->loaded) {
        startup::tellSchemaUpgrade(load->upgrade);
        fillDbSrcCombo(load->sources);
        m_searchBar->movePanelSearchBar();
        m_projectTree->applyProjectTree(load->tree);
        m_searchBar->focusSearchKey();
        m_projectTree->pop_projectPopup();
        if (load->searchIndexIncomplete)
            m_searchIndexBuild->start();
    }

    // Model files changed on disk since they were read are offered for re-reading.
    if (!findChangedModels(catalog::db()).value_or({}).isEmpty())
        showChangedModels();

    m_projectTree->selectFirstProject();
    loadPluginTools();
}

Tfrmmain::InitialLoad Tfrmmain::FormInitLoad(JobSession &session)
{
    InitialLoad load;
    if (!session.catalog.isOpen())
        return load;
    load.upgrade = upgradeSchema(session.catalog);
    const catalog::CatalogReader reader(session.catalog);
    load.sources = loadDataSourceNames(reader);
    load.tree = loadProjectTree(reader);
    load.searchIndexIncomplete = !catalog::unindexedModels(session.catalog).isEmpty();
    loadSettings(SettingsSource::LocalFile);
    load.loaded = true;
    return load;
}

void Tfrmmain::Timer1Timer()
{
    Timer1->stop();
    m_versionCheck->startCheck();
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
    windowlayout::save(this, {Splitter1, Splitter2}, m_tableList);
    m_dataSources->closeConnection();
    m_searchIndexBuild->stop();
    FormCloseQuery();
    e->accept();
}
