#pragma once
// One running main program per user. The first instance holds a lock file and
// listens on a local socket; a later one asks it, over the socket, to come to
// the front, and ends once it has answered.
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum Role {
        First,       // this is the running instance: it listens for later starts
        Raised,      // another instance runs and has answered the request to come forward
        Unprotected, // neither could be arranged: run without the protection
    };

    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Decides this instance's role. An instance that holds the lock but does not
    // answer yet (it is still starting) is waited for up to waitMs.
    Role claim(int waitMs = 10000);

signals:
    void raiseRequested();

private:
    bool listen();
    // True only when the running instance answered the request.
    bool requestRaise(int timeoutMs);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
