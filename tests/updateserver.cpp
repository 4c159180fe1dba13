/*
 * Runs a throwaway web server for update tests. The constructor picks a temporary folder, start()
 * launches python3's http.server on it and reads back the port it chose, and url() and put() then
 * address and fill that folder. The destructor stops the process, and the folder goes with the
 * object. updateListXml builds the list documents the tests serve.
 */
#include "updateserver.h"

#include "testenv.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

// The XXXXXX in the template becomes random characters, so parallel servers get separate folders.
UpdateServer::UpdateServer() : m_root(QDir::tempPath() + QStringLiteral("/updateserver-XXXXXX")) {}

UpdateServer::~UpdateServer()
{
    // Killed rather than asked to quit, with at most five seconds of waiting, so a hung server
    // cannot stall teardown.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool UpdateServer::start()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        m_error = QStringLiteral("python3 is not installed");
        return false;
    }
    // Discarded because http.server writes its per-request log there.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the system pick a free port, and -u keeps stdout unbuffered so the banner
    // arrives before the process exits.
    m_process.start(python, {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                             QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--directory"), m_root.path()});
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    static const QRegularExpression portRe(QStringLiteral("port (\\d+)"));
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    // Output is gathered in 200 ms waits for up to ten seconds, and matched as a whole, because
    // the banner can arrive split across reads. A banner naming port 41234 sets m_port to 41234
    // and ends the loop.
    while (clock.elapsed() < 10000 && m_port == 0) {
        m_process.waitForReadyRead(200);
        said += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m = portRe.match(QString::fromUtf8(said));
        if (m.hasMatch())
            m_port = m.captured(1).toInt();
    }
    if (m_port == 0)
        m_error = QStringLiteral("the server did not say its port: ") + QString::fromUtf8(said);
    return m_port != 0;
}

QString UpdateServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

void UpdateServer::put(const QString &path, const QByteArray &bytes)
{
    testenv::writeFile(m_root.path() + QLatin1Char('/') + path, bytes);
}

QString UpdateServer::unreachableUrl()
{
    // The system hands out a free loopback port, which is closed again at once, so nothing listens
    // there afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/list.xml").arg(port);
}

QByteArray updateListXml(const QString &ver, const QString &url, const QString &downloadDir,
                         const QList<QStringList> &files, const QString &memo)
{
    // toHtmlEscaped escapes &, <, > and the double quote, so values cannot break out of their
    // attributes.
    const auto esc = [](const QString &s) { return s.toHtmlEscaped(); };
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<update>\n  <DTL ver=\"%1\" url=\"%2\" download_dir=\"%3\"")
                      .arg(esc(ver), esc(url), esc(downloadDir));
    if (!memo.isEmpty())
        xml += QStringLiteral(" download_memo=\"%1\"").arg(esc(memo));
    xml += QStringLiteral(">\n");
    // Each entry: name, dir, size, ver[, sha256].
    for (const QStringList &f : files) {
        // value() yields an empty string for a missing position, so a short entry still produces
        // all four attributes.
        xml += QStringLiteral("    <file name=\"%1\" dir=\"%2\" size=\"%3\" ver=\"%4\"")
                   .arg(esc(f.value(0)), esc(f.value(1)), esc(f.value(2)), esc(f.value(3)));
        if (f.size() > 4)
            xml += QStringLiteral(" sha256=\"%1\"").arg(esc(f.value(4)));
        xml += QStringLiteral("/>\n");
    }
    xml += QStringLiteral("  </DTL>\n</update>\n");
    return xml.toUtf8();
}
