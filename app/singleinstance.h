#pragma once
// One running main program per user: the first instance listens on a local
// socket; a later one asks it to come to the front and ends.
#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    // True when another instance is running and has been asked to come forward.
    bool raiseRunningInstance();
    // Starts listening; false when that is impossible (the program then runs unprotected).
    bool listen();

signals:
    void raiseRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
