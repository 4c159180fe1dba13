/*
 * Runs SQL for the data browser's grid on a background thread and hands the rows to a read-only
 * table model one page at a time. QueryModel posts each run, page fetch, result close and shutdown
 * to a QueryWorker on m_thread as queued calls. The worker owns the session and the open
 * QSqlQuery, and queues its answers back to onRunDone or onPage on the model's thread. Every
 * request carries the current m_runId, so answers that belong to an older run are dropped. The
 * StatementCanceller is shared: the model resets and triggers it, and the worker attaches it to
 * its session.
 */
#include "livedb/querymodel.h"

#include "livedb/gridexport.h"
#include "livedb/statementrun.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace livedb {

namespace {
// Longest text a grid cell shows; the value itself stays whole.
constexpr qsizetype kShownChars = 2000;
} // namespace

// Lives on the model's thread: owns the session and the open result.
class QueryWorker : public QObject {
public:
    QueryWorker(QueryModel *model, std::shared_ptr<StatementCanceller> canceller)
        : m_model(model), m_canceller(std::move(canceller))
    {
    }

    void execute(quint64 id, const DataSourceDef &source, const QString &sql, const QVariantList &binds, bool select,
                 int pageSize, int timeoutMs)
    {
        // The previous run's result is closed before the new statement, so the worker holds at
        // most one open result.
        m_query.reset();
        QString error;
        QStringList fields;
        QList<QMetaType> types;
        QList<QVariantList> rows;
        bool atEnd = true;
        qint64 affected = 0;
        bool ok = false;
        // A cancel that came between run() posting this call and the worker starting it is
        // reported here, without touching the database.
        if (m_canceller->reason() != StatementCanceller::None) {
            error = statementCancelledText();
        } else if (const Result<void> opened = ensureSession(source); !opened) {
            error = opened.error();
        } else {
            // The watch lives across the statement and its first page, so one time-out covers
            // both.
            const StatementWatch watch(*m_canceller, timeoutMs);
            Result<std::unique_ptr<QSqlQuery>> q = execStatement(*m_session, sql, binds);
            if (!q) {
                error = statementFailureText(*m_canceller, q.error(), timeoutMs);
            } else if (!select || !(*q)->isSelect()) {
                affected = (*q)->numRowsAffected();
                ok = true;
            } else {
                m_query = std::move(*q);
                const QSqlRecord record = m_query->record();
                for (int i = 0; i < record.count(); ++i) {
                    fields << record.fieldName(i);
                    types << record.field(i).metaType();
                }
                ok = readRows(pageSize, rows, atEnd, error, timeoutMs);
                // readRows closes the query itself at the end of the rows, but not on failure, so
                // a later fetch finds no query here.
                if (!ok)
                    m_query.reset();
            }
        }
        // Copies go to the model's thread, so the model's state is only ever changed on its own
        // thread.
        QMetaObject::invokeMethod(
            m_model,
            [model = m_model, id, ok, error, fields, types, rows = std::move(rows), atEnd, affected] {
                model->onRunDone(id, ok, error, fields, types, rows, atEnd, affected);
            },
            Qt::QueuedConnection);
    }

    void fetch(quint64 id, int count, int timeoutMs)
    {
        QList<QVariantList> rows;
        bool atEnd = true;
        QString error;
        // Without an open query (closed by clear, at its end, or after a failure) an empty page
        // with atEnd true still goes back, which clears the model's m_fetching.
        if (m_query) {
            const StatementWatch watch(*m_canceller, timeoutMs);
            if (!readRows(count, rows, atEnd, error, timeoutMs))
                m_query.reset();
        }
        QMetaObject::invokeMethod(
            m_model, [model = m_model, id, rows = std::move(rows), atEnd, error] { model->onPage(id, rows, atEnd, error); },
            Qt::QueuedConnection);
    }

    void closeResult() { m_query.reset(); }

    void shutdown()
    {
        m_query.reset();
        m_canceller->detach();
        m_session.reset();
    }

private:
    Result<void> ensureSession(const DataSourceDef &source)
    {
        // The session is reused only while both the key and the connection string match. Otherwise
        // the canceller is detached before the session it points to is destroyed.
        if (m_session && m_session->source().key == source.key && m_session->source().connStr == source.connStr)
            return resultOk();
        m_canceller->detach();
        m_session.reset();
        Result<std::unique_ptr<LiveSession>> s = LiveSession::open(source, 10000, true);
        if (!s)
            return ResultError(s.error());
        if (const Result<void> ready = prepareForLongReads(**s); !ready)
            return ResultError(ready.error());
        m_session = std::move(*s);
        m_canceller->attach(*m_session);
        return resultOk();
    }

    // Up to count rows of the open result; false with the reason when the fetch failed.
    bool readRows(int count, QList<QVariantList> &rows, bool &atEnd, QString &error, int timeoutMs)
    {
        const int columns = m_query->record().count();
        atEnd = false;
        // Example: with count 500 and 120 rows left, 120 rows come back with atEnd true and the
        // query closed.
        while (rows.size() < count) {
            if (!m_query->next()) {
                const QSqlError e = m_query->lastError();
                // A forward fetch that fails also makes next() return false, so lastError is what
                // tells a failure from the end of the rows.
                if (e.isValid()) {
                    error = statementFailureText(*m_canceller, e.text().trimmed(), timeoutMs);
                    return false;
                }
                atEnd = true;
                m_query.reset();
                return true;
            }
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row << m_query->value(i);
            rows << std::move(row);
        }
        return true;
    }

    QueryModel *m_model;
    std::shared_ptr<StatementCanceller> m_canceller;
    std::unique_ptr<LiveSession> m_session;
    std::unique_ptr<QSqlQuery> m_query;
};

QueryModel::QueryModel(QObject *parent)
    : QAbstractTableModel(parent), m_canceller(std::make_shared<StatementCanceller>())
{
}

QueryModel::~QueryModel()
{
    if (!m_worker)
        return;
    // The cancel stops a running statement first. Shutdown and quit then queue behind any pending
    // calls, and wait() returns only once the thread has run them, so the worker is deleted with
    // its thread stopped.
    cancel();
    QueryWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->shutdown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    delete m_worker;
}

void QueryModel::setSource(const DataSourceDef &source) { m_source = source; }

void QueryModel::ensureWorker()
{
    if (m_worker)
        return;
    // Created on first use; once moved to m_thread it has no parent, so the destructor deletes it.
    m_worker = new QueryWorker(this, m_canceller);
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("data-browser"));
    m_thread.start();
}

void QueryModel::run(const QString &sql, const QVariantList &binds, bool select)
{
    ensureWorker();
    // clear() queues closeResult ahead of execute, so the old result closes first; it also clears
    // m_fetching, so a page still on its way is dropped.
    clear();
    const quint64 id = ++m_runId;
    m_running = true;
    // Reset before posting, so a cancel aimed at an earlier statement does not stop this one.
    m_canceller->reset();
    m_clock.start();
    QueryWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, id, source = m_source, sql, binds, select, page = m_pageSize, timeout = m_timeoutMs] {
            worker->execute(id, source, sql, binds, select, page, timeout);
        },
        Qt::QueuedConnection);
    m_sql = sql;
    m_binds = binds;
}

void QueryModel::cancel()
{
    // Flags are true only while the worker has a statement or page in flight.
    if (m_running || m_fetching)
        m_canceller->cancel(StatementCanceller::ByUser);
}

void QueryModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    m_types.clear();
    m_captions.clear();
    m_hasResult = false;
    m_atEnd = true;
    m_affected = 0;
    m_fetching = false;
    endResetModel();
    if (m_worker) {
        QueryWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker] { worker->closeResult(); }, Qt::QueuedConnection);
    }
}

void QueryModel::onRunDone(quint64 id, bool ok, const QString &error, const QStringList &fields,
                           const QList<QMetaType> &types, const QList<QVariantList> &rows, bool atEnd, qint64 affected)
{
    // An answer to a run that a newer run() has replaced is ignored.
    if (id != m_runId)
        return;
    m_running = false;
    m_elapsedMs = m_clock.elapsed();
    if (ok) {
        beginResetModel();
        m_fields = fields;
        m_types = types;
        m_captions = fields;
        m_rows = rows;
        m_atEnd = atEnd;
        m_affected = affected;
        // A statement without fields leaves m_hasResult false, so canFetchMore() never asks for
        // pages.
        m_hasResult = !fields.isEmpty();
        endResetModel();
    }
    emit runFinished(ok, error);
}

void QueryModel::onPage(quint64 id, const QList<QVariantList> &rows, bool atEnd, const QString &error)
{
    // With m_fetching false, clear() came after this page was requested, so the page is dropped.
    if (id != m_runId || !m_fetching)
        return;
    m_fetching = false;
    if (!rows.isEmpty()) {
        // Example: with 500 rows held and 300 arriving, rows 500 to 799 are inserted.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
        m_rows += rows;
        endInsertRows();
    }
    // A failed page also counts as the end, so the view stops asking for more.
    m_atEnd = atEnd || !error.isEmpty();
    emit rowsFetched(error);
}

QVariant QueryModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // QList::value gives a null QVariant for a column out of range.
    return m_rows.at(row).value(column);
}

void QueryModel::setCaption(int column, const QString &caption)
{
    if (column < 0 || column >= m_captions.size() || m_captions.at(column) == caption)
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int QueryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int QueryModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant v = value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: {
        QString text = cellText(v);
        // Example: a 5000-character text shows its first 2000 characters plus an ellipsis, and the
        // tooltip shows the same 2000 without it.
        if (text.size() > kShownChars)
            text = text.left(kShownChars) + QChar(0x2026);
        return text;
    }
    case Qt::ToolTipRole:
        return cellText(v).left(kShownChars);
    case Qt::TextAlignmentRole: {
        // The type comes from the driver's field metadata; an unknown column's invalid type falls
        // through to left alignment.
        const int t = m_types.value(index.column()).id();
        const bool numeric = t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong
                          || t == QMetaType::ULongLong || t == QMetaType::Double || t == QMetaType::Float
                          || t == QMetaType::Short || t == QMetaType::UShort;
        return QVariant::fromValue(Qt::AlignVCenter | (numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_captions.value(section);
    // Row headers count from 1.
    return section + 1;
}

bool QueryModel::canFetchMore(const QModelIndex &parent) const
{
    // No pages are fetched while a run is in flight, as its rows will replace the grid.
    return !parent.isValid() && m_hasResult && !m_atEnd && !m_running;
}

void QueryModel::fetchMore(const QModelIndex &parent)
{
    // The view may call this repeatedly while scrolling; m_fetching keeps only one page request
    // outstanding.
    if (!canFetchMore(parent) || m_fetching)
        return;
    m_fetching = true;
    // Reset so that a cancel of the earlier statement does not fail this page.
    m_canceller->reset();
    QueryWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id = m_runId, page = m_pageSize, timeout = m_timeoutMs] { worker->fetch(id, page, timeout); },
        Qt::QueuedConnection);
}

} // namespace livedb
