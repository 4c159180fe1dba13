/*
 * Runs a modal dialog that compares dictionary tables with a live database and shows the resulting
 * HTML report. compareSelectedTables and compareOneTable build CompareSettings from a table tree
 * and pass them to openComparison. openComparison checks the data source choice and the connection
 * before it shows the dialog. In the dialog, applyOptionRules keeps the radio buttons and check
 * boxes consistent. Button4Click checks Oracle view rights through the probe, runs compareTables
 * as a job on a session of its own, writes the report into the work directory and loads it. The
 * report path lives in a file-level variable, so Button3Click, in this window or a later one, can
 * open it outside the dialog.
 */
#include "livedb/Unit_Compair.h"

#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"
#include "import/Unit_waiting.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/compare.h"
#include "livedb/datasourcepanel.h"
#include "livedb/datasources.h"
#include "livedb/windbreaders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The last report of this run, which a later window's "IE浏览" still opens.
QString g_reportPath;

// Takes the column 0 text of each top-level row, selected or not; child rows are not visited.
QStringList captionsOf(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// settings is taken by value so that dbType and databaseTitle can be filled in here. It returns
// with a message on an empty choice (and opens the combo list), an unknown source or a failed
// connection. exec blocks until the dialog closes, so the probe's reference to sources stays valid
// while it is used.
void openComparison(QWidget *owner, DataSourcePanel &sources, CompareSettings settings)
{
    QComboBox *combo = sources.comboDB;
    const QString sourceName = combo->currentText();
    if (sourceName.isEmpty()) {
        appMessageBox(QStringLiteral("请您选择数据源!"), msgbox::IconInformation);
        combo->showPopup();
        combo->setFocus();
        return;
    }
    const livedb::DbSrc found = livedb::findDbSrc(catalog::db(), sourceName);
    if (found.notFound) {
        appMessageBox(QStringLiteral("没找到!"), msgbox::IconInformation);
        return;
    }
    // A session is opened only when the panel is not yet connected; the result is checked just for
    // an error.
    if (!sources.isConnected()) {
        const Result<livedb::LiveSession *> session = sources.session();
        if (!session) {
            appMessageBox(session.error(), msgbox::IconInformation);
            return;
        }
    }
    settings.dbType = found.dbType;
    settings.databaseTitle = QStringLiteral("数据库(") + sourceName + QLatin1Char(')');
    // Each call of the probe asks the panel for its session again, so the dialog always gets the
    // runner of the panel's current connection.
    TfrmCompair window(settings, sources.source(),
                       [&sources]() -> Result<livedb::QueryRunner *> {
                           const Result<livedb::LiveSession *> s = sources.session();
                           if (!s)
                               return ResultError(s.error());
                           return &(*s)->runner();
                       },
                       owner);
    window.exec();
}

} // namespace

// probe may be empty; Button4Click then stops an Oracle check with an empty message.
TfrmCompair::TfrmCompair(const CompareSettings &settings, const livedb::DataSourceDef &source, ProbeRunner probe,
                         QWidget *owner)
    : QDialog(owner), WebBrowser_project(new HtmlView(this)),
      rbPDM(new QRadioButton(QStringLiteral("PDM为标准"), this)), rbDB(new QRadioButton(QStringLiteral("数据库为准"), this)),
      Button4(new QPushButton(QStringLiteral("校对"), this)), Button3(new QPushButton(QStringLiteral("IE浏览"), this)),
      Button2(new QPushButton(QStringLiteral("关闭"), this)),
      CBSQL(new QCheckBox(QStringLiteral("生成修正SQL"), this)),
      CBDEL(new QCheckBox(QStringLiteral("数据库如果有多余字段生成删除字段脚本"), this)),
      cbLost(new QCheckBox(QStringLiteral("列出数据库有而选择的PDM字典没有的表清单"), this)),
      StatusBar_txl(new QStatusBar(this)), m_settings(settings), m_source(source), m_probe(std::move(probe))
{
    setObjectName(QStringLiteral("frmCompair"));
    setWindowTitle(QStringLiteral("字典校对"));
    setModal(true);
    resize(780, 560);

    WebBrowser_project->setObjectName(QStringLiteral("WebBrowser_project"));
    rbPDM->setObjectName(QStringLiteral("rbPDM"));
    rbDB->setObjectName(QStringLiteral("rbDB"));
    Button4->setObjectName(QStringLiteral("Button4"));
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2->setObjectName(QStringLiteral("Button2"));
    CBSQL->setObjectName(QStringLiteral("CBSQL"));
    CBDEL->setObjectName(QStringLiteral("CBDEL"));
    cbLost->setObjectName(QStringLiteral("cbLost"));
    StatusBar_txl->setObjectName(QStringLiteral("StatusBar_txl"));
    StatusBar_txl->setSizeGripEnabled(false);
    rbPDM->setChecked(true);
    CBSQL->setChecked(true);
    CBDEL->setChecked(true);

    auto *settingsBox = new QGroupBox(QStringLiteral("设置"), this);
    auto *settingsLayout = new QHBoxLayout(settingsBox);
    settingsLayout->addWidget(rbPDM);
    settingsLayout->addWidget(rbDB);
    settingsLayout->addStretch(1);
    settingsLayout->addWidget(Button4);
    settingsLayout->addWidget(Button3);
    settingsLayout->addWidget(Button2);
    auto *sqlBox = new QGroupBox(QStringLiteral("SQL脚本(目前只支持ORACLE数据库)"), this);
    auto *sqlLayout = new QVBoxLayout(sqlBox);
    sqlLayout->addWidget(CBSQL);
    sqlLayout->addWidget(CBDEL);
    sqlLayout->addWidget(cbLost);
    auto *v = new QVBoxLayout(this);
    v->addWidget(WebBrowser_project, 1);
    v->addWidget(settingsBox);
    v->addWidget(sqlBox);
    v->addWidget(StatusBar_txl);

    connect(rbPDM, &QRadioButton::clicked, this, &TfrmCompair::rbPDMClick);
    connect(rbDB, &QRadioButton::clicked, this, &TfrmCompair::rbDBClick);
    connect(CBSQL, &QCheckBox::clicked, this, &TfrmCompair::CBSQLClick);
    connect(CBDEL, &QCheckBox::clicked, this, &TfrmCompair::CBDELClick);
    // cbLost reuses the CBDEL handler, since every click handler runs the same rule.
    connect(cbLost, &QCheckBox::clicked, this, &TfrmCompair::CBDELClick);
    connect(Button4, &QPushButton::clicked, this, &TfrmCompair::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmCompair::Button3Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmCompair::Button2Click);

    // Without an owner the dialog keeps the position the window system gives it.
    if (owner) {
        // Centred on the window that opened it.
        const QRect r = owner->window()->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

// Empty until a report has been written successfully in this run.
QString TfrmCompair::reportPath() { return g_reportPath; }

void TfrmCompair::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_activated limits FormActivate to the first show, so later shows don't reset the user's
    // choices.
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TfrmCompair::FormActivate()
{
    // For example, the title "字典(abc)" becomes the label "字典(abc)为准".
    rbPDM->setText(m_settings.dictionaryTitle + QStringLiteral("为准"));
    rbDB->setText(m_settings.databaseTitle + QStringLiteral("为准"));
    // Fix statements exist for every family with a reader.
    if (!livedb::hasReader(m_settings.dbType)) {
        CBDEL->setChecked(false);
        CBSQL->setChecked(false);
    }
}

// Database-as-standard rules out fix SQL and drop scripts, and dictionary-as-standard rules out
// the missing-table list. The rule runs after each click, so checking CBSQL while rbDB is selected
// clears it again at once.
void TfrmCompair::applyOptionRules()
{
    if (rbDB->isChecked()) {
        CBSQL->setChecked(false);
        CBDEL->setChecked(false);
    } else {
        cbLost->setChecked(false);
    }
}

void TfrmCompair::rbPDMClick() { applyOptionRules(); }
void TfrmCompair::rbDBClick() { applyOptionRules(); }
void TfrmCompair::CBSQLClick() { applyOptionRules(); }
void TfrmCompair::CBDELClick() { applyOptionRules(); }

void TfrmCompair::Button4Click()
{
    // The family comes from the catalog row for the source key, not from m_settings.dbType. It is
    // upper-cased so that "oracle" also matches.
    const QString type = queryScalar(catalog::db(), QStringLiteral("select db_type from db_src where conn_key=?"),
                                     {m_source.key})
                             .toUpper();
    if (type == QLatin1String("ORACLE")) {
        // An empty probe becomes an error with an empty message.
        const Result<livedb::QueryRunner *> runner = m_probe ? m_probe() : Result<livedb::QueryRunner *>(ResultError(QString()));
        if (!runner) {
            appMessageBox(runner.error(), msgbox::IconInformation);
            return;
        }
        // The views are checked in this order; the first one that can't be selected stops the run
        // and is named in the message.
        for (const char *view : {"USER_CONSTRAINTS", "USER_TAB_COLUMNS", "DBA_IND_COLUMNS", "USER_COL_COMMENTS"}) {
            if (!livedb::canSelectFrom(**runner, QString::fromLatin1(view))) {
                appMessageBox(QStringLiteral("您没有%1的查询权限，请联系DBA赋权!").arg(QString::fromLatin1(view)),
                              msgbox::IconInformation);
                return;
            }
        }
    }

    livedb::CompareRequest request;
    request.options.dbType = m_settings.dbType;
    request.options.standard = rbDB->isChecked() ? livedb::CompareStandard::Database : livedb::CompareStandard::Dictionary;
    request.options.fixSql = CBSQL->isChecked();
    request.options.dropColumns = CBDEL->isChecked();
    request.listMissingTables = cbLost->isChecked();
    request.listCaptions = m_settings.listCaptions;
    request.dictionaryTitle = m_settings.dictionaryTitle;
    request.databaseTitle = m_settings.databaseTitle;
    // A non-empty singleTable takes the place of both the table list and modelId.
    if (!m_settings.singleTable.isEmpty()) {
        request.tables = {m_settings.singleTable};
        request.modelId = m_settings.singleModelId;
    } else {
        request.tables = m_settings.tables;
        request.modelId = m_settings.modelId;
    }

    QStatusBar *status = StatusBar_txl;
    const livedb::DataSourceDef source = m_source;
    const Result<Result<livedb::CompareOutcome>> ran = runJob<Result<livedb::CompareOutcome>>(
        this, JobCompare,
        [&](JobSession &job) -> Result<livedb::CompareOutcome> {
            if (!job.catalog.isOpen())
                return ResultError(job.catalogError);
            // The job opens its own LiveSession from the source definition and does not use the
            // probe's runner.
            Result<std::unique_ptr<livedb::LiveSession>> own = livedb::LiveSession::open(source);
            if (!own)
                return ResultError(own.error());
            livedb::CompareRequest r = request;
            // Ties compareTables to the job's cancel control.
            r.cancel = &job.control.cancelFlag();
            r.progress = [&job, status](int k, int n, const QString &table) {
                // k is passed on as k - 1 done, so k is treated as 1-based. For example, k=3 and
                // n=10 report 2 of 10 done. The status text is posted to the UI instead of being
                // set directly.
                job.progress(k - 1, n);
                const QString text = livedb::compareStatus(k, n, table);
                JobSession::postToUi(status, [status, text] { status->showMessage(text); });
            };
            return livedb::compareTables(job.catalog, **own, r);
        },
        true);
    // Flattens the two Result layers: the outer error comes from runJob itself and the inner one
    // from the job body. Either is shown as a warning.
    const Result<livedb::CompareOutcome> outcome = ran ? *ran : Result<livedb::CompareOutcome>(ResultError(ran.error()));
    if (!outcome) {
        appMessageBox(outcome.error(), msgbox::IconWarning);
        return;
    }
    // The report file name from comparisonReportFileName is joined to the work directory.
    const QString path = QDir(apppaths::workDir()).filePath(livedb::comparisonReportFileName());
    const Result<void> written = livedb::writeComparisonReport(path, livedb::comparisonReport(*outcome, request));
    if (!written) {
        appMessageBox(written.error(), msgbox::IconWarning);
        return;
    }
    WebBrowser_project->loadPage(path);
    // The path is stored only after the write has succeeded, so Button3 opens only a report that
    // was written.
    g_reportPath = path;
}

void TfrmCompair::Button3Click()
{
    // No successful comparison yet in this run.
    if (g_reportPath.isEmpty()) {
        appMessageBox(QStringLiteral("没有进行校对!"), msgbox::IconInformation);
        return;
    }
    shellOpen(g_reportPath);
}

void TfrmCompair::Button2Click() { close(); }

// Uses the selected top-level rows. When no caption is given and exactly one row is selected,
// column 3 of that row supplies the name. modelId comes from the first selected row's UserRole
// data, so if rows from several models are selected, only the first one's id is used.
void compareSelectedTables(QWidget *owner, DataSourcePanel &sources, QTreeWidget *tableList, const QString &treeCaption)
{
    const QList<QTreeWidgetItem *> all = [tableList] {
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < tableList->topLevelItemCount(); ++i)
            if (tableList->topLevelItem(i)->isSelected())
                rows << tableList->topLevelItem(i);
        return rows;
    }();
    QString name = treeCaption;
    // A search row names the model file it was found in.
    if (name.isEmpty() && all.size() == 1 && !all.first()->text(3).isEmpty())
        name = all.first()->text(3);
    if (all.isEmpty()) {
        appMessageBox(QStringLiteral("请选择要校对的表!"), msgbox::IconInformation);
        return;
    }
    CompareSettings settings;
    // For example, name "abc" gives "字典(abc)"; an empty name gives just "字典".
    settings.dictionaryTitle = name.isEmpty() ? QStringLiteral("字典") : QStringLiteral("字典(") + name + QLatin1Char(')');
    for (const QTreeWidgetItem *row : all)
        settings.tables << row->text(0);
    settings.modelId = all.first()->data(0, Qt::UserRole).toString();
    settings.listCaptions = captionsOf(tableList);
    openComparison(owner, sources, settings);
}

void compareOneTable(QWidget *owner, DataSourcePanel &sources, QTreeWidget *tableList, const QString &modelId,
                     const QString &table)
{
    CompareSettings settings;
    // The dictionary title is built from the catalog's PDM_DESC for modelId.
    settings.dictionaryTitle = QStringLiteral("字典(")
        + queryScalar(catalog::db(), QStringLiteral("select PDM_DESC from pdm_info where pdm_id=?"), {modelId})
        + QLatin1Char(')');
    // Setting singleTable makes Button4Click compare only this table, under singleModelId.
    settings.singleTable = table;
    settings.singleModelId = modelId;
    settings.listCaptions = captionsOf(tableList);
    openComparison(owner, sources, settings);
}
