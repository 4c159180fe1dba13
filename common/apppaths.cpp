#include "common/apppaths.h"

#include "common/PubUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>
#include <unistd.h>

const char *const kAppTitle = "Tabulorix数据字典阅读器";

QString appTitle() { return QString::fromUtf8(kAppTitle); }

namespace {
QString g_override;

QString withSeparator(QString dir)
{
    dir = QDir::toNativeSeparators(QDir::cleanPath(dir));
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}
} // namespace

namespace apppaths {

void setProgramDirOverride(const QString &dir) { g_override = dir; }

QString programDir()
{
    if (!g_override.isEmpty())
        return withSeparator(QFileInfo(g_override).absoluteFilePath());
    const QString env = qEnvironmentVariable("TABULORIX_HOME");
    if (!env.isEmpty())
        return withSeparator(QFileInfo(env).absoluteFilePath());
    if (QCoreApplication::instance())
        return withSeparator(QCoreApplication::applicationDirPath());
    return withSeparator(QDir::currentPath());
}

QString programFile(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QDir::separator());
    n.replace(QLatin1Char('/'), QDir::separator());
    return programDir() + n;
}

QString catalogPath() { return programFile(QStringLiteral("dbinfo.mdb")); }
QString templatePath() { return programFile(QStringLiteral("db1.txt")); }
QString configDir() { return programFile(QStringLiteral("cfg")) + QDir::separator(); }
QString preferredWorkDir() { return tempDir() + QStringLiteral("tabulorix") + QDir::separator(); }

bool isPrivateFolder(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

namespace {

// Makes the preferred work folder private, or a folder of this run when it
// cannot be: it may be a link, another user's folder, or open to others.
QString makeWorkDir()
{
    const QString preferred = preferredWorkDir();
    const QByteArray p = QFile::encodeName(QDir::cleanPath(preferred));
    if (::mkdir(p.constData(), 0700) == 0)
        ::chmod(p.constData(), 0700); // the umask may have taken the owner's rights
    struct stat st;
    if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07777) != 0700 && !(st.st_mode & (S_IWGRP | S_IWOTH)))
        ::chmod(p.constData(), 0700); // ours, and no one else could have put anything in it
    if (isPrivateFolder(preferred))
        return preferred;
    QByteArray unique = QFile::encodeName(tempDir() + QStringLiteral("tabulorix-XXXXXX"));
    if (::mkdtemp(unique.data()))
        return withSeparator(QFile::decodeName(unique));
    return preferred;
}

} // namespace

QString workDir()
{
    static QMutex mutex;
    static QString current;
    QMutexLocker lock(&mutex);
    // Checked at every use: the folder may have been removed (or replaced) meanwhile.
    if (current.isEmpty() || !current.startsWith(tempDir()) || !isPrivateFolder(current))
        current = makeWorkDir();
    return current;
}

} // namespace apppaths
