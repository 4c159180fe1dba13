#include "app/Unit_app.h"

#include "app/settingsstore.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace startup {

const QString tableStyle = QStringLiteral(
    "font-family: 宋体;font-size:9pt;border-collapse: collapse; mso-padding-alt: 0cm 0cm 0cm 0cm");
const QString cellStyle = QStringLiteral(
    "border-left: 1.0pt solid #000000; border-right: .5pt solid #000000; border-top: 1.0pt solid #000000; "
    "border-bottom: .5pt solid #000000; padding-left: .75pt; padding-right: .75pt; padding-top: .75pt; padding-bottom: 0cm");
const QString rowStyle = QStringLiteral("height:20");

QString singleInstanceName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QString::number(::getuid());
    return QStringLiteral("tabulorix-{CAF49BBB-AF40-4FDE-8757-51D5AEB5BBBF}-") + user + QLatin1Char('-')
        + QString::number(::getuid());
}

bool prepareProgramFolder(bool recordRunTimes)
{
    const QString dir = apppaths::programDir();
    const QString templ = apppaths::templatePath();
    const QString cat = apppaths::catalogPath();

    // The catalog, its journal and the settings live here: without write access
    // nothing the user imports could be kept.
    {
        QTemporaryFile probe(dir + QStringLiteral(".write-test-XXXXXX"));
        if (!QFileInfo(dir).isDir() || !probe.open()) {
            appMessageBox(QStringLiteral("程序目录%1不能写入,目录数据库无法保存。\n"
                                         "请把程序安装到您有写权限的目录,或用环境变量TABULORIX_HOME指定一个可写的程序目录。")
                              .arg(QDir::toNativeSeparators(dir)),
                          msgbox::IconInformation);
            return false;
        }
    }
    if (!QFileInfo::exists(templ)) {
        appMessageBox(QStringLiteral("文件db1.txt丢失,请重新安装!"), msgbox::IconInformation);
        return false;
    }
    if (!QFileInfo::exists(cat)) {
        QFile::remove(cat);
        if (!QFile::copy(templ, cat)) {
            appMessageBox(QStringLiteral("无法从db1.txt建立目录数据库%1,请检查程序目录的磁盘空间和权限。")
                              .arg(QDir::toNativeSeparators(cat)),
                          msgbox::IconInformation);
            return false;
        }
        QFile(cat).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    const QString bad = catalog::checkCatalogFile(cat);
    if (!bad.isEmpty()) {
        appMessageBox(bad, msgbox::IconInformation);
        return false;
    }
    if (recordRunTimes && !settingsstore::writeRunTimes())
        appMessageBox(QStringLiteral("读写注册表失败！"), msgbox::IconInformation);
    return true;
}

bool ensureWorkFolder() { return QDir().mkpath(apppaths::workDir()); }

void emptyWorkFolder()
{
    const QString dir = apppaths::workDir();
    for (const QString &name : listFiles(dir))
        QFile::remove(dir + name);
}

void closeAndCompactCatalog()
{
    catalog::closeCatalog();
    compactCatalog(apppaths::catalogPath());
}

} // namespace startup
