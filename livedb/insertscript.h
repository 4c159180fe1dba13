#pragma once
// The data browser's INSERT script: one INSERT statement per row of the
// result, for loading the rows into an Oracle or a SQL Server (or Access)
// database. Written as the rows are read, as UTF-8 with LF line ends like
// every SQL script of the program, and put in place only when complete.
#include "common/result.h"
#include "livedb/gridexport.h"
#include "livedb/rowsource.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace livedb {

// The catalog column a grid column is written as: the record the window found
// for the column's caption (by description or by name), or the made-up record
// of a column the catalog does not know.
struct InsertColumn {
    QString name;     // FIELD_NAME
    QString dataType; // DATA_TYPE
};

// The two targets of the export menu.
inline constexpr char16_t kInsertForOracle[] = u"ORACLE";
inline constexpr char16_t kInsertForSqlServer[] = u"SQL SERVER";

// A cell's text as a value of an INSERT statement: "null" when empty; for
// data types other than DATE and ADDATE the text trimmed, quotes doubled, in
// single quotes ("null" when blank); a date of the zero date (starting
// "1899") "null"; other dates quoted as they are for any target but Oracle,
// and for Oracle a to_date(...) call chosen by the text's length (19: date and
// time, 10: a date at midnight, else a date pattern). A quote inside a date
// text is doubled like any other, so no cell can end the literal.
QString formatInsertValue(const QString &targetType, const QString &dataType, const QString &valueText);

// "INSERT INTO " + table + "(" + columns + ") VALUES (" + values + ");", items
// joined by "," without blanks. A table or column name that is not a plain
// code is quoted the target's way (SQL Server [a b], Oracle "a b").
QString insertStatement(const QString &targetType, const QString &table, const QList<InsertColumn> &columns,
                        const QStringList &values);

// The name the script is written to: the chosen one, with ".sql" appended
// when the file's own name has no '.'.
QString insertScriptFileName(const QString &chosen);

// What the window says once the script is written.
QString insertScriptDoneText();

// Writes one statement per row of source (from its current row to its end),
// columns[i] standing for the row's i-th value, each statement followed by
// LF. The rows written, or why no file was written.
[[nodiscard]] Result<ExportReport> exportInsertScript(const QString &fileName, const QString &targetType,
                                                      const QString &table, const QList<InsertColumn> &columns,
                                                      RowSource &source, const ExportControl &control = {});

} // namespace livedb
