#pragma once
// The project tree on the left of the main window: projects, their models and
// the models' diagrams, with the tree's pop-up menu and the project commands.
#include <QSet>
#include <QWidget>

#include "browser/projecttree.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class ProjectTreePanel : public QWidget {
    Q_OBJECT
public:
    explicit ProjectTreePanel(QWidget *parent = nullptr);

    // Depth of a node: -1 for none, 0 for a project, 1 for a model, 2 for a diagram.
    static int nodeLevel(const QTreeWidgetItem *node);
    static QString nodeId(const QTreeWidgetItem *node);

    QTreeWidgetItem *currentNode() const;
    int currentLevel() const { return nodeLevel(currentNode()); }
    // Id of the selected node; empty with no node selected.
    QString currentId() const { return nodeId(currentNode()); }
    // Caption of the selected node; empty with no node selected.
    QString currentCaption() const;
    // The project at or above the selected node; empty with no node selected.
    QString selectedProjectId() const;
    // The model of the selected model node, or of the selected diagram's model.
    QString selectedModelId() const;
    // True when the selected model node shows a model read from a database.
    bool selectedModelIsFromDatabase() const;
    bool isEmpty() const;
    // Selects the first project; nothing when the tree is empty.
    void selectFirstProject();
    // Selects the parent of the selected node (a model's project).
    void selectParentNode();
    void clearSelection();

    // Shows these projects, keeping the selection where it still exists.
    void applyProjectTree(const QList<ProjectNodeData> &projects);

    // Opens the model's folder with the desktop's file manager.
    static void openModelFolder(const QString &modelId);
    // Edits the project's name; the tree is read again.
    void editProject(const QString &projectId);
    // Asks before deleting the project; true when it was deleted (the tree is read again).
    bool removeProject(const QString &projectId);

    QTreeWidget *const Rtreegrps;
    // The tree's pop-up menu.
    QMenu *const pop_project;
    QAction *np_new = nullptr, *np_mod = nullptr, *np_del = nullptr, *N13 = nullptr, *pdm2 = nullptr;
    QAction *popDir = nullptr, *popPower = nullptr, *popReInput = nullptr, *popDel = nullptr, *N29 = nullptr;
    QAction *popExport = nullptr, *popExopotHtml = nullptr, *popExopotWord = nullptr;

public slots:
    // Reads the project tree again from the catalog.
    void rebuildProjectTree();
    void RtreegrpsChange();
    // Shows the menu entries that apply to the selected node.
    void pop_projectPopup();
    void np_newClick();
    void np_modClick();
    void np_delClick();
    void popDirClick();

signals:
    // The selected node changed (level as nodeLevel gives it).
    void selectionChanged(int level);
    // The menu entries were set for a node of this level; the window's own
    // project commands follow them.
    void nodeLevelShown(int level);
    // The models the rebuilt tree shows, before the selection is set again.
    void modelsListed(const QSet<QString> &modelIds);
    // The selected node is gone after a rebuild.
    void selectionLost();
    // "导出到html" / "导出到word" on a model node.
    void exportRequested(const QString &modelId, const QString &extension);
};
