// The main window's model files: import into the selected project, refresh,
// deletion, the import dialog, and the checks of changed and faulty files.
#include "browser/pdm_main.h"

#include "browser/pagetabs.h"
#include "browser/projecttreepanel.h"
#include "browser/tablelistpanel.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "common/prompter.h"
#include "import/Unit_ImportPDM.h"
#include "import/Unit_checkpdm.h"
#include "import/changecheck.h"
#include "import/importmessages.h"
#include "import/Unit_waiting.h"
#include "import/jobs.h"
#include "import/modelbuffer.h"

namespace {
// The model-file dialog of the import and of the XML test.
const QString kOpenPdmTitle = QStringLiteral("打开*.PDM(支持同时打开多个文件)");
const QString kPdmFilter = QStringLiteral("power designer file (*.pdm)");
const QString kChooseProject = QStringLiteral("请您选择项目目录!");

// The model's file name, for questions about the model.
QString modelFileOf(const QString &modelId)
{
    const auto model = catalog::ModelRepository(catalog::db()).model(modelId);
    return model ? model->file : QString();
}

// A question names the object it acts on on a line of its own.
QString namedLine(const QString &name) { return name.isEmpty() ? QString() : QLatin1Char('\n') + name; }
} // namespace

void Tfrmmain::pdm1Click()
{
    if (m_projectTree->selectedProjectId().isEmpty()) {
        appMessageBox(kChooseProject, msgbox::IconInformation);
        return;
    }
    // Each file is imported to its end, waiting window included, before the
    // next one starts; a cancelled import stops the rest.
    const QStringList files = prompter()->openFiles(kOpenPdmTitle, kPdmFilter, QString());
    for (const QString &file : files) {
        readFile(file, files.size() > 1);
        if (m_lastImport.cancelled)
            break;
    }
}

void Tfrmmain::readFile(const QString &path, bool inBatch)
{
    const QString projectId = m_projectTree->selectedProjectId();
    if (projectId.isEmpty()) {
        appMessageBox(kChooseProject, msgbox::IconInformation);
        return;
    }
    importModelFile(QString(), path, projectId);
    tellImportOutcome(m_lastImport, inBatch);
    rebuildProjectTree();
}

bool Tfrmmain::tellImportFailure(const QString &path)
{
    Q_UNUSED(path) // the outcome names its file
    return tellImportOutcome(m_lastImport);
}

const ImportResult &Tfrmmain::importModelFile(const QString &modelId, const QString &path, const QString &projectId)
{
    // The job reads the file once: a file that is not well-formed is never
    // registered; a known file asks before it is read again. The look-up (and
    // that question) runs on the user-interface thread, which owns the shared
    // connection, before the job opens its transaction; a new model's row is
    // written with its content.
    Job<ImportResult> job = [this, modelId, path, projectId](JobSession &session) {
        if (!session.catalog.isOpen()) {
            ImportResult r;
            r.failure = {ImportFailure::Catalog, path, session.catalogError};
            r.error = session.catalogError;
            return r;
        }
        ImportRequest req;
        req.modelId = modelId;
        req.path = path;
        req.projectId = projectId;
        req.statusFn = [this](const QString &text) { JobSession::postToUi(this, [this, text] { setStatusText(text); }); };
        req.lookupFn = [this, projectId](const QString &file) {
            ModelLookup found;
            JobSession::runOnUi(this, [&] {
                found = confirmReread(lookupModelForImport(catalog::db(), file, projectId), file);
            });
            return found;
        };
        req.progress = [&session](qint64 done, qint64 total) { session.progress(done, total); };
        req.cancel = &session.control.cancelFlag();
        return writepdminfo(session.catalog, req);
    };
    const Result<ImportResult> r = runJob(this, JobImport, std::move(job), true);
    if (r) {
        m_lastImport = *r;
    } else {
        // The job itself failed: nothing was stored, and the user is told why.
        m_lastImport = ImportResult{};
        m_lastImport.modelId = modelId;
        m_lastImport.failure = {ImportFailure::Catalog, path, r.error()};
        m_lastImport.error = r.error();
    }
    return m_lastImport;
}

void Tfrmmain::popReInputClick()
{
    if (m_projectTree->currentLevel() != 1)
        return;
    if (m_projectTree->selectedModelIsFromDatabase()) {
        appMessageBox(QStringLiteral("该字典从数据库直接读入，不能进行刷新。请重新导入!"), msgbox::IconInformation);
        return;
    }
    const QString modelId = m_projectTree->selectedModelId();
    const QString path = modelFilePath(catalog::db(), modelId);
    const QString projectId = m_projectTree->selectedProjectId();
    if (prompter()->messageBox(QStringLiteral("提示"), QStringLiteral("确认刷新重新入库吗?") + namedLine(modelFileOf(modelId)),
                               msgbox::OkCancel | msgbox::IconInformation)
        != msgbox::IdOk)
        return;
    importModelFile(modelId, path, projectId);
    tellImportFailure(path);
    // The rebuilt tree brings the model's diagrams up to date.
    rebuildProjectTree();
    m_pageTabs->showModelTab();
    m_pageTabs->dropTableTabs();
}

void Tfrmmain::popDelClick()
{
    if (m_projectTree->currentLevel() != 1)
        return;
    const QString modelId = m_projectTree->selectedModelId();
    if (!confirmModelDelete(modelId))
        return;
    deletePdm(catalog::db(), modelId);
    m_tableList->clearRows();
    // The model's project stays selected, ready for the next import.
    m_projectTree->selectParentNode();
    rebuildProjectTree();
}

bool Tfrmmain::confirmModelDelete(const QString &modelId)
{
    return prompter()->messageBox(QStringLiteral("提示"),
                                  QStringLiteral("该删除不会真正删除pdm文件,只会清除该pdm在数据中的信息,确认吗?")
                                      + namedLine(modelFileOf(modelId)),
                                  msgbox::OkCancel | msgbox::IconInformation)
        == msgbox::IdOk;
}

void Tfrmmain::showImportDialog()
{
    TfrmImportPDM dlg(this, [this] { pdm1Click(); }, [this] { importFromDatabase(); });
    dlg.exec();
}

void Tfrmmain::btn_pdm_openClick() { showImportDialog(); }

void Tfrmmain::pdm2Click() { showImportDialog(); }

// ---- changed and faulty model files ----------------------------------------------------

void Tfrmmain::showChangedModels()
{
    Tfrmcheckpdm dlg(this, [this] { rebuildProjectTree(); },
                     [this](const pdmcheck &c) { return importModelFile(c.modelId, c.fullFileName, c.projectId); });
    dlg.exec();
}

void Tfrmmain::NCheckChangedClick()
{
    const auto changed = findChangedModels(catalog::db());
    // A catalog that cannot be read is not "nothing changed".
    if (!changed) {
        appMessageBox(changed.error(), msgbox::IconInformation);
        return;
    }
    if (changed->isEmpty()) {
        appMessageBox(QStringLiteral("没有要更新的文件!"), msgbox::IconInformation);
        return;
    }
    showChangedModels();
}

void Tfrmmain::NCheckPdmFilesClick()
{
    // Only tests the files: nothing is imported.
    const QStringList files = prompter()->openFiles(kOpenPdmTitle, kPdmFilter, QString());
    for (const QString &file : files) {
        ModelBuffer scratch;
        const ModelRead read = readModel(file, scratch);
        if (read.status == ModelRead::Ok)
            continue;
        const QString why = read.status == ModelRead::NotWellFormed
            ? read.xmlError.toString()
            : QStringLiteral("读取pdm文件错误,可能文件丢失或者被占用!");
        appMessageBox(QStringLiteral("错误信息:") + why, msgbox::IconInformation);
    }
}
