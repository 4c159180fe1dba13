#pragma once
// Comparing a dictionary of the catalog with a live database, table by table
// and column by column: missing and surplus columns, differing types, lengths,
// precision and scale, and differing primary keys. Either side can be the
// standard. With the dictionary as the standard, the comparison can also write
// the statements that bring the database in line, in the database's own
// dialect; statements that can lose data (dropping a column, narrowing a type
// or a length) come last in a table's result, under a comment that says so.
//
// The result of the tables that differ becomes the report page
// "校对结果.html". Nothing here shows anything to the user.
#include "catalog/records.h"
#include "common/result.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace livedb {

class LiveSession;

enum class CompareStandard { Dictionary, Database };

// How a table differs; the report lists missing tables first, then tables
// whose primary key alone differs, then tables with column differences.
enum CompareClass : int { NoDifference = 0, ColumnDifferences = 1, TableMissing = 2, KeyOnly = 3 };

struct CompareOptions {
    QString dbType; // DB_TYPE of the data source as stored
    CompareStandard standard = CompareStandard::Dictionary;
    bool fixSql = true;      // write the statements that fix a difference (dictionary as the standard only)
    bool dropColumns = true; // also drop the database's surplus columns (dictionary as the standard only)
};

struct TableComparison {
    QString result; // one line after another, each ended by CR LF
    int diffClass = NoDifference;
    bool differs() const { return diffClass != NoDifference; }
};

// The comparison of one table: `standard` is the standard's columns,
// `compared` the other side's; `table` the table's name in the dictionary and
// `databaseTable` its name in the database (empty: the dictionary's), which
// the statements use.
TableComparison compareTable(const DBFieldInfos &standard, const DBFieldInfos &compared, const QString &table,
                             const CompareOptions &options, const QString &databaseTable = QString());

// The statements for one column of the standard (the dictionary's column):
// change the database's column `current` to it, or add it. Empty for a family
// without a dialect.
QString modifySql(const DBFieldInfo &column, const DBFieldInfo &current, const QString &table, const QString &dbType);
QString addSql(const DBFieldInfo &column, const QString &table, const QString &dbType, bool lowerCaseNames = false);
// Whether changing `current` into `column` can lose data (a narrower type,
// length, precision or scale, or another type that is not plainly wider).
bool narrows(const DBFieldInfo &column, const DBFieldInfo &current);
// A table or column name as the family's statements write it: a name the
// database reads unquoted as exactly itself stays as it is, any other is
// quoted the family's way.
QString ddlName(const QString &dbType, const QString &name);

// The dictionary's columns of a table: key columns first, then in their order
// in the model; the type upper-cased and cut before its first "(". The
// description is the column's name and the null flag marks a mandatory column.
[[nodiscard]] Result<DBFieldInfos> loadDictionaryColumns(const QSqlDatabase &catalog, const QString &modelId,
                                                         const QString &tableName);
// The same for every table of the model, by table name, in one query.
[[nodiscard]] Result<QHash<QString, DBFieldInfos>> loadModelColumns(const QSqlDatabase &catalog, const QString &modelId);

struct CompareRequest {
    CompareOptions options;
    QString modelId;        // the model every table is looked up in
    QStringList tables;     // the dictionary's table names, in the order they are compared
    bool listMissingTables = false; // list the database's tables that no caption names
    QStringList listCaptions;       // the table names the dictionary side shows (for that list)
    QString dictionaryTitle;        // "字典(…)" or "字典"
    QString databaseTitle;          // "数据库(…)"
    // Called before the k-th of n tables is compared.
    std::function<void(int k, int n, const QString &table)> progress;
    const std::atomic<bool> *cancel = nullptr;
};

struct TableDifference {
    QString table;
    QString result;
    int diffClass = NoDifference;
};

struct CompareOutcome {
    QList<TableDifference> differences; // in comparison order
    bool listedMissing = false;
    QStringList missingTables;          // database tables no caption names (when listed)
    bool hasDifferences() const { return !differences.isEmpty() || !missingTables.isEmpty(); }
};

// The text the waiting window shows for the k-th of n tables.
QString compareStatus(int k, int n, const QString &table);

// Compares the request's tables of the catalog's model with the session's
// database. The database side is read in one statement per schema where the
// family can. Fails with a message naming the source when a reader, the
// catalog or the list of the database's tables fails, or on a stop.
[[nodiscard]] Result<CompareOutcome> compareTables(const QSqlDatabase &catalog, LiveSession &session,
                                                   const CompareRequest &request);

// The report page: the table of differences under the two titles (the
// standard's first), and with listMissing the database tables the dictionary lacks.
QString comparisonReport(const CompareOutcome &outcome, const CompareRequest &request);
// One line per difference: "TABLE<TAB>line" for each line of a differing
// table's result, and "TABLE<TAB>数据库有而选择的PDM字典没有的表" for a missing one.
QString comparisonText(const CompareOutcome &outcome);
// Writes the report page whole in the code page it declares.
[[nodiscard]] Result<void> writeComparisonReport(const QString &path, const QString &html);
// The report's file name in the work folder.
inline QString comparisonReportFileName() { return QStringLiteral("校对结果.html"); }

} // namespace livedb
