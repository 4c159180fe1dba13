#pragma once
// A data source's connection string (CONN_STR), understood: an ODBC string
// (DSN=…; or Driver={…};…), a URL for a native driver (postgresql://,
// mysql:// or mariadb://, sqlite:///path), or an ADO string from a catalog made
// on Windows (Provider=…;Data Source=…;…), translated where a Linux driver
// matches. Passwords never appear in what this module reports.
#include "common/result.h"

#include <QMap>
#include <QString>

namespace livedb {

struct ConnTarget {
    enum Kind { Odbc, PostgreSql, MySql, Sqlite };
    Kind kind = Odbc;
    QString qtDriver;   // QODBC, QPSQL, QMYSQL, QSQLITE
    QString host;       // host name, or the folder of a Unix socket
    int port = -1;
    QString database;   // database name; for QODBC the ODBC string without its password
    QString user;
    QString password;   // from the string itself, when it holds one
    QString schema;     // PostgreSQL: the schema to read (empty: the search path)
    QString filePath;   // SQLite file; an Access file (DBQ=) read over ODBC
    QMap<QString, QString> options; // further driver options
};

// Why a string cannot be used names what to install or how to write it.
// oracleOdbcDriver: the Oracle ODBC driver named in the settings, for
// OraOLEDB/MSDAORA strings (empty: such strings are refused with that advice).
[[nodiscard]] Result<ConnTarget> parseConnStr(const QString &connStr, const QString &oracleOdbcDriver = QString());

// The text with every password it carries replaced by "***": Password=/PWD=
// values of ODBC and ADO strings, the password part of a URL.
QString maskSecrets(const QString &text);

} // namespace livedb
