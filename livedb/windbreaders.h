#pragma once
// The readers of the database families a Windows shop runs: Oracle and SQL
// Server read through their data dictionaries over any QueryRunner, Access
// files read directly from the file's own catalog. Unit_DBUtils chooses among
// them by the data source's type; tests drive the Oracle and SQL Server readers
// with recorded rows.
#include "catalog/records.h"
#include "common/result.h"
#include "livedb/queryrunner.h"

#include <QString>

namespace livedb {

// Oracle: the connected user's tables and a table's columns; the table name
// is the one the dictionary stores (as listed, case kept).
[[nodiscard]] Result<DBTableInfos> listOracleTables(QueryRunner &runner);
[[nodiscard]] Result<DBFieldInfos> readOracleColumns(QueryRunner &runner, const QString &tableName);
// Whether a table or view can be read by the connected user (never fails).
bool canSelectFrom(QueryRunner &runner, const QString &name);

// SQL Server: "2000" or "2005" (also for every later release); empty when the
// version query fails, and the readers then go on with the later queries.
QString sqlServerVersion(QueryRunner &runner);
[[nodiscard]] Result<DBTableInfos> listSqlServerTables(QueryRunner &runner);
[[nodiscard]] Result<DBFieldInfos> readSqlServerColumns(QueryRunner &runner, const QString &tableName);

// Access: the tables of the file (system tables left out) and a table's columns.
[[nodiscard]] Result<DBTableInfos> listAccessTables(const QString &accessFile);
[[nodiscard]] Result<DBFieldInfos> readAccessColumns(const QString &accessFile, const QString &tableName);
// The upper-cased name of an ADO type code ("ADINTEGER" for 3); ADVARWCHAR
// for a code outside ADO's list.
QString adoTypeName(int typeCode);

} // namespace livedb
