#pragma once
// What the metadata readers need of a live database: run one statement with
// bound values and walk its rows, reading fields by name (or the first field
// by position). The live session gives one over its connection; tests give one
// that plays back recorded rows and keeps the statements it was sent.
#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace livedb {

// The rows of one query. Field names compare without regard to letter case,
// as the databases' own drivers report them in either case.
struct QueryRows {
    QStringList fields;
    QList<QVariantList> rows;

    int fieldIndex(const QString &name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // The field's value in a row; an invalid QVariant when the row has no such field.
    QVariant value(int row, const QString &name) const
    {
        const int i = fieldIndex(name);
        return i < 0 ? QVariant() : rows.at(row).value(i);
    }
    QString text(int row, const QString &name) const { return value(row, name).toString(); }
};

class QueryRunner {
public:
    virtual ~QueryRunner() = default;
    // Runs the statement with the values bound to its placeholders in order;
    // the rows, or why the statement failed (the database's own text).
    [[nodiscard]] virtual Result<QueryRows> run(const QString &sql, const QVariantList &binds = {}) = 0;
};

} // namespace livedb
