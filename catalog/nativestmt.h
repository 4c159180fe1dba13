#pragma once
// Prepared statements on the native handle of a catalog connection, for bulk
// writes (an import writes hundreds of thousands of rows in one transaction).
// Values are always bound, never pasted into the text.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

class NativeStatement {
public:
    NativeStatement(const QSqlDatabase &db, const char *sql);
    ~NativeStatement();
    NativeStatement(const NativeStatement &) = delete;
    NativeStatement &operator=(const NativeStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // Binds the values in order (a null QString or an invalid QVariant binds NULL) and runs the statement.
    bool exec(const QVariantList &values);
    QString errorText() const { return m_error; }
    // The statement with its values written in, for messages to the user.
    QString displayText(const QVariantList &values) const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    QString m_error;
};

// The value as the catalog stores text: trimmed, and NULL when nothing is left.
QVariant storedText(const QString &value);
