#pragma once
// The configured data sources (catalog table DB_SRC): lookup, list, add,
// change, rename and delete, each change in a transaction of its own; the
// password of a source kept apart from its stored connection string; and the
// connection strings the connection editor writes and reads back.
//
// Every value goes into the statements as a bound value. Where a failed change
// is shown to the user, it is shown as the statement with its values written
// in, as the user would read it, and with every password masked.
#include "common/result.h"
#include "livedb/livesession.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace livedb {

// One data source as a lookup returns it.
struct DbSrc {
    QString connKey;
    QString connStr;
    QString dbType;
    bool notFound = false; // the query ran and found no row
};

// The database types both editors offer, in their order.
QStringList dbSrcTypes();
// Longest name (CONN_KEY) and type (DB_TYPE) the catalog keeps.
constexpr int kDbSrcNameMax = 100;
constexpr int kDbSrcTypeMax = 50;

class DataSourceRepository {
public:
    explicit DataSourceRepository(const QSqlDatabase &db) : m_db(db) {}

    // The source of that name; notFound when there is none; why not when the
    // lookup itself fails.
    [[nodiscard]] Result<DbSrc> findDbSrc(const QString &name) const;
    // The names of all sources, in CONN_KEY order.
    [[nodiscard]] Result<QStringList> names() const;

    // Changes, each in its own transaction. Names, strings and types are stored
    // trimmed, a blank one as NULL. On failure the error is the statement as
    // the user reads it (values written in, passwords masked) followed by a
    // comment line with the database's reason; nothing is changed.
    [[nodiscard]] Result<void> insert(const QString &name, const QString &connStr, const QString &dbType) const;
    // Sets the name (a rename when it differs from oldName), type and string.
    [[nodiscard]] Result<void> update(const QString &oldName, const QString &name, const QString &connStr,
                                      const QString &dbType) const;
    [[nodiscard]] Result<void> remove(const QString &name) const;

private:
    QSqlDatabase m_db;
};

// The lookup as the windows use it: when the query itself fails, says so in
// a message box and returns an empty record without notFound.
DbSrc findDbSrc(const QSqlDatabase &db, const QString &name);
// CONN_STR and DB_TYPE of a source; empty when there is none.
QString dbSrcConnStr(const QSqlDatabase &db, const QString &name);
QString dbSrcType(const QSqlDatabase &db, const QString &name);

// ---- passwords in connection strings ---------------------------------------------------

// A connection string without its password, and the password it carried.
struct SplitConnStr {
    QString connStr;
    QString password;
    bool hadPassword = false;
};
// Takes the password out of an ODBC or ADO string (PWD=, Password=) or a URL
// (user:password@); the rest of the string is left as it was written.
SplitConnStr takePassword(const QString &connStr);
// The string with this password put in (an empty password leaves it as it is):
// as user:password@ in a URL, as PWD= in an ODBC string, as Password= in an ADO string.
QString withPassword(const QString &connStr, const QString &password);
// The user the string names (UID=, User ID=, user@ of a URL); empty when none.
QString connStrUser(const QString &connStr);

// ---- saving and connecting ---------------------------------------------------------------

// Where a source's password was put when it was saved.
enum class PasswordPlace {
    None,    // no password given
    Keyring, // the desktop's Secret Service
    Memory,  // no keyring runs: kept for this run only, asked again next time
    Catalog, // in CONN_STR, as the user asked
};

struct DataSourceSave {
    QString oldName;   // empty: a new source; otherwise the source changed (and maybe renamed)
    QString name;
    QString dbType;
    QString connStr;   // as typed; a password in it is taken out unless storeInCatalog
    QString password;  // a password given apart from the string (the connection editor's)
    bool storeInCatalog = false; // keep the password in CONN_STR, unencrypted
};

// What became of a saved source's password.
struct SaveOutcome {
    PasswordPlace place = PasswordPlace::None;
    QString passwordProblem; // the row is written, but the keyring failed (the password is kept for this run)
};

// Writes the source's row and puts its password where it belongs: with
// storeInCatalog into CONN_STR, else into the keyring (or this run's memory).
// A rename moves the kept password with the row; a password given again
// replaces the kept one, an empty one leaves it. The error is the
// repository's (the failed statement); nothing is then changed.
[[nodiscard]] Result<SaveOutcome> saveDataSource(const QSqlDatabase &db, const DataSourceSave &save);
// Deletes the source's row and its kept password; the value is a note when the
// row went but the keyring could not forget the password (empty when all went).
[[nodiscard]] Result<QString> deleteDataSource(const QSqlDatabase &db, const QString &name);

// The source as a connection needs it, with its password: from the stored
// string, the keyring or this run's memory; when none is known and the string
// names a user, asked through the prompter when mayAsk (and kept for the run).
// Call on the user-interface thread. Fails with a message naming the source,
// never its password.
[[nodiscard]] Result<DataSourceDef> dataSourceDef(const QSqlDatabase &db, const QString &name, bool mayAsk);

// ---- the connection editor's strings ------------------------------------------------------

struct ConnFields {
    enum Kind { PostgreSql, MySql, SqliteFile, AccessFile, SqlServer, Oracle, OtherOdbc };
    Kind kind = PostgreSql;
    QString host;
    QString port;      // empty: the driver's default
    QString database;  // database name; the service name for Oracle
    QString user;
    QString password;
    QString file;      // SQLite and Access files
    QString raw;       // the whole ODBC string for OtherOdbc
    bool operator==(const ConnFields &) const = default;
};

// The connection string of the fields: a URL for PostgreSQL, MySQL/MariaDB and
// SQLite, an ODBC string for the others (oracleDriver names the Oracle ODBC
// driver). The password goes in only when withPasswordInside.
QString buildConnStr(const ConnFields &fields, const QString &oracleDriver, bool withPasswordInside);
// The fields of a string the editor wrote (or one alike); any other string is
// OtherOdbc with the string as raw (without its password). A password in the
// string is read into password. An Oracle string is one for oracleDriver.
ConnFields readConnStr(const QString &connStr, const QString &oracleDriver);
// The Oracle ODBC driver named in the settings ("oracle_odbc_driver"), or
// "Oracle" when none is.
QString oracleOdbcDriver();

} // namespace livedb
