/*
 * Downloads a small document synchronously. It first checks the scheme and that an application
 * object exists, then issues a GET through a local network access manager. A local event loop runs
 * until the reply finishes or a single-shot timer aborts it. Any network error, or an HTTP status
 * outside 2xx, counts as failure and leaves *bytes untouched.
 */
#include "common/netfetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

bool fetchBytes(const QUrl &url, QByteArray *bytes, int timeoutMs)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !QCoreApplication::instance()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file")))
        return false;

    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = nam.get(request);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Aborting finishes the reply with an error, so a timeout also quits the loop and ends with ok
    // false.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    bool ok = reply->error() == QNetworkReply::NoError;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // File replies carry no HTTP status, so a missing status attribute is not treated as a
    // failure.
    if (ok && status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
        ok = false;
    if (ok)
        *bytes = reply->readAll();
    delete reply;
    return ok;
}
