#pragma once
// Copying a whole catalog into an empty one, from one engine to the other or
// to the same: projects, models, tables, columns, diagrams and data sources,
// each table's rows in the order they were written. Passwords of data sources
// kept in the keyring stay there (the keyring is the user's, not the catalog's).
#include "catalog/catalogstore.h"
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace catalog {

// The tables copied, in their order.
const QStringList &catalogTables();

// Whether the catalog holds no row in any of its tables; why not known on an error.
[[nodiscard]] Result<bool> catalogIsEmpty(const QSqlDatabase &db);

// Copies every row of from's tables into to's (which must be empty), in one
// transaction of to, and checks that each table then holds as many rows as in
// from. progress is told (table, rows copied so far) now and then. Returns the
// counts; on failure nothing is kept in to and the reason is given.
[[nodiscard]] Result<CatalogCounts> copyCatalog(const QSqlDatabase &from, const QSqlDatabase &to,
                                                const std::function<void(const QString &, qint64)> &progress = {});

} // namespace catalog
