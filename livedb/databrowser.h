#pragma once
// The logic of the table data browser that needs no window: the catalog's
// columns of the browsed table and their lookup, the statement the window
// opens with, which part of the editor runs and as what kind of statement,
// column widths, the field query and the status texts.
#include "common/result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace livedb {

// One catalog column (TABLE_FIELDS row) of the browsed table.
struct ObjFieldDtl {
    QString name;     // FIELD_NAME
    QString dataType; // DATA_TYPE
    QString desc;     // FILED_DESC
    QString memo;     // FILED_MEMO
    int length = 0;   // DATA_LENGTH, 0 when empty
    bool operator==(const ObjFieldDtl &) const = default;
};
using ObjFieldDtls = QList<ObjFieldDtl>;

// The table's catalog columns in FIELD_ORDER order (model id and table name bound).
[[nodiscard]] Result<ObjFieldDtls> loadObjFields(const QSqlDatabase &catalog, const QString &pdmId,
                                                 const QString &tableName);

enum class FindBy { Name, Description };
// The first column whose name (or description) equals text without regard to
// letter case; without one a made-up record: name and description the text,
// type and memo "未知", length 0.
ObjFieldDtl findField(const ObjFieldDtls &fields, const QString &text, FindBy by);

// Grid column width in pixels: length 40 or more 150; DATE 120; length over 20 100; else 70.
int columnWidth(const ObjFieldDtl &field);

// The set-up's questions for a table name with a year/month ("_YYYY") or a
// free ("_XXX") part, letter case ignored; each asks for the name to browse.
bool asksYearMonth(const QString &tableName);
bool asksTableName(const QString &tableName);
QString yearMonthPrompt();  // "设置您的表名年月"
QString tableNamePrompt();  // "设置您的表名"
QString tableNameTitle();   // "表名设置"

// A table name as a statement for this type of database writes it: plain
// codes (also schema-qualified ones) as they are, any other part quoted the
// database's way (MySQL `a`, SQL Server, Sybase and Access [a], others "a").
QString sqlTableName(const QString &dbType, const QString &name);

// The statement the window opens with: at most 200 rows where the type has a
// way to say so (Oracle ROWNUM, SQL Server top, PostgreSQL, MySQL and SQLite
// LIMIT), every row for the others.
QString initialSql(const QString &dbType, const QString &tableName);

// What runs: the selection when there is one, else the whole text; one final
// ";" (the very last character) removed.
QString statementToRun(const QString &editorText, const QString &selectedText);

// "SELECT", "UPDATE", "DELETE", "INSERT" or the first six characters of any
// other statement, upper-cased; a statement of six characters or fewer
// (blanks and control characters trimmed) counts as "SELECT".
QString statementKind(const QString &statement);
// The kinds that change rows.
bool isChangeKind(const QString &kind);

// The operators of the field query, in the drop-down's order.
QStringList fieldQueryOperators();

// A statement with its bound values, and the text the editor shows for it.
struct BoundStatement {
    QString sql;         // with ? placeholders
    QVariantList binds;
    QString displayText; // the values written in as literals, as the user reads it
    bool isEmpty() const { return sql.isEmpty(); }
};

// "SELECT * FROM table WHERE column op ?" with the key bound as a text (trimmed,
// wrapped in % for "like"); shown with the key quoted as a literal. Fails for
// an operator that is not one of fieldQueryOperators().
[[nodiscard]] Result<BoundStatement> fieldQuery(const QString &dbType, const QString &tableName,
                                                const QString &column, const QString &op, const QString &key);

// Seconds of elapsed milliseconds as a plain decimal number ("0.25", "3").
QString secondsText(qint64 elapsedMs);
// "总计" + rows + "条记录,执行时间" + seconds + "秒"; rows written with "+" after
// them while more rows remain to be fetched.
QString selectStatusText(qint64 rows, bool complete, qint64 elapsedMs);
// "总计" + kind + rows + "条记录,执行时间" + seconds + "秒".
QString changeStatusText(const QString &kind, qint64 rows, qint64 elapsedMs);

// The window's caption: "浏览" + table name.
QString browserCaption(const QString &tableName);

} // namespace livedb
