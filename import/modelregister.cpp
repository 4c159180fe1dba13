/*
 * Thin wrappers over catalog::ModelRepository, built fresh on the given connection for each call,
 * to look up, insert or find-or-insert a project's model row.
 */
#include "import/modelregister.h"

#include "catalog/catalogstore.h"

ModelLookup lookupModelForImport(const QSqlDatabase &db, const QString &path, const QString &projectId)
{
    const Result<QString> found = catalog::ModelRepository(db).findBySource(path, projectId, false);
    // A failed look-up and no match both give New, so a catalog that cannot be read does not stop
    // the import.
    if (!found || found->isEmpty())
        return {ModelLookup::New, QString()};
    return {ModelLookup::NeedsConfirmation, *found};
}

Result<QString> insertModelRow(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode)
{
    return catalog::ModelRepository(db).insert(source, projectId, mode == RegisterDatabase);
}

Result<ModelLookup> registerModel(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode)
{
    // Unlike lookupModelForImport, this passes whether the source is a live database, and a failed
    // read is an error, not New.
    const Result<QString> found = catalog::ModelRepository(db).findBySource(source, projectId, mode == RegisterDatabase);
    if (!found)
        return ResultError(QStringLiteral("cannot read the catalog"));
    if (!found->isEmpty())
        return ModelLookup{ModelLookup::NeedsConfirmation, *found};
    // A row is inserted only when none was found; its new id comes back with New.
    const Result<QString> id = insertModelRow(db, source, projectId, mode);
    if (!id)
        return ResultError(id.error());
    return ModelLookup{ModelLookup::New, *id};
}
