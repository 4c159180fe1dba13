#include "import/changecheck.h"

#include "catalog/dialect.h"
#include "import/pdmimport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

pdmchecks findChangedModels(const QSqlDatabase &db, QString *error)
{
    pdmchecks out;
    QSqlQuery q(db);
    // A model read from a live database has no folder, so its file name is NULL.
    const QString sql = QStringLiteral("SELECT A.PROJECT_ID AS PROJECT_ID, B.PROJECT_NAME AS PROJECT_NAME,A.PDM_FILE AS PDM_FILE, "
                                       "A.PDM_EDIT_DATE AS PDM_EDIT_DATE,A.PDM_ID AS PDM_ID, ")
        + dialect::concat({QStringLiteral("A.LOCAL_DIR"), QStringLiteral("'") + QString(QDir::separator()) + QStringLiteral("'"),
                           QStringLiteral("A.PDM_FILE")})
        + QStringLiteral(" AS FILENAME FROM PDM_INFO AS a, PROJECT_INFO AS B WHERE A.PROJECT_ID=B.PROJECT_ID");
    if (!q.exec(sql)) {
        if (error)
            *error = q.lastError().text();
        return out;
    }
    static const QString zero = QStringLiteral("1899-12-30 00:00:00");
    while (q.next()) {
        if (q.value(QStringLiteral("FILENAME")).isNull())
            continue;
        const QString file = q.value(QStringLiteral("FILENAME")).toString();
        QString stored = q.value(QStringLiteral("PDM_EDIT_DATE")).toString();
        const QDateTime st = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (st.isValid())
            stored = st.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (!QFileInfo::exists(file))
            continue;
        const QString current = storedFileTime(file);
        if (current == zero || current == stored)
            continue;
        out.append({q.value(QStringLiteral("PROJECT_ID")).toString(), q.value(QStringLiteral("PROJECT_NAME")).toString(),
                    q.value(QStringLiteral("PDM_ID")).toString(), stored, current, file,
                    q.value(QStringLiteral("PDM_FILE")).toString()});
    }
    return out;
}
