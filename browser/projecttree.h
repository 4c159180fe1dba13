#pragma once
// What the project tree shows, read from the catalog: projects, their models
// and the models' physical diagrams.
#include "catalog/records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace catalog {
class CatalogReader;
}

struct DiagramNodeData {
    QString id;      // PDIAGRAM_ID
    QString caption; // PDIAGRAMR_NAME
};

struct ModelNodeData {
    enum Icon { FilePresent = 0, FileMissing = 2, FromDatabase = 12 };
    QString id;      // PDM_ID
    QString caption; // PDM_FILE with "(已丢失)" or "[DB]" where it applies
    int icon = FilePresent;
    QList<DiagramNodeData> diagrams;
};

struct ProjectNodeData {
    QString id;      // PROJECT_ID as text
    QString caption; // PROJECT_NAME
    QList<ModelNodeData> models;
};

// Icon of the project nodes and of the diagram nodes.
constexpr int kProjectIcon = 1;
constexpr int kDiagramIcon = 6;

QList<ProjectNodeData> loadProjectTree(const catalog::CatalogReader &reader);
QList<DiagramNodeData> loadDiagrams(const catalog::CatalogReader &reader, const QString &modelId);
// The node of a model with its diagrams.
ModelNodeData modelNode(const ModelInfo &model, const QList<DiagramInfo> &diagrams);
// Caption and icon of a model node from its file name and folder.
void decideModelNode(const QString &pdmFile, const QString &localDir, QString *caption, int *icon);

// Names of the configured data sources, in name order.
QStringList loadDataSourceNames(const catalog::CatalogReader &reader);

// One row of the table list: table name, description and the owning model.
struct TableListRow {
    QString name;
    QString desc;
    QString modelId;
};
// The rows of the tables, in the order given.
QList<TableListRow> tableListRows(const QList<TableInfo> &tables);
// The tables of a model, or of one of its diagrams, ordered by name.
QList<TableListRow> loadModelTables(const catalog::CatalogReader &reader, const QString &modelId);
QList<TableListRow> loadDiagramTables(const catalog::CatalogReader &reader, const QString &modelId,
                                      const QString &diagramId);
