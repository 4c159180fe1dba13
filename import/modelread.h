#pragma once
// Reading a model file into the model buffer, and what a failed read means:
// the form of the file is detected once, the reader of that form runs, and a
// read that did not succeed becomes a failure the user can be told about.
#include "common/xmldoc.h"
#include "import/modelbuffer.h"

#include <QString>

struct FormatInfo;
struct XmlModelRead;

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

// The outcome of a file whose form could not be told or is refused.
[[nodiscard]] ModelRead formatFailure(const FormatInfo &fi);
// What an XML read means for the import: its fault, or an old model of which
// nothing could be read.
[[nodiscard]] ModelRead xmlOutcome(const QString &path, const FormatInfo &fi, const XmlModelRead &x, const ModelBuffer &buf);
