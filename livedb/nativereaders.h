#pragma once
// The readers of the families that run on Linux servers: PostgreSQL (through
// pg_catalog), MySQL and MariaDB (through information_schema) and SQLite files
// (through sqlite_master and pragma table_info). Each reads over any
// QueryRunner with bound values. Besides one table's columns, each reads the
// columns of a whole schema in one statement, which an import of many tables
// needs: one round trip instead of one per table.
#include "catalog/records.h"
#include "common/result.h"
#include "livedb/queryrunner.h"

#include <QHash>
#include <QString>

namespace livedb {

// Columns by table name (as listed).
using ColumnsByTable = QHash<QString, DBFieldInfos>;

// PostgreSQL. schema: the one to read; empty: the first schema of the search
// path that exists.
[[nodiscard]] Result<QString> postgresSchema(QueryRunner &runner, const QString &schema);
[[nodiscard]] Result<DBTableInfos> listPostgresTables(QueryRunner &runner, const QString &schema);
[[nodiscard]] Result<DBFieldInfos> readPostgresColumns(QueryRunner &runner, const QString &schema, const QString &table);
[[nodiscard]] Result<ColumnsByTable> readPostgresSchemaColumns(QueryRunner &runner, const QString &schema);

// MySQL and MariaDB: the tables of the connection's database.
[[nodiscard]] Result<DBTableInfos> listMySqlTables(QueryRunner &runner);
[[nodiscard]] Result<DBFieldInfos> readMySqlColumns(QueryRunner &runner, const QString &table);
[[nodiscard]] Result<ColumnsByTable> readMySqlSchemaColumns(QueryRunner &runner);

// SQLite: a file's tables (its own sqlite_* tables left out); the name stands
// for the comments SQLite does not have.
[[nodiscard]] Result<DBTableInfos> listSqliteTables(QueryRunner &runner);
[[nodiscard]] Result<DBFieldInfos> readSqliteColumns(QueryRunner &runner, const QString &table);
[[nodiscard]] Result<ColumnsByTable> readSqliteSchemaColumns(QueryRunner &runner);

// "NUMERIC(10, 2)" → NUMERIC, 10, 2 (SQLite keeps a column's declared type as text).
struct DeclaredType {
    QString name;
    int length = 0, scale = 0;
    bool hasLength = false, hasScale = false;
};
DeclaredType parseDeclaredType(const QString &declared);

} // namespace livedb
