#pragma once
// The data browser's exports as the statement's result, not the rows on
// screen: the statement runs again on a session of the calling thread and its
// rows stream into the file. Used by the window's export job and by
// "tabulorix-cli query".
#include "common/result.h"
#include "livedb/gridexport.h"
#include "livedb/insertscript.h"
#include "livedb/livesession.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace livedb {

struct QueryExportRequest {
    DataSourceDef source;
    QString sql;
    QVariantList binds;
    // The columns' captions as the grid shows them; empty: the result's field names.
    QStringList captions;
    // How long the statement may take until its first row (0: no limit).
    int timeoutMs = 10000;
};

// The rows into a csv/txt/htm/rtf/xls/xlsx file (fileName used as given).
[[nodiscard]] Result<ExportReport> exportQuery(const QueryExportRequest &request, GridFormat format,
                                               const QString &fileName, const QString &title,
                                               const ExportControl &control = {});

// The rows as INSERT statements into table; columns name the result's columns
// in order (empty: the result's field names, type unknown).
[[nodiscard]] Result<ExportReport> exportQueryInsertScript(const QueryExportRequest &request, const QString &targetType,
                                                           const QString &table, const QList<InsertColumn> &columns,
                                                           const QString &fileName, const ExportControl &control = {});

} // namespace livedb
