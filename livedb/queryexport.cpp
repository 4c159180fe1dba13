#include "livedb/queryexport.h"

#include "livedb/rowsource.h"
#include "livedb/statementrun.h"

#include <QSqlRecord>

namespace livedb {

namespace {

// The open session and the statement's rows, ready to be streamed.
struct OpenResult {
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
        const StatementWatch watch(canceller, request.timeoutMs, control.cancel);
        query = execStatement(*open.session, request.sql, request.binds);
    }
    if (!query)
        return ResultError(statementFailureText(canceller, query.error(), request.timeoutMs));
    if (!(*query)->isSelect())
        return ResultError(QStringLiteral("这个语句没有返回记录,没有可导出的内容。"));
    open.query = std::move(*query);
    return open;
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
        if (cols.isEmpty())
            for (const QString &name : rows.captions())
                cols.append({name, QString()});
        if (cols.size() != rows.captions().size())
            return Result<ExportReport>(ResultError(QStringLiteral("结果的列数与脚本的列数不一致。")));
        return exportInsertScript(fileName, targetType, table, cols, rows, control);
    });
}

} // namespace livedb
