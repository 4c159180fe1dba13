#pragma once
// What the readers of every family do alike with a result row.
#include "catalog/records.h"
#include "livedb/queryrunner.h"

#include <QVariant>

#include <algorithm>
#include <limits>

namespace livedb::rows {

// A whole number from a field; 0 for NULL or text that is not one; clamped to
// the 32-bit range (MySQL gives 4294967295 as the length of a LONGTEXT).
inline int toInt(const QVariant &v)
{
    if (v.isNull())
        return 0;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        return 0;
    return int(std::clamp<qlonglong>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A comment, or the name when there is none.
inline QString describe(const QString &comment, const QString &name)
{
    return comment.trimmed().isEmpty() ? name : comment;
}

} // namespace livedb::rows
