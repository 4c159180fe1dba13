#include "browser/projects.h"

#include "catalog/catalogstore.h"

namespace {
// Hands a failure's words to the caller that asked for them.
template <typename T>
bool succeeded(const Result<T> &r, QString *error)
{
    if (!r && error)
        *error = r.error();
    return r.has_value();
}
} // namespace

QString insertProject(const QSqlDatabase &db, const QString &name, const QString &memo, QString *error)
{
    const Result<QString> id = catalog::ProjectRepository(db).insert(name, memo);
    return succeeded(id, error) ? *id : QString();
}

bool updateProject(const QSqlDatabase &db, const QString &id, const QString &name, const QString &memo, QString *error)
{
    return succeeded(catalog::ProjectRepository(db).update(id, name, memo), error);
}

bool deleteProject(const QSqlDatabase &db, const QString &id, QString *error)
{
    return succeeded(catalog::ProjectRepository(db).remove(id), error);
}

ProjectRow loadProject(const QSqlDatabase &db, const QString &id) { return catalog::ProjectRepository(db).project(id); }
