#include "testenv.h"

#include "app/Unit_app.h"
#include "catalog/Unit_dm.h"
#include "import/jobs.h"

#include <QSqlQuery>
#include <stdexcept>

class TestJobs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
    }
    void cleanupTestCase() { catalog::closeCatalog(); }

    void statusTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("import") << 0 << QStringLiteral("正在导入数据字典信息");
        QTest::newRow("export") << 1 << QStringLiteral("正在导出");
        QTest::newRow("search") << 2 << QStringLiteral("正在查询中");
        QTest::newRow("initial load") << 3 << QStringLiteral("初始化");
        QTest::newRow("connect source") << 4 << QStringLiteral("连接数据源");
        QTest::newRow("import from database") << 5 << QStringLiteral("分析数据库表结构");
        QTest::newRow("comparison") << 6 << QStringLiteral("校对中");
        QTest::newRow("unknown") << 7 << QString();
    }
    void statusTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QCOMPARE(jobStatusText(kind), text);
    }

    void jobRunsOnWorkerWithItsOwnConnection()
    {
        QThread *seenThread = nullptr;
        QString seenConnection;
        bool seenOpen = false;
        QString projects;
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'worker sees me')");
        registerJob(JobSearch, [&](JobContext &ctx) {
            seenThread = QThread::currentThread();
            seenConnection = ctx.db.connectionName();
            seenOpen = ctx.db.isOpen();
            QSqlQuery q(ctx.db);
            if (q.exec("SELECT PROJECT_NAME FROM PROJECT_INFO") && q.next())
                projects = q.value(0).toString();
            QCOMPARE(ctx.params->jobText1, QStringLiteral("param"));
        });
        jobParams().jobKind = JobSearch;
        jobParams().jobText1 = "param";
        reading worker;
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(jobParams().jobDone.load(), 1);
        QVERIFY(seenThread == &worker);
        QVERIFY(seenOpen);
        QVERIFY(seenConnection != QString::fromLatin1(catalog::kMainConnection));
        QCOMPARE(projects, QStringLiteral("worker sees me"));
        // The job's connection is gone once the job has ended.
        QVERIFY(!QSqlDatabase::contains(seenConnection));
        unregisterJob(JobSearch);
    }

    void failingOrMissingJobStillEnds_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::newRow("job throws") << true;
        QTest::newRow("kind not built yet") << false;
    }
    void failingOrMissingJobStillEnds()
    {
        QFETCH(bool, registered);
        bool ran = false;
        if (registered)
            registerJob(JobCompare, [&](JobContext &) {
                ran = true;
                throw std::runtime_error("boom");
            });
        jobParams().jobKind = JobCompare;
        jobParams().jobDone = 0;
        reading worker;
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(jobParams().jobDone.load(), 1);
        QCOMPARE(ran, registered);
        unregisterJob(JobCompare);
    }

    void uiCallsRunOnTheReceiversThread()
    {
        QObject receiver;
        QThread *posted = nullptr, *blocking = nullptr;
        registerJob(JobExport, [&](JobContext &) {
            JobContext::runOnUi(&receiver, [&] { blocking = QThread::currentThread(); });
            JobContext::postToUi(&receiver, [&] { posted = QThread::currentThread(); });
        });
        jobParams().jobKind = JobExport;
        jobParams().jobDone = 0;
        reading worker;
        worker.start();
        // The blocking call needs this thread's event loop while the worker waits.
        QTRY_COMPARE_WITH_TIMEOUT(jobParams().jobDone.load(), 1, 10000);
        QVERIFY(worker.wait(10000));
        QTRY_VERIFY(posted != nullptr);
        QVERIFY(blocking == QThread::currentThread());
        QVERIFY(posted == QThread::currentThread());
        unregisterJob(JobExport);
    }
};

TABULORIX_TEST_MAIN(TestJobs)
#include "test_jobs.moc"
