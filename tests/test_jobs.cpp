#include "testenv.h"

#include "app/Unit_app.h"
#include "catalog/Unit_dm.h"
#include "import/jobs.h"

#include <QElapsedTimer>
#include <QSemaphore>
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
        QString seenParam;
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'worker sees me')");
        const QString param = QStringLiteral("param");
        Job<QString> job = [&, param](JobSession &s) {
            seenThread = QThread::currentThread();
            seenConnection = s.catalog.connectionName();
            seenOpen = s.catalog.isOpen();
            seenParam = param;
            QSqlQuery q(s.catalog);
            return q.exec("SELECT PROJECT_NAME FROM PROJECT_INFO") && q.next() ? q.value(0).toString() : QString();
        };
        std::optional<QString> slot;
        JobControl control;
        reading worker(storeResultOf(job, slot), control);
        worker.start();
        QVERIFY(worker.wait(10000));
        // The job's result comes back by value once the worker has ended.
        const Result<QString> projects = jobResult(worker.outcome(), slot);
        QVERIFY2(projects.has_value(), qPrintable(projects.error()));
        QCOMPARE(seenParam, QStringLiteral("param"));
        QVERIFY(seenThread == &worker);
        QVERIFY(seenOpen);
        QVERIFY(seenConnection != QString::fromLatin1(catalog::kMainConnection));
        QCOMPARE(*projects, QStringLiteral("worker sees me"));
        // The job's connection is gone once the job has ended.
        QVERIFY(!QSqlDatabase::contains(seenConnection));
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
        JobWork work;
        if (registered)
            work = [&](JobSession &) {
                ran = true;
                throw std::runtime_error("boom");
            };
        JobControl control;
        reading worker(work, control);
        worker.start();
        QVERIFY(worker.wait(10000));
        QCOMPARE(ran, registered);
        // A failure is not swallowed: it is the job's outcome, for the caller to show.
        QCOMPARE(worker.outcome().has_value(), !registered);
        QCOMPARE(worker.outcome().error(), registered ? QStringLiteral("boom") : QString());
        std::optional<int> slot;
        const Result<int> r = jobResult(worker.outcome(), slot);
        QVERIFY(!r.has_value());
    }

    void uiCallsRunOnTheReceiversThread()
    {
        QObject receiver;
        QThread *posted = nullptr, *blocking = nullptr;
        JobControl control;
        reading worker(
            [&](JobSession &) {
                JobSession::runOnUi(&receiver, [&] { blocking = QThread::currentThread(); });
                JobSession::postToUi(&receiver, [&] { posted = QThread::currentThread(); });
            },
            control);
        worker.start();
        // The blocking call needs this thread's event loop while the worker waits.
        QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
        QVERIFY(worker.wait(10000));
        QVERIFY(worker.outcome().has_value());
        QTRY_VERIFY(posted != nullptr);
        QVERIFY(blocking == QThread::currentThread());
        QVERIFY(posted == QThread::currentThread());
    }

    void jobSeesProgressAndCancelOfItsControl()
    {
        // The watcher's cancel reaches the running job, and the job's progress the watcher.
        JobControl control;
        QSemaphore started;
        reading worker(
            [&](JobSession &s) {
                s.progress(5, 10);
                started.release();
                QElapsedTimer t;
                t.start();
                while (!s.cancelled() && t.elapsed() < 10000)
                    QThread::msleep(1);
            },
            control);
        worker.start();
        QVERIFY(started.tryAcquire(1, 10000));
        QCOMPARE(control.done(), 5);
        QCOMPARE(control.total(), 10);
        QVERIFY(!worker.wait(50)); // still running until cancelled
        control.requestCancel();
        QVERIFY(worker.wait(5000));
        QVERIFY(control.cancelRequested());
    }
};

TABULORIX_TEST_MAIN(TestJobs)
#include "test_jobs.moc"
