/*
 * Lists the catalog's model files whose file on disk now has a time other than the one stored at
 * the last read, each paired with both times. A stored time that parses is re-written in the same
 * "yyyy-MM-dd hh:mm:ss" form as the current time, so the two are compared as texts of one form.
 */
#include "import/changecheck.h"

#include "catalog/catalogstore.h"

#include <QDateTime>
#include <QFileInfo>

Result<pdmchecks> findChangedModels(const QSqlDatabase &db)
{
    const Result<QList<ModelFileRow>> models = catalog::ModelRepository(db).modelFiles();
    if (!models)
        return ResultError(models.error());
    pdmchecks out;
    static const QString zero = QStringLiteral("1899-12-30 00:00:00");
    for (const ModelFileRow &m : *models) {
        // A model read from a live database has no folder, so it has no file name.
        if (m.fullFileName.isNull())
            continue;
        const QString &file = m.fullFileName;
        QString stored = m.editDate;
        const QDateTime st = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (st.isValid())
            stored = st.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!QFileInfo::exists(file))
            continue;
        const QString current = storedFileTime(file);
        // A current time equal to the fixed zero text is skipped, as is one identical to the
        // stored time.
        if (current == zero || current == stored)
            continue;
        out.append({m.projectId, m.projectName, m.modelId, stored, current, file, m.pdmFile});
    }
    return out;
}
