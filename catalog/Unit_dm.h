#pragma once
// The catalog database: one shared connection for the user-interface thread
// ("ADOConnSys"), and connections of their own for worker threads.
#include <QSqlDatabase>
#include <QString>

namespace catalog {

extern const char *const kMainConnection; // "ADOConnSys"

// Empty text when path holds a catalog this program can open; otherwise the
// message for the user, naming the file and what to do. Never changes the file.
QString checkCatalogFile(const QString &path);

// Opens the shared connection to the catalog beside the executable (on the
// calling thread, which must be the one that uses it). False with *error on failure.
bool openCatalog(QString *error = nullptr);
bool isOpen();
QSqlDatabase db();
void closeCatalog();

// A connection owned by the calling thread, to the same catalog file.
QSqlDatabase openConnection(const QString &name, QString *error = nullptr);
// Same, to any catalog file (tests, tools).
QSqlDatabase openConnectionTo(const QString &path, const QString &name, QString *error = nullptr);
void closeConnection(const QString &name);

} // namespace catalog
