#pragma once
// Passwords of data sources, kept out of the catalog. Where the desktop runs a
// Secret Service (GNOME Keyring, KWallet, KeePassXC…), a password lives there
// under the service "Tabulorix" and the source's name; where none runs, it is
// kept in memory for this run only. Keyring calls are bounded by a time-out,
// so a service that does not answer never hangs the program.
#include "common/result.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace livedb {

class SecretStore {
public:
    // The store of this run.
    static SecretStore &instance();

    // True when a Secret Service answers on the session bus; asked once per run.
    bool keyringAvailable();

    enum Place { Keyring, Memory };
    // Keeps the password: in the keyring when one runs, else in memory.
    [[nodiscard]] Result<Place> store(const QString &source, const QString &password);
    // The kept password (keyring first, then memory); none when nothing is kept;
    // why not when the keyring fails.
    [[nodiscard]] Result<std::optional<QString>> password(const QString &source);
    // Keeps the password in memory for this run only.
    void remember(const QString &source, const QString &password);
    // Forgets the password, in the keyring and in memory.
    [[nodiscard]] Result<void> remove(const QString &source);
    // Moves a kept password to the source's new name.
    [[nodiscard]] Result<void> rename(const QString &oldName, const QString &newName);

    // How long one keyring call may take (milliseconds).
    void setTimeout(int ms) { m_timeoutMs = ms; }

private:
    SecretStore() = default;
    std::optional<bool> m_available;
    QHash<QString, QString> m_memory;
    QMutex m_lock;
    int m_timeoutMs = 5000;
};

// Makes the keyring the place the passwords of catalogs in PostgreSQL are
// kept (under catalog::pgPasswordKey of their locations).
void useKeyringForCatalogPasswords();

} // namespace livedb
