#pragma once
// The QueryRunner of a live session: statements run through QSqlQuery on the
// session's own connection, forward-only, with the values bound in order.
#include "livedb/queryrunner.h"

#include <QString>

namespace livedb {

class SqlQueryRunner : public QueryRunner {
public:
    // connectionName: a connection opened on the calling thread.
    // secret: a text that must never reach a message (the session's password).
    SqlQueryRunner(const QString &connectionName, const QString &secret)
        : m_connectionName(connectionName), m_secret(secret)
    {
    }

    [[nodiscard]] Result<QueryRows> run(const QString &sql, const QVariantList &binds = {}) override;

private:
    QString m_connectionName;
    QString m_secret;
};

// The text with the session's password and every password a connection
// string or URL carries replaced by "***".
QString maskedText(const QString &text, const QString &secret);

} // namespace livedb
