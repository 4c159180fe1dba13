#pragma once
// One thread's connection to a data source. A Qt SQL connection is used only on
// the thread that opened it, so every thread that reads a live database (the
// window's thread, a job's worker) opens a session of its own from the same
// data source. A statement runs at most the session's time-out (10 s).
#include "common/result.h"
#include "livedb/conntarget.h"
#include "livedb/queryrunner.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace livedb {

// A configured data source (DB_SRC) with the password it needs, which is never
// part of the stored text unless the user asked for that.
struct DataSourceDef {
    QString key;     // CONN_KEY
    QString connStr; // CONN_STR
    QString dbType;  // DB_TYPE
    QString password; // from the keyring, the user or the stored string; never logged
    // The ODBC driver that stands in for Oracle's OLE DB providers of an ADO
    // string; empty: the one named in the settings ("oracle_odbc_driver").
    QString oracleOdbcDriver;
};

class LiveSession {
public:
    ~LiveSession();
    LiveSession(const LiveSession &) = delete;
    LiveSession &operator=(const LiveSession &) = delete;

    // Opens a connection on the calling thread; why not in a message that
    // names the source and never its password.
    // writable: for the user's own statements, which may change rows (a
    // SQLite file is otherwise opened read-only).
    [[nodiscard]] static Result<std::unique_ptr<LiveSession>> open(const DataSourceDef &source, int timeoutMs = 10000,
                                                                   bool writable = false);

    const DataSourceDef &source() const { return m_source; }
    const ConnTarget &target() const { return m_target; }
    QString dbType() const { return m_source.dbType; }
    // The connection (invalid for a family read without one, such as an Access file read directly).
    QSqlDatabase database() const;
    // Runs statements on this session's connection, within the time-out.
    QueryRunner &runner();
    // The server's own version text (for "test connection").
    [[nodiscard]] Result<QString> serverVersion();
    // MariaDB rather than MySQL, for a session of the MySQL family.
    bool isMariaDb() const { return m_mariaDb; }

private:
    LiveSession() = default;
    DataSourceDef m_source;
    ConnTarget m_target;
    QString m_connectionName;
    std::unique_ptr<QueryRunner> m_runner;
    bool m_mariaDb = false;
};

} // namespace livedb
