#include "catalog/projectrow.h"

#include "catalog/nativestmt.h"
#include "catalog/transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString findProjectByName(const QSqlDatabase &db, const QString &name, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT PROJECT_ID FROM PROJECT_INFO WHERE PROJECT_NAME=? ORDER BY PROJECT_ID"));
    q.addBindValue(storedText(name));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

QString insertProjectRow(const QSqlDatabase &db, const QString &name, const QString &memo, QString *error)
{
    catalog::Transaction t(db);
    if (!t.isActive()) {
        if (error)
            *error = t.errorText();
        return {};
    }
    const QString maxSql = QStringLiteral("SELECT MAX(PROJECT_ID)+1 as localcount FROM PROJECT_INFO");
    QSqlQuery q(db);
    if (!q.exec(maxSql)) {
        if (error)
            *error = maxSql + QStringLiteral("\n") + q.lastError().text();
        return {};
    }
    qlonglong id = 1;
    if (q.next() && !q.value(0).isNull())
        id = q.value(0).toLongLong();
    q.finish();
    const QString insertSql = QStringLiteral("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME,PROJECT_MEMO) VALUES (?,?,?)");
    QSqlQuery ins(db);
    ins.prepare(insertSql);
    ins.addBindValue(id);
    ins.addBindValue(storedText(name));
    ins.addBindValue(storedText(memo));
    if (!ins.exec()) {
        if (error)
            *error = insertSql + QStringLiteral("\n") + ins.lastError().text();
        return {};
    }
    if (!t.commit()) {
        if (error)
            *error = t.errorText();
        return {};
    }
    return QString::number(id);
}
