#pragma once
// Taking a dictionary straight from a live database: the chosen tables of a
// data source become a new model of a project. The columns are read first
// (a whole schema in one statement where the family can), then everything is
// written in one catalog transaction: a reader or catalog failure, or a stop
// on request, leaves the catalog as it was and says why. Runs on the thread
// that owns both connections; nothing is shown to the user.
#include "catalog/records.h"
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>

namespace livedb {

class LiveSession;

struct DbImportRequest {
    QString projectId;
    DBTableInfos tables; // as listed: the name the database knows, and the description shown
    // Called before each table is taken, k from 1 to n, with the table's upper-cased name.
    std::function<void(int k, int n, const QString &tableName)> progress;
    // Set from another thread to stop: nothing is written.
    const std::atomic<bool> *cancel = nullptr;
};

struct DbImportResult {
    QString modelId;
    int tables = 0;
    int columns = 0;
};

// The text the waiting window shows for the k-th of n tables.
QString dbImportStatus(int k, int n, const QString &tableName);

[[nodiscard]] Result<DbImportResult> importFromDatabase(const QSqlDatabase &catalog, LiveSession &session,
                                                        const DbImportRequest &request);

} // namespace livedb
