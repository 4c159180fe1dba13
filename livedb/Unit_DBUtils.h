#pragma once
// Reading the structure of a live database: its tables with their comments and
// one table's columns. One reader per database family; the readers never write.
// The family is the data source's DB_TYPE ("ORACLE", "SQL SERVER", "ACCESS",
// "MYSQL", "POSTGRESQL", "SQLITE"); a family without a reader is refused with
// a message that says which families can be read.
#include "catalog/records.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

namespace livedb {

class LiveSession;

// The families that have a reader, in the order the editors list them.
QStringList readableTypes();
bool hasReader(const QString &dbType);

// The tables of the session's database, in the order the database gives them.
[[nodiscard]] Result<DBTableInfos> listTables(LiveSession &session);
// One table's columns, in their order in the table.
[[nodiscard]] Result<DBFieldInfos> readColumns(LiveSession &session, const QString &tableName);

} // namespace livedb
