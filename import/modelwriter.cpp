/*
 * Completes ModelWriter: finish turns the preparer's look-ups into key column numbers and diagram
 * table codes, then commits through the session. refusedRow maps the session's refused row to an
 * ImportFailure carrying its statement.
 */
#include "import/modelwriter.h"

#include "catalog/nativestmt.h"

bool ModelWriter::finish(const QList<PhysicalDiagram> &diagrams, const Preparer &prep, const QString &path, const QString &dbType)
{
    // The && means session.finish, and so the commit, runs only when marking the key columns
    // succeeded; check keeps the session's error text.
    return check(m_session.markKeyColumns(keyColumnIndexes(prep.firstColumnById))
                 && m_session.finish(preparedDiagrams(diagrams, prep.codeByLowerId), path, dbType));
}

ImportFailure ModelWriter::refusedRow(const QString &path) const
{
    switch (m_session.refusedRow()) {
    case catalog::ModelWriteSession::TableRow:
        return ImportFailure{ImportFailure::RefusedTableRow, path, m_session.refusedStatement()};
    case catalog::ModelWriteSession::ColumnRow:
        return ImportFailure{ImportFailure::RefusedColumnRow, path, m_session.refusedStatement()};
    case catalog::ModelWriteSession::NoRow:
        break;
    }
    return ImportFailure{ImportFailure::None, path, QString()};
}

QList<int> ModelWriter::keyColumnIndexes(const ColumnIdIndex &firstColumnById) const
{
    QList<int> out;
    if (m_primaryKeyRefs.isEmpty())
        return out;
    // Key columns are grouped by lower-cased key id. Each primary key reference then adds the
    // first-column number of every column of its key. For example, key K1 with columns o5 and o6
    // and reference "k1" give first(o5), first(o6). A reference with no columns is skipped; a
    // repeated one adds its columns again.
    QHash<QString, QList<int>> byKey;
    for (int k = 0; k < m_keyColumns.size(); ++k)
        byKey[m_keyColumns[k].keyId.toLower()].append(k);
    for (const QString &ref : std::as_const(m_primaryKeyRefs)) {
        const auto group = byKey.constFind(ref.toLower());
        if (group == byKey.constEnd())
            continue;
        for (int k : group.value())
            out.append(firstColumnById.first(m_keyColumns[k].columnId));
    }
    return out;
}

QList<PreparedDiagram> ModelWriter::preparedDiagrams(const QList<PhysicalDiagram> &diagrams,
                                               const QHash<QString, QString> &codeByLowerId)
{
    QList<PreparedDiagram> out;
    out.reserve(diagrams.size());
    for (const PhysicalDiagram &d : diagrams) {
        PreparedDiagram p;
        // The id joins package code and diagram code with a hyphen; the name gets the package
        // prefix only when there is a package name.
        p.id = d.packageCode + QLatin1Char('-') + d.code;
        p.name = d.packageName.isEmpty() ? d.name : d.packageName + QLatin1Char('-') + d.name;
        for (const QString &ref : d.tableRefs) {
            // A reference that names no table of the model is left out.
            const QString code = upperCode(codeByLowerId.value(ref.toLower()));
            if (!storedText(code).isNull())
                p.tableCodes.append(code);
        }
        out.append(p);
    }
    return out;
}

