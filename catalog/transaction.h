#pragma once
// Transactions on a catalog connection, in one place for every writer.
//
// Several programs may use one catalog at once (the main program, command-line
// imports). A write transaction therefore takes the catalog's write lock when
// it begins, before it reads anything: a transaction that first reads and only
// then writes cannot wait for another writer, it fails at once with "database
// is locked". Beginning with the lock lets the connection's busy timeout apply.
//
// A transaction begun while another is open on the same connection becomes a
// savepoint inside it: its commit keeps its work for the outer commit, its
// rollback undoes only its own work.
#include <QSqlDatabase>
#include <QString>

namespace catalog {

class Transaction {
public:
    enum Kind {
        Write,     // writes the catalog: takes the write lock at once
        LocalOnly, // writes only this connection's temporary tables: takes no lock on the catalog
        WriteUnannounced, // as Write, but what it writes (search entries) is no news to other users
    };

    explicit Transaction(const QSqlDatabase &db, Kind kind = Write);
    // Rolls back what was not committed.
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Begun and not yet committed or rolled back.
    bool isActive() const { return m_active; }
    // False (with errorText()) when the commit failed; the work is then rolled back.
    bool commit();
    void rollback();
    QString errorText() const { return m_error; }

private:
    bool run(const QString &sql);

    QSqlDatabase m_db;
    QString m_savepoint; // set when nested in an outer transaction
    bool m_announces = false; // a write transaction of its own (not a savepoint) that tells others at commit
    QString m_error;
    bool m_active = false;
};

} // namespace catalog
