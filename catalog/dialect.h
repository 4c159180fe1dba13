#pragma once
// The catalog's SQL dialect in one place. Statements elsewhere are written in
// the catalog's classic form; what SQLite spells differently is translated here:
//  - now(): registered on every catalog connection as a function giving the
//    local time "yyyy-MM-dd hh:mm:ss" (the form every stored date has);
//  - string concatenation: concat() gives "a || b" where the classic form wrote "a + b";
//  - LIKE: compares without letter case already (ASCII), with % and _ wildcards;
//  - names ordered for people: ORDER BY ... COLLATE LISTNAME, a collation registered
//    on every catalog connection with the order of listed names (common/listorder.h:
//    GB18030 bytes, ASCII letters without letter case, empty names last);
//  - column types: MEMO (long text) is TEXT, LONG is INTEGER, a primary key added
//    by ALTER TABLE ... ADD CONSTRAINT goes into the CREATE TABLE statement.
// A catalog kept in PostgreSQL differs from SQLite in a few more ways, each
// given here by a function taking the connection: the list order and LIKE's
// letter case spelt out, how transactions begin, the writer's lock, the
// notice of a commit and the row number of an insert.
#include "common/result.h"

#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace dialect {

// Type codes the schema inspection reports (the classic data-type codes).
enum TypeCode : int {
    TypeNone = 0,
    TypeInteger = 3,
    TypeDouble = 5,
    TypeDate = 7,
    TypeNumeric = 131,
    TypeBinary = 128,
    TypeVarChar = 202,
    TypeLongText = 203,
};

// Storage type for a classic column type ("MEMO" -> "TEXT", "LONG" -> "INTEGER", others as given).
QString columnType(const QString &classicType);
// Replaces classic type words in a DDL statement.
QString translateDdl(const QString &ddl);
// Joins a CREATE TABLE statement and an "ALTER TABLE t ADD CONSTRAINT name PRIMARY KEY
// CLUSTERED (cols)" statement into one CREATE TABLE with a named key constraint.
QString createWithPrimaryKey(const QString &createSql, const QString &alterSql);
// Type code of a declared column type.
int typeCode(const QString &declaredType);
// "a || b || c".
QString concat(const QStringList &parts);
// Current local time in the stored form.
QString nowText();
// The ORDER BY term listing a text column in the order names are listed for
// people (common/listorder.h): the LISTNAME collation on SQLite; on
// PostgreSQL the same order spelt out (NULL first, an empty text last, ASCII
// letters folded, then the GB18030 bytes). Names alike but for the case of
// their letters come in the order of their bytes there, as SQLite gives them
// when it reads them from an index, unless byBytes is false: the terms
// following then order them, as they order them on SQLite.
QString listOrder(const QSqlDatabase &db, const QString &column, bool byBytes = true);
// What LIKE compares of a text: SQLite's LIKE ignores the letter case of A to
// Z only; on PostgreSQL, whose LIKE keeps it, those letters are lower-cased
// here (the pattern must be lower-cased alike).
QString likeOperand(const QSqlDatabase &db, const QString &expression);
// Registers now(), the LISTNAME collation and the connection settings on an open catalog connection.
[[nodiscard]] Result<void> prepareConnection(const QSqlDatabase &db);

// How a transaction begins: one that writes the catalog takes the write lock
// before its first statement ("BEGIN IMMEDIATE"), so that waiting for another
// writer is bounded by the busy timeout instead of failing at the first write;
// one that writes only the connection's temporary tables takes no lock.
// PostgreSQL has no such lock: a write transaction there begins with "BEGIN", a
// local one reads one snapshot throughout (REPEATABLE READ).
enum TransactionKind { WriteTransaction, LocalTransaction };
QString beginTransactionSql(const QSqlDatabase &db, TransactionKind kind);
// What a write transaction runs after it began to be the catalog's only
// writer, as SQLite's write lock makes it: on PostgreSQL a lock held until the
// transaction ends (writers then take free ids one after another); empty on SQLite.
QString writeLockSql(const QSqlDatabase &db);
// What a write transaction runs before it commits so that other programs
// using the catalog hear of the change (PostgreSQL's NOTIFY on
// kCatalogChannel, delivered with the commit); empty on SQLite.
inline constexpr const char *kCatalogChannel = "tabulorix_catalog";
QString changeNoticeSql(const QSqlDatabase &db);
// What an INSERT into the numbered tables (TABLE_INFO, TABLE_FIELDS) ends in
// so that its row's number can be read back: " RETURNING rowid" on PostgreSQL.
QString returningRowid(const QSqlDatabase &db);
// True while a transaction is open on the connection.
bool inTransaction(const QSqlDatabase &db);
// How long a connection waits for another one's lock before it gives up.
constexpr int kBusyTimeoutMs = 10000;

} // namespace dialect
