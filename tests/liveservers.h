#pragma once
// The database servers the live-database tests read: a PostgreSQL and a
// MariaDB server of this test binary's own, each in a fresh folder of the
// test's temporary root, reachable only over a Unix socket in that folder (no
// TCP port, so test binaries running side by side never meet). Run as root,
// the servers run as the unprivileged users "postgres" and "mysql". Each
// server starts the first time a test asks for it and stops when the test
// binary ends (or dies: the servers get a signal when their parent goes).
#include "common/result.h"

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace liveservers {

class Server {
public:
    virtual ~Server();
    // Starts the server unless it runs. The programs being missing is told
    // apart by programsMissing(): then a test skips; any other failure fails it.
    [[nodiscard]] virtual Result<void> start() = 0;
    virtual void stop() = 0;
    bool isRunning() const { return m_running; }
    bool programsMissing() const { return !m_missing.isEmpty(); }
    // What is missing, for the test's skip message.
    QString missingText() const { return m_missing; }
    // The folder of the server's Unix socket.
    QString socketFolder() const { return m_socketFolder; }

protected:
    bool m_running = false;
    QString m_missing;
    QString m_folder;       // the server's own folder (data, socket, log)
    QString m_socketFolder;
    QProcess *m_process = nullptr;
};

class PostgresServer : public Server {
public:
    ~PostgresServer() override;
    Result<void> start() override;
    void stop() override;
    // postgresql://USER@/DB?host=SOCKETFOLDER (and a password when given).
    QString url(const QString &database, const QString &user = QStringLiteral("postgres"),
                const QString &password = QString()) const;
    // Runs SQL text (or a script file) with psql in a database, stopping at the first error.
    [[nodiscard]] Result<void> sql(const QString &database, const QString &statements);
    [[nodiscard]] Result<void> sqlFile(const QString &database, const QString &path);
    // The rows of a query as psql prints them (fields split at tabs; NULL as an empty text).
    [[nodiscard]] Result<QList<QStringList>> rows(const QString &database, const QString &query);
    QString binFolder() const { return m_bin; }

private:
    QString m_bin; // folder of initdb, postgres, psql, pg_dump
};

class MariaDbServer : public Server {
public:
    ~MariaDbServer() override;
    Result<void> start() override;
    void stop() override;
    QString socketPath() const;
    // mariadb://USER@localhost/DB?socket=SOCKET (and a password when given).
    QString url(const QString &database, const QString &user = QStringLiteral("root"),
                const QString &password = QString()) const;
    [[nodiscard]] Result<void> sql(const QString &database, const QString &statements);
    [[nodiscard]] Result<void> sqlFile(const QString &database, const QString &path);
    // The rows of a query as the mariadb client prints them (NULL as an empty text).
    [[nodiscard]] Result<QList<QStringList>> rows(const QString &database, const QString &query);
};

// The shared servers of this test binary.
PostgresServer &postgres();
MariaDbServer &mariadb();
// Stops both (tests call it from cleanupTestCase; it also runs at exit).
void stopAll();

// A file of the shared corpus of sample databases (its db/ folder); empty
// when the corpus is not beside the checkout.
QString corpusFile(const QString &relativePath);

// Starts the server, loads RuoYi-Vue-Plus into its database "ry_vue" (once),
// and makes a login "ry" with the password "Ry-secret-1" for it.
[[nodiscard]] Result<void> loadRuoYi(PostgresServer &server);
[[nodiscard]] Result<void> loadRuoYi(MariaDbServer &server);

// What information_schema (and, for PostgreSQL's comments, pg_description)
// says of RuoYi-Vue-Plus's tables, asked through the server's own client,
// sorted: "name|description" per table (the name when there is no comment),
// "table|column|type|length|precision|scale|nullable(1/0)|default|key(1/0)|description|position"
// per column. The length is the character length or else the numeric
// precision; MariaDB's defaults are read as values (unquoted, NULL for none).
QStringList ruoYiTables(PostgresServer &server);
QStringList ruoYiTables(MariaDbServer &server);
QStringList ruoYiColumns(PostgresServer &server);
QStringList ruoYiColumns(MariaDbServer &server);

} // namespace liveservers

// In a test function: the server running (the test skips when its programs
// or the corpus are missing, and fails when it does not start).
#define LIVESERVERS_REQUIRE(server, loaded)                                                                 \
    do {                                                                                                       \
        const Result<void> started_ = (server).start();                                                        \
        if ((server).programsMissing())                                                                        \
            QSKIP(qPrintable((server).missingText()));                                                         \
        QVERIFY2(started_.has_value(), qPrintable(started_.error()));                                          \
        if (loaded) {                                                                                          \
            if (liveservers::corpusFile(QStringLiteral("MANIFEST.tsv")).isEmpty())                             \
                QSKIP("the corpus of sample databases is not beside this checkout");                           \
            const Result<void> loaded_ = liveservers::loadRuoYi(server);                                       \
            QVERIFY2(loaded_.has_value(), qPrintable(loaded_.error()));                                        \
        }                                                                                                      \
    } while (false)
