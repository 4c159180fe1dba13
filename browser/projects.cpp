/*
 * Each function builds a catalog::ProjectRepository over the given database for that one call and
 * forwards to it, so every project change or read goes through that repository.
 */
#include "browser/projects.h"

#include "catalog/catalogstore.h"

Result<QString> insertProject(const QSqlDatabase &db, const QString &name, const QString &memo)
{
    return catalog::ProjectRepository(db).insert(name, memo);
}

Result<void> updateProject(const QSqlDatabase &db, const QString &id, const QString &name, const QString &memo)
{
    return catalog::ProjectRepository(db).update(id, name, memo);
}

Result<void> deleteProject(const QSqlDatabase &db, const QString &id)
{
    return catalog::ProjectRepository(db).remove(id);
}

// Unlike the other three, this hands back the row itself rather than a Result, so a failed read is
// not reported here.
ProjectRow loadProject(const QSqlDatabase &db, const QString &id) { return catalog::ProjectRepository(db).project(id); }
