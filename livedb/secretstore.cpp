#include "livedb/secretstore.h"

#include "catalog/pgcatalog.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QMutexLocker>
#include <QTimer>

namespace livedb {

namespace {

const QString kService = QStringLiteral("Tabulorix");
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// What a finished keyring job said.
struct JobOutcome {
    bool finished = false; // false: the service did not answer within the time-out
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text; // a read job's password
};

// Runs one keyring job to its end, or until the time-out. The job deletes
// itself once it has finished, also when that is after the time-out.
template <typename JobT>
JobOutcome runJob(JobT *job, int timeoutMs)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text file in place of the keyring
    JobOutcome out;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&out, &loop](QKeychain::Job *done) {
        out.finished = true;
        out.error = done->error();
        out.errorText = done->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            out.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!out.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return out;
}

QString failure(const JobOutcome &o)
{
    if (!o.finished)
        return QStringLiteral("密钥环服务没有应答");
    return QStringLiteral("密钥环服务出错: ") + o.errorText;
}

} // namespace

SecretStore &SecretStore::instance()
{
    static SecretStore store;
    return store;
}

bool SecretStore::keyringAvailable()
{
    QMutexLocker lock(&m_lock);
    if (!m_available) {
        // Only a service that runs now counts: starting one on demand may ask
        // the user to create or unlock a keyring, which a session without a
        // desktop cannot show.
        const QDBusConnection bus = QDBusConnection::sessionBus();
        m_available = bus.isConnected() && bus.interface()
                      && bus.interface()->isServiceRegistered(kSecretService).value();
    }
    return *m_available;
}

Result<SecretStore::Place> SecretStore::store(const QString &source, const QString &password)
{
    if (!keyringAvailable()) {
        remember(source, password);
        return Memory;
    }
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(source);
    job->setTextData(password);
    const JobOutcome o = runJob(job, m_timeoutMs);
    if (!o.finished || o.error != QKeychain::NoError)
        return ResultError(failure(o));
    // The keyring holds it now; a copy from before in memory would shadow nothing, but goes.
    QMutexLocker lock(&m_lock);
    m_memory.remove(source);
    return Keyring;
}

Result<std::optional<QString>> SecretStore::password(const QString &source)
{
    if (keyringAvailable()) {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(source);
        const JobOutcome o = runJob(job, m_timeoutMs);
        if (o.finished && o.error == QKeychain::NoError)
            return std::optional<QString>(o.text);
        if (!o.finished || o.error != QKeychain::EntryNotFound)
            return ResultError(failure(o));
    }
    QMutexLocker lock(&m_lock);
    const auto it = m_memory.constFind(source);
    if (it == m_memory.constEnd())
        return std::optional<QString>();
    return std::optional<QString>(*it);
}

void SecretStore::remember(const QString &source, const QString &password)
{
    QMutexLocker lock(&m_lock);
    m_memory.insert(source, password);
}

Result<void> SecretStore::remove(const QString &source)
{
    {
        QMutexLocker lock(&m_lock);
        m_memory.remove(source);
    }
    if (!keyringAvailable())
        return resultOk();
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(source);
    const JobOutcome o = runJob(job, m_timeoutMs);
    if (o.finished && (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound))
        return resultOk();
    return ResultError(failure(o));
}

Result<void> SecretStore::rename(const QString &oldName, const QString &newName)
{
    if (oldName == newName)
        return resultOk();
    {
        QMutexLocker lock(&m_lock);
        if (m_memory.contains(oldName))
            m_memory.insert(newName, m_memory.take(oldName));
    }
    if (!keyringAvailable())
        return resultOk();
    auto *read = new QKeychain::ReadPasswordJob(kService);
    read->setKey(oldName);
    const JobOutcome kept = runJob(read, m_timeoutMs);
    if (kept.finished && kept.error == QKeychain::EntryNotFound)
        return resultOk();
    if (!kept.finished || kept.error != QKeychain::NoError)
        return ResultError(failure(kept));
    auto *write = new QKeychain::WritePasswordJob(kService);
    write->setKey(newName);
    write->setTextData(kept.text);
    const JobOutcome written = runJob(write, m_timeoutMs);
    if (!written.finished || written.error != QKeychain::NoError)
        return ResultError(failure(written));
    auto *drop = new QKeychain::DeletePasswordJob(kService);
    drop->setKey(oldName);
    const JobOutcome dropped = runJob(drop, m_timeoutMs);
    if (!dropped.finished || (dropped.error != QKeychain::NoError && dropped.error != QKeychain::EntryNotFound))
        return ResultError(failure(dropped));
    return resultOk();
}

void useKeyringForCatalogPasswords()
{
    catalog::setPgPasswordLookup([](const QString &key) -> std::optional<QString> {
        SecretStore &store = SecretStore::instance();
        if (!store.keyringAvailable())
            return std::nullopt;
        // A keyring that fails leaves the password to libpq (~/.pgpass), whose
        // refusal then tells the user what went wrong.
        return store.password(key).value_or(std::nullopt);
    });
}

} // namespace livedb
