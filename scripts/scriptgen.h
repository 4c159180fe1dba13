#pragma once
// Script generators: CREATE TABLE scripts in the Oracle, MySQL and SQL Server
// dialects, and Oracle COMMENT ON scripts, built from the columns kept in the
// catalog. Model rows in, lines out; the script windows and the command line
// both call these, so they give the same lines for the same choices.
#include "catalog/records.h"
#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace catalog {
class CatalogReader;
}

// One table handed to a script generator.
struct TableSQL {
    QString modelId;   // PDM_ID of the model in the catalog
    QString tableName; // TABLE_NAME as stored
    QString tableDesc; // text of the table comment
};

// The choices of the CREATE TABLE window. The numeric fields are free text,
// taken as typed.
struct CreateTableOptions {
    QString dialect; // "ORACLE", "MYSQL", "MICROSOFT SQL SERVER"; empty when none is selected
    bool drop = false;
    bool tableComments = true;
    bool columnComments = true;
    bool storage = false; // Oracle storage clause
    QString tablespace;
    QString initial = QStringLiteral("64");
    QString initialUnit = QStringLiteral("KB");
    QString next = QStringLiteral("56");
    QString nextUnit = QStringLiteral("KB");
    QString pctfree = QStringLiteral("10");
    QString pctused = QStringLiteral("0");
    QString initrans = QStringLiteral("1");
    QString maxtrans = QStringLiteral("255");
    QString pctincrease = QStringLiteral("0");
    QString minextents = QStringLiteral("1");
    QString maxextents;
    bool unlimited = true;
};

// Asked for the name to use for a table whose name carries a year/month
// placeholder; returns the name, an empty text skips the table.
using AskTableName = std::function<QString(const QString &tableName)>;

// A code as the dialect's statements write it: a plain code (letters of any
// script, digits, '_', '$', '#') as it is; any other quoted the dialect's way
// (MySQL `a`, SQL Server [a], Oracle and others "a"), quote characters doubled.
QString quoteIdentifier(const QString &dialect, const QString &name);

// The model's database type: PDM_INFO.DB_TYPE, or when that is empty the target
// read from the model file; "SQL SERVER" becomes "MICROSOFT SQL SERVER".
QString pdmDbType(const ModelInfo &model);
QString pdmDbType(const catalog::CatalogReader &reader, const QString &modelId);
// The dialects a script can be written in, in the order the window lists them.
QStringList scriptDialects();
// The dialect a script window preselects for the model: its database type when
// that is one of scriptDialects() exactly, else empty (none selected).
QString preselectedDialect(const ModelInfo &model);
QString preselectedDialect(const catalog::CatalogReader &reader, const QString &modelId);
// MySQL takes no comments and no storage clause, SQL Server no storage clause;
// other dialects (and none) leave the options as they are. Letter case ignored.
void applyDialectRules(const QString &dialect, CreateTableOptions &options);
// Suffix of an extent size for the unit box's text: its first character, nothing for "B…" (Bytes).
QString unitSuffix(const QString &unit);

// The lines of one table's script from its columns in their order in the
// model; nameUsed is the name written in the statements.
QStringList createTableSql(const TableSQL &table, const QList<ColumnInfo> &columns, const QString &nameUsed,
                           const CreateTableOptions &options);
// The whole script: each table (asking for names containing "_YYYY", any letter
// case), each followed by two empty lines. The columns are read under the
// table's own name.
QStringList createTablesScript(const catalog::CatalogReader &reader, const QList<TableSQL> &tables,
                               const CreateTableOptions &options, const AskTableName &askName);

enum CommentMode { TableComments = 1, ColumnComments = 2 };

// Oracle COMMENT ON statements of one table (table mode) or of its columns, in
// their order in the model, with a header line (column mode); nameUsed is
// written in the statements.
QStringList oracleCommentSql(const TableSQL &table, const QList<ColumnInfo> &columns, const QString &nameUsed,
                             CommentMode mode);
// The comment script of the rows: each table (asking for names containing
// "YYYYMM", any letter case) followed by one empty line.
QStringList commentScript(const catalog::CatalogReader &reader, const QList<TableSQL> &rows, CommentMode mode,
                          const AskTableName &askName);

// Writes the script whole as a text file for people (UTF-8, LF line ends);
// fewer than two lines write nothing.
[[nodiscard]] Result<void> saveScript(const QString &path, const QStringList &lines);
