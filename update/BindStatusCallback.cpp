/*
 * Downloads a single update file inside a local event loop and checks it on the way. Data flows
 * from the network reply into a hash and a QSaveFile at the same time. Any failure (refused
 * address or redirect, stall, cancel, write error, bad status or digest) is recorded as the first
 * reason, aborts the reply and discards the temporary file. Only a clean result is committed over
 * the target. writeFileWhole uses the same temporary-file-then-rename approach for bytes already
 * in memory.
 */
#include "update/BindStatusCallback.h"

#include "update/updatelist.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

// Only the byte count reaches the window, which turns it into a percentage against the size given
// in the list.
void TBindStatusCallback::OnProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    Q_UNUSED(bytesTotal) // the list's declared size counts, not the server's
    if (m_onProgress)
        m_onProgress(bytesReceived);
}

Result<void> downloadFile(const QUrl &source, const QString &target, const DownloadOptions &options)
{
    if (!isAllowedUpdateUrl(source))
        return ResultError(QStringLiteral("refused address (only https, or http on this machine): %1")
                               .arg(source.toString()));
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return ResultError(QStringLiteral("no folder for %1").arg(target));

    QSaveFile out(target);
    // With no direct-write fallback, commit() must rename the temporary file, so the target is
    // never half-written.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return ResultError(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));

    QNetworkAccessManager nam;
    QNetworkRequest request(source);
    // Each redirect waits for an explicit decision, so every hop is checked against the same
    // address rule as the first URL.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = nam.get(request);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString failure;

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QTimer cancelPoll;
    // Every handler uses reply as its context, so deleting the reply further down also disconnects
    // the timers' handlers.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &next) {
        if (isAllowedUpdateUrl(next)) {
            emit reply->redirectAllowed();
        } else {
            failure = QStringLiteral("refused redirect to %1").arg(next.toString());
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        idle.start();
        const QByteArray chunk = reply->readAll();
        hash.addData(chunk);
        // The failure.isEmpty() test keeps the first reason when a later event adds another.
        if (out.write(chunk) != chunk.size() && failure.isEmpty()) {
            failure = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        idle.start();
        if (options.callback)
            options.callback->OnProgress(received, total);
    });
    // The idle timer is restarted by every chunk or progress event, so it measures silence, not
    // total time. With the default 120000, a server that sends headers and then stalls for two
    // minutes aborts with "no data for too long".
    QObject::connect(&idle, &QTimer::timeout, reply, [&] {
        failure = QStringLiteral("no data for too long from %1").arg(source.toString());
        reply->abort();
    });
    QObject::connect(&cancelPoll, &QTimer::timeout, reply, [&] {
        if (options.cancel && options.cancel->load()) {
            failure = QStringLiteral("cancelled");
            reply->abort();
        }
    });
    // Every abort ends in finished, so this single connection ends the loop on all paths.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Sets the interval that the handlers' argumentless start() calls reuse afterwards.
    idle.start(options.timeoutMs);
    cancelPoll.start(100);
    // A reply that has already finished will not emit finished again, and the loop would never
    // quit. User input is held back meanwhile, since the calling thread may be the GUI thread.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    cancelPoll.stop();

    if (failure.isEmpty() && reply->error() == QNetworkReply::NoError) {
        // Whatever is still buffered (a reply that finished before its last readyRead).
        const QByteArray rest = reply->readAll();
        hash.addData(rest);
        if (out.write(rest) != rest.size())
            failure = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
    }
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    // Only HTTP replies carry a status, so file: downloads skip this check.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (failure.isEmpty() && status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
        failure = QStringLiteral("HTTP status %1 for %2").arg(status.toInt()).arg(source.toString());
    delete reply;

    if (failure.isEmpty() && !options.sha256.isEmpty()) {
        const QByteArray got = hash.result().toHex();
        // Both digests are hex. The case-insensitive compare accepts a list that writes them in
        // upper case.
        if (got.compare(options.sha256.toLatin1().toLower(), Qt::CaseInsensitive) != 0)
            failure = QStringLiteral("sha256 of %1 does not match the list").arg(source.toString());
    }
    if (!failure.isEmpty()) {
        out.cancelWriting();
        return ResultError(failure);
    }
    if (!out.commit())
        return ResultError(QStringLiteral("cannot replace %1: %2").arg(target, out.errorString()));
    return resultOk();
}

Result<void> writeFileWhole(const QString &target, const QByteArray &bytes)
{
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return ResultError(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    // A short write cancels, so the existing target stays untouched.
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return ResultError(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    }
    if (!out.commit())
        return ResultError(QStringLiteral("cannot replace %1: %2").arg(target, out.errorString()));
    return resultOk();
}
