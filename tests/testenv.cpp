/*
 * Sets up and tears down the isolated surroundings each test binary runs in. setUp makes a
 * temporary root with prog, config and tmp folders, points the XDG, TMPDIR and TABULORIX_HOME
 * variables at it, and copies db1.txt and the optional cfg and help folders from the build. The
 * catalog helpers work two ways, chosen by TABULORIX_TEST_CATALOG_ENGINE. By default they use the
 * catalog file dbinfo.mdb in the program folder. With "postgresql" they use schema cat in the
 * catalogtest database of the test's own server. Paths depend on setUp having run, and finish
 * stops the servers and removes the root.
 */
#include "testenv.h"

#include "liveservers.h"
#include "catalog/Unit_dm.h"
#include "common/apppaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {
// Owned here; null before setUp and after finish, when root() is empty and programDir() becomes
// just "/prog/".
QTemporaryDir *g_root = nullptr;

void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Walks the whole tree; paths are rebuilt relative to the source root, and copy failures are
    // ignored.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString rel = QDir(from).relativeFilePath(src);
        // Directories are made explicitly so that empty ones also appear in the copy.
        if (it.fileInfo().isDir())
            QDir().mkpath(to + QLatin1Char('/') + rel);
        else
            QFile::copy(src, to + QLatin1Char('/') + rel);
    }
}
} // namespace

namespace testenv {

void setUp()
{
    // QTemporaryDir replaces the XXXXXX with random characters and removes the folder when
    // deleted.
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tabulorix-test-XXXXXX"));
    const QString r = g_root->path();
    QDir().mkpath(r + QStringLiteral("/prog"));
    QDir().mkpath(r + QStringLiteral("/config"));
    QDir().mkpath(r + QStringLiteral("/tmp"));
    qputenv("XDG_CONFIG_HOME", (r + QStringLiteral("/config")).toLocal8Bit());
    // Only pointed at, not created; the config, tmp and prog folders are made above.
    qputenv("XDG_DATA_HOME", (r + QStringLiteral("/data")).toLocal8Bit());
    qputenv("TMPDIR", (r + QStringLiteral("/tmp")).toLocal8Bit());
    qputenv("TABULORIX_HOME", (r + QStringLiteral("/prog")).toLocal8Bit());
    const QString bin = buildBinDir();
    QFile::copy(bin + QStringLiteral("/db1.txt"), r + QStringLiteral("/prog/db1.txt"));
    // Each of these folders is copied only when the build has it.
    for (const QString &sub : {QStringLiteral("cfg"), QStringLiteral("help")})
        if (QDir(bin + QLatin1Char('/') + sub).exists())
            copyTree(bin + QLatin1Char('/') + sub, r + QStringLiteral("/prog/") + sub);
}

int finish(int status)
{
    // Servers are stopped before the root they may use is deleted.
    liveservers::stopAll();
    if (g_root && qEnvironmentVariableIsSet("TABULORIX_TEST_KEEP"))
        g_root->setAutoRemove(false);
    delete g_root;
    g_root = nullptr;
    return status;
}

QString root() { return g_root ? g_root->path() : QString(); }

QString programDir() { return root() + QStringLiteral("/prog/"); }

QString buildBinDir() { return qEnvironmentVariable("TABULORIX_TEST_BIN"); }

QString fixture(const QString &name)
{
    return qEnvironmentVariable("TABULORIX_TEST_FIXTURES") + QLatin1Char('/') + name;
}

bool catalogOnPostgres() { return qEnvironmentVariable("TABULORIX_TEST_CATALOG_ENGINE") == QLatin1String("postgresql"); }

// Adds the schema cat, the same schema catalogMade looks for and resetProgramDir drops.
QString postgresCatalog() { return liveservers::postgres().url(QStringLiteral("catalogtest")) + QStringLiteral("&schema=cat"); }

void startCatalogServer()
{
    if (!catalogOnPostgres())
        return;
    // qFatal aborts the whole binary, since no catalog test could run without the server.
    const Result<void> started = liveservers::postgres().start();
    if (!started)
        qFatal("the PostgreSQL server for the catalog did not start: %s", qPrintable(started.error()));
    if (!liveservers::postgres().sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE catalogtest")))
        qFatal("no database for the catalog");
    // Programs the test starts use the same catalog.
    qputenv("TABULORIX_CATALOG", postgresCatalog().toUtf8());
}

bool catalogMade()
{
    if (!catalogOnPostgres())
        return QFileInfo::exists(programDir() + QStringLiteral("dbinfo.mdb"));
    const Result<QList<QStringList>> rows = liveservers::postgres().rows(
        QStringLiteral("catalogtest"),
        QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'cat' AND table_name = 'project_info'"));
    // With no rows, value(0).value(0) yields an empty string, so the check gives false instead of
    // failing.
    return rows && rows->value(0).value(0) == QLatin1String("1");
}

Result<QSqlDatabase> openCatalogOf(const QString &programFolder, const QString &name)
{
    if (catalogOnPostgres())
        return catalog::openCatalogAt(postgresCatalog(), name);
    return catalog::openConnectionTo(QDir(programFolder).filePath(QStringLiteral("dbinfo.mdb")), name);
}

void resetProgramDir()
{
    if (catalogOnPostgres()) {
        // The catalog is closed before its schema is dropped, so this process holds no connection
        // on it.
        catalog::closeCatalog();
        if (!liveservers::postgres().sql(QStringLiteral("catalogtest"), QStringLiteral("DROP SCHEMA IF EXISTS cat CASCADE")))
            qWarning("the catalog in PostgreSQL could not be emptied");
    }
    QFile::remove(programDir() + QStringLiteral("dbinfo.mdb"));
    QFile::remove(programDir() + QStringLiteral("db1.txt"));
    QFile::copy(buildBinDir() + QStringLiteral("/db1.txt"), programDir() + QStringLiteral("db1.txt"));
    // Owner read and write is set so the copy is writable whatever mode the build's file has.
    QFile(programDir() + QStringLiteral("db1.txt")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

bool makeOlderCatalog(const QString &path)
{
    // The old file is removed first, since sqlite3_open would otherwise open and extend it.
    QFile::remove(path);
    const QByteArray script = readAll(fixture(QStringLiteral("catalog/older.sql")));
    sqlite3 *db = nullptr;
    // An empty or unreadable script gives false without opening anything; sqlite3_close accepts
    // the null handle left then.
    bool ok = !script.isEmpty() && sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
              && sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok && QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    // Records a failure in the running test without returning from it, unlike the QVERIFY macro.
    QTest::qVerify(ok, "writeFile", qPrintable(path), __FILE__, __LINE__);
}

bool execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    // Without values the statement runs as it is: PostgreSQL prepares no DDL.
    QSqlQuery q(db);
    if (!binds.isEmpty()) {
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
    }
    // Without values the SQL is passed straight to exec; with values the statement prepared above
    // runs.
    if (!(binds.isEmpty() ? q.exec(sql) : q.exec())) {
        qWarning() << q.lastError().text() << sql;
        return false;
    }
    return true;
}

} // namespace testenv
