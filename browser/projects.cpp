#include "browser/projects.h"

#include "catalog/nativestmt.h"
#include "catalog/projectrow.h"
#include "catalog/transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Runs statements with bound values in one transaction; the first failure
// rolls everything back and names the statement in *error.
struct Statement {
    QString sql;
    QVariantList binds;
};

bool runInTransaction(const QSqlDatabase &db, const QList<Statement> &statements, QString *error)
{
    catalog::Transaction t(db);
    if (!t.isActive()) {
        if (error)
            *error = t.errorText();
        return false;
    }
    for (const Statement &s : statements) {
        QSqlQuery q(db);
        bool ok = q.prepare(s.sql);
        if (ok) {
            for (const QVariant &v : s.binds)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok) {
            if (error)
                *error = s.sql + QStringLiteral("\n") + q.lastError().text();
            return false; // rolled back by the transaction
        }
    }
    if (!t.commit()) {
        if (error)
            *error = t.errorText();
        return false;
    }
    return true;
}

} // namespace

QString insertProject(const QSqlDatabase &db, const QString &name, const QString &memo, QString *error)
{
    return insertProjectRow(db, name, memo, error);
}

bool updateProject(const QSqlDatabase &db, const QString &id, const QString &name, const QString &memo, QString *error)
{
    return runInTransaction(db,
                            {{QStringLiteral("update PROJECT_INFO  SET PROJECT_NAME=?,PROJECT_MEMO=? WHERE PROJECT_ID=?"),
                              {storedText(name), storedText(memo), id}}},
                            error);
}

bool deleteProject(const QSqlDatabase &db, const QString &id, QString *error)
{
    // The models go last but one, so that the statements before them still
    // find the project's models.
    const QString models = QStringLiteral(" (select pdm_id from pdm_info where PROJECT_ID=?)");
    return runInTransaction(db,
                            {
                                {QStringLiteral("delete from TABLE_FIELDS WHERE pdm_id in") + models, {id}},
                                {QStringLiteral("delete from TABLE_INFO WHERE pdm_id in") + models, {id}},
                                {QStringLiteral("DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID IN") + models, {id}},
                                {QStringLiteral("DELETE FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID IN") + models, {id}},
                                {QStringLiteral("delete from pdm_info WHERE PROJECT_ID=?"), {id}},
                                {QStringLiteral("delete from PROJECT_INFO WHERE PROJECT_ID=?"), {id}},
                            },
                            error);
}

ProjectRow loadProject(const QSqlDatabase &db, const QString &id)
{
    ProjectRow row;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM PROJECT_INFO WHERE PROJECT_ID=?"));
    q.addBindValue(id);
    if (q.exec() && q.next()) {
        row.id = q.value(QStringLiteral("PROJECT_ID")).toString();
        row.name = q.value(QStringLiteral("PROJECT_NAME")).toString();
        row.memo = q.value(QStringLiteral("PROJECT_MEMO")).toString();
    }
    return row;
}
