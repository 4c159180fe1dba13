#include "common/apppaths.h"

#include "common/PubUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
QString workDir() { return tempDir() + QStringLiteral("tabulorix") + QDir::separator(); }

} // namespace apppaths
