#pragma once
// Small rules the dictionary readers share when they turn a row into a
// DBTableInfo or DBFieldInfo. Internal to livedb's readers.
#include "common/result.h"

#include <QString>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

namespace livedb::readerfields {

// The comment, or the name when the comment is empty.
inline QString commentOrName(const QString &comment, const QString &name)
{
    return comment.isEmpty() ? name : comment;
}

// A whole number as the database gave it: an integer value, a floating value
// without a fraction, or a text of digits. Anything else (NULL, an empty text,
// "12.5", "abc", a number outside 32 bits) has no value.
inline std::optional<int> strictInt(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min()
            || d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    case QMetaType::Bool:
        return std::nullopt;
    default:
        break;
    }
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(n);
}

// The column's length, strictly a whole number; an error that names the table
// and the column otherwise, as the whole read is then worthless.
inline Result<int> columnLength(const QVariant &v, const QString &table, const QString &column)
{
    if (const std::optional<int> n = strictInt(v))
        return *n;
    return ResultError(QStringLiteral("表%1的字段%2的长度“%3”不是整数。").arg(table, column, v.toString()));
}

// A whole number, 0 when the database gave NULL or no number.
inline int intOrZero(const QVariant &v)
{
    return strictInt(v).value_or(0);
}

} // namespace livedb::readerfields
