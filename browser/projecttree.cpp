/*
 * Turns catalog reads into plain node and row structs for the project tree and the table list.
 * loadProjectTree walks the projects by name, each project's models by file and each model's
 * diagrams, and decideModelNode picks each model's caption and icon from its folder and whether
 * its file is found there. Unreadable project lists and model table lists fall back to empty
 * lists.
 */
#include "browser/projecttree.h"

#include "catalog/catalogreader.h"

#include <QDir>
#include <QFileInfo>

void decideModelNode(const QString &pdmFile, const QString &localDir, QString *caption, int *icon)
{
    // An empty folder marks a model read from a database, so the disk is not checked at all.
    if (localDir.isEmpty()) {
        *caption = pdmFile + QStringLiteral("[DB]");
        *icon = ModelNodeData::FromDatabase;
        return;
    }
    // Example: file a.pdm with folder /x and no a.pdm found at the joined path gives the caption
    // a.pdm(已丢失) and the FileMissing icon.
    if (QFileInfo::exists(joinModelPath(localDir, pdmFile))) {
        *caption = pdmFile;
        *icon = ModelNodeData::FilePresent;
    } else {
        *caption = pdmFile + QStringLiteral("(已丢失)");
        *icon = ModelNodeData::FileMissing;
    }
}

namespace {
QList<DiagramNodeData> diagramNodes(const QList<DiagramInfo> &diagrams)
{
    QList<DiagramNodeData> out;
    for (const DiagramInfo &d : diagrams)
        out.append({d.id, d.name});
    return out;
}
} // namespace

QList<DiagramNodeData> loadDiagrams(const catalog::CatalogReader &reader, const QString &modelId)
{
    return diagramNodes(reader.tables.diagrams(modelId));
}

ModelNodeData modelNode(const ModelInfo &model, const QList<DiagramInfo> &diagrams)
{
    ModelNodeData m;
    m.id = model.id;
    decideModelNode(model.file, model.localDir, &m.caption, &m.icon);
    m.diagrams = diagramNodes(diagrams);
    return m;
}

QList<ProjectNodeData> loadProjectTree(const catalog::CatalogReader &reader)
{
    QList<ProjectNodeData> out;
    // A catalog that cannot be read shows no projects.
    const QList<ProjectRow> projects = reader.projects.projects(catalog::ProjectRepository::ByName).value_or({});
    for (const ProjectRow &row : projects) {
        ProjectNodeData p;
        p.id = row.id;
        p.caption = row.name;
        // Models come in file order, and each one's diagrams are read with a separate query.
        for (const ModelInfo &info : reader.models.modelsOfProject(p.id, catalog::ModelRepository::ByFile))
            p.models.append(modelNode(info, reader.tables.diagrams(info.id)));
        out.append(p);
    }
    return out;
}

QStringList loadDataSourceNames(const catalog::CatalogReader &reader) { return reader.dataSources.names(); }

QList<TableListRow> tableListRows(const QList<TableInfo> &tables)
{
    QList<TableListRow> out;
    out.reserve(tables.size());
    for (const TableInfo &t : tables)
        out.append({t.name, t.desc, t.modelId});
    return out;
}

QList<TableListRow> loadModelTables(const catalog::CatalogReader &reader, const QString &modelId)
{
    // A failed table read shows as an empty list rather than an error.
    return tableListRows(reader.tables.tables(modelId).value_or({}));
}

QList<TableListRow> loadDiagramTables(const catalog::CatalogReader &reader, const QString &modelId,
                                      const QString &diagramId)
{
    return tableListRows(reader.tables.diagramTables(modelId, diagramId));
}
