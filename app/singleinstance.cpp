#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim(int waitMs)
{
    // The lock says who is first; a lock left by a program that ended without
    // releasing it is taken over (its process is gone).
    m_lock = std::make_unique<QLockFile>(QDir::tempPath() + QLatin1Char('/') + m_name + QStringLiteral(".lock"));
    if (m_lock->tryLock(0))
        return listen() ? First : Unprotected;
    m_lock.reset();

    // Another instance holds the lock. It may still be starting: ask until it answers.
    const QDeadlineTimer deadline(waitMs);
    do {
        if (requestRaise(int(qBound(qint64(200), deadline.remainingTime(), qint64(2000)))))
            return Raised;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return Unprotected;
}

bool SingleInstance::requestRaise(int timeoutMs)
{
    QLocalSocket sock;
    sock.connectToServer(m_name);
    if (!sock.waitForConnected(timeoutMs))
        return false;
    sock.write("raise\n");
    if (!sock.waitForBytesWritten(timeoutMs))
        return false;
    // Raised only when the running instance says so: a request it never read is lost.
    QByteArray reply;
    while (!reply.contains('\n') && sock.waitForReadyRead(timeoutMs))
        reply += sock.readAll();
    sock.disconnectFromServer();
    return reply.startsWith("ok");
}

bool SingleInstance::listen()
{
    // Holding the lock, no other instance runs: a socket of this name is a
    // leftover of a program that crashed.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().startsWith("raise")) {
                    s->write("ok\n");
                    s->flush();
                    emit raiseRequested();
                }
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}
