#pragma once
// Reader of PowerDesigner physical data models in XML form: tables, columns,
// keys, primary keys, physical diagrams and the target database family, all in
// one streaming pass over the file.
#include "common/xmldoc.h"
#include "import/modelbuffer.h"

#include <QString>

#include <functional>

struct XmlModelRead {
    XmlError error;       // null when the file is well-formed
    bool fileUnreadable = false;
};

// Reads an XML model file into buf (which is cleared first, keeping format and
// version). With collect false the file is only checked (an old version whose
// content is not read). The target database family is always filled.
XmlModelRead readXmlModel(const QString &path, ModelBuffer &buf, bool collect = true,
                          const XmlStream::Progress &progress = {});
// The same, handing each table found in a "tables" element to tableSink as soon
// as it is complete (on the calling thread) instead of keeping it in buf; buf
// then holds only what is left: tables found otherwise, and the diagrams.
using TableSink = std::function<void(TableBatch &&)>;
// Setting *stop ends the reading early, as a file that cannot be read.
XmlModelRead readXmlModelStreaming(const QString &path, ModelBuffer &buf, const TableSink &tableSink,
                                   const XmlStream::Progress &progress = {}, const std::atomic<bool> *stop = nullptr);
// The same over bytes in memory (tests, fuzzing).
XmlModelRead readXmlModelBytes(const QByteArray &bytes, ModelBuffer &buf, bool collect = true);

// Database family named in a model file; "ORACLE" when the file cannot be read.
QString readTargetDbType(const QString &path);

// The database family from the value of the processing instruction that
// follows the XML declaration: the first word of its Target, upper-cased;
// "ORACLE" when it cannot be found.
QString targetDbTypeFromInstruction(const QString &instructionValue);

