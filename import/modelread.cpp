/*
 * Fills a model buffer from a model file and turns the outcome into a status, then into a failure
 * the import can report. readModel clears the buffer, detects the file's form once and runs the
 * text reader or the XML reader. Refusals, parser faults and an old model with no tables are then
 * sorted into statuses by formatFailure and xmlOutcome. For a NotWellFormed status, readFailure
 * looks at the file again to pick a sharper kind.
 */
#include "import/modelread.h"

#include "import/pdmtext.h"
#include "import/pdmxml.h"

#include <QDir>
#include <QFile>

namespace {

// Reads in 64 KiB chunks and stops at the first byte above the space character; bytes of 128 and
// up count as content through the unsigned cast. A file that cannot be opened is not called blank,
// and a file of zero bytes is.
bool isBlankFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(64 * 1024);
        for (char c : chunk)
            if (static_cast<unsigned char>(c) > 32)
                return false;
    }
    return true;
}


ModelRead refused(const QString &why)
{
    ModelRead r;
    r.status = ModelRead::Refused;
    r.refusal = why;
    return r;
}

} // namespace

ModelRead formatFailure(const FormatInfo &fi)
{
    // A refusal from format detection is passed on with its reason; any other failed detection is
    // Unreadable with no XML error.
    if (!fi.refusal.isEmpty())
        return refused(fi.refusal);
    ModelRead r;
    r.status = ModelRead::Unreadable;
    return r;
}

ModelRead xmlOutcome(const QString &path, const FormatInfo &fi, const XmlModelRead &x, const ModelBuffer &buf)
{
    ModelRead r;
    // The order matters: an unreadable file, then a refusal, then any other parser fault, and only
    // a fault-free read reaches the old-version check. A broken old file is therefore reported by
    // its fault, and r stays Ok when no branch applies.
    if (x.fileUnreadable) {
        r.status = ModelRead::Unreadable;
    } else if (x.error.isRefusal()) {
        // The path is added on a line of its own only when the parser gave a line number.
        r = refused(x.error.line > 0 ? QStringLiteral("%1\n(%2)").arg(x.error.message, QDir::toNativeSeparators(path))
                                     : x.error.message);
    } else if (!x.error.isNull()) {
        r.status = ModelRead::NotWellFormed;
        r.xmlError = x.error;
    } else if (versionNumber(fi.version) < 9 && buf.tables.isEmpty()) {
        // Older files that this reader does not know would otherwise pass as empty models.
        r = refused(QStringLiteral("文件%1是PowerDesigner %2版本的模型文件,程序没有从中读到任何表,无法导入。"
                                   "请用新版本的PowerDesigner打开该文件并另存后再导入。")
                        .arg(QDir::toNativeSeparators(path), fi.version));
    }
    return r;
}

ModelRead readModel(const QString &path, ModelBuffer &buf, const XmlStream::Progress &progress)
{
    // Cleared first, so a reused buffer keeps nothing of an earlier file.
    buf.clear();
    const FormatInfo fi = detectFormat(path);
    buf.format = fi.format;
    buf.version = fi.version;
    if (!fi.ok)
        return formatFailure(fi);
    if (fi.format == QLatin1String("txt")) {
        buf.targetDbType = QStringLiteral("ORACLE");
        ModelRead r;
        // Columns are read only after the tables were read; a refusal outranks a plain failure.
        TextReadResult t = readTextTables(path, buf);
        if (t.ok)
            t = readTextColumns(path, buf);
        if (!t.refusal.isEmpty())
            r = refused(t.refusal);
        else if (!t.ok)
            r.status = ModelRead::Unreadable;
        return r;
    }
    const XmlModelRead x = readXmlModel(path, buf, true, progress);
    // Set again after the XML read, so the buffer holds the detected form and version whatever the
    // reader left there.
    buf.format = fi.format;
    buf.version = fi.version;
    return xmlOutcome(path, fi, x, buf);
}

namespace {
// PowerDesigner's binary model files name their format near the start.
bool isBinaryModel(const QString &path)
{
    QFile f(path);
    // Only the first 64 bytes are searched; a file that cannot be opened counts as not binary.
    return f.open(QIODevice::ReadOnly) && f.read(64).contains("PDM_DATA-MODEL_BIN");
}

ImportFailure failure(ImportFailure::Kind kind, const QString &path, const QString &detail = QString())
{
    return ImportFailure{kind, path, detail};
}
} // namespace

ImportFailure readFailure(const QString &path, const ModelRead &read)
{
    switch (read.status) {
    case ModelRead::Ok: return failure(ImportFailure::None, path);
    case ModelRead::Refused: return failure(ImportFailure::Refused, path, read.refusal);
    case ModelRead::Unreadable: return failure(ImportFailure::Unreadable, path);
    // Only NotWellFormed goes on to the checks below; every other status maps straight to its
    // kind.
    case ModelRead::NotWellFormed: break;
    }
    const QString detail = read.xmlError.toString();
    // Checked before the line test, so a file of only blanks is Empty rather than NotXml.
    if (isBlankFile(path))
        return failure(ImportFailure::Empty, path);
    // A fault on the first line: the file is not XML at all (a binary model file).
    if (read.xmlError.line <= 1)
        return failure(isBinaryModel(path) ? ImportFailure::BinaryModel : ImportFailure::NotXml, path, detail);
    if (read.xmlError.code == 9 /* invalid character */ || read.xmlError.code == 81 /* invalid encoding */)
        return failure(ImportFailure::InvalidChar, path, detail);
    return failure(ImportFailure::NotWellFormed, path, detail);
}
