#pragma once
// Catalogs kept in PostgreSQL, for a team sharing one dictionary.
//
// A location is postgresql://USER@HOST:PORT/DATABASE?schema=SCHEMA (a Unix
// socket's folder may stand in ?host=FOLDER). The password is best left out:
// libpq then takes it from PGPASSWORD or ~/.pgpass. A location with a password
// is accepted on the command line and in TABULORIX_CATALOG, never from the
// settings file, and no message shows it.
//
// The catalog's tables there have the shape of the SQLite catalog made from
// db1.txt (read from that file, so there is one description of them), with
// texts unbounded as SQLite keeps them, and a "rowid" column on the table and
// column rows numbering them in the order they were written.
#include "common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>

namespace catalog {

struct PgLocation {
    QString host; // a host name, or the folder of a Unix socket
    int port = -1;
    QString database, user, password;
    QString schema = QStringLiteral("public");
};

// The location understood, or why it cannot be used (its password not shown).
[[nodiscard]] Result<PgLocation> parsePgLocation(const QString &location);
// The location as messages show it: its password replaced by "***".
QString shownLocation(const QString &location);

// Where the password of a location without one comes from when PGPASSWORD
// is not set either: the keyring of the user, asked by what the program set
// here when it started (nothing by default; libpq then reads ~/.pgpass). The
// lookup gets pgPasswordKey(location) and may be called on any thread.
using PgPasswordLookup = std::function<std::optional<QString>(const QString &key)>;
void setPgPasswordLookup(PgPasswordLookup lookup);
// The name a location's password is kept under: "catalog " and the location
// without its password, query items in a fixed order.
QString pgPasswordKey(const QString &location);

// Whether the connection is to a catalog in PostgreSQL.
bool isPostgres(const QSqlDatabase &db);

// Opens a connection called name to the catalog at a postgresql:// location,
// on the calling thread. With create, a schema without the catalog's tables
// gets them (and the schema itself is made when missing); without, such a
// schema is refused. On failure the message for the user.
[[nodiscard]] Result<QSqlDatabase> openPgCatalog(const QString &location, const QString &name, bool create);

// Whether the table's rows are numbered (rowid) in the order they were
// written: the table and column rows.
bool isNumberedTable(const QString &table);

// The statements making the catalog's tables in PostgreSQL, from the tables
// of the SQLite template at templateFile.
[[nodiscard]] Result<QStringList> pgCatalogDdl(const QString &templateFile);

// Rows written into one table of a PostgreSQL connection by COPY, many at a
// time. Values are QVariants: an invalid or null one is NULL, the others go as
// their text.
class PgCopy {
public:
    PgCopy(const QSqlDatabase &db, const QString &table, const QStringList &columns);
    ~PgCopy();
    PgCopy(const PgCopy &) = delete;
    PgCopy &operator=(const PgCopy &) = delete;

    bool add(const QVariantList &row);
    // A row of UTF-8 texts (a null view is NULL).
    bool addFields(std::initializer_list<QByteArrayView> row);
    // Ends the copy; false with errorText() when the server refused a row.
    bool finish();
    QString errorText() const { return m_error; }

private:
    bool flush();

    void *m_conn = nullptr; // PGconn
    QByteArray m_buffer;
    QString m_error;
    bool m_started = false;
    bool m_streaming = false; // the column rows' COPY is open
};

// The table and column rows of a model written into a PostgreSQL catalog by
// COPY. Rows are numbered here, from the sequences' next values on: the
// session writing them holds the catalog's writer lock (see
// dialect::writeLockSql), so no one else takes numbers meanwhile, and the
// sequences are set past the numbers used when the rows are sent. Column rows
// stream to the server as they come (it stores them while the file is still
// being read); table rows and diagram links wait in memory. flush() ends the
// stream and sends the rest; it must come before any other statement.
class PgBulkRows {
public:
    explicit PgBulkRows(const QSqlDatabase &db);
    // Ends an open stream without keeping it (the transaction then rolls back).
    ~PgBulkRows();
    PgBulkRows(const PgBulkRows &) = delete;
    PgBulkRows &operator=(const PgBulkRows &) = delete;
    // The rows' numbers, or -1 when the numbers could not be had (errorText()).
    qint64 addTable(QByteArrayView model, QByteArrayView code, QByteArrayView name, QByteArrayView memo);
    // texts: TABLE_NAME .. IS_PKEY (ten), then the order, precision and scale.
    qint64 addColumn(QByteArrayView model, const QByteArrayView (&texts)[10], qint64 order, qint64 precision, qint64 scale);
    // A diagram's link to a table it shows (PDM_PDIAGRAMS_TABLE); null texts are NULL.
    bool addLink(const QString &model, const QString &diagram, const QString &table);
    bool flush();
    QString errorText() const { return m_error; }

private:
    bool start();
    bool send(const char *table, const char *columns, QByteArray &rows);
    bool stream(); // sends the column rows waiting, opening their COPY first
    bool endStream();

    QSqlDatabase m_db;
    bool m_started = false;
    bool m_streaming = false; // the column rows' COPY is open
    qint64 m_nextTable = -1, m_nextColumn = -1;
    QByteArray m_tables, m_columns, m_links;
    QString m_error;
};

} // namespace catalog
