#pragma once
// Project rows of the catalog (PROJECT_INFO).
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>

// Id of the first project (lowest id) with this name, empty when there is
// none; why not when the catalog cannot be read.
[[nodiscard]] Result<QString> findProjectByName(const QSqlDatabase &db, const QString &name);

// Creates a project with the next free id (the largest id plus one, or 1) and
// returns that id, or why there is none. The id is taken and the row
// written under the catalog's write lock, so programs creating projects at the
// same moment get different ids; inside a caller's transaction it is part of it.
[[nodiscard]] Result<QString> insertProjectRow(const QSqlDatabase &db, const QString &name, const QString &memo);
