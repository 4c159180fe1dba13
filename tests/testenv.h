#pragma once
// Every test binary runs in a fresh program folder (holding db1.txt and cfg/
// copied from the build), with XDG_CONFIG_HOME and TMPDIR pointed at fresh
// folders, so no test touches the user's files or another test's.
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QtTest/QtTest>

namespace testenv {
// Prepares the folders and environment; call before the application object exists.
void setUp();
QString root();          // the temporary root of this run
QString programDir();    // with a trailing separator
QString buildBinDir();   // the build's program folder
QString fixture(const QString &name);
// Puts a fresh copy of db1.txt into the program folder and removes dbinfo.mdb;
// on a catalog in PostgreSQL, empties that catalog too.
void resetProgramDir();

// Whether this run keeps its catalog in PostgreSQL (a test's "_pg" run), and
// the catalog's location there. On such a run a server of the test's own
// starts with the application, and the catalog in use is chosen there.
bool catalogOnPostgres();
QString postgresCatalog();
// Called once the application object exists (see the main macros).
void startCatalogServer();
// Stops the test's servers and removes its folders (kept when
// TABULORIX_TEST_KEEP is set, to look into a failure); gives back status.
int finish(int status);
// Whether the programs' catalog has been made: the catalog file in the
// program folder, or on a catalog in PostgreSQL, its tables.
bool catalogMade();
// A connection (closed with catalog::closeConnection) to the catalog that the
// programs started with this program folder use: the catalog file in it, or
// the catalog in PostgreSQL.
[[nodiscard]] Result<QSqlDatabase> openCatalogOf(const QString &programFolder, const QString &name);

// Writes a catalog file as the first releases shipped it (the four base
// tables only), for tests of the schema upgrade; false when it cannot.
bool makeOlderCatalog(const QString &path);

// The file's bytes; empty when it cannot be read.
QByteArray readAll(const QString &path);
// Writes the file whole, making its folder; a failure fails the running test.
void writeFile(const QString &path, const QByteArray &bytes);
// Runs one statement with bound values; a failure is logged and gives false.
bool execSql(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});
} // namespace testenv

#define TABULORIX_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        testenv::setUp();                                                                          \
        QCoreApplication app(argc, argv);                                                          \
        testenv::startCatalogServer();                                                             \
        TestClass tc;                                                                              \
        return testenv::finish(QTest::qExec(&tc, argc, argv));                                     \
    }

#define TABULORIX_WIDGET_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        testenv::setUp();                                                                          \
        QApplication app(argc, argv);                                                              \
        testenv::startCatalogServer();                                                             \
        TestClass tc;                                                                              \
        return testenv::finish(QTest::qExec(&tc, argc, argv));                                     \
    }
