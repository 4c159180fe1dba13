/*
 * Makes a running statement stoppable from another thread and runs statements on a live session.
 * StatementCanceller is attached on the session's thread and keeps one stop handle per driver
 * kind: a PostgreSQL cancel object, the SQLite handle, or the MySQL connection id plus the source
 * to open a second connection. StatementWatch runs a thread that calls cancel once the deadline
 * passes or the user flag turns true; its destructor ends that thread. The recorded reason then
 * lets statementFailureText replace the database's message, and reset must precede each statement
 * because cancel acts only while the reason is None.
 */
#include "livedb/statementrun.h"

#include "livedb/sqlrunner.h"

#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>

namespace livedb {

StatementCanceller::StatementCanceller() = default;

StatementCanceller::~StatementCanceller() { detach(); }

void StatementCanceller::attach(LiveSession &session)
{
    // Handles from an earlier attach are released first, so a second attach frees the previous
    // PGcancel.
    detach();
    const QSqlDatabase db = session.database();
    if (!db.isValid() || !db.isOpen())
        return;
    const QVariant handle = db.driver()->handle();
    // The lock keeps these handles consistent with a cancel running on the watch thread.
    std::lock_guard lock(m_mutex);
    switch (session.target().kind) {
    case ConnTarget::PostgreSql:
        // The driver's handle is a PGconn*, named by its struct's tag.
        if (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0) {
            // handle.data() points at the stored pointer, hence the double indirection. The
            // PGcancel made here is freed in detach.
            if (PGconn *conn = *static_cast<PGconn *const *>(handle.data()))
                m_pgCancel = PQgetCancel(conn);
        }
        break;
    case ConnTarget::Sqlite:
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            m_sqlite = *static_cast<sqlite3 *const *>(handle.data());
        break;
    case ConnTarget::MySql: {
        // KILL QUERY later names this id. If the query fails, the id stays 0 and cancel only
        // records the reason.
        const Result<QueryRows> id = session.runner().run(QStringLiteral("SELECT CONNECTION_ID()"));
        if (id && !id->rows.isEmpty()) {
            m_mysqlThread = id->rows.first().value(0).toULongLong();
            m_mysqlSource = session.source();
        }
        break;
    }
    // ODBC keeps no handle, so cancel only records the reason.
    case ConnTarget::Odbc:
        break;
    }
}

void StatementCanceller::detach()
{
    std::lock_guard lock(m_mutex);
    if (m_pgCancel)
        PQfreeCancel(static_cast<PGcancel *>(m_pgCancel));
    m_pgCancel = nullptr;
    m_sqlite = nullptr;
    m_mysqlThread = 0;
    m_mysqlSource = {};
}

void StatementCanceller::cancel(Reason why)
{
    // Only the first call moves the reason away from None. A repeat, or ByUser after TimedOut,
    // returns without touching the handles.
    int expected = None;
    if (!m_reason.compare_exchange_strong(expected, why))
        return; // stopped already
    std::lock_guard lock(m_mutex);
    if (m_pgCancel) {
        char error[256];
        // The outcome and the error buffer are not inspected; the statement's own failure carries
        // the stop.
        PQcancel(static_cast<PGcancel *>(m_pgCancel), error, int(sizeof error));
    } else if (m_sqlite) {
        sqlite3_interrupt(static_cast<sqlite3 *>(m_sqlite));
    } else if (m_mysqlThread) {
        // The statement's own connection is busy: a second one asks the server to stop it.
        Result<std::unique_ptr<LiveSession>> killer = LiveSession::open(m_mysqlSource, 5000);
        if (killer)
            (void)(*killer)->runner().run(QStringLiteral("KILL QUERY %1").arg(m_mysqlThread));
    }
}

StatementWatch::StatementWatch(StatementCanceller &canceller, int timeoutMs, const std::atomic_bool *userCancel)
{
    // With neither a time-out nor a flag, no thread starts, and the destructor finds nothing to
    // join.
    if (timeoutMs <= 0 && !userCancel)
        return;
    m_thread = std::thread([this, &canceller, timeoutMs, userCancel] {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(timeoutMs > 0 ? timeoutMs : 0);
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            if (userCancel && userCancel->load()) {
                canceller.cancel(StatementCanceller::ByUser);
                return;
            }
            if (timeoutMs > 0 && steady_clock::now() >= deadline) {
                canceller.cancel(StatementCanceller::TimedOut);
                return;
            }
            // With a flag the thread polls every 50 ms. Example: timeoutMs 120 gives waits of 50,
            // 50, then about 21 ms (remaining plus 1), after which the deadline check fires
            // TimedOut.
            auto wait = milliseconds(userCancel ? 50 : timeoutMs);
            if (timeoutMs > 0)
                wait = std::min(wait, duration_cast<milliseconds>(deadline - steady_clock::now()) + milliseconds(1));
            // wait_for releases m_mutex while sleeping, so the destructor can set m_done and wake
            // the thread early.
            m_wake.wait_for(lock, wait);
        }
    });
}

StatementWatch::~StatementWatch()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Setting m_done under the mutex means the thread cannot miss it between its check and its
        // wait.
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

Result<void> prepareForLongReads(LiveSession &session)
{
    if (session.target().kind != ConnTarget::PostgreSql)
        return resultOk();
    // This lifts any server-side statement_timeout for this session. Other kinds are left
    // untouched.
    const Result<QueryRows> r = session.runner().run(QStringLiteral("SET statement_timeout = 0"));
    if (!r)
        return ResultError(r.error());
    return resultOk();
}

QString statementCancelledText() { return QStringLiteral("SQL的执行已取消。"); }

QString statementTimedOutText(int timeoutMs)
{
    // Example: 1500 ms reads as 1.5 and 30000 as 30.
    return QStringLiteral("SQL执行超过%1秒,已停止。").arg(QString::number(timeoutMs / 1000.0, 'g', 6));
}

QString statementFailureText(const StatementCanceller &canceller, const QString &databaseText, int timeoutMs)
{
    // A recorded stop reason takes precedence over whatever text the database gave.
    switch (canceller.reason()) {
    case StatementCanceller::ByUser: return statementCancelledText();
    case StatementCanceller::TimedOut: return statementTimedOutText(timeoutMs);
    case StatementCanceller::None: break;
    }
    return databaseText;
}

Result<std::unique_ptr<QSqlQuery>> execStatement(LiveSession &session, const QString &sql, const QVariantList &binds)
{
    const QSqlDatabase db = session.database();
    if (!db.isValid() || !db.isOpen())
        return ResultError(QStringLiteral("这个数据源没有可以执行SQL的连接。"));
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    // HighPrecision returns numeric values as strings, so decimals are not rounded through double.
    q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    bool ok = false;
    if (binds.isEmpty()) {
        ok = q->exec(sql);
    } else {
        ok = q->prepare(sql);
        if (ok) {
            for (const QVariant &v : binds)
                q->addBindValue(v);
            ok = q->exec();
        }
    }
    if (!ok)
        return ResultError(maskedText(q->lastError().text().trimmed(), session.source().password));
    // The query is returned open, before its first row, for the caller to read.
    return q;
}

} // namespace livedb
