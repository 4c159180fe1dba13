/*
 * Shows tables in a grid: two columns (name, description) for a model or diagram, four for search
 * results. Each row keeps its model id in column 0 under kIdRole. Each fill clears the rows, adds
 * new ones, sorts them by name ascending, sizes the columns and reports the row count through
 * statusTextChanged. Clicks, Return, Ctrl+A and the finder turn the list's selection into
 * tableChosen or tablesChosen. Widths the user drags are kept per column count; the header filter
 * and m_sizingColumns tell them from the panel's own resizes.
 */
#include "browser/tablelistpanel.h"

#include "browser/Unit_TableFind.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/listorder.h"
#include "common/prompter.h"
#include "scripts/Unit_CreatTable.h"
#include "scripts/Unit_SQLORACLE.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Every read or write of a row's model id uses this role on column 0.
constexpr int kIdRole = Qt::UserRole;

// The action belongs to owner; the menu only shows it.
QAction *makeAction(QObject *owner, QMenu *menu, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    menu->addAction(a);
    return a;
}

// Draws the thin lines between the list's cells: the list is a grid.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The lines are drawn after the base painting so they lie on top; save/restore keeps the
        // pen from reaching later painting.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const QRect r = option.rect;
        // Only the bottom and right edges are drawn; neighbouring cells supply the rest of the
        // grid.
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

// A row of the table list; sorts by the order of listed names (GB18030 bytes,
// letter case ignored for ASCII, empty texts last). The model id is the row's data.
class TableListItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // An item not in a tree compares by column 0; for descending order the tree reverses the
        // result itself.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return compareListTexts(text(column), other.text(column)) < 0;
    }
};
} // namespace

TableListPanel::TableListPanel(QWidget *parent)
    : QWidget(parent), RzListView_PdmDtl(new QTreeWidget(this)), PopSQL(new QMenu(this))
{
    setObjectName(QStringLiteral("tableListPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RzListView_PdmDtl);
    QTreeWidget *list = RzListView_PdmDtl;
    list->setObjectName(QStringLiteral("RzListView_PdmDtl"));
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("表名"), QStringLiteral("表描述")});
    list->setColumnWidth(0, 180);
    list->setColumnWidth(1, 320);
    list->setItemDelegate(new GridLineDelegate(list));
    list->header()->setStretchLastSection(true);
    connect(list->header(), &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) { rememberUserWidth(column, newSize); });
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Built-in sorting stays off: sortTableList alone sorts, on header clicks and after fills.
    list->setSortingEnabled(false);
    // With built-in sorting off, header clicks must be turned on for sectionClicked to fire.
    list->header()->setSectionsClickable(true);
    connect(list->header(), &QHeaderView::sectionClicked, this, &TableListPanel::sortTableList);
    connect(list, &QTreeWidget::itemClicked, this, [this] { RzListView_PdmDtlClick(); });
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { RzListView_PdmDtlDblClick(); });
    list->installEventFilter(this);
    // The header's viewport gets the mouse presses and releases that mark a user's drag.
    list->header()->viewport()->installEventFilter(this);

    PopSQL->setObjectName(QStringLiteral("PopSQL"));
    NBrowseData = makeAction(this, PopSQL, "NBrowseData", QStringLiteral("浏览数据"));
    QMenu *sqlMenu = PopSQL->addMenu(QStringLiteral("SQL"));
    SQL1 = sqlMenu->menuAction();
    SQL1->setObjectName(QStringLiteral("SQL1"));
    N2 = makeAction(this, sqlMenu, "N2", QStringLiteral("建表SQL脚本"));
    QMenu *oracleMenu = sqlMenu->addMenu(QStringLiteral("ORACLE"));
    ORACLE1 = oracleMenu->menuAction();
    ORACLE1->setObjectName(QStringLiteral("ORACLE1"));
    N11 = makeAction(this, oracleMenu, "N11", QStringLiteral("生成oracle表备注SQL脚本"));
    N12 = makeAction(this, oracleMenu, "N12", QStringLiteral("生成oracle字段备注SQL"));
    N15 = makeAction(this, sqlMenu, "N15", QStringLiteral("字典和数据库结构校对"));
    N15->setVisible(false);
    N15->setEnabled(false);
    N27 = makeAction(this, PopSQL, "N27", QStringLiteral("字典和数据库校对"));
    N28 = makeAction(this, PopSQL, "N28", QStringLiteral("导出WIKI表格"));
    connect(list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopSQL->popup(RzListView_PdmDtl->viewport()->mapToGlobal(pos)); });
    // The entries' enabled state is worked out afresh each time the menu opens.
    connect(PopSQL, &QMenu::aboutToShow, this, &TableListPanel::PopSQLPopup);

    // Going through the double-click handler keeps its check for an empty selection.
    connect(NBrowseData, &QAction::triggered, this, &TableListPanel::RzListView_PdmDtlDblClick);
    connect(N28, &QAction::triggered, this, [this] {
        const QList<QTreeWidgetItem *> sel = RzListView_PdmDtl->selectedItems();
        if (!sel.isEmpty())
            emit wikiExportRequested(sel.first()->data(0, kIdRole).toString(), sel.first()->text(0));
    });
    // "建表SQL脚本": the CREATE TABLE window for the selected tables.
    connect(N2, &QAction::triggered, this, [this] {
        const QList<TableSQL> rows = selectedTables();
        if (rows.isEmpty()) {
            appMessageBox(QStringLiteral("请您选择表！"), msgbox::IconInformation);
            return;
        }
        // Modal and on the stack: exec() returns only when the window closes.
        TfrmSQL w(rows, window());
        w.exec();
    });
    connect(N11, &QAction::triggered, this, [this] { openCommentScripts(TableComments); });
    connect(N12, &QAction::triggered, this, [this] { openCommentScripts(ColumnComments); });
}

void TableListPanel::openCommentScripts(CommentMode mode)
{
    // The Oracle comment scripts read the list's selection at each generation.
    TfrmSQLOracle w(mode, [this] { return selectedTables(); }, m_scopeCaption ? m_scopeCaption() : QString(), window());
    w.exec();
}

QList<TableSQL> TableListPanel::selectedTables() const
{
    QList<TableSQL> rows;
    // Walking the rows instead of selectedItems() keeps list order: with A, B, C listed and C then
    // A selected, the result is A, C.
    for (int i = 0; i < RzListView_PdmDtl->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = RzListView_PdmDtl->topLevelItem(i);
        if (it->isSelected())
            rows.append({it->data(0, kIdRole).toString(), it->text(0), it->text(1)});
    }
    return rows;
}

bool TableListPanel::hasSelection() const { return !RzListView_PdmDtl->selectedItems().isEmpty(); }

void TableListPanel::clearRows() { RzListView_PdmDtl->clear(); }

void TableListPanel::locate(const QString &text) { TfrmTableFind::locateInList(RzListView_PdmDtl, text); }

// ---- filling and sorting ---------------------------------------------------------------

QTreeWidgetItem *TableListPanel::makeTableListItem(const QStringList &texts, const QString &modelId)
{
    auto *it = new TableListItem(texts);
    // The texts fill the columns in order; the model id goes only on column 0.
    it->setData(0, kIdRole, modelId);
    return it;
}

void TableListPanel::fillTableList(const QList<TableListRow> &rows)
{
    // Columns added by a search go again.
    RzListView_PdmDtl->setColumnCount(2);
    RzListView_PdmDtl->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const TableListRow &r : rows)
        items.append(makeTableListItem({r.name, r.desc}, r.modelId));
    RzListView_PdmDtl->addTopLevelItems(items);
    // Sorting resets any earlier header choice to the name column, ascending.
    sortTableListAfterFill();
    sizeColumns();
    emit statusTextChanged(QStringLiteral("总计") + QString::number(rows.size()) + QStringLiteral("个表"));
}

void TableListPanel::fillSearchResults(const QList<SearchRow> &rows)
{
    RzListView_PdmDtl->clear();
    // The headers are relabelled only when the shape changes. fillTableList only cuts the count
    // back to two, and the first two labels are the same in both shapes.
    if (RzListView_PdmDtl->columnCount() != 4) {
        RzListView_PdmDtl->setColumnCount(4);
        RzListView_PdmDtl->setHeaderLabels({QStringLiteral("表名"), QStringLiteral("表描述"), QStringLiteral("项目名称"),
                                            QStringLiteral("PDM文件")});
    }
    QList<QTreeWidgetItem *> items;
    for (const SearchRow &r : rows)
        items << makeTableListItem({r.tableName, r.tableDesc, r.projectName, r.modelFile}, r.modelId);
    RzListView_PdmDtl->addTopLevelItems(items);
    sortTableListAfterFill();
    sizeColumns();
    emit statusTextChanged(QStringLiteral("总计查询到") + QString::number(rows.size()) + QStringLiteral("个结果!"));
    RzListView_PdmDtl->setVisible(true);
}

void TableListPanel::sizeColumns()
{
    QTreeWidget *list = RzListView_PdmDtl;
    const int columns = list->columnCount();
    // Keyed by column count, e.g. "4" for search results; a shape never dragged gives an empty
    // list, so every column is sized by content.
    const QList<int> user = m_userWidths.value(QString::number(columns));
    // The floor of 200 keeps a cap of 100 px per column even while the viewport is tiny.
    const int available = qMax(200, list->viewport()->width());
    // Every column but the last shows its widest text, each at most half of
    // the list's width; the last one takes what is left.
    m_sizingColumns = true;
    const QFontMetrics fm(list->font());
    const int pad = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 12;
    // The last column is skipped: it stretches over what is left.
    for (int c = 0; c + 1 < columns; ++c) {
        // A zero is only padding from rememberUserWidth, not a width.
        if (c < user.size() && user.at(c) > 0) {
            list->setColumnWidth(c, user.at(c));
            continue;
        }
        int widest = fm.horizontalAdvance(list->headerItem()->text(c)) + 24;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            widest = qMax(widest, fm.horizontalAdvance(list->topLevelItem(i)->text(c)) + pad);
        // Example: widest text 250 px in a 400 px viewport gives a cap of 200, so the column gets
        // 200.
        list->setColumnWidth(c, qMin(widest, available / 2));
    }
    m_sizingColumns = false;
}

void TableListPanel::rememberUserWidth(int column, int newSize)
{
    // Only widths the user drags are kept; the list's own sizing is not.
    if (m_sizingColumns || !m_headerPressed)
        return;
    const int columns = RzListView_PdmDtl->columnCount();
    if (column + 1 >= columns)
        return; // the last column stretches
    QList<int> &widths = m_userWidths[QString::number(columns)];
    // Pads with zeros up to the dragged column: dragging column 2 in a new shape gives {0, 0, w}.
    while (widths.size() <= column)
        widths.append(0);
    widths[column] = newSize;
}

void TableListPanel::sortTableListAfterFill()
{
    // This sort counts as the first click on the name column.
    m_sortColumn = -1;
    // Because -1 matches no column, sortTableList treats column 0 as newly clicked and chooses
    // ascending whatever came before.
    sortTableList(0);
}

void TableListPanel::sortTableList(int column)
{
    // A click on the same column flips the order; another column starts ascending. Example: 1
    // gives ascending, 1 again descending, then 0 ascending.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    const Qt::SortOrder order = m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
    RzListView_PdmDtl->sortItems(column, order);
    // Built-in sorting is off, so the header's indicator is set by hand.
    RzListView_PdmDtl->header()->setSortIndicatorShown(true);
    RzListView_PdmDtl->header()->setSortIndicator(column, order);
}

void TableListPanel::fillModelTables(const QString &modelId)
{
    // With no catalog open, the list keeps its rows.
    if (catalog::isOpen())
        fillTableList(loadModelTables(catalog::CatalogReader(catalog::db()), modelId));
}

void TableListPanel::fillDiagramTables(const QString &modelId, const QString &diagramId)
{
    if (catalog::isOpen())
        fillTableList(loadDiagramTables(catalog::CatalogReader(catalog::db()), modelId, diagramId));
}

// ---- choosing tables -------------------------------------------------------------------

void TableListPanel::RzListView_PdmDtlClick()
{
    QList<QTreeWidgetItem *> sel;
    // Rows are gathered in list order, not in the order they were selected.
    for (int i = 0; i < RzListView_PdmDtl->topLevelItemCount(); ++i)
        if (RzListView_PdmDtl->topLevelItem(i)->isSelected())
            sel << RzListView_PdmDtl->topLevelItem(i); // in list order
    if (sel.isEmpty())
        return;
    if (sel.size() == 1) {
        emit tableChosen(sel.first()->data(0, kIdRole).toString(), sel.first()->text(0));
        return;
    }
    QList<SelectedTable> rows;
    for (QTreeWidgetItem *it : sel)
        rows.append({it->text(0), it->text(1)});
    emit tablesChosen(rows);
}

void TableListPanel::RzListView_PdmDtlDblClick()
{
    if (!hasSelection())
        return;
    emit browseDataRequested();
}

void TableListPanel::PopSQLPopup()
{
    const bool rows = RzListView_PdmDtl->topLevelItemCount() > 0;
    // With no rows, these entries are disabled. SQL1 carries the submenus, so its N2, N11, N12 and
    // ORACLE1 entries go with it.
    for (QAction *a : {NBrowseData, SQL1, N27, N28})
        a->setEnabled(rows);
    // The menu offers browsing only for one selected table; a double-click still asks with
    // several.
    if (rows && RzListView_PdmDtl->selectedItems().size() > 1)
        NBrowseData->setEnabled(false);
}

bool TableListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == RzListView_PdmDtl->header()->viewport()) {
        // A column resized while the header is held is the user's width.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            m_headerPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_headerPressed = false;
        // The event goes on so the header still resizes and reports clicks.
        return QWidget::eventFilter(watched, event);
    }
    if (watched == RzListView_PdmDtl && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Selects every row and reports them as a click would (tablesChosen when there are
        // several); the key is consumed so the tree does not handle it too.
        if (k->key() == Qt::Key_A && (k->modifiers() & Qt::ControlModifier)) {
            RzListView_PdmDtl->selectAll();
            RzListView_PdmDtlClick();
            return true;
        }
        // Enter reports the current selection, as a click does.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            RzListView_PdmDtlClick();
            return true;
        }
        // Ctrl+F finds a table by name in the list.
        if (k->key() == Qt::Key_F && (k->modifiers() & Qt::ControlModifier)) {
            // The finder opens only when a row is selected, but Ctrl+F is consumed either way; a
            // choice in it reruns the click handler on the new selection.
            if (hasSelection()) {
                TfrmTableFind find(RzListView_PdmDtl, window());
                connect(&find, &TfrmTableFind::tableChosen, this, &TableListPanel::RzListView_PdmDtlClick);
                find.exec();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
