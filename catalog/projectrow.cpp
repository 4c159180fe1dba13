/*
 * Finds and creates rows of PROJECT_INFO through Qt SQL queries; creation takes the next id and
 * inserts the row inside one catalog::Transaction.
 */
#include "catalog/projectrow.h"

#include "catalog/nativestmt.h"
#include "catalog/transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

Result<QString> findProjectByName(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT PROJECT_ID FROM PROJECT_INFO WHERE PROJECT_NAME=? ORDER BY PROJECT_ID"));
    q.addBindValue(storedText(name));
    if (!q.exec())
        return ResultError(q.lastError().text());
    // No matching row gives an empty id, not an error; ORDER BY makes the first row the lowest id.
    return q.next() ? q.value(0).toString() : QString();
}

Result<QString> insertProjectRow(const QSqlDatabase &db, const QString &name, const QString &memo)
{
    catalog::Transaction t(db);
    if (!t.isActive())
        return ResultError(t.errorText());
    const QString maxSql = QStringLiteral("SELECT MAX(PROJECT_ID)+1 as localcount FROM PROJECT_INFO");
    QSqlQuery q(db);
    if (!q.exec(maxSql))
        return ResultError(maxSql + QStringLiteral("\n") + q.lastError().text());
    // MAX over an empty table is NULL, so the id stays 1; with ids 1 and 4 the query gives 5.
    qlonglong id = 1;
    if (q.next() && !q.value(0).isNull())
        id = q.value(0).toLongLong();
    // finish releases the read before the insert runs on the same connection.
    q.finish();
    const QString insertSql = QStringLiteral("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME,PROJECT_MEMO) VALUES (?,?,?)");
    QSqlQuery ins(db);
    ins.prepare(insertSql);
    ins.addBindValue(id);
    ins.addBindValue(storedText(name));
    ins.addBindValue(storedText(memo));
    if (!ins.exec())
        return ResultError(insertSql + QStringLiteral("\n") + ins.lastError().text());
    if (!t.commit())
        return ResultError(t.errorText());
    return QString::number(id);
}
