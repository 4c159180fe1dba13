#include "common/apppaths.h"

#include "common/PubUtils.h"
#include "common/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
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
    if (QCoreApplication::instance())
        return programDirFor(QCoreApplication::applicationDirPath());
    const QString env = qEnvironmentVariable("TABULORIX_HOME");
    if (!env.isEmpty())
        return withSeparator(QFileInfo(env).absoluteFilePath());
    return withSeparator(QDir::currentPath());
}

QString shippedDir(const QString &exeDir)
{
    return withSeparator(QDir(exeDir).absoluteFilePath(QStringLiteral("../share/tabulorix")));
}

QString userProgramDir()
{
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                         + QStringLiteral("/Tabulorix"));
}

bool folderWritable(const QString &dir)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(dir));
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return ::access(path.constData(), W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

Result<void> seedProgramDir(const QString &shipped, const QString &target)
{
    const QString from = QDir::cleanPath(shipped);
    const QString to = QDir::cleanPath(target);
    if (!QFileInfo(from).isDir())
        return ResultError(QStringLiteral("no shipped files in %1").arg(QDir::toNativeSeparators(from)));
    const QByteArray toPath = QFile::encodeName(to);
    if (!QFileInfo(to).isDir()) {
        // Made private, as the catalog and the settings will live here.
        if (!QDir().mkpath(QFileInfo(to).absolutePath())
            || (::mkdir(toPath.constData(), 0700) != 0 && errno != EEXIST) || !QFileInfo(to).isDir())
            return ResultError(QStringLiteral("cannot make %1").arg(QDir::toNativeSeparators(to)));
    }
    QStringList failed;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
        const QFileInfo dstInfo(dst);
        if (it.fileInfo().isDir()) {
            if (!dstInfo.exists() && !dstInfo.isSymLink() && !QDir().mkpath(dst))
                failed << dst;
            continue;
        }
        // Whatever the user has under this name (a file, a link, a folder) stays.
        if (dstInfo.exists() || dstInfo.isSymLink())
            continue;
        // QFile::copy writes a temporary file and renames it without replacing:
        // a program starting at the same time may have copied it first.
        QFile copy(src);
        if (copy.copy(dst))
            QFile(dst).setPermissions(QFile(dst).permissions() | QFile::ReadOwner | QFile::WriteOwner);
        else if (!QFileInfo(dst).exists())
            failed << dst;
    }
    if (!failed.isEmpty())
        return ResultError(QStringLiteral("cannot copy %1").arg(QDir::toNativeSeparators(failed.join(QStringLiteral(", ")))));
    return resultOk();
}

QString programDirFor(const QString &exeDir)
{
    const QString env = qEnvironmentVariable("TABULORIX_HOME");
    if (!env.isEmpty())
        return withSeparator(QFileInfo(env).absoluteFilePath());
    const QString exe = withSeparator(QFileInfo(exeDir).absoluteFilePath());
    const QString shipped = shippedDir(exe);
    // Without shipped files there is nothing to fill a folder of the user's
    // with: the executable's folder stays the program folder (a read-only one
    // is reported at start). An installed layout, with the package's files
    // apart from the programs, never keeps catalogs beside the programs, not
    // even for the superuser, who may write there.
    const bool hasShipped = QFileInfo::exists(shipped + QStringLiteral("db1.txt"));
    const bool installed = hasShipped && !QFileInfo::exists(exe + QStringLiteral("db1.txt"));
    if (!hasShipped || (!installed && folderWritable(exe)))
        return exe;
    const QString user = userProgramDir();
    // Seeded once per run and folder; later starts only add what is missing.
    static QMutex mutex;
    static QString seeded;
    QMutexLocker lock(&mutex);
    if (seeded != user) {
        const Result<void> r = seedProgramDir(shipped, user);
        if (!r)
            qWarning("%s", qPrintable(r.error()));
        seeded = user;
    }
    return user;
}

QString programFile(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QDir::separator());
    n.replace(QLatin1Char('/'), QDir::separator());
    return programDir() + n;
}

namespace {
QString &catalogChoiceOverride()
{
    static QString choice;
    return choice;
}

// The scheme of a location written as a URL; empty for a plain path (a
// one-letter "scheme" is a drive letter).
QString schemeOf(const QString &location)
{
    const qsizetype colon = location.indexOf(QLatin1Char(':'));
    if (colon < 2)
        return QString();
    const QString scheme = location.left(colon).toLower();
    for (const QChar c : scheme)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return QString();
    return scheme;
}
} // namespace

void setCatalogChoice(const QString &location) { catalogChoiceOverride() = location; }

QString catalogChoice()
{
    if (!catalogChoiceOverride().isEmpty())
        return catalogChoiceOverride();
    const QString fromEnvironment = qEnvironmentVariable("TABULORIX_CATALOG");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return settingsstore::value(QStringLiteral("catalog"));
}

bool catalogChoiceFromSettings()
{
    return catalogChoiceOverride().isEmpty() && qEnvironmentVariable("TABULORIX_CATALOG").isEmpty()
        && !settingsstore::value(QStringLiteral("catalog")).isEmpty();
}

CatalogEngine catalogEngineOf(const QString &location)
{
    const QString scheme = schemeOf(location);
    if (scheme.isEmpty() || scheme == QLatin1String("sqlite") || scheme == QLatin1String("file"))
        return CatalogEngine::SQLite;
    if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres"))
        return CatalogEngine::PostgreSQL;
    return CatalogEngine::Unknown;
}

QString catalogPath()
{
    const QString choice = catalogChoice();
    if (choice.isEmpty())
        return programFile(QStringLiteral("dbinfo.mdb"));
    return sqlitePathOf(choice);
}

QString sqlitePathOf(const QString &location)
{
    const QString choice = location;
    if (catalogEngineOf(choice) != CatalogEngine::SQLite)
        return QString();
    QString path = choice;
    if (!schemeOf(choice).isEmpty()) {
        // sqlite:///abs/file, sqlite:rel/file, file:///abs/file
        path = choice.mid(choice.indexOf(QLatin1Char(':')) + 1);
        if (path.startsWith(QLatin1String("//")))
            path = QUrl(choice).path();
        else
            path = QUrl::fromPercentEncoding(path.toUtf8());
    }
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}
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
