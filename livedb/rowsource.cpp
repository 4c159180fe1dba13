#include "livedb/rowsource.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace livedb {

QueryRowSource::QueryRowSource(QSqlQuery &query, const QStringList &captions)
    : m_query(query), m_captions(captions)
{
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        m_types.append(record.field(i).metaType());
        if (captions.isEmpty())
            m_captions.append(record.fieldName(i));
    }
}

Result<bool> QueryRowSource::next(QVariantList &row)
{
    if (!m_query.next()) {
        // A forward-only fetch that stops on an error (a lost connection, a
        // cancelled statement) looks like the end unless the error is asked for.
        const QSqlError error = m_query.lastError();
        if (error.isValid())
            return ResultError(error.text());
        return false;
    }
    const int count = int(m_types.size());
    row.resize(count);
    for (int i = 0; i < count; ++i)
        row[i] = m_query.value(i);
    return true;
}

ListRowSource::ListRowSource(const QStringList &captions, const QList<QVariantList> &rows,
                             const QList<QMetaType> &types)
    : m_captions(captions), m_rows(rows), m_types(types)
{
    m_types.resize(captions.size());
}

Result<bool> ListRowSource::next(QVariantList &row)
{
    if (m_next >= m_rows.size())
        return false;
    row = m_rows.at(m_next++);
    return true;
}

} // namespace livedb
