#pragma once
// Every test binary runs in a fresh program folder (holding db1.txt and cfg/
// copied from the build), with XDG_CONFIG_HOME and TMPDIR pointed at fresh
// folders, so no test touches the user's files or another test's.
#include <QString>
#include <QtTest/QtTest>

namespace testenv {
// Prepares the folders and environment; call before the application object exists.
void setUp();
QString root();          // the temporary root of this run
QString programDir();    // with a trailing separator
QString buildBinDir();   // the build's program folder
QString fixture(const QString &name);
// Puts a fresh copy of db1.txt into the program folder and removes dbinfo.mdb.
void resetProgramDir();
} // namespace testenv

#define TABULORIX_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        testenv::setUp();                                                                          \
        QCoreApplication app(argc, argv);                                                          \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#define TABULORIX_WIDGET_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        testenv::setUp();                                                                          \
        QApplication app(argc, argv);                                                              \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
