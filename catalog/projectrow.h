#pragma once
// Project rows of the catalog (PROJECT_INFO).
#include <QSqlDatabase>
#include <QString>

// Id of the first project (lowest id) with this name; empty when there is none
// or the catalog cannot be read (then *error says why).
QString findProjectByName(const QSqlDatabase &db, const QString &name, QString *error = nullptr);

// Creates a project with the next free id (the largest id plus one, or 1) and
// returns that id; empty with *error on failure. The id is taken and the row
// written under the catalog's write lock, so programs creating projects at the
// same moment get different ids; inside a caller's transaction it is part of it.
QString insertProjectRow(const QSqlDatabase &db, const QString &name, const QString &memo, QString *error = nullptr);
