#pragma once
// Reading of the older, plain-text form of model files, and the detection of a
// model file's form (XML or text) and version.
//
// The text form is a sequence of data blocks, each opened by a line
// "/BEGIN_DATA <name>" and closed by "/END_TABLE <name>". Between the markers
// every logical line is one value; a physical line that ends in a backslash goes
// on in the next line (the backslash becomes a carriage return). Values fill
// records of a fixed size in order: 26 per table, 41 per column, value k landing
// in the field whose text-form position is k (see modelbuffer.h).
//
// Lines are decoded as GB18030 (the superset of the GB2312 text these files are
// written in), as UTF-8 when the file starts with a UTF-8 byte-order mark, and as
// UTF-16 when it starts with a UTF-16 byte-order mark. A line's ending (LF or
// CR LF) is not part of the line.
#include "import/modelbuffer.h"

#include <QString>

struct TextReadResult {
    bool ok = true;
    QString error;   // set when the file could not be opened or read
    QString refusal; // for the user, when the file was refused (not a regular file, a line too long)
};

// Replaces buf.tables by the records of the first block "/BEGIN_DATA AMCTABL"
// ... "/END_TABLE AMCTABL".
//
// Completion: when the block holds at least one complete record, an incomplete
// last record is dropped; when it holds none, the one partly filled record is
// kept (a block without any value gives no record). A block whose end marker is
// missing ends at the end of the file and is completed by the same rule. Later
// blocks of the same name are ignored; a file without the block gives no records.
// On a read error the records read so far stay and ok is false.
TextReadResult readTextTables(const QString &path, ModelBuffer &buf);

// The same for buf.columns and the block "/BEGIN_DATA AMCCOLN" ... "/END_TABLE AMCCOLN".
TextReadResult readTextColumns(const QString &path, ModelBuffer &buf);

// Form and version of a model file.
//
// Only regular files are read (a FIFO or a device is refused at once), and the
// form is decided from a bounded prefix of the file.
// The first non-empty line decides the form: beginning with "/" it is "txt",
// otherwise "xml" (an empty file, having no such line, counts as "xml").
// - txt: the version is the second line after the first line "/BEGIN_DATA AMCHEAD",
//   empty when the file ends before it; "6.0" when there is no such line.
// - xml: the version is cut (as versionFromXmlLine cuts) from the processing
//   instruction <?PowerDesigner ...?> that stands before the document element,
//   on a line of its own or not; empty when there is none.
// ok is false when the file cannot be opened or read; format and version then
// hold what was found before the failure, and refusal tells the user why a
// file was refused.
struct FormatInfo {
    bool ok = true;
    QString format;
    QString version;
    QString refusal;
};
FormatInfo detectFormat(const QString &path);

// The version text cut from an XML version line: the whole line unless it
// contains the word "version" (lower case); then the text from 9 characters
// after the last occurrence up to 3 characters before the end of the line,
// which for ... version="16.5.0.3982"?> gives 16.5.0.3982.
QString versionFromXmlLine(const QString &line);

// The processing instruction "<?PowerDesigner ...?>" among the nodes before the
// document element of the text head (the start of an XML file); empty when none.
QString powerDesignerInstruction(const QString &head);

// The number of a version text: the first two dot-separated parts joined by "."
// ("12.0.0.1700" -> 12.0), a single part alone ("8" -> 8), 16 for an empty text.
// The text is read as a decimal number with "." as decimal point; a text that is
// not a finite number gives 0.
double versionNumber(const QString &version);
