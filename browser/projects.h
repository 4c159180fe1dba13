#pragma once
// Projects of the catalog: create, rename, read and delete (with everything
// imported into them). Names and memos are stored trimmed; a blank one is
// stored as NULL. Each change runs in one catalog transaction and is rolled
// back whole on an error; *error then names the statement and the reason.
#include "catalog/records.h"

#include <QSqlDatabase>
#include <QString>

// Adds a project with the next free id (largest id + 1, or 1 in an empty
// catalog); returns that id, or an empty text on failure.
QString insertProject(const QSqlDatabase &db, const QString &name, const QString &memo, QString *error = nullptr);
// Sets the name and memo of the project; the id stays.
bool updateProject(const QSqlDatabase &db, const QString &id, const QString &name, const QString &memo,
                   QString *error = nullptr);
// Removes the project, its models and their tables, columns, diagrams and
// diagram-table links; nothing of other projects. Model files on disk stay.
bool deleteProject(const QSqlDatabase &db, const QString &id, QString *error = nullptr);
ProjectRow loadProject(const QSqlDatabase &db, const QString &id);
