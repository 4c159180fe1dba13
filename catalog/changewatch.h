#pragma once
// Hearing that another program changed the catalog: on a catalog in
// PostgreSQL every write transaction announces its commit (see
// dialect::changeNoticeSql), and the watch tells of those of other
// connections. On SQLite it never tells anything.
#include <QObject>
#include <QSqlDatabase>

namespace catalog {

class CatalogChangeWatch : public QObject {
    Q_OBJECT
public:
    // Listens on the connection (used on its own thread, whose event loop delivers the news).
    explicit CatalogChangeWatch(const QSqlDatabase &db, QObject *parent = nullptr);
    ~CatalogChangeWatch() override;
    // Whether the catalog can tell of changes at all.
    bool isListening() const { return m_listening; }

signals:
    // Another program committed a change to the catalog.
    void changedElsewhere();

private:
    QSqlDatabase m_db;
    bool m_listening = false;
};

} // namespace catalog
