/*
 * Wraps one unit of catalog work in a transaction of its own or, when the connection already has
 * one open, in a named savepoint inside it. The constructor begins it, commit ends it, and
 * rollback or the destructor undoes it. Every statement goes through run, which keeps the text of
 * the last failure for errorText.
 */
#include "catalog/transaction.h"

#include "catalog/dialect.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace catalog {

Transaction::Transaction(const QSqlDatabase &db, Kind kind) : m_db(db)
{
    if (dialect::inTransaction(m_db)) {
        static std::atomic<int> seq{0};
        // The counter is shared by every Transaction in the process and only grows, so each
        // savepoint gets its own name: the third one made ends in 3.
        m_savepoint = QStringLiteral("tabulorix_sp%1").arg(++seq);
        m_active = run(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } else {
        const bool writes = kind != LocalOnly;
        m_active = run(dialect::beginTransactionSql(m_db, writes ? dialect::WriteTransaction : dialect::LocalTransaction));
        // Only Write announces. WriteUnannounced and LocalOnly commit without the change notice,
        // and a savepoint keeps m_announces false.
        m_announces = kind == Write;
        const QString lock = writes ? dialect::writeLockSql(m_db) : QString();
        // When the lock fails, the transaction that has just begun is rolled back, so a failed
        // constructor leaves nothing open; m_error keeps the lock's reason unless ROLLBACK fails
        // too.
        if (m_active && !lock.isEmpty() && !run(lock)) {
            run(QStringLiteral("ROLLBACK"));
            m_active = false;
        }
    }
}

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

bool Transaction::run(const QString &sql)
{
    QSqlQuery q(m_db);
    if (q.exec(sql))
        return true;
    m_error = q.lastError().text();
    return false;
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // Others hear of what a write transaction changed when it commits.
    const QString notice = m_announces ? dialect::changeNoticeSql(m_db) : QString();
    // The notice runs inside the transaction, before COMMIT or RELEASE; when it fails, the commit
    // is not tried.
    const bool ok = (notice.isEmpty() || run(notice))
        && run(m_savepoint.isEmpty() ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + m_savepoint);
    if (!ok) {
        // rollback's own statements may overwrite m_error, so the reason the commit failed is kept
        // and put back.
        const QString error = m_error;
        rollback();
        m_error = error;
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    // Cleared first, so a second call, or the destructor after a failed commit, does nothing.
    m_active = false;
    if (m_savepoint.isEmpty()) {
        // A failed COMMIT may already have ended the transaction.
        if (dialect::inTransaction(m_db))
            run(QStringLiteral("ROLLBACK"));
    } else {
        // ROLLBACK TO undoes the savepoint's work but leaves it open; RELEASE then drops it, and
        // the outer transaction goes on.
        run(QStringLiteral("ROLLBACK TO ") + m_savepoint);
        run(QStringLiteral("RELEASE ") + m_savepoint);
    }
}

} // namespace catalog
