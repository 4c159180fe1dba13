/*
 * Runs a private PostgreSQL and a private MariaDB server for the tests and talks to them only
 * through their command-line clients over a Unix socket. The unnamed-namespace helpers prepare
 * folders under one lazily made temporary root, build setpriv command lines, run short client
 * commands to completion and launch long-running servers that append their output to a log. Each
 * start() finds the programs, initializes a data folder, launches the server and polls with its
 * client until a query succeeds. url(), sql(), sqlFile() and rows() rely on the folders that
 * start() sets. The loaders and schema readers work on the shared servers from postgres() and
 * mariadb() and turn query output into sorted, comparable lines.
 */
#include "liveservers.h"

#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace liveservers {

namespace {

// Uses the effective uid. It decides both whether folders are chowned and whether setpriv switches
// user.
bool runningAsRoot() { return ::geteuid() == 0; }

// The program found on PATH or in one of the folders; empty when none has it.
QString findProgram(const QString &name, const QStringList &folders = {})
{
    // The folders are tried in the given order before PATH, so a program in the first listed
    // folder wins over one on PATH. A file that exists but is not executable is passed over.
    for (const QString &f : folders) {
        const QString p = f + QLatin1Char('/') + name;
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return QStandardPaths::findExecutable(name);
}

// Makes the folder the server user's (when running as root) and private.
bool giveFolder(const QString &path, const char *user)
{
    // mkpath also succeeds when the folder already exists, so a folder left by an earlier start()
    // is reused with its content.
    if (!QDir().mkpath(path))
        return false;
    const QByteArray p = QFile::encodeName(path);
    if (runningAsRoot()) {
        // When not running as root, no ownership change is tried and the folder stays this user's.
        // That matches asUser(), which then runs the server as this user too.
        const passwd *pw = ::getpwnam(user);
        if (!pw || ::chown(p.constData(), pw->pw_uid, pw->pw_gid) != 0)
            return false;
    }
    // With mode 0700, only the owner (the server user, or this user) can enter or list the folder.
    return ::chmod(p.constData(), 0700) == 0;
}

// The server users must be able to pass through the test's private root
// folder to reach their own folders; they get passage only, not a listing.
void openPassage(const QString &folder)
{
    // canonicalPath() is empty for a path that does not exist, and the loop guard then treats it
    // as having nothing to open.
    const QString top = QDir(testenv::root()).canonicalPath();
    QString f = QDir(folder).canonicalPath();
    // Walks from the folder up through its parents to the test root, e.g. R/srv/pg, then R/srv,
    // then R, where R is the canonical test root. A folder outside that root is left alone.
    while (!top.isEmpty() && f.startsWith(top)) {
        struct stat st {};
        const QByteArray p = QFile::encodeName(f);
        // Only folders that this user owns and that lack the others' execute bit are changed. The
        // existing permission bits are kept and only S_IXOTH is added, so no read or write right
        // is granted.
        if (::stat(p.constData(), &st) == 0 && st.st_uid == ::geteuid() && !(st.st_mode & S_IXOTH))
            ::chmod(p.constData(), (st.st_mode & 07777) | S_IXOTH);
        if (f == top)
            break;
        // path() of a folder is its parent, so each pass climbs one level until it reaches the
        // root.
        f = QFileInfo(f).path();
    }
}

// The command line that runs a program as the server user, ending with the
// server when this process ends.
QStringList asUser(const char *user, const QString &program, const QStringList &args)
{
    // Without root there is no user to switch to. setpriv then only arranges that the server gets
    // SIGKILL when its parent dies.
    if (!runningAsRoot())
        return QStringList{QStringLiteral("setpriv"), QStringLiteral("--pdeathsig=KILL"), QStringLiteral("--"), program} + args;
    // As root, setpriv sets the real and effective uid and gid to the named user and loads that
    // user's supplementary groups before running the program.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(QLatin1String(user)),
                       QStringLiteral("--regid=%1").arg(QLatin1String(user)), QStringLiteral("--init-groups"),
                       QStringLiteral("--pdeathsig=KILL"), QStringLiteral("--"), program}
         + args;
}

QProcessEnvironment serverEnvironment(const QString &home)
{
    // Starts from this process's environment so PATH and the like stay; only the four entries
    // below are overridden.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and TMPDIR point into the server's own folder, which the server user can write. LANG
    // and LC_ALL match the C.UTF-8 locale that initdb is given.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TMPDIR"), home);
    return env;
}

// Runs a command to its end; its output when it fails (and in *output when asked).
Result<void> runToEnd(const QStringList &command, const QProcessEnvironment &env, const QByteArray &input = {},
                      int timeoutMs = 180000, const QString &workDir = QString(), QByteArray *output = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // When output is asked for, stdout is kept apart so only it is returned. Otherwise stderr is
    // merged in, so a failure message shows both streams in the order they came.
    p.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(command.first(), command.mid(1));
    // The child gets 10 seconds to start. A missing or non-executable program fails here with
    // QProcess's error text.
    if (!p.waitForStarted(10000))
        return ResultError(QStringLiteral("cannot start %1: %2").arg(command.first(), p.errorString()));
    if (!input.isEmpty())
        p.write(input);
    // Closing the write channel, even with no input, gives the child end-of-file, so a client
    // reading statements from stdin finishes instead of waiting.
    p.closeWriteChannel();
    // On timeout the child is killed and given 5 more seconds to be reaped. The default timeout of
    // 180000 ms is three minutes.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return ResultError(QStringLiteral("%1 did not finish in time").arg(command.join(QLatin1Char(' '))));
    }
    // A crash counts as a failure, and so does a non-zero exit code. The message keeps the last
    // 3000 characters of what the child wrote: stdout (or the merged stream) first, then stderr.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ResultError(QStringLiteral("%1 failed (%2):\n%3")
                               .arg(command.join(QLatin1Char(' ')))
                               .arg(p.exitCode())
                               .arg(QString::fromUtf8(p.readAll() + p.readAllStandardError()).right(3000)));
    // *output is filled only on success; on failure it is left as it was.
    if (output)
        *output = p.readAllStandardOutput();
    return resultOk();
}

QList<QStringList> splitRows(const QByteArray &out)
{
    QList<QStringList> rows;
    // Empty lines are skipped, so a result row that prints as an empty line is dropped. Each
    // remaining line is split at every tab, keeping the empty fields between adjacent tabs.
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char('\t'));
    return rows;
}

QString serversRoot()
{
    // The root is made once per process and shared by both servers; each server adds its own
    // sub-folder.
    static QString root;
    if (root.isEmpty()) {
        // Short: a socket's path must stay under 108 bytes.
        auto *dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/srv-XXXXXX")); // lives to the end
        // The QTemporaryDir is never deleted, so the folder is not removed while the servers may
        // still use it.
        root = dir->path();
        ::chmod(QFile::encodeName(root).constData(), 0711);
        // The chmod to 0711 just before this lets others pass through to the server sub-folders
        // without listing the root. openPassage then opens the folders above it, up to the test
        // root.
        openPassage(root);
    }
    return root;
}

// Sends the signal and waits for the server to end; kills it when it takes too long.
void stopProcess(QProcess *&process, int signal, bool &running)
{
    // The pointer is taken by reference so the caller's member becomes null. A null pointer or a
    // finished process only clears the running flag, so a second call is harmless.
    if (process) {
        // The caller's signal is sent with kill(), since QProcess itself can only send SIGTERM or
        // SIGKILL.
        if (process->state() != QProcess::NotRunning) {
            ::kill(pid_t(process->processId()), signal);
            // The server has 30 seconds to shut down. After that it gets SIGKILL and 5 more
            // seconds.
            if (!process->waitForFinished(30000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        // The QProcess is deleted even if the process has not finished within those 5 seconds.
        delete process;
        process = nullptr;
    }
    running = false;
}

// Starts a long-running server process; null when it cannot start. The
// server also ends when this process dies (setpriv's parent-death signal).
QProcess *startServer(const QStringList &command, const QProcessEnvironment &env, const QString &logFile)
{
    auto *p = new QProcess;
    p->setProcessEnvironment(env);
    // Both streams append to the same log, so the file also keeps text from earlier starts, and
    // tail() may show that text. MariaDB's --log-error names this same file.
    p->setStandardOutputFile(logFile, QIODevice::Append);
    p->setStandardErrorFile(logFile, QIODevice::Append);
    p->start(command.first(), command.mid(1));
    // On failure the QProcess is deleted and null is returned; otherwise the caller owns the
    // returned process.
    if (!p->waitForStarted(10000)) {
        delete p;
        return nullptr;
    }
    return p;
}

// waitForFinished(0) lets QProcess notice an exit that state() has not yet seen, since no event
// loop runs while the readiness loops sleep. A null pointer counts as exited.
bool exited(QProcess *p) { return !p || p->state() == QProcess::NotRunning || p->waitForFinished(0); }

QString tail(const QString &path)
{
    QFile f(path);
    // Returns the last 3000 bytes of the log, or an empty text when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
}

} // namespace

Server::~Server() = default;

// ---- PostgreSQL -------------------------------------------------------------------------

PostgresServer::~PostgresServer() { stop(); }

Result<void> PostgresServer::start()
{
    // A running server is reused as it is; its folder and data are not set up again.
    if (m_running)
        return resultOk();
    // The versioned folder Debian keeps out of PATH, newest first.
    QStringList folders;
    for (const QString &v : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
        folders << QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
    const QString initdb = findProgram(QStringLiteral("initdb"), folders);
    const QString postgresBin = findProgram(QStringLiteral("postgres"), folders);
    // A missing program or, as root, a missing postgres user sets m_missing. That makes
    // programsMissing() true, so the test macro skips the test rather than failing it.
    if (initdb.isEmpty() || postgresBin.isEmpty() || findProgram(QStringLiteral("setpriv")).isEmpty()
        || (runningAsRoot() && !::getpwnam("postgres"))) {
        m_missing = QStringLiteral("PostgreSQL server programs (initdb, postgres, the user postgres) are not "
                                   "installed: install postgresql to run this test");
        return ResultError(m_missing);
    }
    // psql is expected beside initdb in this folder; sql(), rows() and the readiness check all
    // call it from there.
    m_bin = QFileInfo(initdb).path();
    m_folder = serversRoot() + QStringLiteral("/pg");
    // The socket lives in the server's own folder. The path stays short because serversRoot() is
    // short.
    m_socketFolder = m_folder;
    if (!giveFolder(m_folder, "postgres"))
        return ResultError(QStringLiteral("cannot prepare the folder %1 for the user postgres").arg(m_folder));
    const QProcessEnvironment env = serverEnvironment(m_folder);
    const QString data = m_folder + QStringLiteral("/data");
    // initdb runs as the server user with trust authentication, UTF8 encoding and the C.UTF-8
    // locale, and --no-sync skips flushing to disk. The working folder is one that user can enter.
    Result<void> r = runToEnd(asUser("postgres", initdb,
                                     {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
                                      QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                                      QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")}),
                              env, {}, 180000, m_folder);
    if (!r)
        return r;
    // The superuser logs in without a password; every other login needs its own.
    const QByteArray hba = "local all postgres trust\nlocal all all scram-sha-256\n";
    {
        // The file that initdb wrote is replaced whole; a short write counts as a failure.
        QFile f(data + QStringLiteral("/pg_hba.conf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(hba) != hba.size())
            return ResultError(QStringLiteral("cannot write pg_hba.conf"));
    }
    const QString log = m_folder + QStringLiteral("/server.log");
    // An empty listen_addresses turns off TCP, so the socket folder given with -k is the only way
    // in. fsync, synchronous_commit and full_page_writes are off, trading crash safety for speed.
    m_process = startServer(asUser("postgres", postgresBin,
                               {QStringLiteral("-D"), data, QStringLiteral("-k"), m_socketFolder, QStringLiteral("-c"),
                                QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"),
                                QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                                QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                                QStringLiteral("max_locks_per_transaction=1024")}),
                        env, log);
    if (!m_process)
        return ResultError(QStringLiteral("cannot start postgres: ") + tail(log));
    // Set before the readiness wait so that stop() also cleans up the process when the wait fails.
    m_running = true;
    // Ready once a client gets in.
    const QString psql = m_bin + QStringLiteral("/psql");
    QElapsedTimer t;
    t.start();
    // Polls for up to 60 seconds in 100 ms steps, and each psql try has 10 seconds. If the server
    // exits early, the wait ends at once.
    while (t.elapsed() < 60000) {
        // psql runs as this user but logs in as postgres, which pg_hba.conf lets in over the local
        // socket without a password.
        if (runToEnd({psql, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), m_socketFolder,
                      QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"),
                      QStringLiteral("-c"), QStringLiteral("select 1")},
                     QProcessEnvironment::systemEnvironment(), {}, 10000))
            return resultOk();
        if (exited(m_process))
            break;
        QThread::msleep(100);
    }
    // The log is read before stop() so that the reason for the failure is kept.
    const QString why = tail(log);
    stop();
    return ResultError(QStringLiteral("the PostgreSQL test server did not start:\n") + why);
}

void PostgresServer::stop()
{
    // SIGINT: the fast shutdown, which does not wait for clients to leave.
    stopProcess(m_process, SIGINT, m_running);
}

QString PostgresServer::url(const QString &database, const QString &user, const QString &password) const
{
    // With no password, the colon is left out. User, password and database are percent-encoded, so
    // a user "a b" becomes "a%20b".
    const QString auth = password.isEmpty()
        ? QString::fromUtf8(QUrl::toPercentEncoding(user))
        : QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char(':') + QString::fromUtf8(QUrl::toPercentEncoding(password));
    return QStringLiteral("postgresql://%1@/%2?host=%3")
        .arg(auth, QString::fromUtf8(QUrl::toPercentEncoding(database)),
             QString::fromUtf8(QUrl::toPercentEncoding(m_socketFolder, "/")));
}

Result<void> PostgresServer::sql(const QString &database, const QString &statements)
{
    // Statements go in on stdin. ON_ERROR_STOP=1 makes psql stop and exit non-zero at the first
    // error, which runToEnd reports as a failure, and -X skips the user's psqlrc. The timeout is
    // three minutes.
    return runToEnd({m_bin + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), m_socketFolder, QStringLiteral("-U"),
                     QStringLiteral("postgres"), QStringLiteral("-d"), database},
                    QProcessEnvironment::systemEnvironment(), statements.toUtf8());
}

Result<QList<QStringList>> PostgresServer::rows(const QString &database, const QString &query)
{
    QByteArray out;
    // -A and -t give unaligned output without headers or a row count, and -F puts a tab between
    // fields. psql prints NULL as an empty field. stdout is kept apart, so notices on stderr do
    // not become rows.
    const Result<void> r = runToEnd({m_bin + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"),
                                     QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-F"), QStringLiteral("\t"),
                                     QStringLiteral("-h"), m_socketFolder, QStringLiteral("-U"), QStringLiteral("postgres"),
                                     QStringLiteral("-d"), database, QStringLiteral("-c"), query},
                                    QProcessEnvironment::systemEnvironment(), {}, 60000, QString(), &out);
    if (!r)
        return ResultError(r.error());
    return splitRows(out);
}

Result<void> PostgresServer::sqlFile(const QString &database, const QString &path)
{
    // psql reads the script itself with -f, so this process's user must be able to read the file.
    // ON_ERROR_STOP applies here as in sql().
    return runToEnd({m_bin + QStringLiteral("/psql"), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), m_socketFolder, QStringLiteral("-U"),
                     QStringLiteral("postgres"), QStringLiteral("-d"), database, QStringLiteral("-f"), path},
                    QProcessEnvironment::systemEnvironment());
}

// ---- MariaDB ----------------------------------------------------------------------------

MariaDbServer::~MariaDbServer() { stop(); }

Result<void> MariaDbServer::start()
{
    if (m_running)
        return resultOk();
    // mariadbd usually lives in /usr/sbin; both folders are tried before PATH.
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")};
    const QString server = findProgram(QStringLiteral("mariadbd"), sbin);
    const QString installDb = findProgram(QStringLiteral("mariadb-install-db"), sbin);
    const QString client = findProgram(QStringLiteral("mariadb"), sbin);
    if (server.isEmpty() || installDb.isEmpty() || client.isEmpty() || findProgram(QStringLiteral("setpriv")).isEmpty()
        || (runningAsRoot() && !::getpwnam("mysql"))) {
        m_missing = QStringLiteral("MariaDB server programs (mariadbd, mariadb-install-db, mariadb, the user mysql) "
                                   "are not installed: install mariadb-server and mariadb-client to run this test");
        return ResultError(m_missing);
    }
    m_folder = serversRoot() + QStringLiteral("/my");
    m_socketFolder = m_folder;
    if (!giveFolder(m_folder, "mysql"))
        return ResultError(QStringLiteral("cannot prepare the folder %1 for the user mysql").arg(m_folder));
    const QProcessEnvironment env = serverEnvironment(m_folder);
    const QString data = m_folder + QStringLiteral("/data");
    // --no-defaults ignores every option file. The root account gets normal authentication, and no
    // test database is made.
    Result<void> r = runToEnd(asUser("mysql", installDb,
                                     {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                                      QStringLiteral("--auth-root-authentication-method=normal"),
                                      QStringLiteral("--skip-test-db"), QStringLiteral("--skip-name-resolve")}),
                              env, {}, 180000, m_folder);
    if (!r)
        return r;
    const QString log = m_folder + QStringLiteral("/error.log");
    // --skip-networking leaves the socket at socketPath() as the only way in. The error log is the
    // same file that startServer() appends to.
    m_process = startServer(asUser("mysql", server,
                               {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                                QStringLiteral("--socket=") + socketPath(), QStringLiteral("--skip-networking"),
                                QStringLiteral("--pid-file=") + m_folder + QStringLiteral("/mysqld.pid"),
                                QStringLiteral("--log-error=") + log, QStringLiteral("--innodb-flush-log-at-trx-commit=2"),
                                QStringLiteral("--innodb-buffer-pool-size=64M"),
                                QStringLiteral("--character-set-server=utf8mb4"),
                                QStringLiteral("--collation-server=utf8mb4_general_ci")}),
                        env, log);
    if (!m_process)
        return ResultError(QStringLiteral("cannot start mariadbd: ") + tail(log));
    m_running = true;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        // The server counts as ready when the socket file exists and the client, as root with no
        // database chosen, runs a query.
        if (QFileInfo::exists(socketPath()) && sql(QString(), QStringLiteral("select 1")))
            return resultOk();
        if (exited(m_process))
            break;
        QThread::msleep(100);
    }
    const QString why = tail(log);
    stop();
    return ResultError(QStringLiteral("the MariaDB test server did not start:\n") + why);
}

// SIGTERM gives the server its normal shutdown, after the same 30-second grace as PostgreSQL.
void MariaDbServer::stop() { stopProcess(m_process, SIGTERM, m_running); }

// Built from m_folder, so it is only meaningful after start() has set that folder.
QString MariaDbServer::socketPath() const { return m_folder + QStringLiteral("/mysqld.sock"); }

QString MariaDbServer::url(const QString &database, const QString &user, const QString &password) const
{
    // Same form as the PostgreSQL URL: the colon and password appear only when a password is
    // given.
    const QString auth = password.isEmpty()
        ? QString::fromUtf8(QUrl::toPercentEncoding(user))
        : QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char(':') + QString::fromUtf8(QUrl::toPercentEncoding(password));
    // The host is localhost, and the socket path goes in the query string with its slashes kept.
    return QStringLiteral("mariadb://%1@localhost/%2?socket=%3")
        .arg(auth, QString::fromUtf8(QUrl::toPercentEncoding(database)),
             QString::fromUtf8(QUrl::toPercentEncoding(socketPath(), "/")));
}

Result<void> MariaDbServer::sql(const QString &database, const QString &statements)
{
    // The client connects as root over the socket, and an empty database leaves none chosen. The
    // timeout is 30 seconds, which also bounds each readiness try in start().
    QStringList cmd{findProgram(QStringLiteral("mariadb"), {QStringLiteral("/usr/bin")}), QStringLiteral("--no-defaults"),
                    QStringLiteral("-S"), socketPath(), QStringLiteral("-uroot"),
                    QStringLiteral("--default-character-set=utf8mb4")};
    if (!database.isEmpty())
        cmd << database;
    return runToEnd(cmd, QProcessEnvironment::systemEnvironment(), statements.toUtf8(), 30000);
}

Result<QList<QStringList>> MariaDbServer::rows(const QString &database, const QString &query)
{
    QByteArray out;
    // -B prints tab-separated rows, -N drops the column names, and -r leaves special characters
    // unescaped. This client prints NULL as the word NULL.
    const Result<void> r = runToEnd({findProgram(QStringLiteral("mariadb"), {QStringLiteral("/usr/bin")}),
                                     QStringLiteral("--no-defaults"), QStringLiteral("-S"), socketPath(), QStringLiteral("-uroot"),
                                     QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-B"),
                                     QStringLiteral("-N"), QStringLiteral("-r"), database, QStringLiteral("-e"), query},
                                    QProcessEnvironment::systemEnvironment(), {}, 60000, QString(), &out);
    if (!r)
        return ResultError(r.error());
    QList<QStringList> rows = splitRows(out);
    // Each printed NULL becomes an empty text, matching what psql prints for NULL.
    for (QStringList &row : rows)
        for (QString &cell : row)
            if (cell == QLatin1String("NULL"))
                cell.clear();
    return rows;
}

Result<void> MariaDbServer::sqlFile(const QString &database, const QString &path)
{
    // An unreadable file fails here, before any client runs.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ResultError(QStringLiteral("cannot read ") + path);
    QStringList cmd{findProgram(QStringLiteral("mariadb"), {QStringLiteral("/usr/bin")}), QStringLiteral("--no-defaults"),
                    QStringLiteral("-S"), socketPath(), QStringLiteral("-uroot"),
                    QStringLiteral("--default-character-set=utf8mb4"), database};
    // The whole script is piped to the client's stdin. The client stops at the first error, as it
    // does without --force, with the three-minute default timeout.
    return runToEnd(cmd, QProcessEnvironment::systemEnvironment(), f.readAll());
}

// ---- shared ------------------------------------------------------------------------------

PostgresServer &postgres()
{
    // These are function-local statics: made on the first call and destroyed at exit, where their
    // destructors call stop().
    static PostgresServer server;
    return server;
}

MariaDbServer &mariadb()
{
    static MariaDbServer server;
    return server;
}

void stopAll()
{
    // Both servers are made here if they do not exist yet; stopping one that never started only
    // clears its flag.
    postgres().stop();
    mariadb().stop();
}

QString corpusFile(const QString &relativePath)
{
    // The corpus root comes from an environment variable; when that is unset, the path begins with
    // /db/. An empty text is returned for a file that does not exist.
    const QString path = qEnvironmentVariable("TABULORIX_TEST_CORPUS") + QStringLiteral("/db/") + relativePath;
    return QFileInfo::exists(path) ? path : QString();
}

namespace {

// Gives one row per base table of the public schema: its name and its comment, or the name again
// when the comment is missing or empty.
const char *const kPgTables =
    "SELECT t.table_name, COALESCE(NULLIF(obj_description((quote_ident(t.table_schema) || '.' || "
    "quote_ident(t.table_name))::regclass, 'pg_class'), ''), t.table_name) "
    "FROM information_schema.tables t WHERE t.table_schema = 'public' AND t.table_type = 'BASE TABLE'";
// Gives eleven fields per column, in the order the header lists. The length falls back to the
// numeric precision and then to 0, the key flag is 1 for primary-key columns, and the description
// falls back to the column name.
const char *const kPgColumns =
    "SELECT c.table_name, c.column_name, c.data_type, COALESCE(c.character_maximum_length, c.numeric_precision, 0), "
    "COALESCE(c.numeric_precision, 0), COALESCE(c.numeric_scale, 0), c.is_nullable, COALESCE(c.column_default, ''), "
    "CASE WHEN EXISTS (SELECT 1 FROM information_schema.table_constraints tc "
    "  JOIN information_schema.key_column_usage k ON k.constraint_schema = tc.constraint_schema "
    "   AND k.constraint_name = tc.constraint_name "
    "  WHERE tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema = c.table_schema AND tc.table_name = c.table_name "
    "   AND k.column_name = c.column_name) THEN 1 ELSE 0 END, "
    "COALESCE(NULLIF(col_description((quote_ident(c.table_schema) || '.' || quote_ident(c.table_name))::regclass, "
    "c.ordinal_position::int), ''), c.column_name), c.ordinal_position "
    "FROM information_schema.columns c JOIN information_schema.tables t ON t.table_schema = c.table_schema "
    " AND t.table_name = c.table_name AND t.table_type = 'BASE TABLE' WHERE c.table_schema = 'public'";
// The schema is fixed to the sample database, and an empty comment is replaced by the table name.
const char *const kMyTables =
    "SELECT TABLE_NAME, IF(TABLE_COMMENT = '', TABLE_NAME, TABLE_COMMENT) FROM information_schema.TABLES "
    "WHERE TABLE_SCHEMA = 'ry_vue' AND TABLE_TYPE = 'BASE TABLE'";
// The length is capped at 2147483647, so a reported 4294967295 becomes 2147483647. Precision and
// scale are given only when there is no character length; otherwise they are 0.
const char *const kMyColumns =
    "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.DATA_TYPE, "
    "LEAST(COALESCE(c.CHARACTER_MAXIMUM_LENGTH, c.NUMERIC_PRECISION, 0), 2147483647), "
    "IF(c.CHARACTER_MAXIMUM_LENGTH IS NULL, COALESCE(c.NUMERIC_PRECISION, 0), 0), "
    "IF(c.CHARACTER_MAXIMUM_LENGTH IS NULL, COALESCE(c.NUMERIC_SCALE, 0), 0), c.IS_NULLABLE, c.COLUMN_DEFAULT, "
    "IF(k.CONSTRAINT_NAME IS NULL, 0, 1), IF(c.COLUMN_COMMENT = '', c.COLUMN_NAME, c.COLUMN_COMMENT), c.ORDINAL_POSITION "
    "FROM information_schema.COLUMNS c JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = c.TABLE_SCHEMA "
    " AND t.TABLE_NAME = c.TABLE_NAME AND t.TABLE_TYPE = 'BASE TABLE' "
    "LEFT JOIN information_schema.KEY_COLUMN_USAGE k ON k.TABLE_SCHEMA = c.TABLE_SCHEMA AND k.TABLE_NAME = c.TABLE_NAME "
    " AND k.COLUMN_NAME = c.COLUMN_NAME AND k.CONSTRAINT_NAME = 'PRIMARY' WHERE c.TABLE_SCHEMA = 'ry_vue'";

// MariaDB writes a default as SQL: a text in quotes, no default as NULL.
QString mariaDbDefault(QString d)
{
    // For example, NULL gives an empty text, 'it''s' gives it's, and an expression such as
    // current_timestamp() or a number stays as written.
    if (d == QLatin1String("NULL"))
        return QString();
    // A lone quote character (size 1) is not treated as a quoted text.
    if (d.size() >= 2 && d.startsWith(QLatin1Char('\'')) && d.endsWith(QLatin1Char('\'')))
        d = d.mid(1, d.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    return d;
}

QStringList expectedRows(const Result<QList<QStringList>> &rows, bool columns, bool mariaDb)
{
    // A failed query gives an empty list after a warning.
    if (!rows) {
        qWarning() << rows.error();
        return {};
    }
    QStringList out;
    for (QStringList row : *rows) {
        if (columns) {
            // Field 6 is the nullable flag: YES becomes 1 and anything else 0. Field 7 is the
            // default, unquoted only for MariaDB.
            row[6] = row[6] == QLatin1String("YES") ? QStringLiteral("1") : QStringLiteral("0");
            if (mariaDb)
                row[7] = mariaDbDefault(row[7]);
        }
        // For example, {t, id, bigint, 64, 64, 0, NO, "", 1, id, 1} becomes
        // t|id|bigint|64|64|0|0||1|id|1.
        out << row.join(QLatin1Char('|'));
    }
    // Sorting makes the result independent of the order in which the server returns rows.
    out.sort();
    return out;
}

} // namespace

QStringList ruoYiTables(PostgresServer &server)
{
    // Table rows are used as printed; the two flags only change column rows.
    return expectedRows(server.rows(QStringLiteral("ry_vue"), QLatin1String(kPgTables)), false, false);
}

QStringList ruoYiTables(MariaDbServer &server)
{
    return expectedRows(server.rows(QStringLiteral("ry_vue"), QLatin1String(kMyTables)), false, true);
}

QStringList ruoYiColumns(PostgresServer &server)
{
    return expectedRows(server.rows(QStringLiteral("ry_vue"), QLatin1String(kPgColumns)), true, false);
}

QStringList ruoYiColumns(MariaDbServer &server)
{
    return expectedRows(server.rows(QStringLiteral("ry_vue"), QLatin1String(kMyColumns)), true, true);
}

Result<void> loadRuoYi(PostgresServer &server)
{
    // Each overload has its own flag, set only when every step has succeeded. Later calls in the
    // same process then skip loading.
    static bool loaded = false;
    if (loaded)
        return resultOk();
    const QString file = corpusFile(QStringLiteral("postgresql/dromara_RuoYi-Vue-Plus__postgres_ry_vue_5.X.sql"));
    if (file.isEmpty())
        return ResultError(QStringLiteral("the RuoYi-Vue-Plus script for PostgreSQL is not in the corpus"));
    // The database and role are made from the postgres database, since the new database does not
    // exist yet.
    Result<void> r = server.sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ry_vue;\n"
                                                                           "CREATE ROLE ry LOGIN PASSWORD 'Ry-secret-1';\n"));
    // Each step runs only when the previous one succeeded, so r carries the first error.
    if (r)
        r = server.sqlFile(QStringLiteral("ry_vue"), file);
    // The grant comes after the script because GRANT ... ON ALL TABLES covers only the tables that
    // exist at that moment.
    if (r)
        r = server.sql(QStringLiteral("ry_vue"), QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ry;\n"));
    loaded = r.has_value();
    return r;
}

Result<void> loadRuoYi(MariaDbServer &server)
{
    static bool loaded = false;
    if (loaded)
        return resultOk();
    const QString file = corpusFile(QStringLiteral("mysql/dromara_RuoYi-Vue-Plus__ry_vue_5.X.sql"));
    if (file.isEmpty())
        return ResultError(QStringLiteral("the RuoYi-Vue-Plus script for MySQL is not in the corpus"));
    // Here the grant on the whole database comes before the script, since a grant on db.* also
    // covers tables created later. The client runs with no database chosen.
    Result<void> r = server.sql(QString(), QStringLiteral("CREATE DATABASE ry_vue CHARACTER SET utf8mb4;\n"
                                                          "CREATE USER 'ry'@'localhost' IDENTIFIED BY 'Ry-secret-1';\n"
                                                          "GRANT SELECT ON ry_vue.* TO 'ry'@'localhost';\n"));
    // The script runs as root in the new database, through the client's stdin.
    if (r)
        r = server.sqlFile(QStringLiteral("ry_vue"), file);
    loaded = r.has_value();
    return r;
}

} // namespace liveservers
