#include "app/Unit_app.h"

#include "common/settingsstore.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

namespace {

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool createCatalogFromTemplate(const QString &templ, const QString &cat)
{
    QFile in(templ);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The copy is made under a name of its own beside the catalog, with the
    // permissions the user's umask gives, and only then given the catalog's
    // name. Several programs starting at once each make a copy; the first to
    // link its copy in wins, and the others use that catalog: a catalog that
    // exists, perhaps already written to, is never replaced.
    const QByteArray target = QFile::encodeName(cat);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".new-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(256 * 1024);
        ok = !chunk.isEmpty() && writeAll(fd, chunk.constData(), chunk.size());
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        if (::link(temp.constData(), target.constData()) != 0) {
            if (errno == EEXIST)
                ok = true; // another program made the catalog first
            else // a file system without hard links: a rename that never replaces
                ok = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0
                    || errno == EEXIST;
        }
    }
    ::unlink(temp.constData());
    return ok && QFileInfo::exists(cat);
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
    // A catalog that is no SQLite file is reported when it is opened.
    if (cat.isEmpty())
        return true;
    if (!QFileInfo::exists(cat) && !createCatalogFromTemplate(templ, cat)) {
        appMessageBox(QStringLiteral("无法从db1.txt建立目录数据库%1,请检查程序目录的磁盘空间和权限。")
                          .arg(QDir::toNativeSeparators(cat)),
                      msgbox::IconInformation);
        return false;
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

void tellSchemaUpgrade(const SchemaUpgrade &upgrade)
{
    if (upgrade.diagramTablesAdded)
        appMessageBox(QStringLiteral("系统增加了读取pdm数据字典的模块分支功能。请刷新您导入的每一个pdm文件即可看到字典的模块分支!"),
                      msgbox::IconInformation);
}

bool ensureWorkFolder() { return apppaths::isPrivateFolder(apppaths::workDir()); }

void emptyWorkFolder()
{
    const QString dir = apppaths::workDir();
    for (const QString &name : listFiles(dir))
        QFile::remove(dir + name);
    // A work folder of this run only (the usual one was not ours) goes when empty.
    if (dir != apppaths::preferredWorkDir())
        QDir().rmdir(dir);
}

void closeAndCompactCatalog()
{
    catalog::closeCatalog();
    // Only a SQLite file is compacted; a catalog in PostgreSQL is its server's to keep.
    if (!apppaths::catalogPath().isEmpty())
        compactCatalog(apppaths::catalogPath());
}

} // namespace startup
