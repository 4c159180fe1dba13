/*
 * Decides which published entries to download, and derives each entry's texts and paths.
 * buildDownloadList compares the remote and local lists by name and dir. The size helpers parse
 * the list's decimal text in the C locale and format it through roundTo and numberText.
 * downloadSource joins the source address. downloadTarget checks dir and name as text, then checks
 * the cleaned path against the program folder, both as written and with links resolved, before
 * returning a native path.
 */
#include "update/updateplan.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

QList<UpdateFile> buildDownloadList(const QList<UpdateFile> &remote, const QList<UpdateFile> &local)
{
    QList<UpdateFile> plan;
    for (const UpdateFile &r : remote) {
        bool known = false;
        // The inner loop does not stop at the first match. If the local list holds the same name
        // and dir twice, each differing ver appends the remote entry again.
        for (const UpdateFile &l : local) {
            if (l.name == r.name && l.dir == r.dir) {
                known = true;
                if (l.ver != r.ver)
                    plan << r;
            }
        }
        if (!known)
            plan << r;
    }
    return plan;
}

double roundTo(int decimals, double x)
{
    // For example, roundTo(2, 1.4648): scale is 100, std::round(146.48) is 146, and the result is
    // 1.46.
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

// The 'g' format drops trailing zeros: 1.5 gives "1.5" and 100 gives "100".
QString numberText(double x) { return QString::number(x, 'g', 15); }

namespace {
bool readSize(const QString &size, double *bytes)
{
    bool ok = false;
    *bytes = QLocale::c().toDouble(size.trimmed(), &ok);
    return ok && std::isfinite(*bytes);
}
} // namespace

Result<QString> sizeInKb(const QString &size)
{
    double bytes = 0;
    if (!readSize(size, &bytes))
        return ResultError(QStringLiteral("not a size: %1").arg(size));
    // For example, "1000" gives 1000/1024 = 0.9765625, which rounds to 0.98.
    return numberText(roundTo(2, bytes / 1024.0));
}

QString progressText(qint64 bytesReceived, const QString &size)
{
    double total = 0;
    // The text "0" is caught before parsing; any other size that is unparsable, zero or negative
    // also gives empty text.
    if (size == QLatin1String("0") || !readSize(size, &total) || total <= 0)
        return QString();
    // The fraction is rounded before it is scaled. For example, 512 of "1536" gives 0.333…, then
    // 0.33, then "33%". Receiving more than the declared size is capped at 100.
    const double percent = std::min(roundTo(2, double(bytesReceived) / total) * 100.0, 100.0);
    return numberText(percent) + QLatin1Char('%');
}

QString downloadSource(const QString &downloadDir, const UpdateFile &file)
{
    // No separator is added between dir and name, so dir carries its own trailing '/', as in
    // "cfg/".
    return downloadDir + QLatin1Char('/') + file.dir + file.name;
}

namespace {
bool isAbsoluteText(const QString &p)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // The drive pattern catches "C:" paths on any platform, including where QDir would not call
    // them absolute.
    return p.startsWith(QLatin1Char('/')) || drive.match(p).hasMatch() || QDir::isAbsolutePath(p);
}

bool hasParentStep(const QString &p)
{
    const QStringList parts = p.split(QLatin1Char('/'));
    // Only whole ".." segments count; "..a" passes.
    return parts.contains(QStringLiteral(".."));
}

bool isInside(const QString &path, const QString &folder)
{
    // The '/' is appended so that "/opt/app2" is not taken as inside "/opt/app".
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The path with its longest existing leading part resolved through links.
QString resolvedPath(const QString &path)
{
    QString head = path;
    QString tail;
    // The loop walks up to the nearest existing ancestor. For example, /opt/app/new/x.bin with new
    // missing gives head /opt/app and tail /new/x.bin.
    while (!head.isEmpty() && !QFileInfo::exists(head)) {
        const int cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            return path;
        tail = head.mid(cut) + tail;
        head = head.left(cut);
    }
    const QString canonical = QFileInfo(head).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical + tail;
}
} // namespace

Result<QString> downloadTarget(const QString &programDir, const UpdateFile &file)
{
    QString dir = file.dir;
    QString name = file.name;
    // Backslashes become '/' before any check, so "..\\x" is seen as a parent step.
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
        return ResultError(QStringLiteral("no file name"));
    if (isAbsoluteText(dir) || isAbsoluteText(name))
        return ResultError(QStringLiteral("absolute path: %1%2").arg(file.dir, file.name));
    // The joined text is checked too. For example, dir "a/." and name "./b" each pass alone but
    // join to "a/../b".
    if (hasParentStep(dir) || hasParentStep(name) || hasParentStep(dir + name))
        return ResultError(QStringLiteral("path leaves the program folder: %1%2").arg(file.dir, file.name));

    const QString base = QDir::cleanPath(QDir(programDir).absolutePath());
    const QString target = QDir::cleanPath(base + QLatin1Char('/') + dir + name);
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    // An empty canonicalBase means the program folder does not exist, so the target is refused.
    // The second inside test catches links inside the folder that point outside it.
    if (!isInside(target, base) || canonicalBase.isEmpty()
        || !isInside(resolvedPath(target), canonicalBase))
        return ResultError(QStringLiteral("path leaves the program folder: %1%2").arg(file.dir, file.name));
    // An existing folder at the target's place is refused rather than replaced.
    if (QFileInfo(target).isDir())
        return ResultError(QStringLiteral("a folder is in the way: %1").arg(target));
    return QDir::toNativeSeparators(target);
}
