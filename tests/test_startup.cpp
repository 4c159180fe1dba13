#include "testenv.h"

#include "app/Unit_app.h"
#include "app/settingsstore.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"

#include <QFile>
#include <QSettings>
#include <QSqlQuery>

namespace {
using testenv::readAll;
using testenv::writeFile;
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
private slots:
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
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
        QVERIFY(startup::prepareProgramFolder());
        QCOMPARE(readAll(cat), readAll(apppaths::templatePath()));
        QVERIFY(m_prompts.messages().isEmpty());
        // Opened and upgraded, it is the current, empty catalog.
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()));
        QVERIFY(tableExists(catalog::db(), "PDM_PDIAGRAMS_TABLE"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PROJECT_INFO"), QStringLiteral("0"));
        catalog::closeCatalog();
    }

    void missingTemplateStopsEvenWithCatalog()
    {
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(QFile::remove(apppaths::templatePath()));
        QVERIFY(!startup::prepareProgramFolder());
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("文件db1.txt丢失,请重新安装!")});
    }

    void foreignCatalogIsReportedAndKept()
    {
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
        QVERIFY(!startup::prepareProgramFolder());
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY(m_prompts.messages().first().contains(QStringLiteral("不能写入")));
    }

    void runTimesFirstOnceLastEveryTime()
    {
        {
            auto s = settingsstore::open();
            s->clear();
            s->sync();
        }
        QVERIFY(startup::prepareProgramFolder());
        const QString first = settingsstore::value("run_first");
        QVERIFY(QDateTime::fromString(first, "yyyy-MM-dd hh:mm:ss").isValid());
        QCOMPARE(settingsstore::value("run_last"), first);
        {
            auto s = settingsstore::open();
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
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + "/sub");
        const bool ok = startup::prepareProgramFolder();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, testenv::root() + "/config");
        QVERIFY(ok);
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("读写注册表失败！")});
    }

    void workFolderIsEmptiedOfFilesOnly()
    {
        QVERIFY(startup::ensureWorkFolder());
        const QString w = apppaths::workDir();
        QVERIFY(w.endsWith(QStringLiteral("tabulorix/")));
        QVERIFY(w.startsWith(tempDir()));
        for (const char *n : {"a.html", "pdm_LOCAL_1.html", "Thumbs.db", "thumbs.db"})
            writeFile(w + QString::fromLatin1(n), "x");
        QVERIFY(QDir().mkpath(w + "sub"));
        writeFile(w + "sub/kept.html", "x");
        startup::emptyWorkFolder();
        QStringList left = QDir(w).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, QStringList({"Thumbs.db", "sub"}));
        QVERIFY(QFile::exists(w + "sub/kept.html"));
    }

    void closingCompactsWithoutLeavingTheCopy()
    {
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()));
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (3, 'kept')");
        writeFile(tempDir() + "1.mdb", "stale");
        startup::closeAndCompactCatalog();
        QVERIFY(!catalog::isOpen());
        QVERIFY(!QFile::exists(tempDir() + "1.mdb"));
        QVERIFY(catalog::openCatalog());
        QCOMPARE(queryScalar(catalog::db(), "SELECT PROJECT_NAME FROM PROJECT_INFO"), QStringLiteral("kept"));
        catalog::closeCatalog();
    }
};

TABULORIX_TEST_MAIN(TestStartup)
#include "test_startup.moc"
