#pragma once
// Turning model files into catalog content: reading a file into the model
// buffer, finding or registering the model (asking before a file is read
// again), and the import job that hands the model's rows to the catalog's write
// session. Runs on whatever thread owns the connection it is given.
#include "catalog/catalogstore.h"
#include "common/xmldoc.h"
#include "import/modelbuffer.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>

// ---- reading -------------------------------------------------------------------------

struct ModelRead {
    // Refused: the file was not read on purpose (not a regular file, a declared
    // entity, a text or line too long, an old model of which no table could be
    // read); refusal tells the user why.
    enum Status { Ok, Unreadable, NotWellFormed, Refused };
    Status status = Ok;
    XmlError xmlError; // for NotWellFormed
    QString refusal;   // for Refused
};

// Detects the form and version of the file and runs the reader of that form.
// XML files of PowerDesigner 9 and later and of its older dialect (version 8)
// are read; an old XML file that yields no table is refused, never read as an
// empty model.
[[nodiscard]] ModelRead readModel(const QString &path, ModelBuffer &buf, const XmlStream::Progress &progress = {});

// Why a model file could not be read or stored, as the import found it; the
// words for the user are chosen where the outcome is shown (importmessages.h).
struct ImportFailure {
    enum Kind {
        None,
        Unreadable,    // the file cannot be opened or read
        Refused,       // not read on purpose; detail says why
        Empty,         // nothing but blanks
        BinaryModel,   // PowerDesigner's binary form
        NotXml,        // a fault on the first line: not XML at all
        InvalidChar,   // a character XML does not allow; detail is the parser's message
        NotWellFormed, // any other XML fault; detail is the parser's message
        Catalog,       // the catalog could not be opened or written; detail says why
        RefusedTableRow,  // the catalog refused a table row; detail is its statement
        RefusedColumnRow, // the catalog refused a column row; detail is its statement
        Cancelled,     // stopped by the user; nothing was stored
    };
    Kind kind = None;
    QString path;
    QString detail;
};

// What a failed read means for the user, the file being looked at now (is it
// blank, is it a binary model?).
[[nodiscard]] ImportFailure readFailure(const QString &path, const ModelRead &read);

// ---- registering ---------------------------------------------------------------------

// Mode of registerModel: a model file, or an import from a live database.
enum RegisterMode { RegisterFile = 0, RegisterDatabase = 1 };

// Finds or creates the model row of a model file (source = full path) or of an
// import from a live database (source = data-source key) in a project. Returns
// the model id, "-1" when the user declines re-reading a known file, or empty
// when the catalog cannot be written (*error tells why).
QString registerModel(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode,
                      QString *error = nullptr);
// The first half of registerModel, for an import that creates the row only once
// the file has been read: the id of the model already registered for this file
// in the project (after the user confirmed reading it again), "-1" when the user
// declines, or empty when the file is new to the project.
QString findModelForImport(const QSqlDatabase &db, const QString &path, const QString &projectId);
// The second half: a free model id of the form LOCAL_n and the new model row.
// Empty when the row cannot be written.
QString insertModelRow(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode,
                       QString *error = nullptr);

// ---- the import job --------------------------------------------------------------------

// A model file looked up in a project before it is read.
struct ModelLookup {
    enum Kind { New, Known, Declined };
    Kind kind = New;
    QString modelId; // for Known
};
// findModelForImport as a lookup: a known file (after the user confirmed
// reading it again), a file the user declined to read again, or a new one.
[[nodiscard]] ModelLookup lookupModelForImport(const QSqlDatabase &db, const QString &path, const QString &projectId);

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
