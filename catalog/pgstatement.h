#pragma once
// A prepared statement on the libpq connection under a PostgreSQL catalog
// connection: what NativeStatement is on SQLite, with the same ? placeholders
// (made $1, $2, ... here) and the same reading of values as text. An INSERT
// that ends in RETURNING gives the number of its row.
#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>

#include <vector>

class PgStatement {
public:
    // Null when the connection is not a PostgreSQL one.
    static PgStatement *create(const QSqlDatabase &db, const char *sql);
    ~PgStatement();
    PgStatement(const PgStatement &) = delete;
    PgStatement &operator=(const PgStatement &) = delete;

    bool isValid() const { return m_prepared; }
    void bind(int index, QByteArrayView utf8); // a null view binds NULL
    // Runs the statement with the values bound; a reading keeps its rows.
    bool run();
    int rows() const;
    int columnIndex(const char *name) const;
    // The value at row, column as text; null for NULL or out of range.
    QString text(int row, int column) const;
    // The same as the bytes of the result (UTF-8), valid until the next run;
    // a null view for NULL or out of range.
    QByteArrayView bytes(int row, int column) const;
    void clearResult();
    qint64 returned() const { return m_returned; }
    QString errorText() const { return m_error; }

private:
    PgStatement(void *conn, const char *sql);

    void *m_conn = nullptr;   // PGconn
    void *m_result = nullptr; // PGresult of the last run
    QByteArray m_name;
    bool m_prepared = false;
    int m_params = 0;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    std::vector<QByteArray> m_columns; // the result's column names
    qint64 m_returned = -1;
    QString m_error;
};
