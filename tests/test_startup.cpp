/*
 * Startup code for the program folder, catalog, settings store and work folder is called directly
 * here against a test program folder. Before each test, init resets that folder and installs a
 * scripted prompter, so messages the startup code would show are collected and compared instead of
 * shown; cleanup removes the prompter and any folder override again. The cases cover making the
 * catalog from its template, reporting a missing template, a foreign catalog, an unwritable folder
 * or settings store, the run time records, the work folder's privacy and emptying, page writes
 * over planted links, and compaction on exit while another connection writes.
 */
#include "testenv.h"

#include "catalog/catalogstore.h"

#include "app/Unit_app.h"
#include "common/settingsstore.h"
#include "browser/pages.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"

#include <QFile>
#include <QSettings>
#include <QSqlQuery>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using testenv::readAll;
using testenv::writeFile;
} // namespace

// Each private slot is one Qt Test case; m_prompts gathers every message the startup code reports
// through the prompter.
class TestStartup : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
private slots:
    void init()
    {
        // A new prompter drops messages from the previous test, and installing its address routes
        // this test's reports into it.
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        // Clears any override a test set, such as the /proc/self folder used below.
        apppaths::setProgramDirOverride(QString());
    }
    void cleanup()
    {
        setPrompter(nullptr);
        apppaths::setProgramDirOverride(QString());
    }

    void missingCatalogIsMadeFromTemplate()
    {
        const QString cat = apppaths::catalogPath();
        QVERIFY(!QFile::exists(cat));
        // With no catalog present, preparing copies the template byte for byte and reports
        // nothing.
        QVERIFY(startup::prepareProgramFolder());
        QCOMPARE(readAll(cat), readAll(apppaths::templatePath()));
        QVERIFY(m_prompts.messages().isEmpty());
        // Opened and upgraded, it is the current, empty catalog.
        QVERIFY(catalog::openCatalog());
        // The copied template only becomes current after upgradeSchema; the upgraded catalog has
        // the diagram table and no projects.
        QVERIFY(upgradeSchema(catalog::db()).complete);
        QVERIFY(tableExists(catalog::db(), "PDM_PDIAGRAMS_TABLE"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PROJECT_INFO"), QStringLiteral("0"));
        catalog::closeCatalog();
    }

    void missingTemplateStopsEvenWithCatalog()
    {
        QVERIFY(startup::prepareProgramFolder());
        // The catalog now exists, yet a missing template still makes preparing fail, with exactly
        // one reinstall notice.
        QVERIFY(QFile::remove(apppaths::templatePath()));
        QVERIFY(!startup::prepareProgramFolder());
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("文件db1.txt丢失,请重新安装!")});
    }

    void foreignCatalogIsReportedAndKept()
    {
        // 256 zero bytes with the Jet database mark at offset 4 stand for an Access file;
        // preparing must refuse it, report its native path once and leave its bytes unchanged.
        QByteArray jet(256, '\0');
        jet.replace(4, 15, "Standard Jet DB");
        writeFile(apppaths::catalogPath(), jet);
        QVERIFY(!startup::prepareProgramFolder());
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY(m_prompts.messages().first().contains(QDir::toNativeSeparators(apppaths::catalogPath())));
        QCOMPARE(readAll(apppaths::catalogPath()), jet);
    }

    void unwritableProgramFolderIsReported()
    {
        // No file can be created here, whoever runs the test.
        apppaths::setProgramDirOverride(QStringLiteral("/proc/self"));
        // /proc/self refuses new files even to the administrator, so preparing fails with one
        // message about not being able to write.
        QVERIFY(!startup::prepareProgramFolder());
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY(m_prompts.messages().first().contains(QStringLiteral("不能写入")));
    }

    void runTimesFirstOnceLastEveryTime()
    {
        {
            // The block ends the settings handle's life, so the cleared store is in place before
            // preparing runs.
            auto s = settingsstore::open();
            s->clear();
            s->sync();
        }
        QVERIFY(startup::prepareProgramFolder());
        const QString first = settingsstore::value("run_first");
        // On the first run run_first is stamped in the yyyy-MM-dd hh:mm:ss form and run_last gets
        // the same stamp.
        QVERIFY(QDateTime::fromString(first, "yyyy-MM-dd hh:mm:ss").isValid());
        QCOMPARE(settingsstore::value("run_last"), first);
        {
            auto s = settingsstore::open();
            // With both set to an old stamp, a second run must keep run_first and rewrite
            // run_last.
            s->setValue("run_first", "2001-02-03 04:05:06");
            s->setValue("run_last", "2001-02-03 04:05:06");
        }
        QVERIFY(startup::prepareProgramFolder());
        QCOMPARE(settingsstore::value("run_first"), QStringLiteral("2001-02-03 04:05:06"));
        QVERIFY(settingsstore::value("run_last") != QStringLiteral("2001-02-03 04:05:06"));
    }

    void unwritableSettingsStoreIsReportedAndStartGoesOn()
    {
        // A settings folder below a plain file cannot be created.
        const QString blocker = testenv::root() + "/blocker";
        writeFile(blocker, "x");
        // A settings path below a plain file cannot be made; the path is restored before any check
        // so a failing check cannot leave later tests pointing there.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + "/sub");
        const bool ok = startup::prepareProgramFolder();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, testenv::root() + "/config");
        // Preparing still succeeds; the store failure is only reported once.
        QVERIFY(ok);
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("读写注册表失败！")});
    }

    void workFolderIsEmptiedOfFilesOnly()
    {
        // The work folder is made below the temporary folder and ends in tabulorix/.
        QVERIFY(startup::ensureWorkFolder());
        const QString w = apppaths::workDir();
        QVERIFY(w.endsWith(QStringLiteral("tabulorix/")));
        QVERIFY(w.startsWith(tempDir()));
        // Of these four files only Thumbs.db, with its capital T, must survive emptying; the
        // lower-case one is removed.
        for (const char *n : {"a.html", "pdm_LOCAL_1.html", "Thumbs.db", "thumbs.db"})
            writeFile(w + QString::fromLatin1(n), "x");
        QVERIFY(QDir().mkpath(w + "sub"));
        writeFile(w + "sub/kept.html", "x");
        startup::emptyWorkFolder();
        QStringList left = QDir(w).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        left.sort();
        // Subfolders and what they hold are left in place, so only files directly in the work
        // folder are removed.
        QCOMPARE(left, QStringList({"Thumbs.db", "sub"}));
        QVERIFY(QFile::exists(w + "sub/kept.html"));
    }

    // Whatever stands at the usual work folder's place, the folder used is a real
    // folder of the user's that no one else may enter.
    void workFolderIsPrivate_data()
    {
        // found says what stands at the usual work folder's place: nothing, an octal mode for our
        // own folder, a link, or another user's folder; usualFolder says whether the usual path
        // must still be chosen.
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("usualFolder");
        QTest::newRow("nothing yet") << "" << true;
        QTest::newRow("ours, readable by others") << "0755" << true;
        QTest::newRow("ours, writable by everyone") << "0777" << false;
        QTest::newRow("link to a folder elsewhere") << "link" << false;
        QTest::newRow("another user's folder") << "foreign" << false;
    }
    void workFolderIsPrivate()
    {
        QFETCH(QString, found);
        QFETCH(bool, usualFolder);
        const QString usual = apppaths::preferredWorkDir();
        const QString elsewhere = testenv::root() + "/elsewhere";
        QFile::remove(QDir::cleanPath(usual)); // a link, not what it points at
        // Removes a real folder an earlier row left there.
        QDir(usual).removeRecursively();
        QDir().mkpath(elsewhere);
        const QByteArray u = QFile::encodeName(QDir::cleanPath(usual));
        if (found == "link") {
            QVERIFY(QFile::link(elsewhere, QDir::cleanPath(usual)));
        } else if (!found.isEmpty()) {
            QVERIFY(QDir().mkpath(usual));
            if (found == "foreign") {
                if (::geteuid() != 0)
                    QSKIP("only the administrator can give a folder to another user");
                // Handing the folder to another user id and making it private to that owner
                // requires root, hence the skip above.
                QCOMPARE(::chown(u.constData(), 65534, 65534), 0);
                QCOMPARE(::chmod(u.constData(), 0700), 0);
            } else {
                // The mode is parsed as octal, so "0777" gives 511 and "0755" gives 493.
                QCOMPARE(::chmod(u.constData(), mode_t(found.toUInt(nullptr, 8))), 0);
            }
        }
        // The path is read before ensureWorkFolder and must be the folder it prepares; it differs
        // from the usual one exactly in the rows marked false.
        const QString w = apppaths::workDir();
        QVERIFY(startup::ensureWorkFolder());
        QCOMPARE(w == usual, usualFolder);
        QVERIFY(w.startsWith(tempDir()));
        struct stat st;
        // lstat reports a link itself, so a link at the chosen path would fail the directory
        // check; the folder must belong to the effective user with mode 0700.
        QCOMPARE(::lstat(QFile::encodeName(QDir::cleanPath(w)).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(int(st.st_mode & 07777), 0700);
        // Pages land in it.
        QVERIFY(writePageFile(w + "p.html", "page"));
        // An empty elsewhere shows the page did not reach the link's target.
        QVERIFY(QDir(elsewhere).isEmpty());
        startup::emptyWorkFolder();
        QFile::remove(QDir::cleanPath(usual)); // a link, not what it points at
        QDir(usual).removeRecursively();
    }

    void plantedLinkInTheWorkFolderIsNotFollowed()
    {
        const QString w = apppaths::workDir();
        const QString outside = testenv::root() + "/outside.txt";
        writeFile(outside, "not a page");
        const QString page = w + "pdm_LOCAL_1.html";
        QFile::remove(page);
        // The page name now is a link to a file outside; writing the page must replace the link
        // rather than write through it.
        QVERIFY(QFile::link(outside, page));
        QVERIFY(writePageFile(page, QStringLiteral("<html>页</html>")));
        QCOMPARE(readAll(outside), QByteArray("not a page"));
        QVERIFY(!QFileInfo(page).isSymLink());
        // The stored bytes are not UTF-8: the one character becomes two bytes instead of three.
        QCOMPARE(readAll(page), QByteArray("<html>\xd2\xb3</html>"));
        // No temporary file stays beside it.
        QCOMPARE(QDir(w).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"pdm_LOCAL_1.html"});
        startup::emptyWorkFolder();
    }

    void catalogFromTemplateKeepsTheUmasksPermissions()
    {
        // With umask 027 the template copy gets 0666 without 027, that is 0640; the old umask is
        // restored before any check.
        const mode_t old = ::umask(027);
        const bool ok = startup::prepareProgramFolder();
        ::umask(old);
        QVERIFY(ok);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(apppaths::catalogPath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0640);
        // Nothing of the copy is left beside the catalog.
        QStringList files = QDir(apppaths::programDir()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        // Only the template and the catalog remain, so no temporary copy is left behind.
        QCOMPARE(files, QStringList({"db1.txt", "dbinfo.mdb"}));
    }

    void catalogMadeMeanwhileIsNeverReplaced()
    {
        // Another program made the catalog and wrote to it after this one saw none.
        const QString cat = apppaths::catalogPath();
        // Making the catalog first stands for the other program; a second call with the catalog
        // present must still succeed and leave its bytes and the two files as they are.
        QVERIFY(startup::createCatalogFromTemplate(apppaths::templatePath(), cat));
        {
            // openConnection returns an optional; value_or gives an invalid database on failure,
            // so the insert check then fails.
            QSqlDatabase other = catalog::openConnection("other").value_or(QSqlDatabase());
            QVERIFY(testenv::execSql(other, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'theirs')"));
        }
        // Closed after the block so no copy of the connection is still held when it is removed.
        catalog::closeConnection("other");
        const QByteArray before = readAll(cat);
        QVERIFY(startup::createCatalogFromTemplate(apppaths::templatePath(), cat));
        QCOMPARE(readAll(cat), before);
        QCOMPARE(QDir(apppaths::programDir()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // Another connection writes before and during the exit: its rows survive the
    // compaction, and the compaction still gives the free space back.
    void exitKeepsAnotherConnectionsWrites()
    {
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        {
            QSqlQuery q(catalog::db());
            QVERIFY(q.prepare("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_MEMO) VALUES ('GONE', ?, ?)"));
            // A thousand rows of 500-character memos, then deleted, leave roughly half a megabyte
            // of free pages for compaction to return.
            for (int i = 0; i < 1000; ++i) {
                q.addBindValue(QStringLiteral("T%1").arg(i));
                q.addBindValue(QString(500, QLatin1Char('x')));
                QVERIFY(q.exec());
            }
            QVERIFY(testenv::execSql(catalog::db(), "DELETE FROM TABLE_INFO"));
        }
        const QString cat = apppaths::catalogPath();
        {
            QSqlDatabase other = catalog::openConnection("other").value_or(QSqlDatabase());
            QVERIFY(testenv::execSql(other, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'before')"));
            // BEGIN IMMEDIATE holds the write lock, so the exit runs while row 2 is uncommitted;
            // the catalog must close anyway and the later commit must succeed.
            QVERIFY(testenv::execSql(other, "BEGIN IMMEDIATE"));
            QVERIFY(testenv::execSql(other, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'during')"));
            startup::closeAndCompactCatalog();
            QVERIFY(!catalog::isOpen());
            QVERIFY(testenv::execSql(other, "COMMIT"));
        }
        catalog::closeConnection("other");
        // Taken after the first exit, this size still holds the free pages and is the baseline for
        // the second exit.
        const qint64 sizeWithFreePages = QFileInfo(cat).size();
        QVERIFY(catalog::openCatalog());
        QCOMPARE(queryScalar(catalog::db(), "SELECT group_concat(PROJECT_NAME, ',') FROM PROJECT_INFO"),
                 QStringLiteral("before,during"));

        // With no one else on the catalog, the exit compacts it.
        startup::closeAndCompactCatalog();
        // Alone on the catalog, the exit shrinks the file below half the baseline while both
        // projects remain.
        QVERIFY(QFileInfo(cat).size() < sizeWithFreePages / 2);
        QVERIFY(catalog::openCatalog());
        QCOMPARE(queryScalar(catalog::db(), "SELECT group_concat(PROJECT_NAME, ',') FROM PROJECT_INFO"),
                 QStringLiteral("before,during"));
        catalog::closeCatalog();
    }
};

TABULORIX_TEST_MAIN(TestStartup)
#include "test_startup.moc"
