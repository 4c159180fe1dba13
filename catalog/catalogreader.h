#pragma once
// The repositories of one catalog connection, bundled for the code that reads
// the catalog to hand records to the page, export and script builders. Those
// builders take records only; this is the one place they are fetched from.
#include "catalog/catalogstore.h"

namespace catalog {

class CatalogReader {
public:
    explicit CatalogReader(const QSqlDatabase &db) : projects(db), models(db), tables(db), dataSources(db) {}

    // The table's row, or a row with only its model and name when the catalog
    // has none (its pages then show the name with an empty description).
    TableInfo tableOrBlank(const QString &modelId, const QString &tableName) const
    {
        return tables.table(modelId, tableName).value_or(TableInfo{modelId, tableName, {}, {}});
    }
    // The model's row, or an empty row when there is none.
    ModelInfo modelOrBlank(const QString &modelId) const { return models.model(modelId).value_or(ModelInfo{}); }

    const ProjectRepository projects;
    const ModelRepository models;
    const TableRepository tables;
    const DataSourceRepository dataSources;
};

} // namespace catalog
