#include "import/modelregister.h"

#include "catalog/catalogstore.h"
#include "common/prompter.h"

bool confirmReread(const QString &source)
{
    return prompter()->messageBox(
               QStringLiteral("提示"),
               QStringLiteral("文件'") + source + QStringLiteral("'已经被读取过,确认将该文件重新入库吗(重新入库就是将该PDM文件重新读入本地数据库中)?"),
               msgbox::OkCancel | msgbox::IconInformation)
        == msgbox::IdOk;
}

namespace {
ModelLookup knownOrDeclined(const QString &source, const QString &modelId)
{
    if (confirmReread(source))
        return {ModelLookup::Known, modelId};
    return {ModelLookup::Declined, QString()};
}
} // namespace

ModelLookup lookupModelForImport(const QSqlDatabase &db, const QString &path, const QString &projectId)
{
    const Result<QString> found = catalog::ModelRepository(db).findBySource(path, projectId, false);
    if (!found || found->isEmpty())
        return {ModelLookup::New, QString()};
    return knownOrDeclined(path, *found);
}

Result<QString> insertModelRow(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode)
{
    return catalog::ModelRepository(db).insert(source, projectId, mode == RegisterDatabase);
}

Result<ModelLookup> registerModel(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode)
{
    const Result<QString> found = catalog::ModelRepository(db).findBySource(source, projectId, mode == RegisterDatabase);
    if (!found)
        return ResultError(QStringLiteral("cannot read the catalog"));
    if (!found->isEmpty())
        return knownOrDeclined(source, *found);
    const Result<QString> id = insertModelRow(db, source, projectId, mode);
    if (!id)
        return ResultError(id.error());
    return ModelLookup{ModelLookup::New, *id};
}
