// The choice of the program folder: a build's own folder, an installed layout
// (programs in bin/, read-only files in share/tabulorix) that gives each user a
// folder of their own filled from the shipped files, and TABULORIX_HOME.
#include "testenv.h"

#include "common/apppaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
using testenv::readAll;
using testenv::writeFile;

// QDir::cleanPath drops any trailing slash and doubled separators, and one slash is then added, so
// "root/bin/" and "root/bin" both become "root/bin/". Every expected folder below is compared in
// this form.
QString withSlash(const QString &dir) { return QDir::cleanPath(dir) + QLatin1Char('/'); }

// The files an installed package ships, under root/share/tabulorix.
void writeShipped(const QString &root)
{
    // Two of the four files sit in subfolders (cfg/, help/), so the seeding checks cover nested
    // folders as well as top-level files.
    const QString s = root + QStringLiteral("/share/tabulorix/");
    writeFile(s + QStringLiteral("db1.txt"), "template");
    writeFile(s + QStringLiteral("cfg/config.xml"), "<config shipped/>");
    writeFile(s + QStringLiteral("help/index.html"), "<p>help</p>");
    writeFile(s + QStringLiteral("coder.html"), "<p>coder</p>");
}

// Masking with 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the
// file-type bits. A failed stat gives -1, so a folder that does not exist can never match 0700.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

class TestPackage : public QObject {
    Q_OBJECT
    QByteArray m_home;
    // init saves both variables and cleanup puts them back, so each test can set them freely.
    QByteArray m_dataHome;
private slots:
    void init()
    {
        m_home = qgetenv("TABULORIX_HOME");
        m_dataHome = qgetenv("XDG_DATA_HOME");
        // Unset so that a TABULORIX_HOME in the environment that runs the tests cannot override
        // the layout under test.
        qunsetenv("TABULORIX_HOME");
    }
    void cleanup()
    {
        qputenv("TABULORIX_HOME", m_home);
        qputenv("XDG_DATA_HOME", m_dataHome);
    }

    // Across all six rows, the per-user folder is expected exactly when shipped files exist and
    // the programs folder either lacks db1.txt or cannot be written. For example, row two has
    // db1.txt beside a writable bin, so bin is kept even with share/tabulorix present. Row six is
    // read-only but ships nothing, so bin is kept too.
    void programFolderChoice_data()
    {
        QTest::addColumn<bool>("db1BesidePrograms");
        QTest::addColumn<bool>("programsWritable");
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<bool>("perUser");
        QTest::newRow("a build run from its own folder") << true << true << false << false;
        QTest::newRow("a build beside an installed share folder") << true << true << true << false;
        QTest::newRow("installed, read-only programs folder") << false << false << true << true;
        QTest::newRow("installed, programs folder the superuser may write") << false << true << true << true;
        QTest::newRow("read-only copy with its files, shipped files too") << true << false << true << true;
        QTest::newRow("read-only copy and nothing shipped: kept, reported at start") << true << false << false << false;
    }
    void programFolderChoice()
    {
        QFETCH(bool, db1BesidePrograms);
        QFETCH(bool, programsWritable);
        QFETCH(bool, shipped);
        QFETCH(bool, perUser);
        QTemporaryDir root;
        // The trailing slash lets file names be appended directly, as in bin + "db1.txt".
        const QString bin = root.filePath(QStringLiteral("bin/"));
        QVERIFY(QDir().mkpath(bin));
        if (db1BesidePrograms)
            writeFile(bin + QStringLiteral("db1.txt"), "template beside");
        if (shipped)
            writeShipped(root.path());
        // A user data folder of its own for each case: it is seeded once per run.
        const QString data = root.filePath(QStringLiteral("data"));
        // Set before userProgramDir is called, so the expected user folder, data/Tabulorix/, lies
        // inside the temporary root and each row starts without one.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const QString user = withSlash(data + QStringLiteral("/Tabulorix"));
        QCOMPARE(apppaths::userProgramDir(), user);

        // Read and execute only, for owner, group and others, which makes the programs folder look
        // like an installed one that cannot be written.
        if (!programsWritable)
            QVERIFY(QFile(bin).setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::ExeOther));
        const QString chosen = apppaths::programDirFor(bin);
        // Owner write is restored straight after the call and before any QCOMPARE can return
        // early, so the temporary tree can still be deleted when root goes out of scope.
        QFile(bin).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(chosen, perUser ? user : withSlash(bin));
        if (perUser) {
            QCOMPARE(readAll(user + QStringLiteral("db1.txt")), QByteArray("template"));
            QCOMPARE(readAll(user + QStringLiteral("cfg/config.xml")), QByteArray("<config shipped/>"));
            QCOMPARE(readAll(user + QStringLiteral("help/index.html")), QByteArray("<p>help</p>"));
            QCOMPARE(readAll(user + QStringLiteral("coder.html")), QByteArray("<p>coder</p>"));
            // The seeded folder must be private: exactly 0700, with no group or other bits.
            QCOMPARE(modeOf(user), 0700);
            // The user's copies can be changed, whatever the shipped files allow.
            QVERIFY(QFileInfo(user + QStringLiteral("cfg/config.xml")).isWritable());
        } else {
            // When the program folder itself is kept, the user folder must not be created at all.
            QVERIFY(!QFileInfo::exists(user));
        }
    }

    void homeVariableWinsOverAnInstalledLayout()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("bin"))));
        writeShipped(root.path());
        const QString data = root.filePath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const QString own = root.filePath(QStringLiteral("own"));
        qputenv("TABULORIX_HOME", QFile::encodeName(own));
        // The home variable wins over a complete installed layout and is returned as given, with a
        // trailing slash added.
        QCOMPARE(apppaths::programDirFor(root.filePath(QStringLiteral("bin"))), withSlash(own));
        // No seeding happens at all when the variable is set.
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/Tabulorix")));
    }

    // A second start adds what went missing and leaves everything the user has.
    void seedingAgainKeepsTheUsersFiles()
    {
        QTemporaryDir root;
        writeShipped(root.path());
        const QString shipped = root.filePath(QStringLiteral("share/tabulorix"));
        const QString user = root.filePath(QStringLiteral("user/Tabulorix/"));
        // The first seeding into a path that does not exist yet must succeed.
        QVERIFY(apppaths::seedProgramDir(shipped, user));

        // The user now edits a shipped file, adds one of their own, deletes a shipped page and
        // replaces two files with links. A new file is then shipped afterwards.
        writeFile(user + QStringLiteral("cfg/config.xml"), "<config mine/>");
        writeFile(user + QStringLiteral("dbinfo.mdb"), "catalog");
        QVERIFY(QFile::remove(user + QStringLiteral("help/index.html")));
        // A link of the user's stays a link, and its target is not written.
        writeFile(root.filePath(QStringLiteral("elsewhere.html")), "elsewhere");
        QVERIFY(QFile::remove(user + QStringLiteral("coder.html")));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere.html")), user + QStringLiteral("coder.html")));
        QVERIFY(QFile::remove(user + QStringLiteral("db1.txt")));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("missing.txt")), user + QStringLiteral("db1.txt")));
        writeFile(shipped + QStringLiteral("/help/new.html"), "<p>new</p>");

        // Seeding again restores the deleted page and adds the new one, but must not overwrite the
        // edited config or the user's extra file.
        QVERIFY(apppaths::seedProgramDir(shipped, user));
        QCOMPARE(readAll(user + QStringLiteral("cfg/config.xml")), QByteArray("<config mine/>"));
        QCOMPARE(readAll(user + QStringLiteral("dbinfo.mdb")), QByteArray("catalog"));
        QCOMPARE(readAll(user + QStringLiteral("help/index.html")), QByteArray("<p>help</p>"));
        QCOMPARE(readAll(user + QStringLiteral("help/new.html")), QByteArray("<p>new</p>"));
        // The link is neither replaced by the shipped copy nor written through, so elsewhere.html
        // keeps its own text.
        QVERIFY(QFileInfo(user + QStringLiteral("coder.html")).isSymLink());
        QCOMPARE(readAll(root.filePath(QStringLiteral("elsewhere.html"))), QByteArray("elsewhere"));
        // A dangling link is not followed to create its target.
        QVERIFY(QFileInfo(user + QStringLiteral("db1.txt")).isSymLink());
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("missing.txt"))));
    }

    void seedingWithoutShippedFilesFails()
    {
        QTemporaryDir root;
        // The shipped folder "none" does not exist. The result converts to false and carries an
        // error() text.
        const auto r = apppaths::seedProgramDir(root.filePath(QStringLiteral("none")), root.filePath(QStringLiteral("user")));
        QVERIFY(!r);
        // The message names the missing shipped folder.
        QVERIFY(r.error().contains(QStringLiteral("none")));
    }
};

TABULORIX_TEST_MAIN(TestPackage)
#include "test_package.moc"
