/*
 * Subscribes the connection's driver to the catalog channel, but only for a PostgreSQL catalog
 * whose driver supports event notifications. Each matching notice from another connection is
 * passed on as changedElsewhere(). The destructor unsubscribes only when the subscription
 * succeeded and the connection is still open.
 */
#include "catalog/changewatch.h"

#include "catalog/dialect.h"
#include "catalog/pgcatalog.h"

#include <QSqlDriver>

namespace catalog {

CatalogChangeWatch::CatalogChangeWatch(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db)
{
    QSqlDriver *driver = m_db.driver();
    if (!isPostgres(m_db) || !driver || !driver->hasFeature(QSqlDriver::EventNotifications))
        return;
    m_listening = driver->subscribeToNotification(QLatin1String(dialect::kCatalogChannel));
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &name, QSqlDriver::NotificationSource source, const QVariant &) {
                // A SelfSource notice comes from this connection's own commit, so it is dropped
                // and only other programs' changes are reported.
                if (name == QLatin1String(dialect::kCatalogChannel) && source != QSqlDriver::SelfSource)
                    emit changedElsewhere();
            });
}

CatalogChangeWatch::~CatalogChangeWatch()
{
    if (m_listening && m_db.isOpen() && m_db.driver())
        m_db.driver()->unsubscribeFromNotification(QLatin1String(dialect::kCatalogChannel));
}

} // namespace catalog
