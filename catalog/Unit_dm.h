#pragma once
// The catalog database: one shared connection for the user-interface thread
// ("ADOConnSys"), and connections of their own for worker threads.
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>

namespace catalog {

extern const char *const kMainConnection; // "ADOConnSys"

// Empty text when path holds a catalog this program can open; otherwise the
// message for the user, naming the file and what to do. Never changes the file.
QString checkCatalogFile(const QString &path);

// Opens the shared connection to the catalog beside the executable (on the
// calling thread, which must be the one that uses it); on failure the message
// for the user.
[[nodiscard]] Result<void> openCatalog();
bool isOpen();
QSqlDatabase db();
void closeCatalog();

// A connection owned by the calling thread, to the same catalog file; an
// already open connection of that name is handed back. On failure the message
// for the user.
[[nodiscard]] Result<QSqlDatabase> openConnection(const QString &name);
// Same, to any catalog file (tests, tools).
[[nodiscard]] Result<QSqlDatabase> openConnectionTo(const QString &path, const QString &name);
void closeConnection(const QString &name);
// A connection to the catalog at a location (a path, a sqlite: URL of an
// existing file, or a postgresql:// URL, whose catalog tables are made when
// its schema has none), for the commands that work on a catalog as a whole.
[[nodiscard]] Result<QSqlDatabase> openCatalogAt(const QString &location, const QString &name);

} // namespace catalog
