#include "livedb/pgrowsource.h"

#include "livedb/gridexport.h"
#include "livedb/gridsink.h"
#include "livedb/sqlrunner.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>

#include <libpq-fe.h>

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace livedb {

namespace {

// The type numbers of pg_type this reader turns into text itself.
enum : Oid {
    BoolOid = 16, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25, Float4Oid = 700, Float8Oid = 701,
    BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082, TimestampOid = 1114, NumericOid = 1700,
};

// The value type the Qt driver gives a column of the type, invalid for a type this reader leaves to it.
QMetaType metaTypeOf(Oid oid)
{
    switch (oid) {
    case BoolOid: return QMetaType(QMetaType::Bool);
    case Int8Oid: return QMetaType(QMetaType::LongLong);
    case Int2Oid:
    case Int4Oid: return QMetaType(QMetaType::Int);
    case Float4Oid:
    case Float8Oid:
    case NumericOid: return QMetaType(QMetaType::Double);
    case TextOid:
    case BpcharOid:
    case VarcharOid: return QMetaType(QMetaType::QString);
    case DateOid: return QMetaType(QMetaType::QDate);
    case TimestampOid: return QMetaType(QMetaType::QDateTime);
    default: return QMetaType();
    }
}

PGconn *connectionOf(LiveSession &session)
{
    if (session.target().kind != ConnTarget::PostgreSql)
        return nullptr;
    const QSqlDatabase db = session.database();
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver's handle is a PGconn*, named by its struct's tag.
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.data());
}

// A floating value as the server writes it, as the Qt driver reads it: the
// special words first, then the number; none when it is neither.
bool readDouble(const char *text, int size, double &value)
{
    if (qstricmp(text, "NaN") == 0)
        value = std::numeric_limits<double>::quiet_NaN();
    else if (qstricmp(text, "Infinity") == 0)
        value = std::numeric_limits<double>::infinity();
    else if (qstricmp(text, "-Infinity") == 0)
        value = -std::numeric_limits<double>::infinity();
    else {
        const auto done = std::from_chars(text, text + size, value);
        return done.ec == std::errc() && done.ptr == text + size;
    }
    return true;
}

// Undoes the backslash escapes of COPY's text form in [at, end), in place; the new end.
char *unescapeCopyText(char *at, char *end)
{
    char *out = static_cast<char *>(memchr(at, '\\', size_t(end - at)));
    if (!out)
        return end;
    for (const char *in = out; in != end; ++in) {
        if (*in != '\\' || in + 1 == end) {
            *out++ = *in;
            continue;
        }
        const char c = *++in;
        switch (c) {
        case 'b': *out++ = '\b'; break;
        case 'f': *out++ = '\f'; break;
        case 'n': *out++ = '\n'; break;
        case 'r': *out++ = '\r'; break;
        case 't': *out++ = '\t'; break;
        case 'v': *out++ = '\v'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && in + 1 != end && isxdigit(uchar(in[1]))) {
                const char h = *++in;
                value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                ++digits;
            }
            *out++ = digits ? char(value) : 'x';
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int digits = 1; digits < 3 && in + 1 != end && in[1] >= '0' && in[1] <= '7'; ++digits)
                    value = value * 8 + (*++in - '0');
                *out++ = char(value);
            } else {
                *out++ = c; // \\ and an escaped separator
            }
        }
    }
    return out;
}

QDateTime readTimestamp(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
QDate readDate(const char *text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

} // namespace

PgRowSource::~PgRowSource()
{
    release();
    stop();
}

std::unique_ptr<PgRowSource> PgRowSource::prepare(LiveSession &session, const QString &sql,
                                                  const QStringList &captions)
{
    PGconn *conn = connectionOf(session);
    if (!conn || PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return nullptr;
    PGresult *prepared = PQprepare(conn, "", sql.toUtf8().constData(), 0, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (!ok)
        return nullptr;
    PGresult *described = PQdescribePrepared(conn, "");
    std::unique_ptr<PgRowSource> source(new PgRowSource);
    const int count = PQresultStatus(described) == PGRES_COMMAND_OK ? PQnfields(described) : 0;
    for (int i = 0; i < count; ++i) {
        const Oid oid = PQftype(described, i);
        const QMetaType type = metaTypeOf(oid);
        if (!type.isValid()) {
            PQclear(described);
            return nullptr;
        }
        source->m_oids.push_back(oid);
        source->m_types.append(type);
        if (captions.isEmpty())
            source->m_captions.append(QString::fromUtf8(PQfname(described, i)));
    }
    PQclear(described);
    if (count == 0 || (!captions.isEmpty() && captions.size() != count))
        return nullptr;
    if (!captions.isEmpty())
        source->m_captions = captions;
    source->m_conn = conn;
    source->m_scratch.resize(size_t(count));
    source->m_cells.resize(size_t(count));
    source->m_sql = sql;
    source->m_password = session.source().password;
    return source;
}

// A statement that prepares on its own is complete, so it can stand inside
// parentheses; the line break ends a comment on its last line.
static QByteArray copyStatement(const QString &sql)
{
    QString body = sql.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body = body.chopped(1).trimmed();
    return "COPY (" + body.toUtf8() + "\n) TO STDOUT";
}

Result<void> PgRowSource::start()
{
    auto *conn = static_cast<PGconn *>(m_conn);
    // COPY sends the rows fastest; a statement COPY does not take (one that
    // locks rows, say) is run as it is, one row at a time.
    m_started = true;
    if (PQsendQuery(conn, copyStatement(m_sql).constData())) {
        PGresult *result = PQgetResult(conn);
        const bool copying = PQresultStatus(result) == PGRES_COPY_OUT;
        PQclear(result);
        if (copying) {
            m_copy = true;
        } else {
            while (PGresult *rest = PQgetResult(conn))
                PQclear(rest);
        }
    }
    if (!m_copy) {
        // The failed COPY, a simple query, has dropped the unnamed statement: it is sent again with its text.
        if (!PQsendQueryParams(conn, m_sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
            return ResultError(maskedText(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), m_password));
        PQsetSingleRowMode(conn);
    }
    const Result<bool> first = fetch();
    if (!first)
        return ResultError(first.error());
    m_pending = *first;
    return resultOk();
}

// The next row into m_cells: a row of the COPY text, its fields cut apart and
// unescaped in place, or one row of single-row mode.
Result<bool> PgRowSource::fetch()
{
    auto *conn = static_cast<PGconn *>(m_conn);
    release();
    if (m_done)
        return false;
    const size_t count = m_oids.size();
    if (m_copy) {
        char *line = nullptr;
        const int size = PQgetCopyData(conn, &line, 0);
        if (size > 0) {
            m_line = line;
            char *at = line;
            char *const end = line + (line[size - 1] == '\n' ? size - 1 : size);
            *end = '\0';
            for (size_t i = 0; i < count; ++i) {
                char *tab = static_cast<char *>(memchr(at, '\t', size_t(end - at)));
                char *fieldEnd = tab ? tab : end;
                *fieldEnd = '\0';
                Cell &cell = m_cells[i];
                if (fieldEnd - at == 2 && at[0] == '\\' && at[1] == 'N') {
                    cell = {nullptr, 0};
                } else {
                    cell = {at, int(unescapeCopyText(at, fieldEnd) - at)};
                    at[cell.size] = '\0';
                }
                at = tab ? tab + 1 : end;
            }
            return true;
        }
        if (size == -1) { // the end: the COPY's own result follows
            PGresult *result = PQgetResult(conn);
            const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            const QString message = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(result));
            PQclear(result);
            stop();
            if (!ok)
                return ResultError(maskedText(message.trimmed(), m_password));
            return false;
        }
        const QString message = QString::fromUtf8(PQerrorMessage(conn));
        stop();
        return ResultError(maskedText(message.trimmed(), m_password));
    }
    PGresult *result = PQgetResult(conn);
    switch (PQresultStatus(result)) {
    case PGRES_SINGLE_TUPLE:
        m_result = result;
        for (size_t i = 0; i < count; ++i)
            m_cells[i] = PQgetisnull(result, 0, int(i))
                ? Cell{nullptr, 0}
                : Cell{PQgetvalue(result, 0, int(i)), PQgetlength(result, 0, int(i))};
        return true;
    case PGRES_TUPLES_OK: // the end of the rows
        PQclear(result);
        stop();
        return false;
    default: {
        const QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
        PQclear(result);
        stop();
        return ResultError(maskedText(message.trimmed(), m_password));
    }
    }
}

void PgRowSource::release()
{
    PQclear(static_cast<PGresult *>(m_result));
    m_result = nullptr;
    if (m_line)
        PQfreemem(m_line);
    m_line = nullptr;
}

Result<bool> PgRowSource::nextCellTexts(QList<QByteArrayView> &cells)
{
    if (m_pending)
        m_pending = false;
    else if (Result<bool> more = fetch(); !more || !*more)
        return more;
    const int count = int(m_oids.size());
    cells.resize(count);
    for (int i = 0; i < count; ++i) {
        const char *text = m_cells[size_t(i)].text;
        const int size = m_cells[size_t(i)].size;
        if (!text) {
            cells[i] = QByteArrayView();
            continue;
        }
        QByteArrayView cell(text, size);
        switch (m_oids[size_t(i)]) {
        case BoolOid:
            cell = text[0] == 't' ? QByteArrayView("1") : QByteArrayView("0");
            break;
        case Float4Oid:
        case Float8Oid: {
            double value = 0;
            if (!readDouble(text, size, value)) {
                cell = QByteArrayView();
                break;
            }
            std::string &scratch = m_scratch[size_t(i)];
            scratch.resize(400);
            scratch.resize(size_t(writeShortestNumber(value, scratch.data())));
            cell = QByteArrayView(scratch.data(), qsizetype(scratch.size()));
            break;
        }
        case DateOid:
            // "yyyy-MM-dd" stays as it is; other years and the special words take the long way.
            if (size != 10 || text[4] != '-') {
                m_scratch[size_t(i)] = cellText(readDate(text)).toStdString();
                cell = QByteArrayView(m_scratch[size_t(i)].data(), qsizetype(m_scratch[size_t(i)].size()));
            }
            break;
        case TimestampOid:
            // Seconds without fractions: the date alone at midnight, else the first 19 characters.
            if (size >= 19 && text[4] == '-' && text[10] == ' ' && (size == 19 || text[19] == '.')
                && (size == 19 || qstrncmp(text + 11, "00:00:00", 8) != 0)) {
                cell = QByteArrayView(text, qstrncmp(text + 11, "00:00:00", 8) == 0 ? 10 : 19);
            } else {
                m_scratch[size_t(i)] = cellText(readTimestamp(text)).toStdString();
                cell = QByteArrayView(m_scratch[size_t(i)].data(), qsizetype(m_scratch[size_t(i)].size()));
            }
            break;
        default: // integers, exact decimals and texts are written as the server sends them
            break;
        }
        cells[i] = cell;
    }
    return true;
}

Result<bool> PgRowSource::next(QVariantList &row)
{
    if (m_pending)
        m_pending = false;
    else if (Result<bool> more = fetch(); !more || !*more)
        return more;
    const int count = int(m_oids.size());
    row.resize(count);
    for (int i = 0; i < count; ++i) {
        const char *text = m_cells[size_t(i)].text;
        const int size = m_cells[size_t(i)].size;
        if (!text) {
            row[i] = QVariant(m_types.at(i));
            continue;
        }
        switch (m_oids[size_t(i)]) {
        case BoolOid: row[i] = text[0] == 't'; break;
        case Int2Oid:
        case Int4Oid: row[i] = QByteArrayView(text, size).toInt(); break;
        case Int8Oid: row[i] = QByteArrayView(text, size).toLongLong(); break;
        case Float4Oid:
        case Float8Oid: {
            double value = 0;
            row[i] = readDouble(text, size, value) ? QVariant(value) : QVariant();
            break;
        }
        case NumericOid: row[i] = QString::fromLatin1(text, size); break; // exact decimals as texts
        case DateOid: row[i] = readDate(text); break;
        case TimestampOid: row[i] = readTimestamp(text); break;
        default: row[i] = QString::fromUtf8(text, size); break;
        }
    }
    return true;
}

// Ends the statement's reading: a statement still sending rows is cancelled
// and what is on its way thrown away, so that the connection serves the next one.
void PgRowSource::stop()
{
    if (!m_started || m_done)
        return;
    m_done = true;
    auto *conn = static_cast<PGconn *>(m_conn);
    if (PQisBusy(conn)) {
        if (PGcancel *cancel = PQgetCancel(conn)) {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
        }
    }
    if (m_copy) {
        char *line = nullptr;
        while (PQgetCopyData(conn, &line, 0) > 0)
            PQfreemem(line);
    }
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
}

} // namespace livedb
