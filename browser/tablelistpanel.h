#pragma once
// The table list of the main window: the tables of a model, of a diagram or
// of a search, sorted by a header click, with its keys and its pop-up menu.
#include <QMap>
#include <QWidget>

#include <functional>

#include "browser/projecttree.h"
#include "browser/search.h"
#include "browser/tablepage.h"
#include "scripts/scriptgen.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class TableListPanel : public QWidget {
    Q_OBJECT
public:
    explicit TableListPanel(QWidget *parent = nullptr);

    // The list filled from a model or one of its diagrams.
    void fillModelTables(const QString &modelId);
    void fillDiagramTables(const QString &modelId, const QString &diagramId);
    void fillTableList(const QList<TableListRow> &rows);
    // The rows of a search, with the project and model columns.
    void fillSearchResults(const QList<SearchRow> &rows);
    // The rows go; the columns and the status text stay.
    void clearRows();
    // Selects the first table whose name starts with the typed text.
    void locate(const QString &text);
    bool hasSelection() const;
    // The selected rows, top to bottom: model id, table name, description.
    QList<TableSQL> selectedTables() const;
    // The caption the comment scripts name their scope by (the tree's selected node).
    void setScopeCaption(std::function<QString()> caption) { m_scopeCaption = std::move(caption); }

    // Column widths the user set by dragging, per shape of the list (two
    // columns for tables, four for search results); columns without one are
    // sized to their content within the list's width.
    QMap<QString, QList<int>> userColumnWidths() const { return m_userWidths; }
    void setUserColumnWidths(const QMap<QString, QList<int>> &widths) { m_userWidths = widths; }

    QTreeWidget *const RzListView_PdmDtl;
    // The list's pop-up menu.
    QMenu *const PopSQL;
    QAction *NBrowseData = nullptr, *SQL1 = nullptr, *N2 = nullptr, *ORACLE1 = nullptr, *N11 = nullptr, *N12 = nullptr;
    QAction *N15 = nullptr, *N27 = nullptr, *N28 = nullptr;

public slots:
    void sortTableList(int column);
    // Opens the selected table, or lists several selected ones.
    void RzListView_PdmDtlClick();
    void RzListView_PdmDtlDblClick();
    // Enables the menu entries that apply to the list's rows.
    void PopSQLPopup();

signals:
    void statusTextChanged(const QString &text);
    // One table chosen: its page is wanted.
    void tableChosen(const QString &modelId, const QString &tableName);
    // Several tables chosen: their list is wanted.
    void tablesChosen(const QList<SelectedTable> &rows);
    // The data of the selected tables is wanted.
    void browseDataRequested();
    void wikiExportRequested(const QString &modelId, const QString &tableName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A row of the list (sorted by the list's own rule); the model id is its data.
    static QTreeWidgetItem *makeTableListItem(const QStringList &texts, const QString &modelId);
    // Sorts by the name column, ascending, as the first click on it would.
    void sortTableListAfterFill();
    // Sizes the columns after a fill: the user's widths, else the content's.
    void sizeColumns();
    void rememberUserWidth(int column, int newSize);
    void openCommentScripts(CommentMode mode);

    std::function<QString()> m_scopeCaption;
    QMap<QString, QList<int>> m_userWidths; // key: the column count
    bool m_sizingColumns = false;
    bool m_headerPressed = false;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
};
