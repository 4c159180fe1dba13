/*
 * Opens, checks and closes named Qt SQL connections to the catalog database, including the shared
 * connection named by kMainConnection. A SQLite file is first checked by its header, then opened
 * through the QSQLITE driver and prepared by the dialect code. It is accepted only if the four
 * base tables exist. Any failure removes the connection again and returns a message for the user.
 * A PostgreSQL location is handed to openPgCatalog, and openCatalog, isOpen, db and closeCatalog
 * all work on the one main connection name.
 */
#include "catalog/Unit_dm.h"

#include "catalog/dialect.h"
#include "catalog/pgcatalog.h"
#include "common/apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QSqlError>
#include <QSqlQuery>

namespace catalog {

const char *const kMainConnection = "ADOConnSys";

namespace {
// The tables every catalog must have. openConnectionTo rejects a SQLite file that lacks any of
// them, comparing names without regard to case.
const QStringList &baseTables()
{
    static const QStringList t = {QStringLiteral("PROJECT_INFO"), QStringLiteral("PDM_INFO"),
                                  QStringLiteral("TABLE_INFO"), QStringLiteral("TABLE_FIELDS")};
    return t;
}

// The message for a file that is not a usable catalog, naming the file with native separators and
// telling the user it was left unchanged.
QString damagedMessage(const QString &path)
{
    return QStringLiteral("目录数据库文件%1已损坏,或者不是Tabulorix的目录数据库。\n"
                          "请把这个文件移到别处或改名后重新启动程序:程序会从db1.txt建立一个新的空目录数据库,"
                          "然后请重新导入您的pdm文件。该文件没有被改动。")
        .arg(QDir::toNativeSeparators(path));
}
} // namespace

QString checkCatalogFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取目录数据库文件%1:%2").arg(QDir::toNativeSeparators(path), f.errorString());
    // One hundred bytes cover both checks below: the SQLite header at offset 0, and the 15-byte
    // Access name at offset 4.
    const QByteArray head = f.read(100);
    f.close();
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return {};
    // An Access file gets its own message. Any other content, including a file shorter than the
    // header, is reported as damaged.
    if (head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB") || head.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"))
        return QStringLiteral("目录数据库文件%1是旧版本留下的Access数据库,本程序不能读取它。\n"
                              "请把这个文件移到别处或改名后重新启动程序:程序会从db1.txt建立一个新的空目录数据库,"
                              "然后请重新导入您的pdm文件。该文件没有被改动。")
            .arg(QDir::toNativeSeparators(path));
    return damagedMessage(path);
}

Result<QSqlDatabase> openConnectionTo(const QString &path, const QString &name)
{
    // A registered connection that is open is handed back as is. A registered but closed one is
    // removed, so that addDatabase below starts fresh under the same name.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (existing.isOpen())
            return existing;
        QSqlDatabase::removeDatabase(name);
    }
    // Checked before addDatabase so that a missing or foreign file never leaves a registered
    // connection behind.
    if (!QFileInfo::exists(path))
        return ResultError(QStringLiteral("目录数据库文件%1不存在。").arg(QDir::toNativeSeparators(path)));
    const QString bad = checkCatalogFile(path);
    if (!bad.isEmpty())
        return ResultError(bad);
    QString connError;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A failed open is marked with an empty error text. The branches below use that to tell a
        // driver failure apart from a failure reported by prepareConnection.
        const Result<void> prepared = db.open() ? dialect::prepareConnection(db) : Result<void>(ResultError(QString()));
        if (prepared) {
            // A readable SQLite file that lacks the base tables is not our catalog.
            const QStringList tables = db.tables(QSql::Tables);
            bool complete = true;
            for (const QString &t : baseTables())
                if (!tables.contains(t, Qt::CaseInsensitive))
                    complete = false;
            if (complete)
                return db;
            connError = damagedMessage(path);
        } else if (prepared.error().isEmpty()) {
            // The file would not open: the driver says why.
            connError = damagedMessage(path) + QLatin1Char('\n') + db.lastError().text();
        } else {
            connError = prepared.error();
        }
        db.close();
    }
    // Reached only on failure; the name is unregistered so that a later call can try again
    // cleanly.
    QSqlDatabase::removeDatabase(name);
    return ResultError(connError);
}

Result<QSqlDatabase> openConnection(const QString &name)
{
    const QString path = apppaths::catalogPath();
    if (path.isEmpty()) {
        const QString choice = apppaths::catalogChoice();
        // With no file path, only a PostgreSQL choice is accepted here. Anything else is reported
        // as an unrecognised location.
        if (apppaths::catalogEngineOf(choice) == apppaths::CatalogEngine::PostgreSQL)
            return openCatalogAt(choice, name);
        return ResultError(QStringLiteral("目录数据库的位置%1无法识别:请给出文件路径、sqlite:地址或postgresql://地址。")
                               .arg(shownLocation(choice)));
    }
    return openConnectionTo(path, name);
}

Result<QSqlDatabase> openCatalogAt(const QString &location, const QString &name)
{
    switch (apppaths::catalogEngineOf(location)) {
    case apppaths::CatalogEngine::SQLite:
        return openConnectionTo(apppaths::sqlitePathOf(location), name);
    case apppaths::CatalogEngine::PostgreSQL:
        // A password is no setting: the settings file keeps it in the clear.
        if (location == apppaths::catalogChoice() && apppaths::catalogChoiceFromSettings() && !QUrl(location).password().isEmpty())
            return ResultError(QStringLiteral("设置catalog中的目录数据库位置%1带有密码:密码不能写在设置里。"
                                              "请把它从位置中去掉,放在~/.pgpass或环境变量PGPASSWORD中。")
                                   .arg(shownLocation(location)));
        return openPgCatalog(location, name, true);
    case apppaths::CatalogEngine::Unknown:
        break;
    }
    return ResultError(QStringLiteral("目录数据库的位置%1无法识别:请给出文件路径、sqlite:地址或postgresql://地址。")
                           .arg(shownLocation(location)));
}

void closeConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

Result<void> openCatalog()
{
    const Result<QSqlDatabase> db = openConnection(QString::fromLatin1(kMainConnection));
    if (!db)
        return ResultError(db.error());
    return resultOk();
}

bool isOpen()
{
    // False when no connection of that name is registered, as well as when it is registered but
    // closed.
    return QSqlDatabase::contains(QString::fromLatin1(kMainConnection))
        && QSqlDatabase::database(QString::fromLatin1(kMainConnection), false).isOpen();
}

QSqlDatabase db() { return QSqlDatabase::database(QString::fromLatin1(kMainConnection), false); }

void closeCatalog() { closeConnection(QString::fromLatin1(kMainConnection)); }

} // namespace catalog
