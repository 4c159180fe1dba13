/*
 * Builds the project tree widget and its pop-up menu and fills the tree from catalog data. Each
 * item keeps its id under kIdRole and its icon index under kIconRole. Its depth, from nodeLevel,
 * tells projects, models and diagrams apart, and the selection helpers and the menu logic read
 * only these. rebuildProjectTree reads the catalog, and applyProjectTree replaces every item and
 * then selects the old id again. The project commands run the project dialog with a mode letter
 * and then rebuild the tree.
 */
#include "browser/projecttreepanel.h"

#include "browser/Unit_grp.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/prompter.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The id and icon index are kept on each item so that selection queries need no catalog read.
constexpr int kIdRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;

// The action's QObject parent is owner, not the menu. The object name lets it be looked up by
// name.
QAction *makeAction(QObject *owner, QMenu *menu, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    return a;
}

// The small image list of the tree, by index.
QIcon treeIcon(const QStyle *style, int index)
{
    // Indexes follow ModelNodeData::Icon, kProjectIcon and kDiagramIcon; any other index gives an
    // empty icon.
    switch (index) {
    // The desktop's icon theme where it has the icon, else the style's own
    // (both drawn for high-density screens).
    case 0: return QIcon::fromTheme(QStringLiteral("text-x-generic"), style->standardIcon(QStyle::SP_FileIcon));
    case 1: return QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirIcon));
    case 2: return QIcon::fromTheme(QStringLiteral("dialog-warning"), style->standardIcon(QStyle::SP_MessageBoxWarning));
    case 6: return QIcon::fromTheme(QStringLiteral("view-list-details"), style->standardIcon(QStyle::SP_FileDialogDetailedView));
    case 12: return QIcon::fromTheme(QStringLiteral("drive-harddisk"), style->standardIcon(QStyle::SP_DriveCDIcon));
    default: return {};
    }
}
} // namespace

ProjectTreePanel::ProjectTreePanel(QWidget *parent)
    : QWidget(parent), Rtreegrps(new QTreeWidget(this)), pop_project(new QMenu(this))
{
    setObjectName(QStringLiteral("projectTreePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Rtreegrps);
    Rtreegrps->setObjectName(QStringLiteral("Rtreegrps"));
    Rtreegrps->setHeaderHidden(true);
    Rtreegrps->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every selection change refreshes the menu entries and emits selectionChanged through
    // RtreegrpsChange.
    connect(Rtreegrps, &QTreeWidget::currentItemChanged, this, &ProjectTreePanel::RtreegrpsChange);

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
    QMenu *exportMenu = pop_project->addMenu(QStringLiteral("文档导出"));
    // The submenu's own action stands for the whole export submenu, so hiding popExport hides both
    // export entries.
    popExport = exportMenu->menuAction();
    popExport->setObjectName(QStringLiteral("popExport"));
    popExopotHtml = makeAction(this, exportMenu, "popExopotHtml", QStringLiteral("导出到html"));
    popExopotWord = makeAction(this, exportMenu, "popExopotWord", QStringLiteral("导出到word"));
    N29 = makeAction(this, pop_project, "N29", QStringLiteral("字典和数据库校对"));
    // Entry visibility is worked out again each time the menu opens.
    connect(pop_project, &QMenu::aboutToShow, this, &ProjectTreePanel::pop_projectPopup);
    connect(Rtreegrps, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right-click on an item selects it first, so the menu acts on it; a click on empty
        // space keeps the current selection.
        if (QTreeWidgetItem *it = Rtreegrps->itemAt(pos))
            Rtreegrps->setCurrentItem(it);
        // The request position is in viewport coordinates, hence the mapping from the viewport.
        pop_project->popup(Rtreegrps->viewport()->mapToGlobal(pos));
    });

    connect(np_new, &QAction::triggered, this, &ProjectTreePanel::np_newClick);
    connect(np_mod, &QAction::triggered, this, &ProjectTreePanel::np_modClick);
    connect(np_del, &QAction::triggered, this, &ProjectTreePanel::np_delClick);
    connect(popDir, &QAction::triggered, this, &ProjectTreePanel::popDirClick);
    connect(popExopotHtml, &QAction::triggered, this,
            [this] { emit exportRequested(currentId(), QStringLiteral("html")); });
    connect(popExopotWord, &QAction::triggered, this,
            [this] { emit exportRequested(currentId(), QStringLiteral("doc")); });
}

int ProjectTreePanel::nodeLevel(const QTreeWidgetItem *node)
{
    // Starting at -1 makes null give -1 and a top-level item 0; a diagram item climbs diagram,
    // model, project and gives 2.
    int level = -1;
    for (const QTreeWidgetItem *n = node; n; n = n->parent())
        ++level;
    return level;
}

QString ProjectTreePanel::nodeId(const QTreeWidgetItem *node) { return node ? node->data(0, kIdRole).toString() : QString(); }

QTreeWidgetItem *ProjectTreePanel::currentNode() const { return Rtreegrps->currentItem(); }

QString ProjectTreePanel::currentCaption() const
{
    const QTreeWidgetItem *node = currentNode();
    return node ? node->text(0) : QString();
}

QString ProjectTreePanel::selectedProjectId() const
{
    QTreeWidgetItem *node = currentNode();
    // Climbs to the top-level item, so a model or diagram selection gives its project.
    while (node && node->parent())
        node = node->parent();
    return nodeId(node);
}

QString ProjectTreePanel::selectedModelId() const
{
    const QTreeWidgetItem *node = currentNode();
    const int level = nodeLevel(node);
    if (level < 1)
        return {};
    // A model node gives its own id and a diagram node its parent's; a project or no selection
    // gives an empty string.
    return nodeId(level == 2 ? node->parent() : node);
}

bool ProjectTreePanel::selectedModelIsFromDatabase() const
{
    const QTreeWidgetItem *node = currentNode();
    // The level test comes first, so node is never null when its data is read.
    return nodeLevel(node) == 1 && node->data(0, kIconRole).toInt() == ModelNodeData::FromDatabase;
}

bool ProjectTreePanel::isEmpty() const { return Rtreegrps->topLevelItemCount() == 0; }

void ProjectTreePanel::selectFirstProject()
{
    if (!isEmpty())
        Rtreegrps->setCurrentItem(Rtreegrps->topLevelItem(0));
}

void ProjectTreePanel::selectParentNode()
{
    if (QTreeWidgetItem *node = currentNode())
        Rtreegrps->setCurrentItem(node->parent());
}

void ProjectTreePanel::clearSelection() { Rtreegrps->setCurrentItem(nullptr); }

void ProjectTreePanel::rebuildProjectTree()
{
    if (catalog::isOpen())
        applyProjectTree(loadProjectTree(catalog::CatalogReader(catalog::db())));
}

void ProjectTreePanel::applyProjectTree(const QList<ProjectNodeData> &projects)
{
    // Taken before clear() because clear() destroys every item.
    const QString selected = currentId();
    const bool hadSelection = currentNode() != nullptr;
    // Keeps currentItemChanged from reaching RtreegrpsChange while items are cleared and
    // re-created one by one.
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
        // Ids are compared as text across all three levels, so the last node built whose id equals
        // the old one is the one selected.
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
    // Signals flow again before the reselection, so setCurrentItem reaches RtreegrpsChange.
    // Listeners get modelsListed before that happens.
    block.unblock();
    emit modelsListed(modelIds);
    if (toSelect) {
        Rtreegrps->setCurrentItem(toSelect);
    } else if (hadSelection) {
        // The selected object is gone: nothing is selected, and whatever
        // showed it no longer does.
        RtreegrpsChange();
        emit selectionLost();
    }
    Rtreegrps->viewport()->update();
}

void ProjectTreePanel::RtreegrpsChange()
{
    pop_projectPopup();
    emit selectionChanged(currentLevel());
}

void ProjectTreePanel::pop_projectPopup()
{
    // With no selection only the new-project entry shows. A project shows new, rename and delete,
    // while models and diagrams hide all three. pdm2 shows on projects and models, hides on
    // diagrams and is left as it was with no selection. The model entries show only at level 1.
    const int level = currentLevel();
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
    N13->setVisible(true);
    N29->setVisible(true);
    emit nodeLevelShown(level);
}

// ---- projects --------------------------------------------------------------------------

void ProjectTreePanel::np_newClick()
{
    // The tree is rebuilt whatever the dialog's outcome.
    TfrmProject::run(window(), QLatin1Char('A'), QString());
    rebuildProjectTree();
}

void ProjectTreePanel::np_modClick() { editProject(selectedProjectId()); }

void ProjectTreePanel::np_delClick()
{
    // Unlike removeProject, the dialog's result is ignored and the tree is always rebuilt.
    TfrmProject::run(window(), QLatin1Char('D'), selectedProjectId());
    rebuildProjectTree();
}

void ProjectTreePanel::editProject(const QString &projectId)
{
    TfrmProject::run(window(), QLatin1Char('M'), projectId);
    rebuildProjectTree();
}

bool ProjectTreePanel::removeProject(const QString &projectId)
{
    // When the dialog reports no deletion, the tree is left as it is.
    if (!TfrmProject::run(window(), QLatin1Char('D'), projectId))
        return false;
    rebuildProjectTree();
    return true;
}

// ---- model folder ----------------------------------------------------------------------

void ProjectTreePanel::openModelFolder(const QString &modelId)
{
    const auto model = catalog::ModelRepository(catalog::db()).model(modelId);
    // An unknown model id also leaves dir empty and so opens the home folder.
    const QString dir = model ? model->localDir : QString();
    // A model read from a database has no folder: the file manager opens on the home folder.
    shellOpen(dir.isEmpty() ? QDir::homePath() : dir);
}

void ProjectTreePanel::popDirClick()
{
    // Both model and diagram nodes qualify, since selectedModelId resolves a diagram to its model.
    if (currentLevel() >= 1)
        openModelFolder(selectedModelId());
}
