#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

bool SingleInstance::raiseRunningInstance()
{
    QLocalSocket sock;
    sock.connectToServer(m_name);
    if (!sock.waitForConnected(1000))
        return false;
    sock.write("raise\n");
    sock.flush();
    sock.waitForBytesWritten(1000);
    // Wait for the running instance to confirm, so the request is not lost.
    sock.waitForReadyRead(2000);
    sock.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left behind by a program that crashed: nobody answered on it.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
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
