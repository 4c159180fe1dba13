/*
 * Wraps a libpq prepared statement on the connection beneath a Qt PostgreSQL connection. The
 * constructor rewrites ? placeholders to $n, prepares the text under a process-unique name and
 * records the result's column names. bind stores parameter text, and run executes and keeps the
 * PGresult. rows, text and bytes read that result until the next run or clearResult. The
 * destructor frees the result and deallocates the statement on the server.
 */
#include "catalog/pgstatement.h"

#include "catalog/nativestmt.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <atomic>

namespace {

// The text with each ? outside quotes made $1, $2, ...; count tells how many.
QByteArray numberedPlaceholders(const char *sql, int *count)
{
    QByteArray out;
    char quote = 0;
    int n = 0;
    // Only a quote character switches modes, so a ? inside '...' or "..." stays literal. Example:
    // a=? AND b='?' AND c=? becomes a=$1 AND b='?' AND c=$2 with count 2.
    for (const char *p = sql; *p; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + QByteArray::number(++n);
        } else {
            out += c;
        }
    }
    *count = n;
    return out;
}

QString errorOf(PGconn *conn) { return QString::fromUtf8(PQerrorMessage(conn)).trimmed(); }

} // namespace

PgStatement *PgStatement::create(const QSqlDatabase &db, const char *sql)
{
    PGconn *conn = pgConnection(db);
    return conn ? new PgStatement(conn, sql) : nullptr;
}

PgStatement::PgStatement(void *conn, const char *sql) : m_conn(conn)
{
    static std::atomic<int> serial{0};
    // The process-wide atomic counter gives each statement a name no other statement of this
    // process has, since a prepared name must be unique on its connection.
    m_name = "tabulorix_" + QByteArray::number(++serial);
    const QByteArray text = numberedPlaceholders(sql, &m_params);
    m_values.resize(size_t(m_params));
    // Every parameter is NULL until bound.
    m_null.assign(size_t(m_params), true);
    // A null type array lets the server infer each parameter's type.
    PGresult *r = PQprepare(static_cast<PGconn *>(m_conn), m_name.constData(), text.constData(), m_params, nullptr);
    m_prepared = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!m_prepared)
        m_error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    if (m_prepared) {
        // Describing the prepared statement gives its column names before any run, for
        // columnIndex.
        PGresult *d = PQdescribePrepared(static_cast<PGconn *>(m_conn), m_name.constData());
        for (int i = 0; i < PQnfields(d); ++i)
            m_columns.push_back(PQfname(d, i));
        PQclear(d);
    }
}

PgStatement::~PgStatement()
{
    clearResult();
    if (m_prepared)
        PQclear(PQexec(static_cast<PGconn *>(m_conn), ("DEALLOCATE " + m_name).constData()));
}

void PgStatement::bind(int index, QByteArrayView utf8)
{
    // Indexes are 1-based like $1; one out of range is ignored. The bytes are copied, so the view
    // need not outlive the call.
    if (index < 1 || index > m_params)
        return;
    m_null[size_t(index - 1)] = utf8.isNull();
    m_values[size_t(index - 1)] = utf8.isNull() ? QByteArray() : utf8.toByteArray();
}

bool PgStatement::run()
{
    clearResult();
    if (!m_prepared)
        return false;
    // A null pointer is how libpq receives NULL; parameters are sent as text and the result is
    // asked for as text (format 0).
    std::vector<const char *> values(static_cast<size_t>(m_params), nullptr);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = m_null[i] ? nullptr : m_values[i].constData();
    PGresult *r = PQexecPrepared(static_cast<PGconn *>(m_conn), m_name.constData(), m_params, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        m_error = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : errorOf(static_cast<PGconn *>(m_conn));
        PQclear(r);
        return false;
    }
    m_result = r;
    // The first column of the first row as an integer, or -1 when there is no row or that value is
    // NULL.
    m_returned = status == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : -1;
    return true;
}

int PgStatement::rows() const { return m_result ? PQntuples(static_cast<PGresult *>(m_result)) : 0; }

int PgStatement::columnIndex(const char *name) const
{
    // Names compare without regard to case; -1 means no such column.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (qstricmp(m_columns[i].constData(), name) == 0)
            return int(i);
    return -1;
}

QString PgStatement::text(int row, int column) const
{
    auto *r = static_cast<PGresult *>(m_result);
    if (!r || row < 0 || row >= PQntuples(r) || column < 0 || column >= PQnfields(r) || PQgetisnull(r, row, column))
        return QString();
    return QString::fromUtf8(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

QByteArrayView PgStatement::bytes(int row, int column) const
{
    auto *r = static_cast<PGresult *>(m_result);
    if (!r || row < 0 || row >= PQntuples(r) || column < 0 || column >= PQnfields(r) || PQgetisnull(r, row, column))
        return QByteArrayView();
    return QByteArrayView(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

void PgStatement::clearResult()
{
    if (m_result)
        PQclear(static_cast<PGresult *>(m_result));
    m_result = nullptr;
}
