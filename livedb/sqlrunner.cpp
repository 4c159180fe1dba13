/*
 * Runs a statement on a named Qt SQL connection and copies the whole result into QueryRows, with
 * the session password masked in any error text.
 */
#include "livedb/sqlrunner.h"

#include "livedb/conntarget.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace livedb {

QString maskedText(const QString &text, const QString &secret)
{
    QString out = maskSecrets(text);
    if (!secret.isEmpty())
        out.replace(secret, QStringLiteral("***"));
    return out;
}

Result<QueryRows> SqlQueryRunner::run(const QString &sql, const QVariantList &binds)
{
    // Passing false looks the connection up without opening it, so a closed connection is reported
    // instead of being reopened.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return ResultError(QStringLiteral("数据库连接已关闭。"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = false;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &v : binds)
                q.addBindValue(v);
            ok = q.exec();
        }
    }
    if (!ok)
        return ResultError(maskedText(q.lastError().text(), m_secret));
    QueryRows rows;
    // A statement without a result set gives zero fields and no rows.
    const QSqlRecord record = q.record();
    const int n = record.count();
    for (int i = 0; i < n; ++i)
        rows.fields << record.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        rows.rows << std::move(row);
    }
    // A connection lost or a statement stopped while the rows came in.
    if (q.lastError().isValid())
        return ResultError(maskedText(q.lastError().text(), m_secret));
    return rows;
}

} // namespace livedb
