/*
 * NativeStatement runs one SQL statement on either a SQLite connection, through sqlite3 directly,
 * or a PostgreSQL one, through PgStatement, chosen by the type of the Qt driver's handle. Values
 * go in all at once through exec(), or one by one through the bind calls followed by step().
 * next() walks result rows and text() reads a column of the current row. With SQLite, a bind
 * failure is kept until the following step() or next() reports it, so callers bind everything and
 * check once. storedString() and storedText() trim text the way the catalog stores it.
 */
#include "catalog/nativestmt.h"

#include "catalog/pgstatement.h"
#include "common/PubUtils.h"

#include <QLocale>
#include <QSqlDriver>

#include <sqlite3.h>

#include <climits>
#include <cstring>

namespace {

// text() uses this kind to decide whether it can decode a column's bytes itself.
enum class Utf8Kind { Ascii, WellFormed, Other };

// Whether bytes are ASCII, well-formed UTF-8 (shortest forms, no surrogates,
// nothing beyond U+10FFFF) without U+FFFE and U+FFFF, or anything else.
Utf8Kind utf8Kind(const char *text, qsizetype size)
{
    const auto *s = reinterpret_cast<const uchar *>(text);
    qsizetype i = 0;
    // Eight bytes are tested at once; a word with any high bit set ends this pass, and the byte
    // loop below finds the exact place. memcpy keeps the read free of alignment demands.
    while (i + 8 <= size) {
        quint64 w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ULL)
            break;
        i += 8;
    }
    while (i < size && s[i] < 0x80)
        ++i;
    if (i == size)
        return Utf8Kind::Ascii;
    // From the first non-ASCII byte on, each sequence is decoded. Lead bytes C0, C1 and F5 and
    // above are refused, since they can only begin overlong forms or values beyond U+10FFFF.
    while (i < size) {
        const uchar b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            c = b & 0x07;
        } else {
            return Utf8Kind::Other;
        }
        // The sequence needs bytes up to i + extra, so that index must be below size; for example
        // size 2, i 0, extra 2 gives Other.
        if (i + extra >= size)
            return Utf8Kind::Other;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return Utf8Kind::Other;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms decode below their length's minimum: E0 80 80 gives 0, which is under
        // 0x800, so it is Other.
        const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
            return Utf8Kind::Other;
        i += 1 + extra;
    }
    return Utf8Kind::WellFormed;
}

} // namespace

namespace {
// SQLite counts every allocation it makes, under a lock, for statistics that
// this program never reads (nor does it set a heap limit, which needs them);
// an import makes millions of allocations. The counting can only be switched
// off before SQLite starts, so it is done when the program loads.
const bool g_allocationsUncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
} // namespace

// Null when there is no driver or its handle is not a sqlite3*; NativeStatement takes null to mean
// the PostgreSQL path.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.data());
}

pg_conn *pgConnection(const QSqlDatabase &db)
{
    // The driver's handle is a PGconn*, named by its struct's tag in some builds.
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<pg_conn *const *>(h.data());
}

// When preparing fails, m_error holds the reason and isValid() is false; the statement then does
// nothing and reports failure.
NativeStatement::NativeStatement(const QSqlDatabase &db, const char *sql)
    : m_db(sqliteHandle(db))
    , m_sql(QString::fromUtf8(sql))
{
    if (!m_db) {
        m_pg.reset(PgStatement::create(db, sql));
        if (!m_pg)
            m_error = QStringLiteral("not a catalog connection");
        else if (!m_pg->isValid())
            m_error = m_pg->errorText();
        return;
    }
    // m_stmt is set to null on failure, so later calls see no statement.
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_stmt = nullptr;
    }
}

NativeStatement::~NativeStatement() { sqlite3_finalize(m_stmt); }

bool NativeStatement::isValid() const { return m_stmt != nullptr || (m_pg && m_pg->isValid()); }

namespace {
// A value as PostgreSQL takes it in text form.
QByteArray pgValue(const QVariant &v)
{
    // A null QByteArray stands for SQL NULL.
    if (!v.isValid() || v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return QByteArray::number(v.toLongLong());
    const QByteArray t = v.toString().toUtf8();
    // An empty text becomes a non-null "", so it is sent as an empty value rather than NULL.
    return t.isNull() ? QByteArray("") : t;
}
} // namespace

// SQLite: the statement is reset and its bindings cleared first, so nothing from an earlier run
// stays bound. Bind failures are reported here directly rather than kept for step().
bool NativeStatement::exec(const QVariantList &values)
{
    if (m_pg) {
        for (int i = 0; i < values.size(); ++i)
            m_pg->bind(i + 1, pgValue(values[i]));
        const bool ok = m_pg->run();
        if (!ok)
            m_error = m_pg->errorText();
        return ok;
    }
    if (!m_stmt)
        return false;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_bindError.clear();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i + 1);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
        } else {
            const QByteArray t = v.toString().toUtf8();
            // The byte count is an int, so a longer text is refused with SQLITE_TOOBIG.
            // SQLITE_TRANSIENT makes SQLite copy t, which is a local.
            if (t.size() > INT_MAX)
                rc = SQLITE_TOOBIG;
            else
                rc = sqlite3_bind_text(m_stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            m_error = QStringLiteral("cannot bind value %1: %2").arg(i + 1).arg(QString::fromUtf8(sqlite3_errstr(rc)));
            return false;
        }
    }
    // Any row the statement returns is dropped; SQLITE_ROW counts as success.
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        return false;
    }
    sqlite3_reset(m_stmt);
    return true;
}

// Only the first failure since the last run is kept.
void NativeStatement::noteBind(int rc, int index)
{
    if (rc == SQLITE_OK || !m_bindError.isEmpty())
        return;
    m_bindError = QStringLiteral("cannot bind value %1: %2").arg(index).arg(QString::fromUtf8(sqlite3_errstr(rc)));
}

void NativeStatement::bindText(int index, const QString &text)
{
    if (m_pg) {
        const QByteArray utf8 = text.toUtf8();
        // A null QString binds NULL; an empty non-null one binds "".
        m_pg->bind(index, text.isNull() ? QByteArrayView() : QByteArrayView(utf8.isNull() ? QByteArray("") : utf8));
        return;
    }
    if (!m_stmt)
        return;
    if (text.isNull()) {
        noteBind(sqlite3_bind_null(m_stmt, index), index);
        return;
    }
    // The byte count is an int: a longer text is refused, never cut or bound as NULL.
    const qint64 bytes = qint64(text.size()) * 2;
    if (bytes > INT_MAX) {
        sqlite3_bind_null(m_stmt, index);
        noteBind(SQLITE_TOOBIG, index);
        return;
    }
    // SQLITE_STATIC reads the QString's buffer in place, so text must stay alive and unchanged
    // until the statement runs.
    noteBind(sqlite3_bind_text16(m_stmt, index, text.utf16(), int(bytes), SQLITE_STATIC), index);
}

void NativeStatement::bindUtf8(int index, QByteArrayView text)
{
    if (m_pg) {
        // A non-null view with no data binds "" instead of NULL.
        m_pg->bind(index, text.isNull() ? QByteArrayView() : (text.data() ? text : QByteArrayView("")));
        return;
    }
    if (!m_stmt)
        return;
    if (text.isNull()) {
        noteBind(sqlite3_bind_null(m_stmt, index), index);
        return;
    }
    if (text.size() > INT_MAX) {
        sqlite3_bind_null(m_stmt, index);
        noteBind(SQLITE_TOOBIG, index);
        return;
    }
    // As with bindText, the bytes are read in place and must outlive the run.
    noteBind(sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_STATIC), index);
}

void NativeStatement::bindInt(int index, qint64 value)
{
    if (m_pg)
        m_pg->bind(index, QByteArray::number(value));
    if (m_stmt)
        noteBind(sqlite3_bind_int64(m_stmt, index, value), index);
}

// The reset right after stepping lets the statement be run again at once. Bindings are kept, so a
// value not bound again is reused.
bool NativeStatement::step()
{
    if (m_pg) {
        const bool ok = m_pg->run();
        if (!ok)
            m_error = m_pg->errorText();
        return ok;
    }
    if (!m_stmt)
        return false;
    // A noted bind failure is reported in place of running with NULL where the value should be.
    if (!m_bindError.isEmpty()) {
        m_error = m_bindError;
        m_bindError.clear();
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    sqlite3_reset(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

// The first call runs the query. PostgreSQL brings the whole result, and m_pgRow walks it. After
// the last row the statement is reset, so the next call runs it again.
bool NativeStatement::next()
{
    if (m_pg) {
        if (!m_reading) {
            m_error.clear();
            if (!m_pg->run()) {
                m_error = m_pg->errorText();
                return false;
            }
            m_reading = true;
            m_pgRow = -1;
        }
        if (++m_pgRow < m_pg->rows())
            return true;
        reset();
        return false;
    }
    if (!m_stmt)
        return false;
    // The error is cleared only when a read starts, so one left by a failed read can be checked
    // after it ends.
    if (!m_reading)
        m_error.clear();
    if (!m_bindError.isEmpty()) {
        m_error = m_bindError;
        m_bindError.clear();
        reset();
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_reading = true;
        return true;
    }
    if (rc != SQLITE_DONE)
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    reset();
    return false;
}

void NativeStatement::reset()
{
    if (m_pg)
        m_pg->clearResult();
    m_pgRow = -1;
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_reading = false;
}

// Names are matched without regard to case; -1 when no column has the name.
int NativeStatement::columnIndex(const char *name) const
{
    if (m_pg)
        return m_pg->columnIndex(name);
    if (!m_stmt)
        return -1;
    const int count = sqlite3_column_count(m_stmt);
    for (int i = 0; i < count; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(m_stmt, i), name) == 0)
            return i;
    return -1;
}

QString NativeStatement::text(int column) const
{
    if (m_pg)
        return m_pg->text(m_pgRow, column);
    // Null when no row is current or the column is out of range.
    if (!m_stmt || column < 0 || column >= sqlite3_data_count(m_stmt))
        return QString();
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        // Floats get the shortest form that reads back to the same value.
        return QString::number(sqlite3_column_double(m_stmt, column), 'g', QLocale::FloatingPointShortest);
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    default: {
        // Text is kept as UTF-8: decoded here when SQLite would decode it
        // alike (ASCII, and well-formed UTF-8 without U+FFFE and U+FFFF, which
        // SQLite turns into U+FFFD), else SQLite's own reading is used.
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        const qsizetype bytes = sqlite3_column_bytes(m_stmt, column);
        switch (utf8Kind(utf8, bytes)) {
        case Utf8Kind::Ascii:
            // Latin-1 decoding is exact for ASCII and cheaper than UTF-8.
            return QString::fromLatin1(utf8, bytes);
        case Utf8Kind::WellFormed:
            return QString::fromUtf8(utf8, bytes);
        case Utf8Kind::Other:
            break;
        }
        // The byte count of the UTF-16 text, halved, gives the number of QChars.
        const auto *data = static_cast<const QChar *>(sqlite3_column_text16(m_stmt, column));
        return QString(data, sqlite3_column_bytes16(m_stmt, column) / qsizetype(sizeof(QChar)));
    }
    }
}

qint64 NativeStatement::lastInsertRowId() const
{
    if (m_pg)
        return m_pg->returned();
    return m_db ? sqlite3_last_insert_rowid(m_db) : -1;
}

// Each ? is replaced in order by the next value: nulls as null, integers bare, anything else
// quoted by sqlQuote. A ? beyond the values stays as it is. ModelWriteSession shows this text for
// a refused row.
QString NativeStatement::displayText(const QVariantList &values) const
{
    QString out;
    int next = 0;
    for (const QChar c : m_sql) {
        if (c == QLatin1Char('?') && next < values.size()) {
            const QVariant &v = values[next++];
            if (!v.isValid() || v.isNull())
                out += QStringLiteral("null");
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                out += QString::number(v.toLongLong());
            else
                out += sqlQuote(v.toString());
        } else {
            out += c;
        }
    }
    return out;
}

// Characters of code 32 or less are cut from both ends: "  A\t" gives "A". An empty or all-blank
// value gives a null QString, and a value with nothing to cut is returned unchanged.
QString storedString(const QString &value)
{
    const QChar *d = value.constData();
    qsizetype b = 0, e = value.size();
    while (b < e && d[b].unicode() <= 32)
        ++b;
    while (e > b && d[e - 1].unicode() <= 32)
        --e;
    if (b == e)
        return QString();
    if (b == 0 && e == value.size())
        return value;
    return value.mid(b, e - b);
}

QVariant storedText(const QString &value)
{
    const QString s = storedString(value);
    // A null result becomes a null QVariant of type QString, which exec() binds as NULL.
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}
