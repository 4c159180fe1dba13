/*
 * Reads the update list from disk or an allowed address and turns its XML into an UpdateList.
 * fetchUpdateDocument chooses the source: local paths and file: addresses are read as files, and
 * any other address must pass isAllowedUpdateUrl before it is fetched within the time limit.
 * readUpdateList passes those bytes to parseUpdateList, which walks every dtl under the root.
 */
#include "update/updatelist.h"

#include "common/apppaths.h"
#include "common/netfetch.h"
#include "common/xmldoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

Result<UpdateList> parseUpdateList(const QByteArray &bytes)
{
    const XmlDoc doc = XmlDoc::parseBytes(bytes, QStringLiteral("list.xml"));
    if (!doc.ok())
        return ResultError(doc.error().toString());
    UpdateList list;
    // Files from every dtl are appended in document order. The header is assigned again for each
    // dtl, but a dtl without download_memo keeps the memo of an earlier one.
    for (const XmlElement *dtl : doc.root().childrenNamed(QStringLiteral("dtl"))) {
        list.hasDtl = true;
        UpdateListHeader &h = list.header;
        h.ver = dtl->attribute(QStringLiteral("ver"));
        h.url = dtl->attribute(QStringLiteral("url"));
        h.downloadDir = dtl->attribute(QStringLiteral("download_dir"));
        if (dtl->hasAttribute(QStringLiteral("download_memo"))) {
            h.downloadMemo = dtl->attribute(QStringLiteral("download_memo"));
            h.hasDownloadMemo = true;
        }
        for (const XmlElement &e : dtl->children) {
            UpdateFile f;
            f.name = e.attribute(QStringLiteral("name"));
            f.dir = e.attribute(QStringLiteral("dir"));
            // A missing size becomes "0", which progressText takes as no running percentage.
            f.size = e.hasAttribute(QStringLiteral("size")) ? e.attribute(QStringLiteral("size")) : QStringLiteral("0");
            f.ver = e.attribute(QStringLiteral("ver"));
            // Trimmed so that spaces around the digest in the XML do not reach a comparison.
            f.sha256 = e.attribute(QStringLiteral("sha256")).trimmed();
            list.files << f;
        }
    }
    return list;
}

bool isAllowedUpdateUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // file and https pass on the scheme alone, whatever the host.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("file"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {
// A plain path (no scheme, or a one-letter drive) names a file on this machine.
bool isLocalPath(const QString &pathOrUrl)
{
    const QUrl url(pathOrUrl);
    // A one-letter scheme comes from a drive path such as "C:/x", which QUrl reads as scheme "c".
    return QFileInfo(pathOrUrl).isAbsolute() || url.scheme().isEmpty() || url.scheme().size() == 1;
}
} // namespace

Result<QByteArray> fetchUpdateDocument(const QString &pathOrUrl, int timeoutMs)
{
    const QString text = pathOrUrl.trimmed();
    if (text.isEmpty())
        return ResultError(QStringLiteral("no address"));
    QString localPath;
    if (isLocalPath(text))
        localPath = text;
    else if (QUrl(text).isLocalFile())
        localPath = QUrl(text).toLocalFile();
    if (!localPath.isEmpty()) {
        QFile f;
        QString why;
        // The reason filled in by openRegularFile becomes the error text.
        if (!openRegularFile(f, localPath, &why))
            return ResultError(why);
        return f.readAll();
    }
    const QUrl url(text);
    // The address check applies only here; local paths never reach it.
    if (!isAllowedUpdateUrl(url))
        return ResultError(QStringLiteral("refused address (only https, or http on this machine): %1").arg(text));
    QByteArray bytes;
    if (!fetchBytes(url, &bytes, timeoutMs))
        return ResultError(QStringLiteral("cannot fetch %1").arg(text));
    return bytes;
}

Result<UpdateList> readUpdateList(const QString &pathOrUrl, int timeoutMs)
{
    const Result<QByteArray> bytes = fetchUpdateDocument(pathOrUrl, timeoutMs);
    if (!bytes)
        return ResultError(bytes.error());
    return parseUpdateList(*bytes);
}

QString localUpdateListPath() { return apppaths::configDir() + QStringLiteral("list.xml"); }
