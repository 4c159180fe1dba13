// The main window's outside tools: PowerDesigner and PL/SQL Developer from the
// menus, the tool band's drop-down and the tree menu; the plug-in tools; the
// code generator; the catalog opened with the desktop's application; and the
// page commands that reach them.
#include "browser/pdm_main.h"

#include "app/config.h"
#include "browser/projecttreepanel.h"
#include "browser/tablelistpanel.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "catalog/pgcatalog.h"
#include "common/apppaths.h"
#include "common/coderwindow.h"
#include "common/prompter.h"
#include "common/tools.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {
const QString kPowerDesignerNotSet = QStringLiteral("您没有设置PowerDesigner,请在菜单设置->选项中进行设置!");
const QString kPowerDesignerNotSetPage = QStringLiteral("您没有设置PowerDesigner12,请在菜单设置->选项中进行设置!");
const QString kPlsqlNotSet = QStringLiteral("您没有设置PL/SQL Developer,请在菜单设置->选项中进行设置!");
const QString kPowerDesignerMissing = QStringLiteral("您的系统没有安装PowerDesigner 12");
const QString kPlsqlMissing = QStringLiteral("您的系统没有安装 PLSQL Developer");

// Starts the configured tool with the arguments, or tells why it cannot.
void startConfiguredTool(const QString &configured, const QStringList &arguments, const QString &notSet)
{
    const tools::ToolCommand command = tools::parseToolCommand(configured);
    if (command.isEmpty()) {
        appMessageBox(notSet, msgbox::IconInformation);
        return;
    }
    if (const Result<void> started = tools::startTool(command, arguments); !started)
        appMessageBox(started.error(), msgbox::IconInformation);
}

// The model's file as PowerDesigner's one argument; none for no model.
QStringList modelFileArgument(const QString &modelId)
{
    if (modelId.isEmpty())
        return {};
    const QString path = modelFilePath(catalog::db(), modelId);
    return path.isEmpty() ? QStringList() : QStringList{path};
}
} // namespace

void Tfrmmain::connectTools()
{
    connect(NOpenPowerDesigner, &QAction::triggered, this,
            [] { startConfiguredTool(currentToolPaths().powerDesigner, {}, kPowerDesignerNotSet); });
    connect(NOpenPlsql, &QAction::triggered, this,
            [] { startConfiguredTool(currentToolPaths().plsql, {}, kPlsqlNotSet); });
    connect(NToolPowerDesigner, &QAction::triggered, this, [this] {
        startConfiguredTool(currentToolPaths().powerDesigner, modelFileArgument(m_projectTree->selectedModelId()),
                            kPowerDesignerMissing);
    });
    connect(NToolPlsql, &QAction::triggered, this,
            [] { startConfiguredTool(currentToolPaths().plsql, {}, kPlsqlMissing); });
    connect(m_projectTree->popPower, &QAction::triggered, this, [this] {
        if (m_projectTree->currentLevel() < 0)
            return;
        startConfiguredTool(currentToolPaths().powerDesigner, modelFileArgument(m_projectTree->selectedModelId()),
                            kPowerDesignerNotSet);
    });
    // The catalog file, with whatever the desktop opens such files with.
    connect(NOpenCatalog, &QAction::triggered, this, [] {
        // A catalog in PostgreSQL is no file a desktop program could open.
        const QString choice = apppaths::catalogChoice();
        if (apppaths::catalogEngineOf(choice) == apppaths::CatalogEngine::PostgreSQL) {
            appMessageBox(QStringLiteral("目录数据库在PostgreSQL服务器上(%1),没有可以打开的文件。").arg(catalog::shownLocation(choice)),
                          msgbox::IconInformation);
            return;
        }
        shellOpen(apppaths::catalogPath());
    });

    // A plug-in tool from the drop-down works on the table chosen in the list,
    // or on the selected model when no table is chosen.
    for (int k = 1; k <= NToolCoders.size(); ++k)
        connect(NToolCoders.at(k - 1), &QAction::triggered, this, [this, k] {
            const QList<TableSQL> chosen = m_tableList->selectedTables();
            if (!chosen.isEmpty())
                launchPluginTool(k, chosen.first().modelId, chosen.first().tableName);
            else
                launchPluginTool(k, m_projectTree->selectedModelId(), QString());
        });
}

void Tfrmmain::registerToolCommands()
{
    m_pageCommands.add(QStringLiteral("tool"), [this](const PageCommand &c, QObject *) {
        // A slot number that is not a decimal number names no tool.
        if (const int slot = c.toolSlot(); slot > 0)
            launchPluginTool(slot, c.pdmId, c.tableName);
    });
    m_pageCommands.add(QStringLiteral("coder"), [this](const PageCommand &c, QObject *) {
        openCoderWindow(this, catalog::db(), c.pdmId, c.tableName);
    });
    m_pageCommands.add(QStringLiteral("powerdesigner"), [](const PageCommand &c, QObject *) {
        startConfiguredTool(currentToolPaths().powerDesigner, modelFileArgument(c.pdmId), kPowerDesignerNotSetPage);
    });
}

void Tfrmmain::loadPluginTools()
{
    tools::loadPluginTools();
    const QStringList names = tools::pluginToolCaptions();
    for (int k = 0; k < NToolCoders.size(); ++k) {
        if (names.value(k).isEmpty())
            continue;
        NToolCoders.at(k)->setText(names.at(k));
        NToolCoders.at(k)->setVisible(true);
    }
}

void Tfrmmain::launchPluginTool(int slot, const QString &modelId, const QString &tableName)
{
    // While the tool runs the window keeps painting but takes no input, as a
    // modal window would have it.
    setEnabled(false);
    const Result<void> ran = tools::runTool(slot, modelId, tableName);
    setEnabled(true);
    if (!ran) {
        appMessageBox(ran.error(), msgbox::IconInformation);
        return;
    }
    show();
    raise();
    activateWindow();
    repaint();
}
