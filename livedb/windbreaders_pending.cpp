// Stands in for the Oracle, SQL Server and Access readers until they are built.
#include "livedb/windbreaders.h"

namespace livedb {

namespace {
ResultError notBuilt() { return ResultError(QStringLiteral("not built yet")); }
} // namespace

Result<DBTableInfos> listOracleTables(QueryRunner &) { return notBuilt(); }
Result<DBFieldInfos> readOracleColumns(QueryRunner &, const QString &) { return notBuilt(); }
bool canSelectFrom(QueryRunner &, const QString &) { return false; }
QString sqlServerVersion(QueryRunner &) { return QString(); }
Result<DBTableInfos> listSqlServerTables(QueryRunner &) { return notBuilt(); }
Result<DBFieldInfos> readSqlServerColumns(QueryRunner &, const QString &) { return notBuilt(); }
Result<DBTableInfos> listAccessTables(const QString &) { return notBuilt(); }
Result<DBFieldInfos> readAccessColumns(const QString &, const QString &) { return notBuilt(); }
QString adoTypeName(int) { return QString(); }

} // namespace livedb
