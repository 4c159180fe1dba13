#pragma once
// The import's side of the catalog's write session: one model's prepared rows
// go in table by table, and the keys and diagrams are resolved at the end.
#include "catalog/modelsession.h"
#include "import/modelprep.h"
#include "import/modelread.h"

#include <QSqlDatabase>


// Hands one model's prepared rows to the catalog's write session, table by
// table as they come, and resolves the primary keys and the diagrams' tables
// once the whole model is known. The rows end as they would if every table and
// column were written with a delete of its code followed by an insert: a code
// met twice keeps its last row.
class ModelWriter {
public:
    explicit ModelWriter(const QSqlDatabase &db) : m_session(db) {}

    QString error;
    int tables() const { return m_session.tables(); }
    int columns() const { return m_session.columns(); }

    bool begin(QString *modelId, const QString &path, QString *projectId, const QString &projectName)
    {
        return check(m_session.begin(modelId, path, projectId, projectName));
    }

    bool addRows(const PreparedRows &rows) { return check(m_session.addRows(rows)); }

    // The batch's rows; its keys are kept for the end.
    bool addBatch(PreparedBatch &b)
    {
        if (!addRows(b.rows))
            return false;
        addKeys(std::move(b.keyColumns), std::move(b.primaryKeyRefs));
        return true;
    }

    void addKeys(QList<keyColumnRec> &&keyColumns, QStringList &&primaryKeyRefs)
    {
        m_keyColumns.append(std::move(keyColumns));
        m_primaryKeyRefs.append(std::move(primaryKeyRefs));
    }

    // Key columns of primary keys become mandatory key columns; then the
    // diagrams, the model row, and the commit.
    bool finish(const QList<PhysicalDiagram> &diagrams, const Preparer &prep, const QString &path, const QString &dbType);

    // Rolls the model's rows back; nothing of the model stays.
    void rollback() { m_session.rollback(); }

    // The row the catalog refused, with its statement; a failure of kind None when none was.
    ImportFailure refusedRow(const QString &path) const;

private:
    bool check(bool ok)
    {
        if (!ok)
            error = m_session.errorText();
        return ok;
    }

    // The columns of the primary keys, by the number the preparing gave them.
    QList<int> keyColumnIndexes(const ColumnIdIndex &firstColumnById) const;
    static QList<PreparedDiagram> preparedDiagrams(const QList<PhysicalDiagram> &diagrams,
                                                   const QHash<QString, QString> &codeByLowerId);

    catalog::ModelWriteSession m_session; // rolled back unless finish() commits
    QList<keyColumnRec> m_keyColumns;
    QStringList m_primaryKeyRefs;
};
