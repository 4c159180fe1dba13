/*
 * Compares the running program's version with the published one and hands off to the updater.
 * checkVersion reads the local list for the published list's address, reloads the settings from
 * the server, fetches the published ver, and compares both through versionNumber, writing the
 * outcome into the shared flags. programFolderUpdatable is the gate for startUpdater.
 */
#include "update/versioncheck.h"

#include "app/config.h"
#include "update/updatelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

Result<double> versioncheck::versionNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return ResultError(QStringLiteral("empty version text"));
    bool ok = false;
    // For example, "2.1.3": the first '.' is the point, and "1.3" loses its '.', giving "2.13",
    // which is 2.13.
    const int point = t.indexOf(QLatin1Char('.'));
    if (point < 0) {
        // Without a point the text must be a whole number: "17" gives 17, and "1a" is an error.
        const qlonglong whole = t.toLongLong(&ok);
        if (!ok)
            return ResultError(QStringLiteral("not a version number: %1").arg(text));
        return double(whole);
    }
    QString digits = t.mid(point + 1);
    digits.remove(QLatin1Char('.'));
    const double value = QLocale::c().toDouble(t.left(point) + QLatin1Char('.') + digits, &ok);
    if (!ok)
        return ResultError(QStringLiteral("not a version number: %1").arg(text));
    return value;
}

QString fetchPublishedVersion(const QString &url, int timeoutMs)
{
    const Result<UpdateList> list = readUpdateList(url, timeoutMs);
    // A refused address, a network error, a parse error and a missing dtl all give "0".
    if (!list || !list->hasDtl)
        return QStringLiteral("0");
    return list->header.ver;
}

VersionCheckResult checkVersion(VersionCheckFlags &flags, const QString &programVersion, int timeoutMs)
{
    VersionCheckResult result;
    // Sets checkSucceeded to 0 and leaves newVersionAvailable untouched.
    const auto fail = [&](const QString &why) {
        flags.checkSucceeded = 0;
        result.error = why;
        return result;
    };
    const Result<UpdateList> local = readUpdateList(localUpdateListPath());
    if (!local)
        return fail(local.error());

    // Runs only after the local list has been read, and before the published version is fetched,
    // whatever that fetch returns.
    loadSettings(SettingsSource::Server);

    result.publishedVersion = fetchPublishedVersion(local->header.url, timeoutMs);
    const Result<double> ours = versioncheck::versionNumber(programVersion);
    if (!ours)
        return fail(ours.error());
    const Result<double> theirs = versioncheck::versionNumber(result.publishedVersion);
    if (!theirs)
        return fail(theirs.error());

    // Only a strictly higher number sets the flag. Nothing here clears it, so a caller resets it
    // before a new check.
    if (*ours < *theirs && result.publishedVersion != QLatin1String("0"))
        flags.newVersionAvailable = true;
    flags.checkSucceeded = 1;
    result.succeeded = true;
    return result;
}

QString upToDateMessage(const QString &programVersion, const QString &publishedVersion)
{
    // Equal texts give the message; "1.2" against "1.3" gives empty text.
    if (QString::compare(programVersion, publishedVersion, Qt::CaseSensitive) < 0)
        return QString();
    return QStringLiteral("已经是最新版本") + programVersion + QStringLiteral("!");
}

QString checkFailedMessage() { return QStringLiteral("连接服务器失败(可能是未连接到网络或者其他原因)"); }

QString updaterPath(const QString &programDir) { return QDir(programDir).filePath(QStringLiteral("update")); }

bool programFolderUpdatable(const QString &programDir)
{
    const QFileInfo updater(updaterPath(programDir));
    if (!updater.isFile() || !updater.isExecutable())
        return false;
    const QByteArray path = QFile::encodeName(programDir);
    struct stat st;
    // stat confirms the path is a folder before its write permission is tested.
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // access() lets the superuser write anywhere; a folder without any write
    // permission is read-only for the program whoever runs it.
    return ::access(path.constData(), W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

QString packageManagedMessage(const QString &publishedVersion)
{
    return QStringLiteral("发现了新版本") + publishedVersion
        + QStringLiteral(",本程序由系统的软件包管理器安装,请通过软件包管理器更新!");
}

Result<void> startUpdater(const QString &programDir)
{
    if (!programFolderUpdatable(programDir))
        return ResultError(QStringLiteral("the program folder cannot be updated here: %1").arg(programDir));
    const QString program = updaterPath(programDir);
    // The updater starts detached with the program folder as its working directory, so it outlives
    // the caller.
    if (!QProcess::startDetached(program, QStringList(), programDir))
        return ResultError(QStringLiteral("cannot start %1").arg(program));
    return resultOk();
}
