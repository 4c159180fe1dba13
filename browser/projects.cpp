#include "browser/projects.h"

#include "catalog/catalogstore.h"

QString insertProject(const QSqlDatabase &db, const QString &name, const QString &memo, QString *error)
{
    return catalog::ProjectRepository(db).insert(name, memo, error);
}

bool updateProject(const QSqlDatabase &db, const QString &id, const QString &name, const QString &memo, QString *error)
{
    return catalog::ProjectRepository(db).update(id, name, memo, error);
}

bool deleteProject(const QSqlDatabase &db, const QString &id, QString *error)
{
    return catalog::ProjectRepository(db).remove(id, error);
}

ProjectRow loadProject(const QSqlDatabase &db, const QString &id) { return catalog::ProjectRepository(db).project(id); }
