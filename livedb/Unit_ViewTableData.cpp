/*
 * Runs a modal, maximized browser for a table's data over a live data source, with an SQL editor,
 * a result grid backed by a QueryModel, a pane of catalog field details, a field query builder and
 * export menus. On the first show, FormActivate may ask for a working table name, fills the editor
 * with initial SQL, loads the catalog fields and runs the statement. btnExecClick starts an
 * asynchronous run on the model, and the runFinished and rowsFetched handlers then restore the
 * buttons, set captions and column widths, and update the status. Exports rerun the model's SQL
 * and binds in a worker job through runJob. When the dialog finishes, the model is cancelled and
 * cleared.
 */
#include "livedb/Unit_ViewTableData.h"

#include "catalog/Unit_dm.h"
#include "common/prompter.h"
#include "import/Unit_waiting.h"
#include "livedb/insertscript.h"
#include "livedb/queryexport.h"
#include "livedb/querymodel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace livedb;

namespace {

QLineEdit *readOnlyField(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// Ctrl+Enter and Alt+S with exactly that modifier, F8 with any.
bool isExecuteKey(const QKeyEvent *key)
{
    // The keypad flag is masked out so that Ctrl with the keypad Enter key compares equal to
    // Qt::ControlModifier.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F8)
        return true;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::ControlModifier)
        return true;
    return key->key() == Qt::Key_S && mods == Qt::AltModifier;
}

} // namespace

TfrmViewTableData::TfrmViewTableData(const QString &pdmId, const QString &tableName, const DataSourceDef &source,
                                     QWidget *parent)
    : QDialog(parent), m_pdmId(pdmId), m_tableName(tableName), m_workName(tableName), m_source(source),
      m_model(new QueryModel(this))
{
    setObjectName(QStringLiteral("frmViewTableData"));
    setWindowTitle(browserCaption(tableName));
    setModal(true);
    // The model needs its source before btnExecClick can run anything.
    m_model->setSource(source);
    buildLayout();
    connect(m_model, &QueryModel::runFinished, this, &TfrmViewTableData::onRunFinished);
    connect(m_model, &QueryModel::rowsFetched, this, &TfrmViewTableData::onRowsFetched);
    // The result goes with the window (closed, Escape or 关闭); the main window's connection stays.
    connect(this, &QDialog::finished, this, [this] {
        // Any running query is stopped before the result rows are dropped.
        m_model->cancel();
        m_model->clear();
    });
    setWindowState(windowState() | Qt::WindowMaximized);
}

TfrmViewTableData::~TfrmViewTableData() = default;

void TfrmViewTableData::setTimeoutMs(int ms) { m_model->setTimeoutMs(ms); }

void TfrmViewTableData::buildLayout()
{
    resize(1000, 680);
    // The editor and its buttons.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *sqlPage = new QWidget;
    MemoSQL = new QPlainTextEdit(sqlPage);
    MemoSQL->setObjectName(QStringLiteral("MemoSQL"));
    // Routes the editor's key presses through eventFilter so the execute keys can run SQL.
    MemoSQL->installEventFilter(this);
    btnExec = new QPushButton(QStringLiteral("执行SQL"), sqlPage);
    btnExec->setObjectName(QStringLiteral("btnExec"));
    btnCancel = new QPushButton(QStringLiteral("停止"), sqlPage);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enabled only while a run is in progress; btnExecClick and onRunFinished switch it.
    btnCancel->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), sqlPage);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    labelKeys = new QLabel(QStringLiteral("Ctrl+Enter、Alt+S或F8执行SQL"), sqlPage);
    labelKeys->setObjectName(QStringLiteral("labelKeys"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnExec);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    buttons->addWidget(labelKeys);
    buttons->addStretch();
    auto *sqlRow = new QHBoxLayout(sqlPage);
    sqlRow->addWidget(MemoSQL, 1);
    sqlRow->addLayout(buttons);
    PageControl1->addTab(sqlPage, QStringLiteral("SQL"));
    // This tab is an empty placeholder page.
    PageControl1->addTab(new QWidget, QStringLiteral("常用SQL记录"));
    connect(btnExec, &QPushButton::clicked, this, &TfrmViewTableData::btnExecClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmViewTableData::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    // The export menu, also the grid's context menu.
    popSQL = new QMenu(this);
    popSQL->setObjectName(QStringLiteral("popSQL"));
    QMenu *scripts = popSQL->addMenu(QStringLiteral("导出到导数据SQL脚本"));
    NInsertOracle = scripts->addAction(QStringLiteral("for ORACLE"));
    NInsertSqlServer = scripts->addAction(QStringLiteral("for SQL SERVER 或 ACCESS"));
    QMenu *files = popSQL->addMenu(QStringLiteral("导出到文件"));
    NExportXls = files->addAction(QStringLiteral("查询结果导出到Excel文档 (*.xls)"));
    NExportXlsx = files->addAction(QStringLiteral("查询结果导出到Excel 2007文档 (*.xlsx)"));
    NExportTxt = files->addAction(QStringLiteral("查询结果导出到Text files (*.txt)"));
    NExportCsv = files->addAction(QStringLiteral("查询结果导出到Comma separated values (*.csv)"));
    NExportHtm = files->addAction(QStringLiteral("查询结果导出到HTML file (*.htm)"));
    NExportRtf = files->addAction(QStringLiteral("查询结果导出到Rich Text Format (*.rtf)"));
    const QList<std::pair<QAction *, const char *>> named = {
        {NInsertOracle, "NInsertOracle"}, {NInsertSqlServer, "NInsertSqlServer"}, {NExportXls, "NExportXls"},
        {NExportXlsx, "NExportXlsx"},     {NExportTxt, "NExportTxt"},             {NExportCsv, "NExportCsv"},
        {NExportHtm, "NExportHtm"},       {NExportRtf, "NExportRtf"}};
    for (const auto &[a, name] : named)
        a->setObjectName(QString::fromLatin1(name));
    // The target type string is passed through unchanged to exportInsertScript.
    connect(NInsertOracle, &QAction::triggered, this, [this] { exportInsertScript(QStringLiteral("ORACLE")); });
    connect(NInsertSqlServer, &QAction::triggered, this, [this] { exportInsertScript(QStringLiteral("SQL SERVER")); });
    const QList<std::pair<QAction *, GridFormat>> formats = {
        {NExportXls, GridFormat::Xls}, {NExportXlsx, GridFormat::Xlsx}, {NExportTxt, GridFormat::Txt},
        {NExportCsv, GridFormat::Csv}, {NExportHtm, GridFormat::Htm},   {NExportRtf, GridFormat::Rtf}};
    for (const auto &[a, format] : formats)
        connect(a, &QAction::triggered, this, [this, f = format] { exportGrid(f); });

    // The navigator bar, the captions toggle and the export button.
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("DBNavigator1"));
    NFirst = bar->addAction(QStringLiteral("|<"), this, [this] { moveRow(0); });
    // moveRow clamps the row. On row 0, or with no current index (row -1), the target becomes 0.
    NPrior = bar->addAction(QStringLiteral("<"), this, [this] { moveRow(DBGrid1->currentIndex().row() - 1); });
    NNext = bar->addAction(QStringLiteral(">"), this, [this] { moveRow(DBGrid1->currentIndex().row() + 1); });
    // On an empty result this gives -1, and moveRow returns early because rowCount() is 0.
    NLast = bar->addAction(QStringLiteral(">|"), this, [this] { moveRow(m_model->rowCount() - 1); });
    CheckBox1 = new QCheckBox(QStringLiteral("列描述"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    connect(CheckBox1, &QCheckBox::clicked, this, &TfrmViewTableData::CheckBox1Click);
    btnExport = new QToolButton(this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setText(QStringLiteral("导出"));
    btnExport->setMenu(popSQL);
    btnExport->setPopupMode(QToolButton::InstantPopup);
    auto *barRow = new QHBoxLayout;
    barRow->addWidget(bar);
    barRow->addWidget(CheckBox1);
    barRow->addWidget(btnExport);
    barRow->addStretch();

    // The grid.
    auto *gridGroup = new QGroupBox(QStringLiteral("查询结果"), this);
    DBGrid1 = new QTableView(gridGroup);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    DBGrid1->setWordWrap(false);
    // The same export menu opens at the clicked point, mapped from viewport coordinates to screen
    // coordinates.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popSQL->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) {
                // Refreshes the field details only when the column changes or there was no
                // previous cell. Moving up or down within one column does not refresh them.
                if (now.isValid() && (!before.isValid() || now.column() != before.column()))
                    DBGrid1ColEnter(now.column());
            });
    // A click refreshes them even within the same column, for example after the combo box showed
    // another field.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGrid1ColEnter(i.column()); });
    auto *gridLayout = new QVBoxLayout(gridGroup);
    gridLayout->addLayout(barRow);
    gridLayout->addWidget(DBGrid1, 1);

    // Field information and the field query, on the right.
    auto *infoGroup = new QGroupBox(QStringLiteral("字段信息"), this);
    txtFieldname = readOnlyField(infoGroup, "txtFieldname");
    txtFieldDesc = readOnlyField(infoGroup, "txtFieldDesc");
    txtFieldType = readOnlyField(infoGroup, "txtFieldType");
    txtFieldLength = readOnlyField(infoGroup, "txtFieldLength");
    txtFieldMemo = new QPlainTextEdit(infoGroup);
    txtFieldMemo->setObjectName(QStringLiteral("txtFieldMemo"));
    txtFieldMemo->setReadOnly(true);
    auto *infoForm = new QFormLayout(infoGroup);
    infoForm->addRow(QStringLiteral("字段名"), txtFieldname);
    infoForm->addRow(QStringLiteral("字段描述"), txtFieldDesc);
    infoForm->addRow(QStringLiteral("字段类型"), txtFieldType);
    infoForm->addRow(QStringLiteral("字段长度"), txtFieldLength);
    infoForm->addRow(QStringLiteral("字段备注"), txtFieldMemo);
    // The five fields read as labels: they take their group's colour.
    for (QWidget *w : std::initializer_list<QWidget *>{txtFieldname, txtFieldDesc, txtFieldType, txtFieldLength,
                                                        txtFieldMemo}) {
        // Giving the fields the group's window colour as their base makes them look like plain
        // labels.
        QPalette p = w->palette();
        p.setColor(QPalette::Base, infoGroup->palette().color(QPalette::Window));
        w->setPalette(p);
    }

    auto *queryGroup = new QGroupBox(QStringLiteral("字段查询"), this);
    combo_fieldName = new QComboBox(queryGroup);
    combo_fieldName->setObjectName(QStringLiteral("combo_fieldName"));
    combobox_lj = new QComboBox(queryGroup);
    combobox_lj->setObjectName(QStringLiteral("combobox_lj"));
    combobox_lj->addItems(fieldQueryOperators());
    combobox_lj->setCurrentIndex(0);
    txtKey = new QLineEdit(queryGroup);
    txtKey->setObjectName(QStringLiteral("txtKey"));
    Button1 = new QPushButton(QStringLiteral("查询"), queryGroup);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto *queryForm = new QFormLayout(queryGroup);
    queryForm->addRow(QStringLiteral("字段选择"), combo_fieldName);
    queryForm->addRow(QStringLiteral("运算符"), combobox_lj);
    queryForm->addRow(QStringLiteral("关键字"), txtKey);
    queryForm->addRow(QString(), Button1);
    // activated fires only on user picks, so setCurrentIndex in showFieldInfo does not call back
    // into this slot.
    connect(combo_fieldName, &QComboBox::activated, this, &TfrmViewTableData::combo_fieldNameChange);
    connect(Button1, &QPushButton::clicked, this, &TfrmViewTableData::Button1Click);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(infoGroup, 1);
    rightLayout->addWidget(queryGroup);

    StatusBar_txl = new QStatusBar(this);
    StatusBar_txl->setObjectName(QStringLiteral("StatusBar_txl"));
    StatusBar_txl->setSizeGripEnabled(false);
    statusPanel = new QLabel(StatusBar_txl);
    statusPanel->setObjectName(QStringLiteral("statusPanel"));
    StatusBar_txl->addWidget(statusPanel, 1);

    auto *leftSplit = new QSplitter(Qt::Vertical, this);
    leftSplit->addWidget(PageControl1);
    leftSplit->addWidget(gridGroup);
    leftSplit->setStretchFactor(1, 3);
    auto *mainSplit = new QSplitter(Qt::Horizontal, this);
    mainSplit->addWidget(leftSplit);
    mainSplit->addWidget(right);
    mainSplit->setStretchFactor(0, 4);
    auto *v = new QVBoxLayout(this);
    v->addWidget(mainSplit, 1);
    v->addWidget(StatusBar_txl);
}

void TfrmViewTableData::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TfrmViewTableData::FormActivate()
{
    // A table per year and month (or per anything) is browsed under the name the user gives.
    if (asksYearMonth(m_tableName)) {
        bool ok = false;
        const QString answer = prompter()->inputText(tableNameTitle(), yearMonthPrompt(), m_tableName, &ok);
        // A cancelled or empty answer keeps the current working name.
        if (ok && !answer.isEmpty())
            m_workName = answer;
    }
    if (asksTableName(m_tableName)) {
        bool ok = false;
        const QString answer = prompter()->inputText(tableNameTitle(), tableNamePrompt(), m_tableName, &ok);
        if (ok && !answer.isEmpty())
            m_workName = answer;
    }
    MemoSQL->setPlainText(initialSql(m_source.dbType, m_workName));

    // Fields are looked up under the catalog name, not the working name.
    const Result<ObjFieldDtls> fields = loadObjFields(catalog::db(), m_pdmId, m_tableName);
    // On failure, the field list is empty. The error is shown after the title is set, and the
    // query still runs.
    m_fields = fields.value_or({});
    combo_fieldName->clear();
    for (const ObjFieldDtl &f : m_fields)
        combo_fieldName->addItem(f.name);
    if (combo_fieldName->count() > 0)
        combo_fieldName->setCurrentIndex(0);
    setWindowTitle(browserCaption(m_workName));
    if (!fields)
        appMessageBox(fields.error(), msgbox::IconInformation);
    btnExecClick();
}

void TfrmViewTableData::btnExecClick()
{
    if (m_model->isRunning())
        return;
    // statementToRun receives the full text and the selection. QPlainTextEdit returns selected
    // line breaks as U+2029, which is turned back into '\n' first.
    const QString statement = statementToRun(MemoSQL->toPlainText(), MemoSQL->textCursor().selectedText().replace(
                                                                          QChar::ParagraphSeparator, QLatin1Char('\n')));
    const QString kind = statementKind(statement);
    // Only SELECT and the kinds accepted by isChangeKind are sent to the model.
    if (kind != QLatin1String("SELECT") && !isChangeKind(kind)) {
        MemoSQL->setFocus();
        return; // CREATE, DROP, ALTER, WITH ... run nothing
    }
    // The field query runs with its key bound while the editor still shows it.
    const bool bound = !m_fieldQuery.isEmpty() && statement == m_fieldQuery.displayText;
    // Remembered so onRunFinished knows whether to update the grid or report affected rows.
    m_runKind = kind;
    btnExec->setEnabled(false);
    btnCancel->setEnabled(true);
    m_model->run(bound ? m_fieldQuery.sql : statement, bound ? m_fieldQuery.binds : QVariantList(),
                 kind == QLatin1String("SELECT"));
}

void TfrmViewTableData::btnCancelClick() { m_model->cancel(); }

void TfrmViewTableData::onRunFinished(bool ok, const QString &error)
{
    // Restored on success and on failure alike.
    btnExec->setEnabled(true);
    btnCancel->setEnabled(false);
    if (!ok) {
        appMessageBox(error, msgbox::IconInformation);
        MemoSQL->setFocus();
        return;
    }
    if (m_runKind == QLatin1String("SELECT")) {
        const QStringList names = m_model->fieldNames();
        for (int i = 0; i < names.size(); ++i) {
            // Each result column gets its catalog entry by name, then a caption (description or
            // name, depending on CheckBox1) and a width.
            const ObjFieldDtl f = findField(m_fields, names.at(i), FindBy::Name);
            m_model->setCaption(i, CheckBox1->isChecked() ? f.desc : f.name);
            DBGrid1->setColumnWidth(i, columnWidth(f));
        }
        if (!names.isEmpty()) {
            // Selects the first cell and shows the first column's field details.
            DBGrid1->setCurrentIndex(m_model->index(0, 0));
            showFieldInfo(names.first());
        }
        statusPanel->setText(selectStatusText(m_model->rowCount(), m_model->atEnd(), m_model->elapsedMs()));
    } else {
        statusPanel->setText(changeStatusText(m_runKind, m_model->affectedRows(), m_model->elapsedMs()));
    }
    MemoSQL->setFocus();
}

void TfrmViewTableData::onRowsFetched(const QString &error)
{
    // An error during fetching is shown, but the row count and time are still updated.
    if (!error.isEmpty())
        appMessageBox(error, msgbox::IconInformation);
    statusPanel->setText(selectStatusText(m_model->rowCount(), m_model->atEnd(), m_model->elapsedMs()));
}

void TfrmViewTableData::showFieldInfo(const QString &fieldName)
{
    const ObjFieldDtl f = findField(m_fields, fieldName, FindBy::Name);
    // Exact, case-sensitive match. If no entry matches, the combo box keeps its current entry.
    const int entry = combo_fieldName->findText(f.name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0)
        combo_fieldName->setCurrentIndex(entry);
    txtFieldname->setText(f.name);
    txtFieldDesc->setText(f.desc);
    txtFieldType->setText(f.dataType);
    txtFieldLength->setText(QString::number(f.length));
    txtFieldMemo->setPlainText(f.memo);
}

void TfrmViewTableData::DBGrid1ColEnter(int column)
{
    const QStringList names = m_model->fieldNames();
    // Guards against -1 and against columns beyond the model's field names.
    if (column >= 0 && column < names.size())
        showFieldInfo(names.at(column));
}

void TfrmViewTableData::combo_fieldNameChange() { showFieldInfo(combo_fieldName->currentText()); }

void TfrmViewTableData::CheckBox1Click()
{
    const bool descriptions = CheckBox1->isChecked();
    for (const ObjFieldDtl &f : m_fields) {
        // Swaps captions in the direction of the new state. With the box now checked, a column
        // captioned with a field's name gets that field's description. Only the first matching
        // column per field changes, and columns with no catalog entry keep their caption.
        const QString &from = descriptions ? f.name : f.desc;
        const QString &to = descriptions ? f.desc : f.name;
        for (int i = 0; i < m_model->columnCount(); ++i) {
            if (m_model->caption(i) == from) {
                m_model->setCaption(i, to);
                break;
            }
        }
    }
}

void TfrmViewTableData::Button1Click()
{
    if (txtKey->text().isEmpty()) {
        appMessageBox(QStringLiteral("请您输入查询关键字!"), msgbox::IconInformation);
        txtKey->setFocus();
        return;
    }
    // Built on the catalog table name, not the working name.
    const Result<BoundStatement> q =
        fieldQuery(m_source.dbType, m_tableName, combo_fieldName->currentText(), combobox_lj->currentText(), txtKey->text());
    if (!q) {
        appMessageBox(q.error(), msgbox::IconInformation);
        return;
    }
    // Stored so that btnExecClick can recognise the display text and run the bound form instead.
    m_fieldQuery = *q;
    MemoSQL->setPlainText(q->displayText);
    btnExecClick();
}

void TfrmViewTableData::moveRow(int row)
{
    if (m_model->rowCount() == 0)
        return;
    // Example with 10 rows: a request for row 12 goes to 9, and a request for -1 goes to 0.
    row = qBound(0, row, m_model->rowCount() - 1);
    // Keeps the current column, or column 0 when there is no current index.
    const int column = qMax(0, DBGrid1->currentIndex().column());
    DBGrid1->setCurrentIndex(m_model->index(row, column));
    DBGrid1->scrollTo(m_model->index(row, column));
}

bool TfrmViewTableData::ensureResult()
{
    // Exporting needs a finished result. During a run, the user is told to run a query first.
    if (m_model->hasResult() && !m_model->isRunning())
        return true;
    appMessageBox(QStringLiteral("没有可导出的查询结果,请先执行查询。"), msgbox::IconInformation);
    return false;
}

void TfrmViewTableData::exportInsertScript(const QString &targetType)
{
    if (!ensureResult())
        return;
    const QString chosen = prompter()->saveFile(QStringLiteral("导出为"), QStringLiteral("*.sql"), m_tableName + ".sql");
    if (chosen.isEmpty())
        return;
    // The overwrite check uses the name produced by insertScriptFileName, which is the name that
    // gets written.
    const QString fileName = insertScriptFileName(chosen);
    // Only an explicit OK continues to overwrite an existing file.
    if (QFileInfo::exists(fileName)
        && appMessageBox(QFileInfo(fileName).absoluteFilePath() + QStringLiteral("已经存在,确实要覆盖吗?"),
                         msgbox::OkCancel | msgbox::DefButton2 | msgbox::IconQuestion)
               != msgbox::IdOk)
        return;
    // Each column as its catalog entry, found from the caption it shows.
    const FindBy by = CheckBox1->isChecked() ? FindBy::Description : FindBy::Name;
    QList<InsertColumn> columns;
    for (const QString &caption : m_model->captions()) {
        const ObjFieldDtl f = findField(m_fields, caption, by);
        columns.append({f.name, f.dataType});
    }
    // The request carries the query text, its binds, the captions and the timeout rather than the
    // grid's rows.
    const QueryExportRequest request{m_source, m_model->sql(), m_model->binds(), m_model->captions(),
                                     m_model->timeoutMs()};
    // Copied into a local so the [=] lambda captures the value rather than this.
    const QString table = m_tableName;
    const Result<QString> failure = runJob<QString>(
        this, JobExport,
        [=](JobSession &s) {
            ExportControl control;
            control.cancel = &s.control.cancelFlag();
            // Reports rows written so far, with 0 as the total.
            control.progress = [&s](qint64 rows) { s.progress(rows, 0); };
            const Result<ExportReport> r = exportQueryInsertScript(request, targetType, table, columns, fileName, control);
            // An empty string means success, and any other text is the failure message.
            return r ? QString() : r.error();
        },
        true);
    // Takes either the job's own failure or the export's error text.
    const QString why = failure ? *failure : failure.error();
    if (!why.isEmpty()) {
        appMessageBox(why, msgbox::IconInformation);
        return;
    }
    appMessageBox(insertScriptDoneText(), msgbox::IconInformation);
}

void TfrmViewTableData::exportGrid(GridFormat format)
{
    if (!ensureResult())
        return;
    const QString kind = gridFormatKind(format);
    const QString chosen = prompter()->saveFile(QStringLiteral("导出为"), gridExportFilter(format), m_tableName + '.' + kind);
    if (chosen.isEmpty())
        return;
    const QString fileName = gridExportFileName(chosen, format);
    const QueryExportRequest request{m_source, m_model->sql(), m_model->binds(), m_model->captions(),
                                     m_model->timeoutMs()};
    // Exported files are titled with the working name, while the default file name above uses the
    // catalog name.
    const QString title = m_workName;
    // Captured by reference and filled by the worker. runJob returns with the job's result, so the
    // notes are read only after that.
    QStringList notes;
    const Result<QString> failure = runJob<QString>(
        this, JobExport,
        [=, &notes](JobSession &s) {
            ExportControl control;
            control.cancel = &s.control.cancelFlag();
            control.progress = [&s](qint64 rows) { s.progress(rows, 0); };
            const Result<ExportReport> r = exportQuery(request, format, fileName, title, control);
            if (r)
                notes = r->notes();
            return r ? QString() : r.error();
        },
        true);
    const QString why = failure ? *failure : failure.error();
    if (!why.isEmpty())
        appMessageBox(why, msgbox::IconInformation);
    else if (!notes.isEmpty())
        appMessageBox(notes.join(QLatin1Char('\n')), msgbox::IconInformation);
}

bool TfrmViewTableData::eventFilter(QObject *watched, QEvent *event)
{
    // Only execute-key presses in the editor are handled here. Returning true consumes them, so
    // Ctrl+Enter does not also insert a line break.
    if (watched == MemoSQL && event->type() == QEvent::KeyPress && isExecuteKey(static_cast<QKeyEvent *>(event))) {
        btnExecClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void openTableDataBrowser(QWidget *owner, const QString &pdmId, const QString &tableName, const DataSourceDef &source)
{
    // Stack-allocated; exec() blocks until the browser closes, and the finished handler releases
    // the result.
    TfrmViewTableData w(pdmId, tableName, source, owner);
    w.exec();
}
