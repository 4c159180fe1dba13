#pragma once
// Reading the structure of a live database: its tables with their comments and
// one table's columns. One reader per database family; the readers never write.
// The family is the data source's DB_TYPE ("ORACLE", "SQL SERVER", "ACCESS",
// "MYSQL", "POSTGRESQL", "SQLITE"); a family without a reader is refused with
// a message that says which families can be read.
#include "catalog/records.h"
#include "common/result.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace livedb {

class LiveSession;

// The families that have a reader, in the order the editors list them.
QStringList readableTypes();
bool hasReader(const QString &dbType);
// Every family the data-source editors offer: the six of the original
// program first, then the ones added here.
QStringList editorTypes();
// The message for a family without a reader.
QString noReaderMessage();
// Whether the family reads the columns of many tables in one statement.
bool readsAllColumnsAtOnce(const QString &dbType);

// The tables of the session's database, in the order the database gives them.
[[nodiscard]] Result<DBTableInfos> listTables(LiveSession &session);
// One table's columns, in their order in the table.
[[nodiscard]] Result<DBFieldInfos> readColumns(LiveSession &session, const QString &tableName);
// The columns of each of the tables (names as listed), read in one statement
// for the families that can (readsAllColumnsAtOnce), table by table for the
// others. A table that is not there (any more) is an error naming it.
[[nodiscard]] Result<QHash<QString, DBFieldInfos>> readAllColumns(LiveSession &session, const QStringList &tables);
// The columns of every table of the session's schema by table name (as
// listed), in one statement; only for the families that read all columns at
// once (an error for the others).
[[nodiscard]] Result<QHash<QString, DBFieldInfos>> readSchemaColumns(LiveSession &session);

} // namespace livedb
