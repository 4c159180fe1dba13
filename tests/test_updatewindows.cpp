// The updater window and the main program's check windows, driven as a user
// drives them, against a local web server serving lists and files written here.
#include "testenv.h"
#include "testmodal.h"
#include "testwindow.h"
#include "updateserver.h"

#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"
#include "update/UnitMain.h"
#include "update/Unit_UpdateConfirm.h"
#include "update/versioncheckdriver.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

namespace {
// The updater window's own messages, compared verbatim with what the scripted prompter records.
const QString kUpToDate = QStringLiteral("该应用程序已经是最新版本,不需要进行升级!");
const QString kConnectFailed = QStringLiteral("连接服务器失败(可能是未连接到网络或者其他其他原因)!");
const QString kDone = QStringLiteral("已经更新完毕,请重新启动该应用程序!");
// The program version that the manual-check rows expect inside their messages.
const QString kOurs = QStringLiteral("1.02.2017.05.21");

// Lists every file under the folder, relative, sorted and with hidden ones included, so tests can
// prove no temporary file stayed behind.
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Collects the text of one column for each top-level item, in list order.
QStringList column(const QTreeWidget *list, int col)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

// A program folder of its own for each test (the updater writes into it).
struct ProgramFolder {
    // Members are built before the constructor body runs, so the override always names an existing
    // folder. The destructor body clears the override before the folder is removed.
    QTemporaryDir dir;
    ProgramFolder() { apppaths::setProgramDirOverride(dir.path()); }
    ~ProgramFolder() { apppaths::setProgramDirOverride(QString()); }
    QString file(const QString &rel) const { return dir.filePath(rel); }
};
} // namespace

class TestUpdateWindows : public QObject {
    Q_OBJECT
    UpdateServer server;
    // Installed as the prompter for the whole test case, so messages and opened links are recorded
    // instead of shown.
    ScriptedPrompter prompts;
    // Counts freshBase calls, so each test gets its own path (run1/, run2/, ...) and never sees a
    // list an earlier test put.
    int serial = 0;

    // A fresh folder on the server for the published list and its files.
    QString freshBase() { return QStringLiteral("run%1/").arg(++serial); }

    // Opens the updater and waits until it shows its list or has ended.
    std::unique_ptr<Tfrm_main> openUpdater()
    {
        std::unique_ptr<Tfrm_main> w(new Tfrm_main);
        w->show();
        // Returns once OkButton is enabled (the list is shown) or the window has hidden itself
        // (the updater ended), waiting up to 15 s. A timeout only warns, so the caller's own
        // checks report what went wrong.
        if (!QTest::qWaitFor([&] { return w->OkButton->isEnabled() || !w->isVisible(); }, 15000))
            qWarning("the updater neither listed nor ended");
        return w;
    }

    // Items have all ended (done or failed).
    static bool allEnded(const Tfrm_main *w)
    {
        for (int i = 0; i < w->listV->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = w->listV->topLevelItem(i);
            // An item has ended when its progress reads 100% or it carries a remark; an item at 0%
            // without a remark is still pending.
            if (item->text(Tfrm_main::ColProgress) != QLatin1String("100%") && item->text(Tfrm_main::ColRemark).isEmpty())
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error()));
        setPrompter(&prompts);
    }
    void cleanupTestCase() { setPrompter(nullptr); }
    // A fresh prompter per test, so each test sees only its own messages.
    void init() { prompts = ScriptedPrompter(); }

    // ---- the updater ---------------------------------------------------------------

    // The updater ends at once with a message when there is nothing to do or a list cannot be read.
    void updaterEndsEarly_data()
    {
        QTest::addColumn<bool>("withLocal");
        QTest::addColumn<QString>("published"); // "ok", "same", "malformed", "unreachable"
        QTest::addColumn<QString>("message");
        // "same" publishes version 1 like the local list while a.txt's version differs, 9 against
        // 1. The updater compares list versions only and ends as up to date.
        QTest::newRow("same ver, though files differ") << true << "same" << kUpToDate;
        QTest::newRow("unreachable server") << true << "unreachable" << kConnectFailed;
        QTest::newRow("malformed published list") << true << "malformed" << kConnectFailed;
        // Without cfg/list.xml the updater has no address, so it ends with the connect-failed
        // message even though a valid list is served.
        QTest::newRow("no local list") << false << "ok" << kConnectFailed;
    }
    void updaterEndsEarly()
    {
        QFETCH(bool, withLocal);
        QFETCH(QString, published);
        QFETCH(QString, message);
        ProgramFolder program;
        const QString base = freshBase();
        // The local list written below carries this address. For the unreachable row it points
        // where nothing answers.
        QString url = server.url(base + QStringLiteral("list.xml"));
        if (published == QLatin1String("unreachable"))
            url = UpdateServer::unreachableUrl();
        else if (published == QLatin1String("malformed"))
            server.put(base + QStringLiteral("list.xml"), "<update><dtl ver=\"2\"><file></update>");
        else
            server.put(base + QStringLiteral("list.xml"),
                       updateListXml(published == QLatin1String("same") ? "1" : "2", url, server.url(base),
                                     {{"a.txt", "", "3", "9"}}));
        if (withLocal)
            testenv::writeFile(program.file("cfg/list.xml"), updateListXml("1", url, server.url(base), {{"a.txt", "", "3", "1"}}));

        auto w = openUpdater();
        QCOMPARE(prompts.messages(), QStringList{message});
        QVERIFY(!w->isVisible());
        QCOMPARE(w->listV->topLevelItemCount(), 0);
        // No row may download anything.
        QVERIFY(!QFile::exists(program.file("a.txt")));
    }

    // Three differing files, one of which the server does not have: two arrive,
    // one is marked failed; the local list stays, no completion message, the
    // window stays open.
    void oneFailureOfThree()
    {
        ProgramFolder program;
        const QString base = freshBase();
        const QString url = server.url(base + QStringLiteral("list.xml"));
        const QByteArray local = updateListXml("1", url, server.url(base),
                                               {{"keep.txt", "", "4", "1"}, {"a.txt", "", "1536", "1"}, {"localonly", "", "1", "1"}});
        testenv::writeFile(program.file("cfg/list.xml"), local);
        testenv::writeFile(program.file("a.txt"), "old a");
        testenv::writeFile(program.file("keep.txt"), "keep");
        testenv::writeFile(program.file("localonly"), "mine");
        // Traced: keep.txt keeps version 1 and is skipped although served. a.txt goes from 1 to 2,
        // b.txt under cfg/ is new, and missing.bin is new but never put. localonly exists only
        // locally and is left alone.
        server.put(base + QStringLiteral("list.xml"),
                   updateListXml("2", url, server.url(base),
                                 {{"keep.txt", "", "4", "1"}, {"a.txt", "", "1536", "2"}, {"b.txt", "cfg/", "0", "1"},
                                  {"missing.bin", "", "10", "1"}}));
        server.put(base + QStringLiteral("a.txt"), QByteArray(1536, 'a'));
        server.put(base + QStringLiteral("cfg/b.txt"), "new b");
        server.put(base + QStringLiteral("keep.txt"), "not to be fetched");

        auto w = openUpdater();
        QVERIFY(w->isVisible());
        QCOMPARE(column(w->listV, Tfrm_main::ColName), (QStringList{"a.txt", "b.txt", "missing.bin"}));
        // 1536/1024 gives 1.5, size 0 gives 0, and 10/1024 = 0.0098 rounds to 0.01.
        QCOMPARE(column(w->listV, Tfrm_main::ColSize), (QStringList{"1.5 KB", "0 KB", "0.01 KB"}));
        QCOMPARE(column(w->listV, Tfrm_main::ColProgress), (QStringList{"0%", "0%", "0%"}));

        QTest::mouseClick(w->OkButton, Qt::LeftButton);
        // The button is disabled as soon as downloading starts, and it stays so after a failure.
        QVERIFY(!w->OkButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(w.get()), 15000);
        QTest::qWait(700); // Timer1 polls every 300 ms: nothing is to come
        QCOMPARE(column(w->listV, Tfrm_main::ColProgress), (QStringList{"100%", "100%", "0%"}));
        QCOMPARE(column(w->listV, Tfrm_main::ColRemark), (QStringList{"", "", "下载失败"}));
        QCOMPARE(testenv::readAll(program.file("a.txt")), QByteArray(1536, 'a'));
        QCOMPARE(testenv::readAll(program.file("cfg/b.txt")), QByteArray("new b"));
        QCOMPARE(testenv::readAll(program.file("keep.txt")), QByteArray("keep"));
        QCOMPARE(testenv::readAll(program.file("localonly")), QByteArray("mine"));
        // With one failure the local list keeps its old bytes, so a later run still finds the same
        // differences.
        QCOMPARE(testenv::readAll(program.file("cfg/list.xml")), local);
        QVERIFY(prompts.messages().isEmpty());
        QVERIFY(w->isVisible());
        QVERIFY(!w->OkButton->isEnabled());
        // The failed missing.bin left no temporary file, and nothing appeared beside the expected
        // files.
        QCOMPARE(filesUnder(program.dir.path()),
                 (QStringList{"a.txt", "cfg/b.txt", "cfg/list.xml", "keep.txt", "localonly"}));
    }

    // Every file arrives (one without a size, one with its sha256): the
    // published list becomes the local one, the user is told, the updater ends.
    void completeUpdate()
    {
        ProgramFolder program;
        const QString base = freshBase();
        const QString url = server.url(base + QStringLiteral("list.xml"));
        testenv::writeFile(program.file("cfg/list.xml"), updateListXml("1", url, server.url(base), {{"a.txt", "", "5", "1"}}));
        const QByteArray big(300000, 'z');
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex());
        // big.bin declares size 0 and carries its digest as the fifth field, so its bytes must
        // match that digest to count as done.
        const QByteArray published = updateListXml("2", url, server.url(base),
                                                   {{"a.txt", "", "5", "2"}, {"big.bin", "", "0", "1", digest}});
        server.put(base + QStringLiteral("list.xml"), published);
        server.put(base + QStringLiteral("a.txt"), "new a");
        server.put(base + QStringLiteral("big.bin"), big);

        auto w = openUpdater();
        QCOMPARE(column(w->listV, Tfrm_main::ColName), (QStringList{"a.txt", "big.bin"}));
        QTest::mouseClick(w->OkButton, Qt::LeftButton);
        // Once every file has arrived, the window hides itself after showing kDone.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 15000);
        QCOMPARE(prompts.messages(), QStringList{kDone});
        QCOMPARE(column(w->listV, Tfrm_main::ColProgress), (QStringList{"100%", "100%"}));
        QCOMPARE(testenv::readAll(program.file("a.txt")), QByteArray("new a"));
        QCOMPARE(testenv::readAll(program.file("big.bin")), big);
        // The published list replaces the local one byte for byte.
        QCOMPARE(testenv::readAll(program.file("cfg/list.xml")), published);
        QCOMPARE(filesUnder(program.dir.path()), (QStringList{"a.txt", "big.bin", "cfg/list.xml"}));
    }

    // Entries that would leave the program folder, or whose bytes do not match
    // their sha256, fail without writing anything but a discarded temporary file.
    void refusedEntries_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wrongDigest");
        QTest::newRow("parent folder") << "../" << "evil.txt" << false;
        QTest::newRow("parent in the name") << "" << "../evil.txt" << false;
        QTest::newRow("absolute folder") << QString() << "evil.txt" << false; // dir set to the outside folder below
        QTest::newRow("wrong sha256") << "" << "a.txt" << true;
    }
    void refusedEntries()
    {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(bool, wrongDigest);
        QTemporaryDir outside;
        if (dir.isNull())
            dir = outside.path() + QLatin1Char('/');
        QTemporaryDir parent;
        // The program folder inside a parent that the traversal would reach.
        apppaths::setProgramDirOverride(parent.filePath(QStringLiteral("prog")));
        const QString prog = parent.filePath(QStringLiteral("prog/"));
        const QString base = freshBase();
        const QString url = server.url(base + QStringLiteral("list.xml"));
        const QByteArray local = updateListXml("1", url, server.url(base), {{"a.txt", "", "3", "1"}});
        testenv::writeFile(prog + QStringLiteral("cfg/list.xml"), local);
        testenv::writeFile(prog + QStringLiteral("a.txt"), "old");
        // The fields are name, dir, size 3 and version 2. The wrong-digest row adds sixty-four f
        // characters as a digest that cannot match.
        QStringList entry{name, dir, "3", "2"};
        if (wrongDigest)
            entry << QString(64, QLatin1Char('f'));
        server.put(base + QStringLiteral("list.xml"), updateListXml("2", url, server.url(base), {entry}));
        // Bytes are served where the entry points and at evil.txt under the base, so the entry
        // fails because it is refused, not because the file is missing.
        server.put(base + dir + name, "bad");
        server.put(base + QStringLiteral("evil.txt"), "bad");

        auto w = openUpdater();
        QCOMPARE(w->listV->topLevelItemCount(), 1);
        QTest::mouseClick(w->OkButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(w.get()), 15000);
        QCOMPARE(column(w->listV, Tfrm_main::ColRemark), QStringList{"下载失败"});
        // A refused or mismatched entry never advances past 0%.
        QCOMPARE(column(w->listV, Tfrm_main::ColProgress), QStringList{"0%"});
        // Only the two files written above exist under parent: nothing landed beside prog and no
        // temporary file stayed.
        QCOMPARE(filesUnder(parent.path()), (QStringList{"prog/a.txt", "prog/cfg/list.xml"}));
        QVERIFY(filesUnder(outside.path()).isEmpty());
        QCOMPARE(testenv::readAll(prog + QStringLiteral("a.txt")), QByteArray("old"));
        QCOMPARE(testenv::readAll(prog + QStringLiteral("cfg/list.xml")), local);
        // The window is destroyed while the override still names its folder. The override is then
        // cleared by hand, since this test uses no ProgramFolder.
        w.reset();
        apppaths::setProgramDirOverride(QString());
    }

    // Versions differ but no file does: nothing to download, the window stays.
    void nothingToDownload()
    {
        ProgramFolder program;
        const QString base = freshBase();
        const QString url = server.url(base + QStringLiteral("list.xml"));
        // Only the local list carries a notes address as the last argument; clicking Label1 later
        // opens it.
        testenv::writeFile(program.file("cfg/list.xml"),
                           updateListXml("1", url, server.url(base), {{"a.txt", "", "3", "1"}}, "https://example.com/notes.html"));
        // The version goes from 1 to 2, but a.txt keeps version 1 in both lists, so nothing is
        // planned.
        server.put(base + QStringLiteral("list.xml"), updateListXml("2", url, server.url(base), {{"a.txt", "", "3", "1"}}));

        auto w = openUpdater();
        QCOMPARE(w->listV->topLevelItemCount(), 0);
        QTest::mouseClick(w->OkButton, Qt::LeftButton);
        // Gives a late message or a self-hide time to happen before checking that neither did.
        QTest::qWait(700);
        QVERIFY(w->isVisible());
        QVERIFY(prompts.messages().isEmpty());

        QTest::mouseClick(w->Label1, Qt::LeftButton);
        // The link is handed to the prompter, which records it instead of opening it.
        QCOMPARE(prompts.openedTargets(), QStringList{"https://example.com/notes.html"});
        QTest::mouseClick(w->CancelButton, Qt::LeftButton);
        QVERIFY(!w->isVisible());
    }

    // ---- the main program's check --------------------------------------------------

    void manualCheckMessages_data()
    {
        QTest::addColumn<QString>("published"); // empty: no local list
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("up to date") << kOurs << QStringList{"已经是最新版本1.02.2017.05.21!"};
        QTest::newRow("published 0") << "0" << QStringList{"已经是最新版本1.02.2017.05.21!"};
        QTest::newRow("not a number") << "soon" << QStringList{"连接服务器失败(可能是未连接到网络或者其他原因)"};
        QTest::newRow("no local list") << "" << QStringList{"连接服务器失败(可能是未连接到网络或者其他原因)"};
    }
    void manualCheckMessages()
    {
        QFETCH(QString, published);
        QFETCH(QStringList, messages);
        ProgramFolder program;
        const QString base = freshBase();
        const QString url = server.url(base + QStringLiteral("list.xml"));
        // An empty value writes no local list, and the served list then carries an empty version.
        if (!published.isEmpty())
            testenv::writeFile(program.file("cfg/list.xml"), updateListXml("1", url, server.url(base)));
        server.put(base + QStringLiteral("list.xml"), updateListXml(published, url, server.url(base)));
        QWidget owner;
        // Owned by owner, so the driver is deleted with it at the end of the test.
        auto *driver = new VersionCheckDriver(&owner);
        // N7Click records its message before returning, as the comparison right after it relies
        // on.
        driver->N7Click();
        QCOMPARE(prompts.messages(), messages);
        // No row publishes a newer version, so the flag stays false.
        QCOMPARE(driver->flags.newVersionAvailable.load(), false);
    }

    // A newer version: the start-up check only sets the flag; the question
    // comes while the main window is active; "取消" declines, the next manual
    // check offers it again, and "更新" starts the updater from the program folder.
    void newerVersionOfferedAndHandedOff()
    {
        ProgramFolder program;
        const QString base = freshBase();
        const QString url = server.url(base + QStringLiteral("list.xml"));
        testenv::writeFile(program.file("cfg/list.xml"), updateListXml("1", url, server.url(base)));
        server.put(base + QStringLiteral("list.xml"), updateListXml("1.1.2018.1.1", url, server.url(base)));
        server.put(base + QStringLiteral("memo.html"), "<html><body><p>Notes of this update</p></body></html>");
        // sysconfig.xml names the new version and the memo page. The confirmation dialog shows
        // that page's text.
        testenv::writeFile(program.file("help/sysconfig.xml"),
                           "<config><dtl><serverVer>1.1.2018.1.1</serverVer><updateMemo>"
                               + server.url(base + QStringLiteral("memo.html")).toUtf8() + "</updateMemo></dtl></config>");
        // The script appends one line per run, so exactly "ran\n" proves a single start.
        testenv::writeFile(program.file("update"), "#!/bin/sh\necho ran >> \"$(dirname \"$0\")/updater-ran\"\n");
        QFile(program.file("update")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QWidget owner;
        auto *driver = new VersionCheckDriver(&owner);
        QSignalSpy started(driver, &VersionCheckDriver::updaterStarted);
        // startCheck returns before the result arrives, so the flag is awaited with QTRY.
        driver->startCheck();
        QTRY_VERIFY_WITH_TIMEOUT(driver->flags.newVersionAvailable.load(), 15000);
        QCOMPARE(driver->flags.checkSucceeded.load(), 1);
        QTest::qWait(1500); // the main window is not active: no question yet
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(prompts.shown.isEmpty());

        QString label, notes;
        // The handler is registered before the dialog exists and runs once the dialog appears.
        onModal<TfrmUpdateConfirm>([&](TfrmUpdateConfirm *dlg) {
            label = dlg->Label1->text();
            notes = dlg->WebBrowser1->toPlainText();
            QTest::mouseClick(dlg->Button2, Qt::LeftButton);
        });
        // Activating the owner window is what lets the pending question appear.
        owner.show();
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        QTRY_VERIFY_WITH_TIMEOUT(!label.isEmpty() && !QApplication::activeModalWidget(), 10000);
        QCOMPARE(label, QStringLiteral("发现了新版本1.1.2018.1.1,请立即更新!"));
        QVERIFY2(notes.contains(QStringLiteral("Notes of this update")), qPrintable(notes));
        QTest::qWait(1500); // declined: asked once, nothing started
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!driver->flags.updateConfirmed.load());
        QCOMPARE(started.count(), 0);

        // The manual check shows no message for a newer version and asks again.
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        onModal<TfrmUpdateConfirm>([](TfrmUpdateConfirm *dlg) { QTest::mouseClick(dlg->Button1, Qt::LeftButton); });
        // This time the handler presses Button1, and the manual check must lead to updaterStarted
        // and then to the script running.
        driver->N7Click();
        QVERIFY(prompts.messages().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(testenv::readAll(program.file("updater-ran")), QByteArray("ran\n"), 10000);
    }

    // A program folder that may not be written (an installed package): the
    // user hears of the new version and of the package manager; the updater
    // is never started, even when confirmed.
    void readOnlyFolderLeavesItToThePackageManager()
    {
        ProgramFolder program;
        const QString base = freshBase();
        const QString url = server.url(base + QStringLiteral("list.xml"));
        testenv::writeFile(program.file("cfg/list.xml"), updateListXml("1", url, server.url(base)));
        server.put(base + QStringLiteral("list.xml"), updateListXml("1.02.2017.05.22", url, server.url(base)));
        testenv::writeFile(program.file("update"), "#!/bin/sh\necho ran >> \"$(dirname \"$0\")/updater-ran\"\n");
        QFile(program.file("update")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Owner write is removed only after the update script exists, leaving the folder readable
        // but not writable.
        QFile::setPermissions(program.dir.path(), QFile::ReadOwner | QFile::ExeOwner);

        QWidget owner;
        // The owner is active before the check, so nothing is held back waiting for activation.
        owner.show();
        owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        auto *driver = new VersionCheckDriver(&owner);
        QSignalSpy started(driver, &VersionCheckDriver::updaterStarted);
        driver->N7Click();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.messages().size(), 1, 5000);
        QCOMPARE(prompts.messages().first(), packageManagedMessage(QStringLiteral("1.02.2017.05.22")));
        // Confirming by hand must still not start the updater in a read-only folder; 800 ms gives
        // the driver time to act on the flag.
        driver->flags.updateConfirmed = true;
        QTest::qWait(800);
        // Write permission is restored before any assertion can fail, so the temporary folder can
        // still be removed.
        QFile::setPermissions(program.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(started.count(), 0);
        QVERIFY(!QFile::exists(program.file("updater-ran")));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The main window's "版本检查" runs the manual check (here without a local list).
    void mainWindowMenuChecks()
    {
        // Removed from the shared program folder, so the menu's check has no address and fails.
        QFile::remove(testenv::programDir() + QStringLiteral("cfg/list.xml"));
        auto w = openMainWindow();
        // Messages shown while the main window opened are dropped, so only the check's message is
        // compared.
        prompts.shown.clear();
        // The action named N7 runs the same manual check as N7Click, and it shows
        // checkFailedMessage().
        action(w.get(), "N7")->trigger();
        QCOMPARE(prompts.messages(), QStringList{checkFailedMessage()});
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestUpdateWindows)
#include "test_updatewindows.moc"
