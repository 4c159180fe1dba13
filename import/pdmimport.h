#pragma once
// The import job: turning a model file into catalog content. The file is read
// into the model buffer (modelread.h), the model is found or registered
// (modelregister.h, asking before a file is read again), and its rows go to the
// catalog's write session. Runs on whatever thread owns the connection it is given.
#include "catalog/catalogstore.h"
#include "common/xmldoc.h"
#include "import/modelread.h"
#include "import/modelregister.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>

struct ImportRequest {
    QString projectId;      // empty: the project newProjectName, made when missing
    QString newProjectName; // made in the model's transaction, so a failed import leaves no project
    QString modelId;   // empty: look the file up in the project first (lookupFn)
    QString path;
    // Looks the file up before it is read, on the thread and connection the
    // caller chooses. Without it the file counts as new. A new model's row is
    // written together with its content.
    std::function<ModelLookup(const QString &path)> lookupFn;
    std::function<void(const QString &status)> statusFn;
    XmlStream::Progress progress;
    // Set from another thread to stop the import: the reading stops, and
    // nothing of the file is stored.
    const std::atomic<bool> *cancel = nullptr;
};

struct ImportResult {
    bool ok = false;
    bool declined = false;  // the user did not want the file read again
    QString modelId;
    QString projectId;      // the model's project, made by this import or not
    int tables = 0;
    int columns = 0;
    bool cancelled = false; // stopped on request; the catalog is as it was
    ImportFailure failure;  // why nothing was stored (None when ok or declined)
    QString error;          // one line, for the command line
};

// Reads the model file and writes it into the catalog: the model row's times
// and database family, its tables, columns and diagrams. An XML file is read on
// a thread of its own while its tables are written as they come. Everything is
// written in one transaction: a file that cannot be read, is not well-formed,
// cannot be stored or whose import is cancelled changes nothing. Nothing is
// shown to the user: the result says what happened.
[[nodiscard]] ImportResult writepdminfo(const QSqlDatabase &db, const ImportRequest &request);
