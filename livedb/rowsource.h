#pragma once
// The rows an export writes, read one at a time so that a result of any size
// goes to a file in constant memory. The data browser hands the exports the
// statement's own result (not the rows on screen); tests hand them a list.
#include "common/result.h"

#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace livedb {

class RowSource {
public:
    virtual ~RowSource() = default;
    // The column captions as the grid shows them (names or descriptions).
    virtual QStringList captions() const = 0;
    // Each column's value type as the driver declares it (invalid when unknown).
    // A numeric column whose values come as texts (a driver's exact decimals)
    // is still written as numbers where the format has them.
    virtual QList<QMetaType> columnTypes() const = 0;
    // The next row into row (one value per column, a null QVariant for NULL):
    // true, or false at the end; why, when the rows cannot be read.
    [[nodiscard]] virtual Result<bool> next(QVariantList &row) = 0;
    // A source that reads a server's text can hand a row over as each cell's
    // text in UTF-8, exactly what cellText() gives for its value, which spares
    // the text exports building values. A null view stands for NULL; the views
    // stay valid until the next call. Sources without it return false here.
    virtual bool hasCellTexts() const { return false; }
    [[nodiscard]] virtual Result<bool> nextCellTexts(QList<QByteArrayView> &cells)
    {
        Q_UNUSED(cells);
        return false;
    }
};

// The rows of a query the caller has already run, read forward from its
// current position. The query stays the caller's and is used on the caller's
// thread only. Captions default to the result's field names. Run the query
// forward-only, with QSql::HighPrecision where exact decimals matter.
class QueryRowSource : public RowSource {
public:
    explicit QueryRowSource(QSqlQuery &query, const QStringList &captions = {});
    QStringList captions() const override { return m_captions; }
    QList<QMetaType> columnTypes() const override { return m_types; }
    Result<bool> next(QVariantList &row) override;

private:
    QSqlQuery &m_query;
    QStringList m_captions;
    QList<QMetaType> m_types;
};

// Rows held in memory.
class ListRowSource : public RowSource {
public:
    ListRowSource(const QStringList &captions, const QList<QVariantList> &rows,
                  const QList<QMetaType> &types = {});
    QStringList captions() const override { return m_captions; }
    QList<QMetaType> columnTypes() const override { return m_types; }
    Result<bool> next(QVariantList &row) override;

private:
    QStringList m_captions;
    QList<QVariantList> m_rows;
    QList<QMetaType> m_types;
    qsizetype m_next = 0;
};

} // namespace livedb
