#pragma once
// Overview pages of a project and of a model, and the model summary that also
// heads the whole-model export document.
#include "browser/pages.h"
#include "catalog/records.h"

#include <QList>
#include <QString>

namespace catalog {
class CatalogReader;
}

// The complete page of a project: its details with the edit and delete links,
// and its models (ordered by folder and file name). projectId is the id the
// links carry.
QString buildProjectPage(const QString &projectId, const ProjectRow &project, const QList<ModelInfo> &models,
                         const PageContext &ctx);
QString buildProjectPage(const catalog::CatalogReader &reader, const QString &projectId, const PageContext &ctx);
QString projectPageFileName(const QString &projectId);

// What the summary of a model shows.
struct ModelSummaryData {
    QString modelId;      // the id the links and anchors carry
    ModelInfo model;      // empty fields when the catalog has no such model
    QString projectName;
    QString dbType;       // the model's database type, or the target read from its file
    QString tableCount;   // empty when the catalog could not count the tables
    bool fileExists = false;
    QList<DiagramInfo> diagrams;             // for a model read from a file
    QList<QList<TableInfo>> diagramTables;   // tables of each diagram, for the full summary
    QList<TableInfo> tables;                 // the tables of a model read from a database
};
// Reads the summary of model modelId; full: with the tables of each diagram.
ModelSummaryData readModelSummary(const catalog::CatalogReader &reader, const QString &modelId, bool full);

// Summary of a model. links: table names link to their sections and carry the
// anchors the sections link back to. full: the module list links to one table
// list per diagram and the row of operations is left out.
QString buildModelSummary(const ModelSummaryData &data, bool links, bool full);
QString buildModelSummary(const catalog::CatalogReader &reader, const QString &modelId, bool links, bool full);

// The complete page of a model as shown when it is selected.
QString buildModelPage(const ModelSummaryData &data, const PageContext &ctx);
QString buildModelPage(const catalog::CatalogReader &reader, const QString &modelId, const PageContext &ctx);
QString modelPageFileName(const QString &modelId);

// Name of the project a model belongs to; empty when there is none.
QString modelProjectName(const catalog::CatalogReader &reader, const QString &modelId);
