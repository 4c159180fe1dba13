#pragma once
// Finding or registering the model row of a model file or of an import from a
// live database. A model already in the project is read again only once the
// user has confirmed it; the look-up says so and the caller asks.
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>

// A model looked up in a project before it is read.
struct ModelLookup {
    enum Kind {
        New,               // not in the project yet
        NeedsConfirmation, // in the project; read again only when the user confirms it
        Known,             // in the project; the user confirmed reading it again
        Declined,          // in the project; the user did not want it read again
    };
    Kind kind = New;
    QString modelId; // for NeedsConfirmation and Known; for registerModel also the new row's id
};

// Mode of registerModel: a model file, or an import from a live database.
enum RegisterMode { RegisterFile = 0, RegisterDatabase = 1 };

// A model file looked up in a project before it is read: a known file, which
// needs the user's confirmation before it is read again, or a new one. A
// catalog that cannot be read counts as new.
[[nodiscard]] ModelLookup lookupModelForImport(const QSqlDatabase &db, const QString &path, const QString &projectId);

// A free model id of the form LOCAL_n and the new model row; why not when the
// row cannot be written.
[[nodiscard]] Result<QString> insertModelRow(const QSqlDatabase &db, const QString &source, const QString &projectId,
                                             int mode);

// Finds or creates the model row of a model file (source = full path) or of an
// import from a live database (source = data-source key) in a project:
// NeedsConfirmation with the known row's id, or New with the id of the row
// just made; why not when the catalog cannot be read or written.
[[nodiscard]] Result<ModelLookup> registerModel(const QSqlDatabase &db, const QString &source,
                                                const QString &projectId, int mode);
