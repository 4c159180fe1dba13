#include "import/pdmimport.h"

#include "import/batchqueue.h"
#include "import/importmessages.h"
#include "import/modelprep.h"
#include "import/modelwriter.h"
#include "import/pdmtext.h"
#include "import/pdmxml.h"

#include <QDir>

#include <deque>
#include <thread>

// ---- the job -------------------------------------------------------------------------

namespace {
ImportResult importFile(const QSqlDatabase &db, const ImportRequest &request);
}

ImportResult writepdminfo(const QSqlDatabase &db, const ImportRequest &request)
{
    const ImportResult r = importFile(db, request);
    // A read that stopped leaves no "reading" text behind in the status bar.
    if (!r.ok && request.statusFn)
        request.statusFn(QString());
    return r;
}

namespace {
bool cancelled(const ImportRequest &request) { return request.cancel && request.cancel->load(); }

ImportFailure cancelledFailure(const ImportRequest &request)
{
    return ImportFailure{ImportFailure::Cancelled, request.path, QString()};
}

ImportResult failed(const ImportRequest &request, const ImportFailure &failure)
{
    ImportResult result;
    result.modelId = request.modelId;
    result.failure = failure;
    result.cancelled = failure.kind == ImportFailure::Cancelled;
    result.error = failureWords(failure).line;
    return result;
}

ImportResult importFile(const QSqlDatabase &db, const ImportRequest &request)
{
    ImportResult result;
    result.modelId = request.modelId;
    auto status = [&](const QString &s) {
        if (request.statusFn)
            request.statusFn(s);
    };
    status(QStringLiteral("读取字典:") + QDir::toNativeSeparators(request.path) + QStringLiteral("... ..."));

    const FormatInfo fi = detectFormat(request.path);
    if (!fi.ok)
        return failed(request, readFailure(request.path, formatFailure(fi)));
    if (result.modelId.isEmpty() && request.lookupFn) {
        const ModelLookup found = request.lookupFn(request.path);
        // A model read before is read again only on the user's word.
        if (found.kind == ModelLookup::Declined || found.kind == ModelLookup::NeedsConfirmation) {
            result.declined = true;
            result.error = QStringLiteral("already imported; not read again");
            return result;
        }
        result.modelId = found.modelId;
    }
    if (cancelled(request))
        return failed(request, cancelledFailure(request));

    ModelWriter writer(db);
    Preparer prep;
    QString modelId = result.modelId;
    QString projectId = request.projectId;
    bool writing = writer.begin(&modelId, request.path, &projectId, request.newProjectName);
    ModelBuffer buf;
    ModelRead read;
    if (fi.format == QLatin1String("txt")) {
        read = readModel(request.path, buf, request.progress);
    } else if (versionNumber(fi.version) < 9) {
        read = readModel(request.path, buf, request.progress); // the older dialect, read whole
    } else {
        // Read and prepared on a thread of its own; the tables are written here
        // as they come. A cancel stops the reading; what was written is rolled back.
        BatchQueue<PreparedBatch> queue;
        XmlModelRead x;
        std::thread reader([&] {
            x = readXmlModelStreaming(
                request.path, buf, [&](TableBatch &&b) { queue.push(prep.batch(std::move(b))); }, request.progress,
                request.cancel);
            queue.close();
        });
        std::deque<PreparedBatch> batches;
        while (queue.popAll(batches)) {
            // Once writing has stopped the queue is still drained, so the reader never waits for room.
            for (PreparedBatch &b : batches)
                if (writing && !cancelled(request))
                    writing = writer.addBatch(b);
        }
        reader.join();
        buf.format = fi.format;
        buf.version = fi.version;
        read = xmlOutcome(request.path, fi, x, buf);
    }
    // The transaction is rolled back when the writer goes: a cancelled or
    // half-read file is never stored.
    if (cancelled(request))
        return failed(request, cancelledFailure(request));
    if (read.status != ModelRead::Ok)
        return failed(request, readFailure(request.path, read));
    status(QStringLiteral("将字典信息入库... ..."));
    // What the reader kept: tables found outside "tables" elements, the text
    // form, the diagrams. The columns go in a few hundred at a time.
    {
        PreparedRows rows;
        for (const tableRec &t : std::as_const(buf.tables))
            prep.addTable(t, rows);
        if (writing)
            writing = writer.addRows(rows);
    }
    for (qsizetype i = 0; writing && i < buf.columns.size();) {
        PreparedRows rows;
        for (const qsizetype end = qMin(i + 512, buf.columns.size()); i < end; ++i)
            prep.addColumn(buf.columns[i], rows);
        writing = writer.addRows(rows);
    }
    if (writing && cancelled(request))
        return failed(request, cancelledFailure(request));
    if (writing) {
        writer.addKeys(std::move(buf.keyColumns), std::move(buf.primaryKeyRefs));
        writing = writer.finish(buf.diagrams, prep, request.path, buf.targetDbType);
    }
    if (!writing) {
        // A row the catalog refused is shown with its statement; any other
        // failure of the catalog with its reason.
        writer.rollback();
        const ImportFailure refused = writer.refusedRow(request.path);
        if (refused.kind != ImportFailure::None) {
            ImportResult r = failed(request, refused);
            r.error = QStringLiteral("the catalog could not be written: ") + writer.error; // the reason too
            return r;
        }
        return failed(request, ImportFailure{ImportFailure::Catalog, request.path,
                                             QStringLiteral("the catalog could not be written: ") + writer.error});
    }
    status(QStringLiteral("入库结束"));
    result.ok = true;
    result.modelId = modelId;
    result.projectId = projectId;
    result.tables = writer.tables();
    result.columns = writer.columns();
    return result;
}
} // namespace
