/*
 * Lists a live database's tables in a two-column checkable grid and passes the ticked ones to an
 * import callback. On the first show, a zero-delay timer runs load(), which checks that a reader
 * exists for the type, fetches the tables and adds them as unticked rows. chkAllClick then applies
 * the "全选" box, which starts checked. Every tick change recounts into the status bar.
 * importTablesFromDatabase checks the chosen source and project, looks the source up in the
 * catalog, takes the panel's session for listing, and installs an import callback that runs the
 * import in a worker job on a session of its own.
 */
#include "livedb/Unit_TableList.h"

#include "catalog/Unit_dm.h"
#include "common/prompter.h"
#include "import/Unit_waiting.h"
#include "livedb/datasourcepanel.h"
#include "livedb/datasources.h"
#include "livedb/dbimport.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/livesession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Column 0 shows the name upper-cased, so the original spelling is kept under this role, and
// tickedTables reads it from there.
constexpr int kNameRole = Qt::UserRole; // the name as the database spells it

// Thin lines between the cells: the list is a grid.
class GridLines : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the bottom and right edges of each cell over the normal painting. save/restore keeps
    // the pen change from leaking into later painting.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};
} // namespace

TfrmTableList::TfrmTableList(livedb::LiveSession &session, const QString &dbType, const QString &project,
                             ImportTables import, QWidget *owner)
    : QDialog(owner), txtDbType(new QLineEdit(this)), projectId(new QLabel(this)), tableList(new QTreeWidget(this)),
      chkAll(new QCheckBox(QStringLiteral("全选"), this)), chkInverse(new QCheckBox(QStringLiteral("反选"), this)),
      btnExec(new QPushButton(QStringLiteral("导入"), this)), btnClose(new QPushButton(QStringLiteral("取消"), this)),
      StatusBar_txl(new QStatusBar(this)), m_session(session), m_import(std::move(import))
{
    setObjectName(QStringLiteral("frmTableList"));
    setWindowTitle(QStringLiteral("选择要导入字典的表"));
    setModal(true);
    resize(800, 560);

    txtDbType->setObjectName(QStringLiteral("txtDbType"));
    txtDbType->setReadOnly(true);
    txtDbType->setFrame(false);
    // load() passes this upper-cased text to livedb::hasReader.
    txtDbType->setText(dbType.toUpper());
    projectId->setObjectName(QStringLiteral("projectId"));
    projectId->setText(project);
    // A hidden label that only carries the project id.
    projectId->setVisible(false);

    tableList->setObjectName(QStringLiteral("tableList"));
    tableList->setColumnCount(2);
    tableList->setHeaderLabels({QStringLiteral("表名"), QStringLiteral("表描述")});
    tableList->setColumnWidth(0, 180);
    tableList->setColumnWidth(1, 566);
    tableList->setRootIsDecorated(false);
    tableList->setUniformRowHeights(true);
    tableList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tableList->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableList->setAllColumnsShowFocus(true);
    tableList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableList->setItemDelegate(new GridLines(tableList));
    // Catches tick changes made by the user. Bulk changes elsewhere block the tree's signals and
    // then call setCountInfo once.
    connect(tableList, &QTreeWidget::itemChanged, this, &TfrmTableList::setCountInfo);

    chkAll->setObjectName(QStringLiteral("chkAll"));
    // Checked before toggled is connected, so nothing runs now. FormActivate applies it once rows
    // exist.
    chkAll->setChecked(true);
    chkInverse->setObjectName(QStringLiteral("chkInverse"));
    btnExec->setObjectName(QStringLiteral("btnExec"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    StatusBar_txl->setObjectName(QStringLiteral("StatusBar_txl"));
    StatusBar_txl->setSizeGripEnabled(false);
    // A change of "全选", by a click or by "反选", ticks or unticks every row.
    connect(chkAll, &QCheckBox::toggled, this, &TfrmTableList::chkAllClick);
    // clicked, unlike toggled, fires only on user interaction, so inversion never runs from a
    // programmatic change.
    connect(chkInverse, &QCheckBox::clicked, this, &TfrmTableList::chkInverseClick);
    connect(btnExec, &QPushButton::clicked, this, &TfrmTableList::btnExecClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmTableList::btnCloseClick);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("数据库类型："), this));
    top->addWidget(txtDbType, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkAll);
    buttons->addWidget(chkInverse);
    buttons->addStretch(1);
    buttons->addWidget(btnExec);
    buttons->addWidget(btnClose);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(tableList, 1);
    v->addLayout(buttons);
    v->addWidget(StatusBar_txl);
}

void TfrmTableList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_loaded) {
        m_loaded = true;
        // Listing may take a moment: the window is on screen first.
        QTimer::singleShot(0, this, &TfrmTableList::FormActivate);
    }
}

void TfrmTableList::FormActivate()
{
    load();
    // Rows are created unticked, so with "全选" checked this ticks all of them. If load returned
    // early, there are no rows and the count reads 0.
    chkAllClick();
}

void TfrmTableList::load()
{
    const QString type = txtDbType->text();
    if (!livedb::hasReader(type)) {
        appMessageBox(livedb::noReaderMessage(), msgbox::IconInformation);
        return;
    }
    const Result<DBTableInfos> tables = livedb::listTables(m_session);
    if (!tables) {
        appMessageBox(tables.error(), msgbox::IconWarning);
        return;
    }
    QList<QTreeWidgetItem *> rows;
    rows.reserve(tables->size());
    for (const DBTableInfo &t : *tables) {
        // Rows are built off-tree and added in one call below.
        auto *it = new QTreeWidgetItem({t.name.toUpper(), t.description});
        it->setData(0, kNameRole, t.name);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
        rows << it;
    }
    // The tree's signals stay blocked until the end of this function while the rows go in.
    const QSignalBlocker quiet(tableList);
    tableList->addTopLevelItems(rows);
}

void TfrmTableList::chkAllClick()
{
    const int n = tableList->topLevelItemCount();
    // With no rows, there is nothing to tick, but the status count is still refreshed.
    if (n > 0) {
        const Qt::CheckState state = chkAll->isChecked() ? Qt::Checked : Qt::Unchecked;
        const QSignalBlocker quiet(tableList);
        for (int i = 0; i < n; ++i)
            tableList->topLevelItem(i)->setCheckState(0, state);
    }
    setCountInfo();
}

void TfrmTableList::chkInverseClick()
{
    // When "全选" was checked, toggled runs chkAllClick, which unticks every row before the loop
    // below.
    chkAll->setChecked(false); // unticks every row when "全选" was checked
    {
        const QSignalBlocker quiet(tableList);
        // Flips each row. With "全选" already unchecked and 3 of 5 rows ticked, the other 2 end up
        // ticked.
        for (int i = 0; i < tableList->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = tableList->topLevelItem(i);
            it->setCheckState(0, it->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    }
    setCountInfo();
}

void TfrmTableList::setCountInfo()
{
    int ticked = 0;
    for (int i = 0; i < tableList->topLevelItemCount(); ++i)
        if (tableList->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++ticked;
    StatusBar_txl->showMessage(QStringLiteral("您选择了") + QString::number(ticked) + QStringLiteral("个表"));
}

DBTableInfos TfrmTableList::tickedTables() const
{
    DBTableInfos out;
    for (int i = 0; i < tableList->topLevelItemCount(); ++i) {
        // Collects the original-case name from kNameRole together with the description column, in
        // row order.
        const QTreeWidgetItem *it = tableList->topLevelItem(i);
        if (it->checkState(0) == Qt::Checked)
            out.append({it->data(0, kNameRole).toString(), it->text(1)});
    }
    return out;
}

void TfrmTableList::btnExecClick()
{
    // An empty list closes the window without any message.
    if (tableList->topLevelItemCount() == 0) {
        close();
        return;
    }
    const DBTableInfos chosen = tickedTables();
    // With nothing ticked, a prompt is shown and the window still closes below. The import runs
    // only when a callback is set.
    if (chosen.isEmpty())
        appMessageBox(QStringLiteral("请您选择表!"), msgbox::IconInformation);
    else if (m_import)
        m_import(chosen);
    // The window closes in every case, including after an import that failed.
    close();
}

void TfrmTableList::btnCloseClick() { close(); }

void importTablesFromDatabase(QWidget *owner, DataSourcePanel &sources, const QString &projectId,
                              const std::function<void(const QString &modelId)> &modelImported)
{
    QComboBox *combo = sources.comboDB;
    const QString sourceName = combo->currentText();
    // With no source chosen, the dropdown is opened for the user to pick one.
    if (sourceName.isEmpty()) {
        appMessageBox(QStringLiteral("请您选择数据源!"), msgbox::IconInformation);
        combo->showPopup();
        combo->setFocus();
        return;
    }
    if (projectId.isEmpty()) {
        appMessageBox(QStringLiteral("请您选择项目目录!"), msgbox::IconInformation);
        return;
    }
    // Looks the source up by its display name in the catalog. Its dbType decides which reader the
    // window uses.
    const livedb::DbSrc found = livedb::findDbSrc(catalog::db(), sourceName);
    if (found.notFound) {
        appMessageBox(QStringLiteral("没找到!"), msgbox::IconInformation);
        return;
    }
    // The panel's session lists the tables on this thread.
    const Result<livedb::LiveSession *> session = sources.session();
    if (!session) {
        appMessageBox(session.error(), msgbox::IconInformation);
        return;
    }
    // Copied by value into the callback, so the worker can open its own connection.
    const livedb::DataSourceDef source = sources.source();
    // Built with no import because the callback needs &window; setImport installs it right after.
    TfrmTableList window(**session, found.dbType, projectId, {}, owner);
    window.setImport([&window, source, projectId, modelImported](const DBTableInfos &chosen) {
        QStatusBar *status = window.StatusBar_txl;
        // The worker reads the database over a session of its own.
        const Result<Result<livedb::DbImportResult>> ran =
            runJob<Result<livedb::DbImportResult>>(&window, JobImportDb, [&](JobSession &job) -> Result<livedb::DbImportResult> {
                if (!job.catalog.isOpen())
                    return ResultError(job.catalogError);
                // A separate LiveSession for the worker thread. The UI-thread session used for
                // listing is not touched.
                Result<std::unique_ptr<livedb::LiveSession>> own = livedb::LiveSession::open(source);
                if (!own)
                    return ResultError(own.error());
                livedb::DbImportRequest request;
                request.projectId = projectId;
                request.tables = chosen;
                request.cancel = &job.control.cancelFlag();
                request.progress = [&job, status](int k, int n, const QString &table) {
                    // Reported as k - 1 of n while table k is being processed.
                    job.progress(k - 1, n);
                    const QString text = livedb::dbImportStatus(k, n, table);
                    // The status bar belongs to the UI thread, so the text is posted to it rather
                    // than set from the worker.
                    JobSession::postToUi(status, [status, text] { status->showMessage(text); });
                };
                return livedb::importFromDatabase(job.catalog, **own, request);
            }, true);
        // Folds a job failure into the same Result type, so a single check covers both failure
        // levels.
        const Result<livedb::DbImportResult> done = ran ? *ran : Result<livedb::DbImportResult>(ResultError(ran.error()));
        if (!done) {
            appMessageBox(done.error(), msgbox::IconWarning);
            return;
        }
        status->showMessage(QStringLiteral("处理完毕"));
        // Called only after a successful import, with the new model's id.
        if (modelImported)
            modelImported(done->modelId);
    });
    window.exec();
}
