#pragma once
// Model files changed on disk since they were last read.
#include "common/result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

struct pdmcheck {
    QString projectId;
    QString projectName;
    QString modelId;
    QString storedTime;   // "yyyy-MM-dd hh:mm:ss" as stored at the last read
    QString currentTime;  // the file's time now, same form
    QString fullFileName;
    QString fileName;
};
using pdmchecks = QList<pdmcheck>;

// Models whose file exists and whose file time differs from the stored one.
// A missing or read-only file, and a model read from a live database, never
// count. Why not when the catalog cannot be read.
[[nodiscard]] Result<pdmchecks> findChangedModels(const QSqlDatabase &db);
