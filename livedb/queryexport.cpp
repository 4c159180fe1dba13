/*
 * Exports a statement's result by running it again on a newly opened session and streaming its
 * rows into a file. For csv, a libpq reader on a PostgreSQL session is tried first; when it
 * declines, and for every other format and for insert scripts, the rows come through a Qt query
 * wrapped as a row source. Each path attaches a canceller to the session and runs the statement
 * under a watch bounded by the request's timeout. It then reads the rows under a second watch with
 * no timeout that answers only a user's stop. The rows are released before the canceller detaches,
 * and a failure after a user's stop is reported as a cancellation.
 */
#include "livedb/queryexport.h"

#include "livedb/pgrowsource.h"
#include "livedb/rowsource.h"
#include "livedb/statementrun.h"

#include <QSqlRecord>

#include <optional>

namespace livedb {

namespace {

// The open session and the statement's rows, ready to be streamed.
struct OpenResult {
    // Declared before the query so that members, destroyed in reverse order, drop the query before
    // the session it runs on.
    std::unique_ptr<LiveSession> session;
    std::unique_ptr<QSqlQuery> query;
};

Result<OpenResult> openResult(const QueryExportRequest &request, StatementCanceller &canceller,
                              const ExportControl &control)
{
    Result<std::unique_ptr<LiveSession>> session = LiveSession::open(request.source);
    if (!session)
        return ResultError(session.error());
    OpenResult open;
    open.session = std::move(*session);
    if (const Result<void> ready = prepareForLongReads(*open.session); !ready)
        return ResultError(ready.error());
    canceller.attach(*open.session);
    Result<std::unique_ptr<QSqlQuery>> query = ResultError(QString());
    {
        // The watch lives only while the statement executes, so the timeout covers the wait for
        // its first rows and not the reading that follows.
        const StatementWatch watch(canceller, request.timeoutMs, control.cancel);
        query = execStatement(*open.session, request.sql, request.binds);
    }
    if (!query)
        return ResultError(statementFailureText(canceller, query.error(), request.timeoutMs));
    // A statement that returns no records is refused rather than written as an empty file.
    if (!(*query)->isSelect())
        return ResultError(QStringLiteral("这个语句没有返回记录,没有可导出的内容。"));
    open.query = std::move(*query);
    return open;
}

// The statement's rows read straight from libpq, for a csv file from a
// PostgreSQL source: none when that reader does not take the statement, and
// the rows are then read through the Qt driver.
Result<std::optional<ExportReport>> streamCsvFromPostgres(const QueryExportRequest &request, const QString &fileName,
                                                          const QString &title, const ExportControl &control)
{
    // Bound values go the Qt way, since PgRowSource::prepare sends no parameters.
    if (!request.binds.isEmpty())
        return std::optional<ExportReport>();
    // When this path declines, this session is closed and the general path opens a session of its
    // own.
    Result<std::unique_ptr<LiveSession>> session = LiveSession::open(request.source);
    if (!session)
        return ResultError(session.error());
    if ((*session)->target().kind != ConnTarget::PostgreSql)
        return std::optional<ExportReport>();
    if (const Result<void> ready = prepareForLongReads(**session); !ready)
        return ResultError(ready.error());
    StatementCanceller canceller;
    canceller.attach(**session);
    std::unique_ptr<PgRowSource> rows;
    Result<void> started = resultOk();
    {
        const StatementWatch watch(canceller, request.timeoutMs, control.cancel);
        rows = PgRowSource::prepare(**session, request.sql, request.captions);
        if (rows)
            started = rows->start();
    }
    // prepare declined the statement: an empty optional sends the caller to the Qt driver, and
    // started is still the initial success here.
    if (!rows) {
        canceller.detach();
        return std::optional<ExportReport>();
    }
    if (!started) {
        // Destroying the reader drains its statement from the connection, so it must happen while
        // the canceller is still attached.
        rows.reset();
        canceller.detach();
        return ResultError(statementFailureText(canceller, started.error(), request.timeoutMs));
    }
    Result<ExportReport> report = ResultError(QString());
    {
        // A stop asked while rows are read also stops a fetch that waits on the server.
        const StatementWatch watch(canceller, 0, control.cancel);
        report = exportGrid(GridFormat::Csv, fileName, *rows, title, control);
        // Reset inside the watch, so the draining done on destruction can still be stopped by the
        // user.
        rows.reset();
    }
    canceller.detach();
    if (!report && canceller.reason() == StatementCanceller::ByUser)
        return ResultError(exportCancelledText());
    if (!report)
        return ResultError(report.error());
    return std::optional<ExportReport>(*report);
}

template <typename Write>
Result<ExportReport> streamQuery(const QueryExportRequest &request, const ExportControl &control, Write write)
{
    StatementCanceller canceller;
    Result<OpenResult> open = openResult(request, canceller, control);
    if (!open)
        return ResultError(open.error());
    Result<ExportReport> report = ResultError(QString());
    {
        // A stop asked while rows are read also stops a fetch that waits on the server.
        const StatementWatch watch(canceller, 0, control.cancel);
        QueryRowSource rows(*open->query, request.captions);
        report = write(rows);
    }
    open->query.reset();
    canceller.detach();
    if (!report && canceller.reason() == StatementCanceller::ByUser)
        return ResultError(exportCancelledText());
    return report;
}

} // namespace

Result<ExportReport> exportQuery(const QueryExportRequest &request, GridFormat format, const QString &fileName,
                                 const QString &title, const ExportControl &control)
{
    if (format == GridFormat::Csv) {
        Result<std::optional<ExportReport>> fast = streamCsvFromPostgres(request, fileName, title, control);
        if (!fast)
            return ResultError(fast.error());
        // An empty optional falls through to the general path below; only an error or a report
        // returns here.
        if (*fast)
            return **fast;
    }
    return streamQuery(request, control, [&](RowSource &rows) {
        return exportGrid(format, fileName, rows, title, control);
    });
}

Result<ExportReport> exportQueryInsertScript(const QueryExportRequest &request, const QString &targetType,
                                             const QString &table, const QList<InsertColumn> &columns,
                                             const QString &fileName, const ExportControl &control)
{
    return streamQuery(request, control, [&](RowSource &rows) {
        QList<InsertColumn> cols = columns;
        // With no columns given, each caption becomes a column of unknown (empty) type.
        if (cols.isEmpty())
            for (const QString &name : rows.captions())
                cols.append({name, QString()});
        // Given columns must match the result one for one, since they name its columns in order.
        if (cols.size() != rows.captions().size())
            return Result<ExportReport>(ResultError(QStringLiteral("结果的列数与脚本的列数不一致。")));
        return exportInsertScript(fileName, targetType, table, cols, rows, control);
    });
}

} // namespace livedb
