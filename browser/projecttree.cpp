#include "browser/projecttree.h"

#include "catalog/catalogstore.h"

#include <QDir>
#include <QFileInfo>

void decideModelNode(const QString &pdmFile, const QString &localDir, QString *caption, int *icon)
{
    if (localDir.isEmpty()) {
        *caption = pdmFile + QStringLiteral("[DB]");
        *icon = ModelNodeData::FromDatabase;
        return;
    }
    if (QFileInfo::exists(joinModelPath(localDir, pdmFile))) {
        *caption = pdmFile;
        *icon = ModelNodeData::FilePresent;
    } else {
        *caption = pdmFile + QStringLiteral("(已丢失)");
        *icon = ModelNodeData::FileMissing;
    }
}

QList<DiagramNodeData> loadDiagrams(const QSqlDatabase &db, const QString &modelId)
{
    QList<DiagramNodeData> out;
    for (const DiagramInfo &d : catalog::TableRepository(db).diagrams(modelId))
        out.append({d.id, d.name});
    return out;
}

QList<ProjectNodeData> loadProjectTree(const QSqlDatabase &db)
{
    QList<ProjectNodeData> out;
    // A catalog that cannot be read shows no projects.
    const QList<ProjectRow> projects = catalog::ProjectRepository(db).projects(catalog::ProjectRepository::ByName).value_or({});
    const catalog::ModelRepository models(db);
    for (const ProjectRow &row : projects) {
        ProjectNodeData p;
        p.id = row.id;
        p.caption = row.name;
        for (const ModelInfo &info : models.modelsOfProject(p.id, catalog::ModelRepository::ByFile)) {
            ModelNodeData m;
            m.id = info.id;
            decideModelNode(info.file, info.localDir, &m.caption, &m.icon);
            m.diagrams = loadDiagrams(db, m.id);
            p.models.append(m);
        }
        out.append(p);
    }
    return out;
}

QStringList loadDataSourceNames(const QSqlDatabase &db) { return catalog::DataSourceRepository(db).names(); }

namespace {
QList<TableListRow> tableRows(const QList<TableInfo> &tables)
{
    QList<TableListRow> out;
    out.reserve(tables.size());
    for (const TableInfo &t : tables)
        out.append({t.name, t.desc, t.modelId});
    return out;
}
} // namespace

QList<TableListRow> loadModelTables(const QSqlDatabase &db, const QString &modelId)
{
    return tableRows(catalog::TableRepository(db).tables(modelId).value_or({}));
}

QList<TableListRow> loadDiagramTables(const QSqlDatabase &db, const QString &modelId, const QString &diagramId)
{
    return tableRows(catalog::TableRepository(db).diagramTables(modelId, diagramId));
}

int compareListTexts(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
