#pragma once
// Schema inspection, schema changes and upkeep of the catalog database.
#include "common/result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One column of a catalog table as the schema reports it.
struct TMDBColumnStruct {
    QString name;
    int typeCode = 0;      // dialect::TypeCode; 203 for a long-text column
    QString description;   // always empty: the catalog keeps no column descriptions
};
using TMDBTableStruct = QList<TMDBColumnStruct>;

// Columns of a table in their defined order; empty when the table does not exist.
TMDBTableStruct getTableColumns(const QSqlDatabase &db, const QString &table);
// Column tests ignore letter case.
bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column);
// Type code of the column; 0 when there is no such column.
int getColumnType(const QSqlDatabase &db, const QString &table, const QString &column);

// Schema changes of the upgrade. Each says why when its statement fails.
[[nodiscard]] Result<void> createSysTable(const QSqlDatabase &db, const QString &name);
[[nodiscard]] Result<void> addColumn(const QSqlDatabase &db, const QString &table, const QString &column, const QString &type);
// Changes a column's type by rebuilding the table (copy, drop, rename), keeping
// its rows, key and indexes, all in one transaction.
[[nodiscard]] Result<void> alterColumn(const QSqlDatabase &db, const QString &table, const QString &column,
                                       const QString &type);

// What an upgrade of the catalog's schema did.
struct SchemaUpgrade {
    bool complete = false;           // every step is done (the first failing step ends the upgrade)
    bool diagramTablesAdded = false; // this run added the diagram-table link table: models must be refreshed
};
// Brings an older catalog up to date; shows nothing (see startup::tellSchemaUpgrade).
[[nodiscard]] SchemaUpgrade upgradeSchema(const QSqlDatabase &db);

// Compacts the catalog file in place at exit. Safe while other programs use the
// same catalog: when one of them holds a lock the compaction is skipped (false);
// a catalog without free pages is left as it is (true). Never loses a commit.
bool compactCatalog(const QString &catalogPath);
