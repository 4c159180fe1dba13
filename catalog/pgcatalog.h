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
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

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

// Whether the connection is to a catalog in PostgreSQL.
bool isPostgres(const QSqlDatabase &db);

// Opens a connection called name to the catalog at a postgresql:// location,
// on the calling thread. With create, a schema without the catalog's tables
// gets them (and the schema itself is made when missing); without, such a
// schema is refused. On failure the message for the user.
[[nodiscard]] Result<QSqlDatabase> openPgCatalog(const QString &location, const QString &name, bool create);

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
    // Ends the copy; false with errorText() when the server refused a row.
    bool finish();
    QString errorText() const { return m_error; }

private:
    bool flush();

    void *m_conn = nullptr; // PGconn
    QByteArray m_buffer;
    QString m_error;
    bool m_started = false;
};

} // namespace catalog
