#pragma once
// Running a statement of the user's on a live session so that it can be
// stopped: by the user from another thread, or when it has run longer than
// the time-out. A stop uses the database's own cancel where its driver gives
// one (PostgreSQL's cancel request, SQLite's interrupt, KILL QUERY on a
// second connection for MySQL and MariaDB); for other drivers the statement
// ends at the driver's own limits and its result is thrown away.
#include "common/result.h"
#include "livedb/livesession.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace livedb {

class StatementCanceller {
public:
    enum Reason { None = 0, ByUser, TimedOut };
    StatementCanceller();
    ~StatementCanceller();
    StatementCanceller(const StatementCanceller &) = delete;
    StatementCanceller &operator=(const StatementCanceller &) = delete;

    // On the session's thread, once it is open: learns how to stop its statements.
    void attach(LiveSession &session);
    // On the session's thread, before the session closes.
    void detach();
    // Before each statement: no stop asked.
    void reset() { m_reason.store(None); }
    // From any thread: stops the statement that runs (the first reason stays).
    void cancel(Reason why);
    Reason reason() const { return Reason(m_reason.load()); }

private:
    std::mutex m_mutex;
    std::atomic<int> m_reason{None};
    void *m_pgCancel = nullptr; // PGcancel*
    void *m_sqlite = nullptr;   // sqlite3*
    qulonglong m_mysqlThread = 0;
    DataSourceDef m_mysqlSource;
};

// While it lives, stops the canceller's statement once timeoutMs have passed
// (timeoutMs <= 0: never) or once *userCancel turns true.
class StatementWatch {
public:
    StatementWatch(StatementCanceller &canceller, int timeoutMs, const std::atomic_bool *userCancel = nullptr);
    ~StatementWatch();
    StatementWatch(const StatementWatch &) = delete;
    StatementWatch &operator=(const StatementWatch &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// A session made ready for statements whose rows are read for longer than
// the time-out (a grid read as the user scrolls, an export): the server's own
// statement time-out is lifted, since the watch stops the statement instead.
[[nodiscard]] Result<void> prepareForLongReads(LiveSession &session);

// The messages of a stopped statement.
QString statementCancelledText();
QString statementTimedOutText(int timeoutMs);
// The message for a failed statement: the database's text, or why it was stopped.
QString statementFailureText(const StatementCanceller &canceller, const QString &databaseText, int timeoutMs);

// Runs sql with the binds on the session's connection (forward-only, exact
// decimals), stopped by the canceller; the open query, or why it failed.
[[nodiscard]] Result<std::unique_ptr<QSqlQuery>> execStatement(LiveSession &session, const QString &sql,
                                                                const QVariantList &binds);

} // namespace livedb
