/*
 * Opens and holds one thread's database connection for a configured source, and answers the
 * version query of a connection test. open() parses the connection string, checks the file of an
 * Access or SQLite source, registers a Qt connection under a name unique to the process, sets each
 * family's connect options and then runs the statements that cap every later statement at the
 * time-out. The session owns a runner bound to its connection name. A session of an Access file
 * gets no connection, and runner() then hands out one that refuses every statement. The destructor
 * drops the runner before it closes and unregisters the connection.
 */
#include "livedb/livesession.h"

#include "common/settingsstore.h"
#include "livedb/sqlrunner.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

namespace livedb {

namespace {

// Counts the sessions named in the process, across threads; it is atomic, so two threads never
// draw the same number.
QAtomicInteger<quint64> g_sessionCounter;

QString uniqueConnectionName()
{
    // The name is the thread id in hex and the counter's new value, e.g. "livedb-1a2b-1" for the
    // first session, since fetchAndAddRelaxed returns the old value. Qt keeps connections by name
    // for the whole process, so a repeated name would replace another session's connection.
    return QStringLiteral("livedb-%1-%2")
        .arg(quintptr(QThread::currentThreadId()), 0, 16)
        .arg(g_sessionCounter.fetchAndAddRelaxed(1) + 1);
}

// A value for an ODBC string, braced when it must be.
QString odbcValue(const QString &value)
{
    // A value passes unchanged only when it has no ';', '{' or '}' and no blanks at either end,
    // since any of these would end or bend the attribute in an ODBC string.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}'))
        && value == value.trimmed())
        return value;
    // Otherwise it is braced and each '}' is doubled: "a;b}c" becomes "{a;b}}c}".
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

// The text QODBC hands to the driver manager. Qt puts "DSN=" before a string
// that names neither a driver nor a server, so such a string goes without its
// own "DSN=". The password goes into the string itself, braced, so that one
// holding ";" stays whole.
QString odbcConnectString(const ConnTarget &target, const QString &password)
{
    QString s = target.database;
    if (!password.isEmpty())
        s += QStringLiteral(";PWD=") + odbcValue(password);
    // Example: "DSN=sales" with password "x;y" becomes "DSN=sales;PWD={x;y}". It has neither
    // DRIVER= nor SERVER=, so it goes out as "sales;PWD={x;y}", and Qt adds its own "DSN=".
    const bool passedAsIs = s.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
                         || s.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
    if (!passedAsIs && s.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
        s = s.mid(4);
    return s;
}

// The statements that stop any later statement at the time-out, so that a
// reader never waits on a stuck server for longer.
QStringList timeoutStatements(const ConnTarget &target, bool mariaDb, int timeoutMs)
{
    switch (target.kind) {
    case ConnTarget::PostgreSql:
        // PostgreSQL's statement_timeout is in milliseconds.
        return {QStringLiteral("SET statement_timeout = %1").arg(timeoutMs)};
    case ConnTarget::MySql:
        // MariaDB's max_statement_time is in seconds with fractions, so 10000 ms is written as
        // 10.000. MySQL's max_execution_time takes milliseconds.
        if (mariaDb)
            return {QStringLiteral("SET SESSION max_statement_time = %1").arg(timeoutMs / 1000.0, 0, 'f', 3)};
        return {QStringLiteral("SET SESSION max_execution_time = %1").arg(timeoutMs)};
    // SQLite and ODBC sessions run no such statement.
    default:
        return {};
    }
}

} // namespace

LiveSession::~LiveSession()
{
    // The runner is dropped first, because it works on the named connection that is removed below.
    m_runner.reset();
    // An empty name means nothing was registered: an Access file, or an open that failed before
    // the name was set. An open that fails later is undone here when its session is discarded.
    if (!m_connectionName.isEmpty()) {
        {
            // The handle lives in its own block, so no copy of it exists when removeDatabase runs.
            // Qt warns about a connection that is removed while a handle to it is still alive.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

Result<std::unique_ptr<LiveSession>> LiveSession::open(const DataSourceDef &source, int timeoutMs, bool writable)
{
    const QString name = source.key;
    // Each failure message names the source key and goes through maskedText together with the
    // password.
    auto fail = [&](const QString &why, const QString &secret) {
        return ResultError(maskedText(QStringLiteral("无法连接数据源“%1”：%2").arg(name, why), secret));
    };
    QString oracleDriver = source.oracleOdbcDriver;
    if (oracleDriver.isEmpty())
        oracleDriver = settingsstore::value(QStringLiteral("oracle_odbc_driver"));
    Result<ConnTarget> target = parseConnStr(source.connStr, oracleDriver);
    // The password is picked before the parse result is checked, so even a parse error is masked
    // with it. The source's own password wins over one found in the string.
    const QString password = !source.password.isEmpty() ? source.password : (target ? target->password : QString());
    if (!target)
        return fail(target.error(), password);

    std::unique_ptr<LiveSession> session(new LiveSession);
    session->m_source = source;
    session->m_target = *target;
    const ConnTarget &cs = session->m_target;
    // The time-out in whole seconds, rounded up and at least 1: 10000 ms gives 10, 1500 gives 2
    // and 0 gives 1.
    const int seconds = qMax(1, (timeoutMs + 999) / 1000);

    // An Access file is read from the file's own catalog: no connection, but
    // the file must be there.
    if (source.dbType.compare(QLatin1String("ACCESS"), Qt::CaseInsensitive) == 0 && !cs.filePath.isEmpty()) {
        const QFileInfo file(cs.filePath);
        if (!file.isFile() || !file.isReadable())
            return fail(QStringLiteral("找不到Access数据库文件%1。").arg(cs.filePath), password);
        return session;
    }
    if (cs.kind == ConnTarget::Sqlite) {
        // Opening a file that is not there would make an empty database.
        const QFileInfo file(cs.filePath);
        if (!file.isFile())
            return fail(QStringLiteral("找不到SQLite数据库文件%1。").arg(cs.filePath), password);
    }

    // The name is set before addDatabase, so the destructor also removes the connection when an
    // open below fails.
    session->m_connectionName = uniqueConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(cs.qtDriver, session->m_connectionName);
        if (!db.isValid())
            return fail(QStringLiteral("没有可用的数据库驱动%1(请安装Qt的相应SQL驱动包)。").arg(cs.qtDriver), password);
        QStringList options;
        switch (cs.kind) {
        case ConnTarget::PostgreSql:
            db.setHostName(cs.host);
            if (cs.port > 0)
                db.setPort(cs.port);
            db.setDatabaseName(cs.database);
            db.setUserName(cs.user);
            db.setPassword(password);
            // libpq's connect_timeout is in seconds and is never set below 2 here; the options
            // from the connection string follow it.
            options << QStringLiteral("connect_timeout=%1").arg(qMax(2, seconds));
            for (auto it = cs.options.begin(); it != cs.options.end(); ++it)
                options << it.key() + QLatin1Char('=') + it.value();
            break;
        case ConnTarget::MySql:
            db.setHostName(cs.host);
            if (cs.port > 0)
                db.setPort(cs.port);
            db.setDatabaseName(cs.database);
            db.setUserName(cs.user);
            db.setPassword(password);
            // The read time-out is the seconds plus 5, e.g. 15 for 10 s, which is longer than the
            // statement limit set after the open.
            options << QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(seconds)
                    << QStringLiteral("MYSQL_OPT_READ_TIMEOUT=%1").arg(seconds + 5);
            for (auto it = cs.options.begin(); it != cs.options.end(); ++it) {
                // A "socket" option of the connection string becomes the client's UNIX_SOCKET
                // option.
                if (it.key() == QLatin1String("socket"))
                    options << QStringLiteral("UNIX_SOCKET=") + it.value();
                else
                    options << it.key() + QLatin1Char('=') + it.value();
            }
            break;
        case ConnTarget::Sqlite:
            db.setDatabaseName(cs.filePath);
            // The file opens read-only unless the session is writable. The busy time-out, in
            // milliseconds, bounds how long SQLite waits for a lock.
            if (!writable)
                options << QStringLiteral("QSQLITE_OPEN_READONLY");
            options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeoutMs);
            break;
        case ConnTarget::Odbc:
            db.setDatabaseName(odbcConnectString(cs, password));
            options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(seconds)
                    << QStringLiteral("SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(seconds);
            break;
        }
        // All options go in as one ';'-joined string, the form that setConnectOptions reads.
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open()) {
            QString why = db.lastError().text().trimmed();
            const QString driver = cs.options.value(QStringLiteral("driver"));
            const QString dsn = cs.options.value(QStringLiteral("dsn"));
            // For ODBC the driver manager's text gets a hint. "Can't open lib" or "not found" with
            // a named driver points at a driver that is missing. Otherwise "not found" with a
            // named DSN points at a data source that is not configured.
            if (cs.kind == ConnTarget::Odbc && !driver.isEmpty()
                && (why.contains(QLatin1String("Can't open lib")) || why.contains(QLatin1String("not found"))))
                why += QStringLiteral("\nODBC驱动“%1”没有安装或找不到(已安装的驱动见 odbcinst -q -d)。").arg(driver);
            else if (cs.kind == ConnTarget::Odbc && !dsn.isEmpty() && why.contains(QLatin1String("not found")))
                why += QStringLiteral("\nODBC数据源“%1”没有配置(已配置的数据源见 odbcinst -q -s)。").arg(dsn);
            return fail(why, password);
        }
    }
    session->m_runner = std::make_unique<SqlQueryRunner>(session->m_connectionName, password);

    // MariaDB is told apart by its VERSION() text, because its time-out variable differs. A failed
    // query leaves the flag false.
    if (cs.kind == ConnTarget::MySql) {
        const Result<QueryRows> v = session->m_runner->run(QStringLiteral("SELECT VERSION()"));
        session->m_mariaDb = v && !v->rows.isEmpty() && v->rows.first().value(0).toString().contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
    }
    // Any failing time-out statement fails the whole open, and the session and its connection are
    // discarded.
    for (const QString &sql : timeoutStatements(cs, session->m_mariaDb, timeoutMs)) {
        const Result<QueryRows> r = session->m_runner->run(sql);
        if (!r)
            return fail(r.error(), password);
    }
    return session;
}

QSqlDatabase LiveSession::database() const
{
    // The false argument looks the handle up without opening the connection again.
    return m_connectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_connectionName, false);
}

namespace {
// A runner for a session without a connection: every statement is refused.
class NoConnectionRunner : public QueryRunner {
public:
    Result<QueryRows> run(const QString &, const QVariantList &) override
    {
        return ResultError(QStringLiteral("这个数据源没有可以执行SQL的连接。"));
    }
};
} // namespace

QueryRunner &LiveSession::runner()
{
    // The refusing runner is made on first use; only a session that never got a connection reaches
    // it.
    if (!m_runner)
        m_runner = std::make_unique<NoConnectionRunner>();
    return *m_runner;
}

Result<QString> LiveSession::serverVersion()
{
    QString sql;
    switch (m_target.kind) {
    case ConnTarget::PostgreSql:
        sql = QStringLiteral("SELECT version()");
        break;
    case ConnTarget::MySql:
        sql = QStringLiteral("SELECT VERSION()");
        break;
    case ConnTarget::Sqlite:
        sql = QStringLiteral("SELECT 'SQLite ' || sqlite_version()");
        break;
    case ConnTarget::Odbc: {
        // For ODBC the version query follows the source's DB_TYPE family. Access needs no query
        // and reports its file. A family not listed gets the driver's name with " (ODBC)".
        const QString family = m_source.dbType.toUpper();
        if (family == QLatin1String("ACCESS"))
            return QStringLiteral("Access %1").arg(m_target.filePath);
        if (family == QLatin1String("ORACLE"))
            sql = QStringLiteral("SELECT banner FROM v$version WHERE rownum <= 1");
        else if (family == QLatin1String("SQL SERVER") || family == QLatin1String("SYBASE"))
            sql = QStringLiteral("SELECT @@VERSION");
        else if (family == QLatin1String("MYSQL"))
            sql = QStringLiteral("SELECT VERSION()");
        else if (family == QLatin1String("POSTGRESQL"))
            sql = QStringLiteral("SELECT version()");
        else
            return database().driverName() + QStringLiteral(" (ODBC)");
        break;
    }
    }
    const Result<QueryRows> r = runner().run(sql);
    if (!r)
        return ResultError(r.error());
    // An empty result gives an empty text, not an error.
    if (r->rows.isEmpty())
        return QString();
    return r->rows.first().value(0).toString();
}

} // namespace livedb
