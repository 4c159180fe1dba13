/*
 * Opens catalogs kept in PostgreSQL and writes rows into them in bulk. A location is parsed into a
 * PgLocation, and its password comes from the location itself, PGPASSWORD, or a keyring lookup
 * cached per key. openPgCatalog connects and calls prepareSchema. When the schema has none of the
 * four base tables and create is set, prepareSchema runs the DDL that pgCatalogDdl derives from
 * the SQLite template, under a transaction-scoped advisory lock. PgCopy and PgBulkRows build rows
 * in COPY's text form in byte buffers and send them through libpq. PgBulkRows numbers table and
 * column rows itself and sets the sequences past those numbers in flush().
 */
#include "catalog/pgcatalog.h"

#include "catalog/nativestmt.h"
#include "catalog/pgsearchindex.h"
#include "common/apppaths.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace catalog {

namespace {

// The tables a catalog has, in the order their rows are copied.
const QStringList &baseTables()
{
    // The count of these names is compared with what baseTablesIn finds, and baseTablesIn lists
    // the same four names in its own IN clause, so both places must name the same tables.
    static const QStringList t = {QStringLiteral("PROJECT_INFO"), QStringLiteral("PDM_INFO"), QStringLiteral("TABLE_INFO"),
                                  QStringLiteral("TABLE_FIELDS")};
    return t;
}


QString quoted(const QSqlDatabase &db, const QString &identifier)
{
    // A quoted identifier keeps its letter case in PostgreSQL, which is why PgCopy lower-cases
    // column names before passing them here.
    return db.driver()->escapeIdentifier(identifier, QSqlDriver::TableName);
}


// Runs a statement as it is (the driver would make a prepared statement of
// anything bound, and PostgreSQL prepares no DDL).
Result<void> exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        return ResultError(q.lastError().text());
    return resultOk();
}

// How many of the four base tables the schema has; why not known on an error.
Result<int> baseTablesIn(const QSqlDatabase &db, const QString &schema)
{
    QSqlQuery q(db);
    // upper() lets the names match whatever case they were stored in. The result ranges from 0 to
    // 4: callers treat 4 as a full catalog, 0 as an empty schema and anything between as a partial
    // one.
    q.prepare(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema=? AND "
                             "upper(table_name) IN ('PROJECT_INFO','PDM_INFO','TABLE_INFO','TABLE_FIELDS')"));
    q.addBindValue(schema);
    if (!q.exec() || !q.next())
        return ResultError(q.lastError().text());
    return q.value(0).toInt();
}

// Gives a catalog made before the search index had a place in it the index
// (when pg_trgm can be had: else it stays without, its searches scanning the
// rows), under the lock that makes the catalog's tables.
void addSearchIndex(const QSqlDatabase &db)
{
    // The copy refers to the same named connection; transaction() and commit() need a non-const
    // handle.
    QSqlDatabase conn = db;
    // Without a transaction the index is simply not added, and the catalog is still opened.
    if (!conn.transaction())
        return;
    // This is the same lock key prepareSchema takes, so two programs never build the index at
    // once. present() is checked again under the lock, so the one that comes second finds the
    // index already made.
    const bool locked = bool(exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tabulorix catalog tables'))")));
    if (locked && !pgsearch::present(db))
        (void)pgsearch::create(db);
    // The commit also releases the advisory lock, since pg_advisory_xact_lock holds it only for
    // the transaction.
    conn.commit();
}

// Makes the schema and the catalog's tables in it unless they are there, and
// points the connection at the schema. Whoever comes first makes them: the
// others wait for the lock, then find them made.
Result<int> prepareSchema(const QSqlDatabase &db, const QString &schema, bool create)
{
    // The schema name comes from the user's location, so it is escaped before being pasted into
    // SET and CREATE SCHEMA.
    const QString name = quoted(db, schema);
    // The server's notices ("already exists, skipping") are no news for the user.
    if (const Result<void> quiet = exec(db, QStringLiteral("SET client_min_messages TO warning")); !quiet)
        return ResultError(quiet.error());
    // PostgreSQL accepts a search_path naming a schema that does not exist yet, so this also works
    // before the schema is made. Unqualified table names in later statements resolve through it.
    if (const Result<void> path = exec(db, QStringLiteral("SET search_path TO ") + name); !path)
        return ResultError(path.error());
    // A catalog already there (the usual case) is opened without taking the lock.
    const Result<int> found = baseTablesIn(db, schema);
    // Only a full catalog (all four tables) gets the index added here; a partial one is left for
    // openPgCatalog to refuse.
    if (found && *found == baseTables().size() && !pgsearch::present(db))
        addSearchIndex(db);
    // The count is returned as it is when it could not be read, when the schema already has any
    // base table, or when create is off. Only an empty schema with create set goes on to be built.
    if (!found || *found != 0 || !create)
        return found;
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return ResultError(conn.lastError().text());
    // Two programs that both counted 0 above serialize here. The second one's recount below then
    // finds all four tables and skips the DDL.
    Result<void> done = exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tabulorix catalog tables'))"));
    if (done)
        done = exec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + name);
    if (done)
        done = exec(db, QStringLiteral("SET search_path TO ") + name);
    // present carries either the count or the first error; each later step runs only while it
    // holds a count.
    Result<int> present = done ? baseTablesIn(db, schema) : Result<int>(ResultError(done.error()));
    if (present && *present == 0) {
        const Result<QStringList> ddl = pgCatalogDdl(apppaths::templatePath());
        if (!ddl)
            present = ResultError(ddl.error());
        // The statements run in the order pgCatalogDdl gives (tables before indexes). After the
        // first failure the loop still iterates but runs nothing more, keeping that first error.
        for (const QString &sql : ddl ? *ddl : QStringList())
            if (present && !(done = exec(db, sql)))
                present = ResultError(done.error());
        // The count is set to four rather than recounted, because every CREATE succeeded.
        if (present)
            present = int(baseTables().size());
        // Without pg_trgm the catalog works all the same, its searches scanning the rows.
        if (present)
            (void)pgsearch::create(db);
    }
    if (!present) {
        // CREATE SCHEMA and CREATE TABLE are transactional in PostgreSQL, so the rollback undoes
        // whatever this attempt made and also releases the lock.
        conn.rollback();
        return present;
    }
    if (!conn.commit())
        return ResultError(conn.lastError().text());
    return present;
}

} // namespace

QString shownLocation(const QString &location)
{
    QUrl url(location);
    if (!url.isValid() || url.password().isEmpty())
        return location;
    url.setPassword(QStringLiteral("***"));
    return url.toString();
}

Result<PgLocation> parsePgLocation(const QString &location)
{
    // StrictMode makes a malformed location fail isValid() instead of being silently patched up.
    const QUrl url(location, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")))
        return ResultError(QStringLiteral("目录数据库的位置%1不是postgresql://地址。").arg(shownLocation(location)));
    PgLocation p;
    p.host = url.host();
    // When no port is written this stays -1, and openPgCatalog then sets none, so the driver's
    // default applies. A non-numeric ?port= becomes 0, which is treated the same way.
    p.port = url.port(-1);
    p.user = url.userName();
    p.password = url.password();
    p.database = url.path().mid(1);
    const QUrlQuery query(url);
    // Query items override the URL parts, and a later duplicate overrides an earlier one. An empty
    // schema= keeps the default public. Any other key is an error rather than being ignored.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host"))
            p.host = value;
        else if (key == QLatin1String("port"))
            p.port = value.toInt();
        else if (key == QLatin1String("schema") && !value.isEmpty())
            p.schema = value;
        else if (key == QLatin1String("user"))
            p.user = value;
        else if (key == QLatin1String("dbname"))
            p.database = value;
        else
            return ResultError(QStringLiteral("目录数据库的位置%1带有不认识的参数%2。").arg(shownLocation(location), key));
    }
    if (p.database.isEmpty())
        return ResultError(QStringLiteral("目录数据库的位置%1没有给出数据库名。").arg(shownLocation(location)));
    return p;
}

namespace {

QMutex g_passwordLock;
PgPasswordLookup g_passwordLookup;
// std::nullopt answers are cached too, so a key the keyring lacks is not asked about again during
// the run.
QHash<QString, std::optional<QString>> g_passwords; // what the keyring said this run, by key

// The password kept for the location, asked of the keyring once a run.
std::optional<QString> keptPassword(const QString &location)
{
    const QString key = pgPasswordKey(location);
    // The lookup is copied under the lock and called outside it, so a slow keyring does not hold
    // the mutex. Two threads may then both ask for one key; the later insert replaces the earlier
    // one.
    PgPasswordLookup lookup;
    {
        QMutexLocker lock(&g_passwordLock);
        const auto it = g_passwords.constFind(key);
        if (it != g_passwords.constEnd())
            return *it;
        lookup = g_passwordLookup;
    }
    if (!lookup)
        return std::nullopt;
    const std::optional<QString> found = lookup(key);
    QMutexLocker lock(&g_passwordLock);
    g_passwords.insert(key, found);
    return found;
}

} // namespace

void setPgPasswordLookup(PgPasswordLookup lookup)
{
    QMutexLocker lock(&g_passwordLock);
    g_passwordLookup = std::move(lookup);
    // Clearing the cache keeps answers given by a previous lookup from outliving it.
    g_passwords.clear();
}

QString pgPasswordKey(const QString &location)
{
    const Result<PgLocation> p = parsePgLocation(location);
    // An unparsable location still gets a key, built from its shown form, so it never carries a
    // password.
    if (!p)
        return QStringLiteral("catalog ") + shownLocation(location);
    // One key however the location is written: the parts that choose the catalog.
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(p->user);
    QUrlQuery query;
    // A socket folder cannot be a URL host, so it goes into ?host=, the form parsePgLocation reads
    // back.
    if (p->host.startsWith(QLatin1Char('/')))
        query.addQueryItem(QStringLiteral("host"), p->host);
    else
        url.setHost(p->host);
    url.setPort(p->port);
    url.setPath(QLatin1Char('/') + p->database);
    // The schema is always written, even when it is public, so a location without ?schema= and one
    // with ?schema=public share a key.
    query.addQueryItem(QStringLiteral("schema"), p->schema);
    url.setQuery(query);
    return QStringLiteral("catalog ") + url.toString();
}

bool isPostgres(const QSqlDatabase &db) { return db.driverName() == QLatin1String("QPSQL"); }

bool isNumberedTable(const QString &table)
{
    return table.compare(QLatin1String("TABLE_INFO"), Qt::CaseInsensitive) == 0
        || table.compare(QLatin1String("TABLE_FIELDS"), Qt::CaseInsensitive) == 0;
}

Result<QStringList> pgCatalogDdl(const QString &templateFile)
{
    sqlite3 *tpl = nullptr;
    QStringList ddl;
    // READONLY keeps a missing template from being created. SQLite may allocate a handle even when
    // opening fails, so it is closed on that path too.
    if (sqlite3_open_v2(templateFile.toUtf8().constData(), &tpl, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(tpl);
        return ResultError(QStringLiteral("无法读取空目录数据库模板%1。").arg(templateFile));
    }
    // The tables and indexes of the template, the search index (SQLite's own) left out.
    sqlite3_stmt *st = nullptr;
    // ORDER BY type='index' sorts tables (false) before indexes, each group in creation order, so
    // every index is created after its table.
    const char *sql = "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table','index') AND sql IS NOT NULL "
                      "AND tbl_name NOT LIKE 'SEARCH%' AND name NOT LIKE 'sqlite%' ORDER BY type='index', rowid";
    if (sqlite3_prepare_v2(tpl, sql, -1, &st, nullptr) == SQLITE_OK) {
        static const QRegularExpression varchar(QStringLiteral("\\bVARCHAR\\s*\\(\\s*\\d+\\s*\\)"),
                                                QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression datetime(QStringLiteral("\\bDATETIME\\b"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
            QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
            // SQLite keeps texts of any length and dates as text; so does this catalog.
            text.replace(varchar, QStringLiteral("TEXT")).replace(datetime, QStringLiteral("TEXT")).replace(integer, QStringLiteral("BIGINT"));
            if (type == QLatin1String("table")) {
                text.replace(QRegularExpression(QStringLiteral("^CREATE TABLE"), QRegularExpression::CaseInsensitiveOption),
                             QStringLiteral("CREATE TABLE IF NOT EXISTS"));
                // PostgreSQL has no implicit rowid, so one is inserted just after the first '('
                // and becomes the first column. BY DEFAULT accepts explicit values, which lets
                // PgBulkRows write its own numbers.
                if (isNumberedTable(name))
                    text.insert(text.indexOf(QLatin1Char('(')) + 1, QStringLiteral("\n  rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"));
            } else {
                text.replace(QRegularExpression(QStringLiteral("^CREATE INDEX"), QRegularExpression::CaseInsensitiveOption),
                             QStringLiteral("CREATE INDEX IF NOT EXISTS"));
            }
            ddl << text;
        }
    }
    // sqlite3_finalize accepts a null statement, so this also runs after a failed prepare.
    sqlite3_finalize(st);
    sqlite3_close(tpl);
    // A failed prepare and a template without tables both end here with the same message.
    if (ddl.isEmpty())
        return ResultError(QStringLiteral("空目录数据库模板%1中没有表。").arg(templateFile));
    return ddl;
}

Result<QSqlDatabase> openPgCatalog(const QString &location, const QString &name, bool create)
{
    const Result<PgLocation> where = parsePgLocation(location);
    if (!where)
        return ResultError(where.error());
    // An open connection with that name is returned as it is, whatever location it was opened
    // with. A closed one is removed so addDatabase can make it afresh.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (existing.isOpen())
            return existing;
        QSqlDatabase::removeDatabase(name);
    }
    QString failure;
    {
        // The handle lives in this block so that no copy of it is alive when removeDatabase runs
        // below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(where->host);
        if (where->port > 0)
            db.setPort(where->port);
        db.setDatabaseName(where->database);
        db.setUserName(where->user);
        // A password of the location itself, else libpq's PGPASSWORD, else
        // the keyring's, else libpq's ~/.pgpass.
        if (!where->password.isEmpty())
            db.setPassword(where->password);
        else if (!qEnvironmentVariableIsSet("PGPASSWORD"))
            db.setPassword(keptPassword(location).value_or(QString()));
        // An unreachable server then fails after ten seconds instead of leaving the caller
        // waiting.
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            failure = QStringLiteral("无法连接目录数据库%1:%2").arg(shownLocation(location), db.lastError().text());
        } else {
            const Result<int> tables = prepareSchema(db, where->schema, create);
            const Result<void> ready = tables ? resultOk() : Result<void>(ResultError(tables.error()));
            const int present = tables ? *tables : 0;
            if (!ready)
                failure = QStringLiteral("无法使用目录数据库%1:%2").arg(shownLocation(location), ready.error());
            else if (present != 0 && present != baseTables().size())
                failure = QStringLiteral("目录数据库%1的模式%2中只有部分目录表,它不是完整的Tabulorix目录数据库。")
                              .arg(shownLocation(location), where->schema);
            else if (present == 0 && !create)
                failure = QStringLiteral("目录数据库%1的模式%2中没有目录表。").arg(shownLocation(location), where->schema);
            if (failure.isEmpty())
                return db;
            db.close();
        }
    }
    // Every failure path ends here, so a failed name is never left registered.
    QSqlDatabase::removeDatabase(name);
    return ResultError(failure);
}

// ---- COPY --------------------------------------------------------------------------

namespace {

// One field in COPY's text form: NULL as \N, the rest with backslash, tab and
// line breaks escaped.
void appendField(QByteArray &out, QByteArrayView utf8)
{
    // A null view writes \N (NULL), while an empty view writes nothing, which is an empty field.
    if (utf8.isNull()) {
        out += "\\N";
        return;
    }
    // Escaping byte by byte is valid for UTF-8, because multibyte sequences never contain these
    // ASCII bytes. For example, a tab inside a text becomes the two characters \t.
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

// The same for a text: a null text is NULL, an empty one empty.
void appendText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // An empty QString may convert to a null QByteArray. The "" pointer keeps the view non-null,
    // so an empty text stays an empty field rather than becoming NULL.
    appendField(out, text.isNull() ? QByteArrayView() : QByteArrayView(utf8.isNull() ? "" : utf8.constData(), utf8.size()));
}

QString lastError(PGconn *conn) { return QString::fromUtf8(PQerrorMessage(conn)).trimmed(); }

// Starts "COPY table (columns) FROM STDIN"; false with the server's reason.
bool beginCopy(PGconn *conn, const QByteArray &table, const QByteArray &columns, QString *error)
{
    // The table and column names are pasted into the command as given; PgCopy quotes its column
    // names, and the other callers pass fixed names.
    PGresult *r = PQexec(conn, ("COPY " + table + " (" + columns + ") FROM STDIN").constData());
    // Only PGRES_COPY_IN means the server is waiting for rows; any other status, an error
    // included, means no copy was started.
    const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
    if (!copying)
        *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return copying;
}

bool putCopy(PGconn *conn, QByteArray &rows, QString *error)
{
    // An empty buffer sends nothing and succeeds. Any result other than 1 counts as failure, and
    // the buffer is cleared only after a successful send.
    if (!rows.isEmpty() && PQputCopyData(conn, rows.constData(), int(rows.size())) != 1) {
        *error = lastError(conn);
        return false;
    }
    rows.clear();
    return true;
}

// Ends a copy, keeping its rows when keep; false with the reason when the
// server refused them (or when they were not to be kept).
bool endCopy(PGconn *conn, bool keep, QString *error)
{
    bool ok = keep;
    // Passing a message makes the server abort the COPY. Because ok starts false when keep is
    // false, that abort is not recorded, and an error already in *error stays there. Only the
    // first error found is kept.
    if (PQputCopyEnd(conn, keep ? nullptr : "not kept") != 1 && ok) {
        *error = lastError(conn);
        ok = false;
    }
    // Results must be drained until PQgetResult returns null before the connection can take
    // another command.
    while (PGresult *r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && ok) {
            *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            ok = false;
        }
        PQclear(r);
    }
    return ok;
}

// 4 << 20 is 4 MiB and 256 << 10 is 256 KiB.
constexpr qsizetype kBulkBytes = 4 << 20;    // table rows or links sent once this much waits
constexpr qsizetype kStreamBytes = 256 << 10; // column rows streamed in pieces of this much

} // namespace

PgCopy::PgCopy(const QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    PGconn *conn = pgConnection(db);
    m_conn = conn;
    if (!conn) {
        m_error = QStringLiteral("not a PostgreSQL connection");
        return;
    }
    QStringList names;
    for (const QString &c : columns)
        names << quoted(db, c.toLower());
    m_started = beginCopy(conn, table.toLower().toUtf8(), names.join(QLatin1Char(',')).toUtf8(), &m_error);
    m_buffer.reserve(1 << 20);
}

PgCopy::~PgCopy()
{
    // The destructor keeps the rows, as finish() would, but its result is lost; a caller who needs
    // the error should call finish() itself.
    if (m_started)
        finish();
}

bool PgCopy::add(const QVariantList &row)
{
    if (!m_started)
        return false;
    for (int i = 0; i < row.size(); ++i) {
        if (i)
            m_buffer += '\t';
        const QVariant &v = row.at(i);
        // A value whose toString() is null is written as an empty field, not as NULL.
        if (!v.isValid() || v.isNull())
            appendField(m_buffer, QByteArrayView());
        else
            appendText(m_buffer, v.toString().isNull() ? QStringLiteral("") : v.toString());
    }
    m_buffer += '\n';
    // Rows wait until the buffer reaches 1 MiB. The result is false only when that send failed.
    return m_buffer.size() < (1 << 20) || flush();
}

bool PgCopy::addFields(std::initializer_list<QByteArrayView> row)
{
    if (!m_started)
        return false;
    bool first = true;
    for (const QByteArrayView v : row) {
        if (!first)
            m_buffer += '\t';
        first = false;
        appendField(m_buffer, v);
    }
    m_buffer += '\n';
    return m_buffer.size() < (1 << 20) || flush();
}

bool PgCopy::flush() { return putCopy(static_cast<PGconn *>(m_conn), m_buffer, &m_error); }

bool PgCopy::finish()
{
    if (!m_started)
        return false;
    // m_started is cleared first, so the destructor does not finish a second time and later add()
    // calls return false.
    m_started = false;
    const bool sent = flush();
    // When the flush failed, the copy is ended without keeping its rows, and the flush's error
    // stays in m_error.
    return endCopy(static_cast<PGconn *>(m_conn), sent, &m_error) && sent;
}

// ---- bulk rows ---------------------------------------------------------------------


PgBulkRows::PgBulkRows(const QSqlDatabase &db) : m_db(db) {}

PgBulkRows::~PgBulkRows()
{
    // Only an open column stream needs ending. Buffered table rows and links are dropped unsent.
    if (PGconn *conn = m_streaming ? pgConnection(m_db) : nullptr) {
        QString ignored;
        endCopy(conn, false, &ignored);
    }
}

bool PgBulkRows::start()
{
    if (m_started)
        return true;
    QSqlQuery q(m_db);
    // Each nextval takes one number and gives the first id to use. Ids then count up locally, for
    // example 101, 102 and so on, until flush() sets each sequence to the next unused number.
    if (!q.exec(QStringLiteral("SELECT nextval(pg_get_serial_sequence('table_info', 'rowid')), "
                               "nextval(pg_get_serial_sequence('table_fields', 'rowid'))"))
        || !q.next()) {
        m_error = q.lastError().text();
        return false;
    }
    m_nextTable = q.value(0).toLongLong();
    m_nextColumn = q.value(1).toLongLong();
    m_started = true;
    return true;
}

qint64 PgBulkRows::addTable(QByteArrayView model, QByteArrayView code, QByteArrayView name, QByteArrayView memo)
{
    if (!start())
        return -1;
    const qint64 id = m_nextTable++;
    m_tables += QByteArray::number(id);
    for (const QByteArrayView v : {model, code, name, memo}) {
        m_tables += '\t';
        appendField(m_tables, v);
    }
    m_tables += '\n';
    // Past 4 MiB, flush() sends everything waiting, ending the open column stream first.
    if (m_tables.size() > kBulkBytes && !flush())
        return -1;
    return id;
}

qint64 PgBulkRows::addColumn(QByteArrayView model, const QByteArrayView (&texts)[10], qint64 order, qint64 precision, qint64 scale)
{
    if (!start())
        return -1;
    const qint64 id = m_nextColumn++;
    m_columns += QByteArray::number(id);
    m_columns += '\t';
    appendField(m_columns, model);
    for (const QByteArrayView &v : texts) {
        m_columns += '\t';
        appendField(m_columns, v);
    }
    // The three numbers are written in decimal and are never NULL.
    for (const qint64 n : {order, precision, scale}) {
        m_columns += '\t';
        m_columns += QByteArray::number(n);
    }
    m_columns += '\n';
    // Column rows go out in pieces of about 256 KiB over one open COPY; the first piece opens it.
    if (m_columns.size() > kStreamBytes && !stream())
        return -1;
    return id;
}

namespace {
// The order in which addColumn writes its fields: the id, the model, the ten texts, then the three
// numbers.
const char *const kColumnColumns = "rowid, pdm_id, table_name, field_name, filed_desc, data_type, data_length, can_null, "
                                   "field_check, filed_memo, f_default_value, is_pkey, field_order, int_count, decimal_count";
} // namespace

bool PgBulkRows::stream()
{
    PGconn *conn = pgConnection(m_db);
    if (!conn) {
        m_error = QStringLiteral("not a PostgreSQL connection");
        return false;
    }
    // The COPY is opened only once, and m_streaming keeps later pieces going into it.
    if (!m_streaming && !(m_streaming = beginCopy(conn, "table_fields", kColumnColumns, &m_error)))
        return false;
    return putCopy(conn, m_columns, &m_error);
}

bool PgBulkRows::endStream()
{
    if (!m_streaming)
        return true;
    // The flag is cleared before ending the copy, so the destructor never ends it again, even when
    // ending it fails.
    m_streaming = false;
    return endCopy(pgConnection(m_db), true, &m_error);
}

bool PgBulkRows::addLink(const QString &model, const QString &diagram, const QString &table)
{
    // Links carry no ids; appendText writes a null QString as NULL.
    appendText(m_links, model);
    m_links += '\t';
    appendText(m_links, diagram);
    m_links += '\t';
    appendText(m_links, table);
    m_links += '\n';
    return m_links.size() <= kBulkBytes || flush();
}

bool PgBulkRows::send(const char *table, const char *columns, QByteArray &rows)
{
    // Each call is a complete COPY of its own (begin, one send, end); the rows are cleared only
    // when they are sent.
    if (rows.isEmpty())
        return true;
    PGconn *conn = pgConnection(m_db);
    if (!conn) {
        m_error = QStringLiteral("not a PostgreSQL connection");
        return false;
    }
    if (!beginCopy(conn, table, columns, &m_error))
        return false;
    const bool sent = putCopy(conn, rows, &m_error);
    return endCopy(conn, sent, &m_error) && sent;
}

bool PgBulkRows::flush()
{
    // The open stream first: no other statement runs while it is open.
    if (m_streaming && (!(m_columns.isEmpty() || stream()) || !endStream()))
        return false;
    if (!send("pdm_pdiagrams_table", "pdm_id, pdiagram_id, table_name", m_links))
        return false;
    // Without start() no rows were numbered, so only links can be waiting and no sequence needs
    // setting.
    if (!m_started)
        return true;
    // Column rows waiting after the stream ended, or that never reached the stream threshold, go
    // in a COPY of their own.
    if (!send("table_info", "rowid, pdm_id, table_name, table_desc, table_memo", m_tables)
        || !send("table_fields", kColumnColumns, m_columns))
        return false;
    // Later rows are numbered after these.
    QSqlQuery q(m_db);
    // With false, the next nextval returns exactly the value given, which is one past the last id
    // used. For example, after ids 101–250 the call is setval(..., 251, false).
    q.prepare(QStringLiteral("SELECT setval(pg_get_serial_sequence('table_info', 'rowid'), ?, false), "
                             "setval(pg_get_serial_sequence('table_fields', 'rowid'), ?, false)"));
    q.addBindValue(m_nextTable);
    q.addBindValue(m_nextColumn);
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace catalog
