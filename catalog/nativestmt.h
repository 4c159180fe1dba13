#pragma once
// Prepared statements on the native handle of a catalog connection, for bulk
// writes (an import writes hundreds of thousands of rows in one transaction)
// and for reads run many times (a model's export reads every table's rows).
// Values are always bound, never pasted into the text. On a PostgreSQL
// catalog the statement is prepared there (see pgstatement.h); the row of an
// INSERT ... RETURNING rowid is then its lastInsertRowId().
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
class PgStatement;

class NativeStatement {
public:
    NativeStatement(const QSqlDatabase &db, const char *sql);
    ~NativeStatement();
    NativeStatement(const NativeStatement &) = delete;
    NativeStatement &operator=(const NativeStatement &) = delete;

    bool isValid() const;
    // Binds the values in order (a null QString or an invalid QVariant binds NULL) and runs the statement.
    bool exec(const QVariantList &values);
    // Binding one by one (1-based), for bulk loops: the texts must stay alive until step().
    // A null QString binds NULL. A value that cannot be bound (too long for the
    // catalog, out of memory) makes the next step() fail with the reason, so
    // that a text is never stored as NULL in its place.
    void bindText(int index, const QString &text);
    void bindInt(int index, qint64 value);
    // UTF-8 text, bound as it is (no copy, no conversion); a null view binds
    // NULL. The bytes must stay alive until step().
    void bindUtf8(int index, QByteArrayView text);
    // Runs the statement with the values bound since the last step; false on a
    // bind or step error (errorText() tells which).
    bool step();
    // Reading: bind the values (bindText, bindInt), then each next() moves to
    // the following row of the result. It is false after the last row, when
    // the statement is reset so that it can be bound and read again, and on
    // an error, which errorText() then tells (it is empty after a reading
    // that ended well). reset() ends a reading before its last row.
    bool next();
    void reset();
    // Position of a result column by name (letter case ignored), -1 when there is none.
    int columnIndex(const char *name) const;
    // A column of the current row read as text, as the Qt driver of the
    // catalog gives it: NULL as a null text, a number in its decimal form, a
    // blob as UTF-8. An index out of range reads as a null text.
    QString text(int column) const;
    // Row id of the last row inserted on this connection.
    qint64 lastInsertRowId() const;
    QString errorText() const { return m_error; }
    // The statement with its values written in, for messages to the user.
    QString displayText(const QVariantList &values) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    // On a PostgreSQL catalog: the statement there, and the row being read.
    std::unique_ptr<PgStatement> m_pg;
    int m_pgRow = -1;
    void noteBind(int rc, int index);

    QString m_sql;
    QString m_error;
    QString m_bindError; // the first failed bind since the last step
    bool m_reading = false; // next() has returned a row and not yet the end
};

// The native handle of an SQLite connection; nullptr for any other.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
// The libpq connection under a PostgreSQL connection (a PGconn); nullptr for any other.
pg_conn *pgConnection(const QSqlDatabase &db);

// The value as the catalog stores text: trimmed, and NULL when nothing is left.
QVariant storedText(const QString &value);
// The same as a string: a null QString stands for NULL.
QString storedString(const QString &value);
