#include "catalog/nativestmt.h"

#include "common/PubUtils.h"

#include <QLocale>
#include <QSqlDriver>

#include <sqlite3.h>

#include <climits>

NativeStatement::NativeStatement(const QSqlDatabase &db, const char *sql) : m_sql(QString::fromUtf8(sql))
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) {
        m_error = QStringLiteral("not an SQLite connection");
        return;
    }
    m_db = *static_cast<sqlite3 *const *>(h.data());
    if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        m_error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no connection");
        m_stmt = nullptr;
    }
}

NativeStatement::~NativeStatement() { sqlite3_finalize(m_stmt); }

bool NativeStatement::exec(const QVariantList &values)
{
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
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_reset(m_stmt);
        return false;
    }
    sqlite3_reset(m_stmt);
    return true;
}

void NativeStatement::noteBind(int rc, int index)
{
    if (rc == SQLITE_OK || !m_bindError.isEmpty())
        return;
    m_bindError = QStringLiteral("cannot bind value %1: %2").arg(index).arg(QString::fromUtf8(sqlite3_errstr(rc)));
}

void NativeStatement::bindText(int index, const QString &text)
{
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
    noteBind(sqlite3_bind_text16(m_stmt, index, text.utf16(), int(bytes), SQLITE_STATIC), index);
}

void NativeStatement::bindUtf8(int index, const QByteArray &text)
{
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
    noteBind(sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_STATIC), index);
}

void NativeStatement::bindInt(int index, qint64 value)
{
    if (m_stmt)
        noteBind(sqlite3_bind_int64(m_stmt, index, value), index);
}

bool NativeStatement::step()
{
    if (!m_stmt)
        return false;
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

bool NativeStatement::next()
{
    if (!m_stmt)
        return false;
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
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_reading = false;
}

int NativeStatement::columnIndex(const char *name) const
{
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
    if (!m_stmt || column < 0 || column >= sqlite3_data_count(m_stmt))
        return QString();
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return QString::number(sqlite3_column_double(m_stmt, column), 'g', QLocale::FloatingPointShortest);
    case SQLITE_BLOB: {
        const char *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    default: {
        const auto *data = static_cast<const QChar *>(sqlite3_column_text16(m_stmt, column));
        return QString(data, sqlite3_column_bytes16(m_stmt, column) / qsizetype(sizeof(QChar)));
    }
    }
}

qint64 NativeStatement::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : -1; }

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
    return s.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}
