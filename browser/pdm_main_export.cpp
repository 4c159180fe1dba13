// The main window's exports: a model's document (html or doc) behind the
// waiting window, and a table as wiki text.
#include "browser/pdm_main.h"

#include "browser/docexport.h"
#include "browser/pagetabs.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/apppaths.h"
#include "common/prompter.h"
#include "import/Unit_waiting.h"
#include "import/jobs.h"

#include <QFileInfo>

namespace {
// The export job: writes the model's document; a catalog that cannot be opened exports nothing, silently.
Result<void> exportJob(JobSession &session, const QString &modelId, const QString &title, const QString &file)
{
    if (!session.catalog.isOpen())
        return resultOk();
    PageContext pc;
    return exportModelDocument(catalog::CatalogReader(session.catalog), modelId, title, file, pc);
}
} // namespace

void Tfrmmain::pdm2html(const QString &modelId) { exportModel(modelId, QStringLiteral("html")); }

void Tfrmmain::pdm2doc(const QString &modelId) { exportModel(modelId, QStringLiteral("doc")); }

// The extension sets both the save filter and the suggested name: for "html" and a model whose
// file is "sales", the dialog filters "*.html" and suggests "sales.html". An unknown model still
// goes ahead, with the suggestion ".html".
void Tfrmmain::exportModel(const QString &modelId, const QString &extension)
{
    if (modelId.isEmpty())
        return;
    const auto model = catalog::ModelRepository(catalog::db()).model(modelId);
    const QString title = model ? model->file : QString();
    const QString file = prompter()->saveFile(QStringLiteral("导出为"), QStringLiteral("*.") + extension,
                                              title + QLatin1Char('.') + extension);
    if (file.isEmpty())
        return;
    // The overwrite question defaults to its second button, so anything but an explicit Ok leaves
    // the file untouched.
    if (QFileInfo::exists(file)
        && appMessageBox(file + QStringLiteral("已经存在,确实要覆盖吗?"),
                         msgbox::IconInformation | msgbox::OkCancel | msgbox::DefButton2)
               != msgbox::IdOk)
        return;
    m_pageTabs->setHighlightText(QString());
    // The outer result reports the job runner's own failure, the inner one the export's; the
    // lambda copies its three strings.
    const Result<Result<void>> exported = runJob<Result<void>>(this, JobExport, [modelId, title, file](JobSession &s) {
        return exportJob(s, modelId, title, file);
    });
    // The runner's error takes precedence; an empty error on both levels means the document was
    // written.
    const QString error = !exported ? exported.error() : exported->error();
    if (!error.isEmpty())
        appMessageBox(error, msgbox::IconInformation);
}

void Tfrmmain::exportWikiTable(const QString &modelId, const QString &tableName)
{
    const QString path = apppaths::programFile(QStringLiteral("wiki.txt"));
    // This runs directly on the shared connection, without the waiting window.
    const Result<void> written = writeWikiTable(keysFirstColumns(catalog::CatalogReader(catalog::db()), modelId, tableName), path);
    if (!written) {
        appMessageBox(written.error(), msgbox::IconInformation);
        return;
    }
    // The file is opened only after a successful write.
    shellOpen(path);
}
