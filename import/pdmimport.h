#pragma once
// Turning model files into catalog content: reading a file into the model
// buffer, registering the model, writing its tables, columns and diagrams, and
// deleting a model. Runs on whatever thread owns the connection it is given.
#include "common/xmldoc.h"
#include "import/modelbuffer.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

// ---- reading -------------------------------------------------------------------------

struct ModelRead {
    enum Status { Ok, Unreadable, NotWellFormed };
    Status status = Ok;
    XmlError xmlError; // for NotWellFormed
};

// Detects the form and version of the file and runs the reader of that form.
// An XML file of a version before 9 is checked but yields an empty buffer.
ModelRead readModel(const QString &path, ModelBuffer &buf, const XmlStream::Progress &progress = {});

// Tells the user why a model file could not be read (the messages the program
// shows for an unreadable file, a binary or empty file, a file with an invalid
// character, and any other XML fault).
void reportReadFailure(const QString &path, const ModelRead &read);
// The same as one line of text, for the command line.
QString readFailureText(const QString &path, const ModelRead &read);

// ---- registering ---------------------------------------------------------------------

// Mode of registerModel: a model file, or an import from a live database.
enum RegisterMode { RegisterFile = 0, RegisterDatabase = 1 };

// Finds or creates the model row of a model file (source = full path) or of an
// import from a live database (source = data-source key) in a project. Returns
// the model id, "-1" when the user declines re-reading a known file, or empty
// when the catalog cannot be written (*error tells why).
QString registerModel(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode,
                      QString *error = nullptr);

// ---- the import job --------------------------------------------------------------------

struct ImportRequest {
    QString projectId;
    QString modelId;   // empty: register the model once the file has been read
    QString path;
    // Registers the model (on the thread and connection the caller chooses);
    // used when modelId is empty. Returns an id, "-1" or empty as registerModel.
    std::function<QString(const QString &path)> registerFn;
    std::function<void(const QString &status)> statusFn;
    XmlStream::Progress progress;
};

struct ImportResult {
    bool ok = false;
    bool declined = false;  // the user did not want the file read again
    QString modelId;
    int tables = 0;
    int columns = 0;
    QString error;          // one line, for the command line; the user has been told already
};

// Reads the model file and writes it into the catalog: the model row's times
// and database family, then its tables, columns and diagrams, each step in one
// transaction. A file that cannot be read or is not well-formed changes nothing.
ImportResult writepdminfo(const QSqlDatabase &db, const ImportRequest &request);

// The write steps on their own (the buffer is already read). Each returns false
// when its transaction was rolled back.
bool updateModelInfo(const QSqlDatabase &db, const QString &modelId, const QString &dbType, QString *error = nullptr);
bool writeTables(const QSqlDatabase &db, const QString &modelId, const ModelBuffer &buf, int *written, QString *error = nullptr);
bool writeColumns(const QSqlDatabase &db, const QString &modelId, const ModelBuffer &buf, int *written, QString *error = nullptr);
bool writeDiagrams(const QSqlDatabase &db, const QString &modelId, const ModelBuffer &buf, QString *error = nullptr);

// Removes a model's rows from the five catalog tables; the model file is not touched.
bool deletePdm(const QSqlDatabase &db, const QString &modelId);

// Full path of a model's file: its folder and file name, or, for an older
// catalog without a folder, the project's folder under "pdmfiles" beside the program.
QString modelFilePath(const QSqlDatabase &db, const QString &modelId);

// The file time stored with a model: "yyyy-MM-dd hh:mm:ss", the zero date
// "1899-12-30 00:00:00" when the file cannot be opened for writing.
QString storedFileTime(const QString &path);
