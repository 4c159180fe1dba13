#pragma once
// Projects of the catalog: create, rename, read and delete (with everything
// imported into them). Names and memos are stored trimmed; a blank one is
// stored as NULL. Each change runs in one catalog transaction and is rolled
// back whole on an error, which then names the statement and the reason.
#include "catalog/records.h"
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>

// Adds a project with the next free id (largest id + 1, or 1 in an empty
// catalog); returns that id.
[[nodiscard]] Result<QString> insertProject(const QSqlDatabase &db, const QString &name, const QString &memo);
// Sets the name and memo of the project; the id stays.
[[nodiscard]] Result<void> updateProject(const QSqlDatabase &db, const QString &id, const QString &name,
                                         const QString &memo);
// Removes the project, its models and their tables, columns, diagrams and
// diagram-table links; nothing of other projects. Model files on disk stay.
[[nodiscard]] Result<void> deleteProject(const QSqlDatabase &db, const QString &id);
ProjectRow loadProject(const QSqlDatabase &db, const QString &id);
