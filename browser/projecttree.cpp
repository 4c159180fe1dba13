#include "browser/projecttree.h"

#include "import/pdmimport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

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
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT PDIAGRAM_ID, PDIAGRAMR_NAME FROM PDM_PHYSICALDIAGRAMS WHERE  pdm_id=? order by PDIAGRAMR_NAME"));
    q.addBindValue(modelId);
    if (q.exec())
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

QList<ProjectNodeData> loadProjectTree(const QSqlDatabase &db)
{
    QList<ProjectNodeData> out;
    QSqlQuery pq(db);
    if (!pq.exec(QStringLiteral("SELECT * FROM PROJECT_INFO ORDER BY PROJECT_NAME")))
        return out;
    while (pq.next()) {
        ProjectNodeData p;
        p.id = pq.value(QStringLiteral("PROJECT_ID")).toString();
        p.caption = pq.value(QStringLiteral("PROJECT_NAME")).toString();
        QSqlQuery mq(db);
        mq.prepare(QStringLiteral("SELECT * FROM PDM_INFO WHERE  PROJECT_ID=? order by pdm_file"));
        mq.addBindValue(p.id);
        if (mq.exec()) {
            while (mq.next()) {
                ModelNodeData m;
                m.id = mq.value(QStringLiteral("PDM_ID")).toString();
                decideModelNode(mq.value(QStringLiteral("PDM_FILE")).toString(),
                                mq.value(QStringLiteral("LOCAL_DIR")).toString(), &m.caption, &m.icon);
                m.diagrams = loadDiagrams(db, m.id);
                p.models.append(m);
            }
        }
        out.append(p);
    }
    return out;
}

QStringList loadDataSourceNames(const QSqlDatabase &db)
{
    QStringList out;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT * FROM DB_SRC order by CONN_KEY")))
        while (q.next())
            out << q.value(QStringLiteral("CONN_KEY")).toString();
    return out;
}

namespace {
QList<TableListRow> tableRows(QSqlQuery &q, const QString &modelId)
{
    QList<TableListRow> out;
    if (!q.exec())
        return out;
    while (q.next())
        out.append({q.value(QStringLiteral("TABLE_NAME")).toString(), q.value(QStringLiteral("TABLE_DESC")).toString(), modelId});
    return out;
}
} // namespace

QList<TableListRow> loadModelTables(const QSqlDatabase &db, const QString &modelId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM TABLE_INFO WHERE PDM_ID =? ORDER BY TABLE_NAME"));
    q.addBindValue(modelId);
    return tableRows(q, modelId);
}

QList<TableListRow> loadDiagramTables(const QSqlDatabase &db, const QString &modelId, const QString &diagramId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM TABLE_INFO WHERE PDM_ID =? and TABLE_NAME IN (SELECT TABLE_NAME FROM "
                             "PDM_PDIAGRAMS_TABLE WHERE PDM_ID=? and PDIAGRAM_ID=?) ORDER BY TABLE_NAME"));
    q.addBindValue(modelId);
    q.addBindValue(modelId);
    q.addBindValue(diagramId.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(diagramId.trimmed()));
    return tableRows(q, modelId);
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
