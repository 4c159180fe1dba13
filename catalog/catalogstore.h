#pragma once
// The catalog's repositories: every statement that reads or changes the
// catalog's projects, models, tables, columns, diagrams and data sources lives
// behind these small classes, which hand out the plain records of
// catalog/records.h. Each works on the connection it is given (the thread that
// opened it uses it); the statements are written for the SQLite catalog, with
// the differences of the dialect kept in catalog/dialect.h.
#include "catalog/records.h"
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace catalog {

class ProjectRepository {
public:
    explicit ProjectRepository(const QSqlDatabase &db) : m_db(db) {}

    enum Order { ById, ByName };
    // Every project, or why the catalog cannot be read.
    [[nodiscard]] Result<QList<ProjectRow>> projects(Order order) const;
    ProjectRow project(const QString &id) const;
    // Id of the first project (lowest id) with this name, empty when there is
    // none; why not when the catalog cannot be read.
    [[nodiscard]] Result<QString> findByName(const QString &name) const;
    // Ids of every project of that name (trimmed as names are stored), lowest first.
    [[nodiscard]] Result<QStringList> idsByName(const QString &name) const;
    // Creates a project with the next free id (the largest id plus one, or 1)
    // and returns that id, or why there is none. The id is taken and the row
    // written under the write lock; inside a caller's transaction it is part of it.
    [[nodiscard]] Result<QString> insert(const QString &name, const QString &memo) const;
    // Sets the name and memo; on failure the error names the statement and the reason.
    [[nodiscard]] Result<void> update(const QString &id, const QString &name, const QString &memo) const;
    // Removes the project, its models and their tables, columns, diagrams and
    // diagram-table links, in one transaction.
    [[nodiscard]] Result<void> remove(const QString &id) const;

private:
    QSqlDatabase m_db;
};

class ModelRepository {
public:
    explicit ModelRepository(const QSqlDatabase &db) : m_db(db) {}

    // The model's row; none when there is no such model or the catalog cannot be read.
    std::optional<ModelInfo> model(const QString &id) const;
    enum Order { ByFile, ByFolderAndFile };
    QList<ModelInfo> modelsOfProject(const QString &projectId, Order order) const;
    // Name of the project the model belongs to; empty when there is none.
    QString projectName(const QString &modelId) const;
    // Number of the model's tables, or why the catalog cannot be read.
    [[nodiscard]] Result<int> tableCount(const QString &modelId) const;

    // The model of a file (source = full path) or of a data source (source =
    // its key, fromDatabase) in a project; empty when there is none, why not
    // when the catalog cannot be read.
    [[nodiscard]] Result<QString> findBySource(const QString &source, const QString &projectId, bool fromDatabase) const;
    // A free id of the form LOCAL_n and the new model row, under the write lock;
    // why not when the row cannot be written.
    [[nodiscard]] Result<QString> insert(const QString &source, const QString &projectId, bool fromDatabase) const;
    // Removes the model's rows from the five catalog tables; the file stays.
    bool remove(const QString &modelId) const;
    // Full path of the model's file: its folder and file name, or, for an older
    // catalog without a folder, the project's folder under "pdmfiles" beside the program.
    QString filePath(const QString &modelId) const;
    // Every model of a project with its file, for the change check; why not
    // when the catalog cannot be read.
    [[nodiscard]] Result<QList<ModelFileRow>> modelFiles() const;

private:
    QSqlDatabase m_db;
};

// How much the catalog holds.
struct CatalogCounts {
    qint64 projects = 0, models = 0, tables = 0, columns = 0, diagrams = 0, dataSources = 0;
};
// The counts, or the reason they could not be read.
[[nodiscard]] Result<CatalogCounts> catalogCounts(const QSqlDatabase &db);
// The database engine holding the catalog, with its version ("SQLite 3.40.1").
QString catalogEngine(const QSqlDatabase &db);

class TableRepository {
public:
    explicit TableRepository(const QSqlDatabase &db) : m_db(db) {}

    // The table's row; none when there is no such table or the catalog cannot be read.
    std::optional<TableInfo> table(const QString &modelId, const QString &tableName) const;
    // The model's tables by name, or why the catalog cannot be read.
    [[nodiscard]] Result<QList<TableInfo>> tables(const QString &modelId) const;
    // The tables shown on one diagram of the model, by name.
    QList<TableInfo> diagramTables(const QString &modelId, const QString &diagramId) const;
    // The model's physical diagrams by name.
    QList<DiagramInfo> diagrams(const QString &modelId) const;

    enum ColumnOrder {
        KeysFirst, // key columns first, then by their order in the model
        InOrder,   // by their order in the model
    };
    QList<ColumnInfo> columns(const QString &modelId, const QString &tableName, ColumnOrder order) const;
    // Every table of the model as tables() lists them, each with its row as
    // table() reads it (a row with only its model and name when there is
    // none) and its columns as columns() reads them, handed to visit one at a
    // time until it returns false; why not when the tables cannot be listed.
    [[nodiscard]] Result<void> forEachTableWithColumns(
        const QString &modelId, ColumnOrder order,
        const std::function<bool(const TableInfo &table, const QList<ColumnInfo> &columns)> &visit) const;
    int columnCount(const QString &modelId, const QString &tableName) const;
    // Column rows of the whole catalog.
    qint64 allColumnCount() const;

private:
    QSqlDatabase m_db;
};

class DataSourceRepository {
public:
    explicit DataSourceRepository(const QSqlDatabase &db) : m_db(db) {}

    // Names (keys) of the configured data sources, in name order.
    QStringList names() const;
    // Database family of a data source; empty when there is none.
    QString dbType(const QString &key) const;

private:
    QSqlDatabase m_db;
};

} // namespace catalog

// True when the connection has a user table of that name (letter case ignored).
bool tableExists(const QSqlDatabase &db, const QString &name);
// First column of the first row as text; empty on no row or any failure.
QString queryScalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});

// A model file's folder, as stored (with '\\' or '/'), joined with its file name.
QString joinModelPath(const QString &localDir, const QString &fileName);
// The file time stored with a model: "yyyy-MM-dd hh:mm:ss", the zero date
// "1899-12-30 00:00:00" when the file cannot be opened for writing.
QString storedFileTime(const QString &path);
// Removes a model's rows from the five catalog tables; the model file is not touched.
bool deletePdm(const QSqlDatabase &db, const QString &modelId);
// Full path of a model's file (see ModelRepository::filePath).
QString modelFilePath(const QSqlDatabase &db, const QString &modelId);
