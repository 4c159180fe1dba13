/*
 * Reads table lists and column lists from a live database, choosing a reader by the family named
 * in the session's DB_TYPE. listTables and readColumns hand the session's QueryRunner to that
 * family's reader; Access gets the session target's file path and PostgreSQL also gets its schema.
 * readAllColumns either loops over readColumns or slices one readSchemaColumns result, depending
 * on readsAllColumnsAtOnce. Every reader failure is rewrapped by failed() so the message names the
 * source, and a table the catalog does not return becomes a missingTable error.
 */
#include "livedb/Unit_DBUtils.h"

#include "livedb/livesession.h"
#include "livedb/nativereaders.h"
#include "livedb/sqlrunner.h"
#include "livedb/windbreaders.h"

namespace livedb {

namespace {

// None stands for any DB_TYPE without a reader; each reading function refuses it with
// noReaderMessage.
enum class Family { None, Oracle, SqlServer, Access, MySql, Postgres, Sqlite };

Family familyOf(const QString &dbType)
{
    // Trimmed and upper-cased before matching, so " mysql " maps to MySql, while "SYBASE" and
    // "DB2", which editorTypes offers, fall through to None.
    const QString t = dbType.trimmed().toUpper();
    if (t == QLatin1String("ORACLE"))
        return Family::Oracle;
    if (t == QLatin1String("SQL SERVER"))
        return Family::SqlServer;
    if (t == QLatin1String("ACCESS"))
        return Family::Access;
    if (t == QLatin1String("MYSQL"))
        return Family::MySql;
    if (t == QLatin1String("POSTGRESQL"))
        return Family::Postgres;
    if (t == QLatin1String("SQLITE"))
        return Family::Sqlite;
    return Family::None;
}

// A reader's failure, naming the source (never its password).
ResultError failed(LiveSession &session, const QString &what, const QString &why)
{
    // The whole message, including the reader's own text in why, is passed through maskedText
    // together with the source's password.
    return ResultError(maskedText(QStringLiteral("读取数据源“%1”的%2失败：%3").arg(session.source().key, what, why),
                                  session.source().password));
}

ResultError missingTable(LiveSession &session, const QString &table)
{
    return ResultError(QStringLiteral("数据源“%1”中没有表“%2”(可能已被删除或改名)。").arg(session.source().key, table));
}

} // namespace

QStringList readableTypes()
{
    return {QStringLiteral("ORACLE"), QStringLiteral("SQL SERVER"), QStringLiteral("ACCESS"),
            QStringLiteral("MYSQL"),  QStringLiteral("POSTGRESQL"), QStringLiteral("SQLITE")};
}

QStringList editorTypes()
{
    return {QStringLiteral("ORACLE"), QStringLiteral("SQL SERVER"), QStringLiteral("SYBASE"),
            QStringLiteral("DB2"),    QStringLiteral("ACCESS"),     QStringLiteral("MYSQL"),
            QStringLiteral("POSTGRESQL"), QStringLiteral("SQLITE")};
}

// Follows familyOf, so it is true for exactly the six entries of readableTypes and for their case
// and whitespace variants.
bool hasReader(const QString &dbType) { return familyOf(dbType) != Family::None; }

QString noReaderMessage()
{
    return QStringLiteral("目前只支持从Access,SQL SERVER,Oracle,MySQL,PostgreSQL和SQLite到出数据字典!");
}

bool readsAllColumnsAtOnce(const QString &dbType)
{
    const Family f = familyOf(dbType);
    // Only these three families have a schema-wide column reader in readSchemaColumns; the others
    // are read one table at a time.
    return f == Family::MySql || f == Family::Postgres || f == Family::Sqlite;
}

Result<DBTableInfos> listTables(LiveSession &session)
{
    QueryRunner &runner = session.runner();
    Result<DBTableInfos> r = ResultError(noReaderMessage());
    // Family::None returns at once with the plain message; every other case assigns r, and a
    // failure is then wrapped with the source's name.
    switch (familyOf(session.dbType())) {
    case Family::None:
        return ResultError(noReaderMessage());
    case Family::Oracle:
        r = listOracleTables(runner);
        break;
    case Family::SqlServer:
        r = listSqlServerTables(runner);
        break;
    case Family::Access:
        // Access is read from the target's file path rather than through the query runner.
        r = listAccessTables(session.target().filePath);
        break;
    case Family::MySql:
        r = listMySqlTables(runner);
        break;
    case Family::Postgres:
        r = listPostgresTables(runner, session.target().schema);
        break;
    case Family::Sqlite:
        r = listSqliteTables(runner);
        break;
    }
    if (!r)
        return failed(session, QStringLiteral("表清单"), r.error());
    return r;
}

Result<DBFieldInfos> readColumns(LiveSession &session, const QString &tableName)
{
    QueryRunner &runner = session.runner();
    Result<DBFieldInfos> r = ResultError(noReaderMessage());
    switch (familyOf(session.dbType())) {
    case Family::None:
        return ResultError(noReaderMessage());
    case Family::Oracle:
        r = readOracleColumns(runner, tableName);
        break;
    case Family::SqlServer:
        r = readSqlServerColumns(runner, tableName);
        break;
    case Family::Access:
        r = readAccessColumns(session.target().filePath, tableName);
        break;
    case Family::MySql:
        r = readMySqlColumns(runner, tableName);
        break;
    case Family::Postgres:
        r = readPostgresColumns(runner, session.target().schema, tableName);
        break;
    case Family::Sqlite:
        r = readSqliteColumns(runner, tableName);
        break;
    }
    // A failed read reports the table name as part of what could not be read.
    if (!r)
        return failed(session, QStringLiteral("表“%1”的字段").arg(tableName), r.error());
    // The catalog queries give no rows for a table that is not there.
    if (r->isEmpty() && readsAllColumnsAtOnce(session.dbType()))
        return missingTable(session, tableName);
    return r;
}

Result<QHash<QString, DBFieldInfos>> readAllColumns(LiveSession &session, const QStringList &tables)
{
    QHash<QString, DBFieldInfos> out;
    // Table by table: the first table that fails ends the loop, and the columns already read are
    // discarded with the error.
    if (!readsAllColumnsAtOnce(session.dbType())) {
        for (const QString &t : tables) {
            Result<DBFieldInfos> cols = readColumns(session, t);
            if (!cols)
                return ResultError(cols.error());
            out.insert(t, std::move(*cols));
        }
        return out;
    }
    // One statement reads every table of the schema; only the requested names are then copied out
    // of it.
    Result<QHash<QString, DBFieldInfos>> all = readSchemaColumns(session);
    if (!all)
        return ResultError(all.error());
    out.reserve(tables.size());
    for (const QString &t : tables) {
        auto it = all->find(t);
        // The lookup uses the name exactly as listed, so a name that differs from the catalog's
        // only in case is reported as missing; a table present with no columns counts as missing
        // too.
        if (it == all->end() || it->isEmpty())
            return missingTable(session, t);
        out.insert(t, std::move(*it));
    }
    return out;
}

Result<QHash<QString, DBFieldInfos>> readSchemaColumns(LiveSession &session)
{
    Result<ColumnsByTable> all = ResultError(noReaderMessage());
    // Oracle, SQL Server, Access and unknown families reach the default and get the no-reader
    // message without any query being run.
    switch (familyOf(session.dbType())) {
    case Family::MySql:
        all = readMySqlSchemaColumns(session.runner());
        break;
    case Family::Postgres:
        all = readPostgresSchemaColumns(session.runner(), session.target().schema);
        break;
    case Family::Sqlite:
        all = readSqliteSchemaColumns(session.runner());
        break;
    default:
        return ResultError(noReaderMessage());
    }
    if (!all)
        return failed(session, QStringLiteral("字段"), all.error());
    return all;
}

} // namespace livedb
