#pragma once
// For update tests: a local web server (python3 -m http.server) on a free
// loopback port, serving a temporary folder of lists and files written by the
// test; stopped when the object goes.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();
    // False (with the reason in error()) when the server could not be started.
    bool start();
    QString error() const { return m_error; }
    // The address of a path under the served folder.
    QString url(const QString &path = QString()) const;
    // Writes a file of the served folder (making its folders).
    void put(const QString &path, const QByteArray &bytes);
    // An http address on this machine where nothing listens.
    static QString unreachableUrl();

private:
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// The update list with this header and these entries, as the tests write it.
QByteArray updateListXml(const QString &ver, const QString &url, const QString &downloadDir,
                         const QList<QStringList> &files = {}, const QString &memo = QString());
