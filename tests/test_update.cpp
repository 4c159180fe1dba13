// The version check and the updater's plan and downloads, against a local
// web server serving lists and files written here.
#include "testenv.h"
#include "updateserver.h"

#include "app/version.h"
#include "common/apppaths.h"
#include "update/BindStatusCallback.h"
#include "update/updatelist.h"
#include "update/updateplan.h"
#include "update/versioncheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
const QString kOurs = QStringLiteral("1.02.2017.05.21");

QString sha256Of(const QByteArray &bytes)
{
    // Gives the digest as lower-case hex; the download test upper-cases it and still expects
    // success, so the downloader accepts either case.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every file under the folder, relative to it.
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    // Hidden and System entries are included so that a temporary file left behind is listed
    // whatever its attributes, and the list is sorted so it can be compared with a literal list.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}
} // namespace

class TestUpdate : public QObject {
    Q_OBJECT
    UpdateServer server;

private slots:
    void initTestCase()
    {
        // Every row below measures against kOurs, so the test stops here if programVersion()
        // returns anything else.
        QCOMPARE(programVersion(), kOurs);
        // One server runs for the whole test case; each test puts the lists and files it needs at
        // paths on it.
        QVERIFY2(server.start(), qPrintable(server.error()));
    }

    void versionNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("number");
        // The part before the first point stays whole and later groups are joined as decimals
        // without padding: 1.02.2017.05.21 gives 1.0220170521 and 1.1.2018.1.1 gives 1.1201811,
        // which is the larger because its first decimal is 1 against 0.
        QTest::newRow("program version") << kOurs << true << 1.0220170521;
        QTest::newRow("fewer digits, higher") << "1.1.2018.1.1" << true << 1.1201811;
        QTest::newRow("no point: whole number") << "3" << true << 3.0;
        QTest::newRow("zero") << "0" << true << 0.0;
        // Empty text, letters in a later group and a leading letter without any point must fail
        // rather than read as 0.
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("letters") << "1.02.beta" << false << 0.0;
        QTest::newRow("no point, not a number") << "v2" << false << 0.0;
    }
    void versionNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, number);
        const Result<double> n = versioncheck::versionNumber(text);
        QCOMPARE(n.has_value(), ok);
        if (ok)
            QCOMPARE(*n, number);
    }

    // The check reads url from cfg/list.xml and compares with the version found there.
    void checkVersion_data()
    {
        QTest::addColumn<QByteArray>("localList");  // empty: no cfg/list.xml
        QTest::addColumn<QByteArray>("published");  // served as list.xml; empty: nothing listens
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("publishedVersion");
        QTest::addColumn<bool>("newVersion");
        QTest::addColumn<QString>("manualMessage");

        const QString listUrl = server.url(QStringLiteral("list.xml"));
        // The local list names listUrl as the address to fetch. The published lists below pass an
        // empty third argument instead.
        const QByteArray local = updateListXml(kOurs, listUrl, server.url());
        const QString upToDate = QStringLiteral("已经是最新版本1.02.2017.05.21!");
        QTest::newRow("same version") << local << updateListXml(kOurs, listUrl, QString()) << true << kOurs << false
                                      << upToDate;
        QTest::newRow("one day newer") << local << updateListXml("1.02.2017.05.22", listUrl, QString()) << true
                                       << "1.02.2017.05.22" << true << QString();
        QTest::newRow("1.1.2018.1.1 is newer") << local << updateListXml("1.1.2018.1.1", listUrl, QString()) << true
                                               << "1.1.2018.1.1" << true << QString();
        QTest::newRow("older") << local << updateListXml("1.01.2016.01.01", listUrl, QString()) << true
                               << "1.01.2016.01.01" << false << upToDate;
        QTest::newRow("published 0") << local << updateListXml("0", listUrl, QString()) << true << "0" << false
                                     << upToDate;
        // An unreachable server, a malformed published list and a refused plain-http address all
        // count as a successful check that reads version "0". That is never newer, so the user
        // gets the up-to-date message.
        QTest::newRow("unreachable server gives 0")
            << updateListXml(kOurs, UpdateServer::unreachableUrl(), QString()) << QByteArray() << true << "0" << false
            << upToDate;
        QTest::newRow("malformed published list gives 0") << local << QByteArray("<update><dtl ver=\"9\"></update>")
                                                          << true << "0" << false << upToDate;
        QTest::newRow("plain http elsewhere is refused")
            << updateListXml(kOurs, "http://updates.example.com/list.xml", QString()) << QByteArray() << true << "0"
            << false << upToDate;
        // A published version that is not a number, a dtl without ver, and a missing or unreadable
        // local list make the check itself fail. publishedVersion in these rows is never compared.
        QTest::newRow("published version not a number")
            << local << updateListXml("new", listUrl, QString()) << false << "new" << false << QString();
        QTest::newRow("published dtl without ver") << local << QByteArray("<update><dtl/></update>") << false << ""
                                                   << false << QString();
        QTest::newRow("no local list") << QByteArray() << updateListXml("9", listUrl, QString()) << false << QString()
                                       << false << QString();
        QTest::newRow("malformed local list") << QByteArray("<update><dtl url=") << updateListXml("9", listUrl, QString())
                                              << false << QString() << false << QString();
    }
    void checkVersion()
    {
        QFETCH(QByteArray, localList);
        QFETCH(QByteArray, published);
        QFETCH(bool, succeeded);
        QFETCH(QString, publishedVersion);
        QFETCH(bool, newVersion);
        QFETCH(QString, manualMessage);

        // Removed on every row so that a row without a local list cannot see the previous row's
        // file.
        QFile::remove(localUpdateListPath());
        if (!localList.isEmpty())
            testenv::writeFile(localUpdateListPath(), localList);
        // An empty array here stands for nothing served, as the column comment says.
        server.put(QStringLiteral("list.xml"), published);

        VersionCheckFlags flags;
        // Preset to the opposite of the expected outcome, so the comparison below proves the check
        // wrote it.
        flags.checkSucceeded = succeeded ? 0 : 1; // the check must set it either way
        flags.updateConfirmed = true;             // the check never touches it
        const VersionCheckResult r = ::checkVersion(flags, kOurs, 5000);
        QCOMPARE(r.succeeded, succeeded);
        QCOMPARE(flags.checkSucceeded.load(), succeeded ? 1 : 0);
        QCOMPARE(flags.newVersionAvailable.load(), newVersion);
        QCOMPARE(flags.updateConfirmed.load(), true);
        if (!succeeded) {
            QVERIFY(!r.error.isEmpty());
            return;
        }
        QCOMPARE(r.publishedVersion, publishedVersion);
        // upToDateMessage gives text only when the published version is not newer. For a newer one
        // it is empty, which matches the rows with an empty manualMessage.
        QCOMPARE(upToDateMessage(kOurs, r.publishedVersion), manualMessage);
    }

    // A failed check leaves a flag set by an earlier check as it was.
    void failedCheckKeepsFlags()
    {
        // Without cfg/list.xml the check has no address to fetch, so it fails as in the "no local
        // list" row.
        QFile::remove(localUpdateListPath());
        VersionCheckFlags flags;
        flags.newVersionAvailable = true;
        QVERIFY(!::checkVersion(flags, kOurs, 5000).succeeded);
        QCOMPARE(flags.newVersionAvailable.load(), true);
        // This failure text is pinned here. The window tests expect the manual check to show
        // exactly checkFailedMessage().
        QCOMPARE(checkFailedMessage(), QStringLiteral("连接服务器失败(可能是未连接到网络或者其他原因)"));
    }

    void allowedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.example.com/list.xml" << true;
        QTest::newRow("http elsewhere") << "http://updates.example.com/list.xml" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/list.xml" << true;
        QTest::newRow("http localhost") << "http://localhost/list.xml" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]/list.xml" << true;
        QTest::newRow("http 127.0.0.1 as a subdomain") << "http://127.0.0.1.example.com/list.xml" << false;
        // Local file addresses are allowed, while ftp is refused like plain http to other hosts.
        QTest::newRow("file") << "file:///srv/list.xml" << true;
        QTest::newRow("ftp") << "ftp://updates.example.com/list.xml" << false;
    }
    void allowedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedUpdateUrl(QUrl(url)), allowed);
    }

    void parseList()
    {
        // Two dtl elements: header of the later wins, entries of both in order;
        // "dtl" in any case, attribute names exact.
        const QByteArray xml = "<root><Dtl ver=\"1\" url=\"u1\" download_dir=\"d1\" download_memo=\"m1\">"
                               "<f name=\"a\" dir=\"\" size=\"10\" ver=\"1\"/></Dtl>"
                               "<other ver=\"x\"/>"
                               "<dtl ver=\"2\" url=\"u2\" download_dir=\"d2\"><g name=\"b\" dir=\"cfg/\" VER=\"q\"/></dtl></root>";
        const Result<UpdateList> list = parseUpdateList(xml);
        QVERIFY(list);
        QCOMPARE(list->header.ver, QStringLiteral("2"));
        QCOMPARE(list->header.url, QStringLiteral("u2"));
        QCOMPARE(list->header.downloadDir, QStringLiteral("d2"));
        // m1 survives because the second dtl has no download_memo, so a later dtl overrides only
        // the header attributes it actually carries.
        QCOMPARE(list->header.downloadMemo, QStringLiteral("m1"));
        // The element named other lies outside any dtl and contributes no entry.
        QCOMPARE(list->files.size(), 2);
        QCOMPARE(list->files.at(0), (UpdateFile{"a", "", "10", "1", ""}));
        // Any child of a dtl becomes an entry whatever its element name. A missing size reads as
        // "0", and the upper-case VER is not read, so ver stays empty.
        QCOMPARE(list->files.at(1), (UpdateFile{"b", "cfg/", "0", "", ""}));
        // An unclosed dtl makes the whole parse fail rather than yield a partial list.
        QVERIFY(!parseUpdateList("<root><dtl></root>"));
    }

    void downloadPlan()
    {
        // Entries match on dir plus name, with case. "same" has equal versions and is skipped,
        // "changed" goes from 1 to 2, and "new" has no local entry. "cfg/same" only meets
        // "sub/same" locally, and "Same" differs in case, so both count as new.
        const QList<UpdateFile> remote = {
            {"same", "", "1", "1", ""},     {"changed", "", "1", "2", ""}, {"new", "", "1", "1", ""},
            {"same", "cfg/", "1", "1", ""}, {"Same", "", "1", "1", ""},
        };
        const QList<UpdateFile> local = {
            {"same", "", "1", "1", ""}, {"changed", "", "1", "1", ""}, {"same", "sub/", "1", "1", ""},
            {"localonly", "", "1", "1", ""},
        };
        QStringList planned;
        for (const UpdateFile &f : buildDownloadList(remote, local))
            planned << f.dir + f.name;
        // The plan keeps the remote order and never contains localonly, an entry found only in the
        // local list.
        QCOMPARE(planned, (QStringList{"changed", "new", "cfg/same", "Same"}));
    }

    void sizeAndProgress_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("kb"); // "!" for an error
        QTest::addColumn<qint64>("received");
        QTest::addColumn<QString>("progress");
        // Traced: 1536/1024 = 1.5 KB and 768 of 1536 is 50%. 1000/1024 = 0.9766 shows as 0.98, and
        // 333 of 1000 = 33.3% shows as 33%. 1000 of 1024 = 97.66% rounds to 98%, and 250 of 100 is
        // capped at 100%.
        QTest::newRow("1536 bytes") << "1536" << "1.5" << qint64(768) << "50%";
        QTest::newRow("1000 bytes") << "1000" << "0.98" << qint64(333) << "33%";
        QTest::newRow("fraction rounded to two places") << "1024" << "1" << qint64(1000) << "98%";
        QTest::newRow("more than declared") << "100" << "0.1" << qint64(250) << "100%";
        // A zero size still gives "0" KB but no percentage. A size that is not a number fails
        // sizeInKb and also gives no progress text.
        QTest::newRow("size 0: no running percentage") << "0" << "0" << qint64(500) << "";
        QTest::newRow("not a number") << "big" << "!" << qint64(500) << "";
    }
    void sizeAndProgress()
    {
        QFETCH(QString, size);
        QFETCH(QString, kb);
        QFETCH(qint64, received);
        QFETCH(QString, progress);
        const Result<QString> k = sizeInKb(size);
        QCOMPARE(k ? *k : QStringLiteral("!"), kb);
        QCOMPARE(progressText(received, size), progress);
        // These two checks do not depend on the row; they cover both signs of a half.
        QCOMPARE(roundTo(2, 0.125), 0.13); // halves away from zero
        QCOMPARE(roundTo(0, -2.5), -3.0);
    }

    void downloadTarget_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target"); // relative to the program folder; empty: refused
        QTest::newRow("program folder") << "" << "tabulorix" << "tabulorix";
        QTest::newRow("sub folder") << "cfg/" << "list.xml" << "cfg/list.xml";
        QTest::newRow("backslash folder") << "cfg\\" << "plugin.xml" << "cfg/plugin.xml";
        // Two dots inside a name are allowed, because only a whole ".." component climbs.
        QTest::newRow("dots in a name") << "" << "a..b" << "a..b";
        QTest::newRow("parent folder") << "../" << "evil" << "";
        QTest::newRow("parent in name") << "" << "../evil" << "";
        QTest::newRow("parent further down") << "cfg/../../" << "evil" << "";
        // Dir and name are joined before checking, so cfg/.. followed by /../evil is caught
        // although neither part alone leaves the folder.
        QTest::newRow("parent split between dir and name") << "cfg/.." << "/../evil" << "";
        QTest::newRow("absolute folder") << "/etc/" << "evil" << "";
        QTest::newRow("absolute name") << "" << "/etc/evil" << "";
        // A drive prefix is refused as well, with backslashes read as separators as in the
        // backslash-folder row.
        QTest::newRow("drive letter") << "C:\\Windows\\" << "evil" << "";
        // out is made below as a symbolic link to a folder outside, so a target is refused when
        // its resolved location leaves the program folder even though its text does not.
        QTest::newRow("through a link that leaves") << "out/" << "evil" << "";
        QTest::newRow("no name") << "cfg/" << "" << "";
    }
    void downloadTarget()
    {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QString, target);
        QTemporaryDir outside;
        QTemporaryDir program;
        QDir().mkpath(program.filePath(QStringLiteral("cfg")));
        // The link and the cfg folder are made for every row; only some rows use them.
        QVERIFY(QFile::link(outside.path(), program.filePath(QStringLiteral("out"))));
        const Result<QString> t = ::downloadTarget(program.path(), UpdateFile{name, dir, "0", "1", ""});
        if (target.isEmpty()) {
            // On an unexpected success the failure message prints the path that was accepted.
            QVERIFY2(!t, qPrintable(t ? *t : QString()));
            return;
        }
        QVERIFY2(t, qPrintable(t.error()));
        // Accepted targets come back under the program folder with native separators.
        QCOMPARE(*t, QDir::toNativeSeparators(program.filePath(target)));
    }

    // Downloads go to a temporary file beside the target, which replaces it
    // only when complete and matching its sha256.
    void download_data()
    {
        QTest::addColumn<QString>("served");   // path served; empty: nothing
        QTest::addColumn<QString>("fetched");  // path asked for
        QTest::addColumn<QString>("sha256");   // "good" for the right digest
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "f.bin" << "f.bin" << "" << true;
        QTest::newRow("matching sha256") << "f.bin" << "f.bin" << "good" << true;
        // Sixty-four zeros form a well-shaped digest that cannot match the payload.
        QTest::newRow("wrong sha256") << "f.bin" << "f.bin" << QString(64, QLatin1Char('0')) << false;
        // gone.bin is never put, so the server has nothing at that path.
        QTest::newRow("missing on the server") << "" << "gone.bin" << "" << false;
    }
    void download()
    {
        QFETCH(QString, served);
        QFETCH(QString, fetched);
        QFETCH(QString, sha256);
        QFETCH(bool, ok);
        // 200003 bytes; on success the last progress report must equal exactly this size.
        const QByteArray payload = QByteArray(200000, 'x') + "end";
        if (!served.isEmpty())
            server.put(served, payload);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("target.bin"));
        // The target starts as "old", so a failed download can be seen to leave it untouched.
        testenv::writeFile(target, "old");

        qint64 lastReport = -1;
        // The callback keeps only the latest byte count it is given.
        TBindStatusCallback callback([&](qint64 bytes) { lastReport = bytes; });
        DownloadOptions options;
        options.sha256 = sha256 == QLatin1String("good") ? sha256Of(payload).toUpper() : sha256;
        options.callback = &callback;
        const Result<void> r = downloadFile(QUrl(server.url(fetched)), target, options);
        QCOMPARE(r.has_value(), ok);
        QCOMPARE(testenv::readAll(target), ok ? payload : QByteArray("old"));
        if (ok)
            QCOMPARE(lastReport, qint64(payload.size()));
        // Nothing else is left in the folder: no temporary file stays behind.
        QCOMPARE(filesUnder(folder.path()), QStringList{QStringLiteral("target.bin")});
    }

    void downloadRefusesPlainHttpElsewhere()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("t"));
        // A refused address must fail before anything is created in the folder.
        QVERIFY(!downloadFile(QUrl(QStringLiteral("http://updates.example.com/t")), target));
        QVERIFY(!QFile::exists(target));
        QVERIFY(filesUnder(folder.path()).isEmpty());
    }

    void downloadFromFileAddress()
    {
        QTemporaryDir folder;
        testenv::writeFile(folder.filePath(QStringLiteral("src")), "local bytes");
        const QString target = folder.filePath(QStringLiteral("dst"));
        // A file address is read from disk and written to the target like a download.
        QVERIFY(downloadFile(QUrl::fromLocalFile(folder.filePath(QStringLiteral("src"))), target));
        QCOMPARE(testenv::readAll(target), QByteArray("local bytes"));
    }

    // The updater is started only from a program folder that holds it and that
    // may be written; a read-only folder is left to the package manager.
    void updatableFolder()
    {
        QTemporaryDir program;
        // A fresh folder has no update file, so it is not updatable and startUpdater refuses.
        QVERIFY(!programFolderUpdatable(program.path()));
        QVERIFY(!startUpdater(program.path()));
        // The script touches "ran" beside itself, so that file appearing proves it ran.
        testenv::writeFile(program.filePath(QStringLiteral("update")), "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
        QFile(program.filePath(QStringLiteral("update"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(programFolderUpdatable(program.path()));

        // Removing owner write makes the folder read-only for this user.
        QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        QVERIFY(!programFolderUpdatable(program.path()));
        QVERIFY(!startUpdater(program.path()));
        // Write permission comes back before looking for "ran", so its absence shows the updater
        // was not started rather than unable to write. The 300 ms wait gives a wrongly started
        // script time to run.
        QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QTest::qWait(300);
        QVERIFY(!QFile::exists(program.filePath(QStringLiteral("ran"))));

        QVERIFY(startUpdater(program.path()));
        // With the folder writable again, startUpdater must run the script; up to 10 s is allowed
        // for "ran" to appear.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(program.filePath(QStringLiteral("ran"))), 10000);
    }
};

TABULORIX_TEST_MAIN(TestUpdate)
#include "test_update.moc"
