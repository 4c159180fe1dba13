#include "testenv.h"

#include "app/Unit_app.h"
#include "catalog/Unit_dm.h"
#include "import/Unit_waiting.h"
#include "import/jobs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSemaphore>
#include <QTimer>
#include <cmath>
#include <stdexcept>

class TestWaiting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
    }

    void statusTextOfEachKindCentredUnderTitle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 import") << 0 << QStringLiteral("正在导入数据字典信息");
        QTest::newRow("1 export") << 1 << QStringLiteral("正在导出");
        QTest::newRow("2 search") << 2 << QStringLiteral("正在查询中");
        QTest::newRow("3 initial load") << 3 << QStringLiteral("初始化");
        QTest::newRow("4 connect") << 4 << QStringLiteral("连接数据源");
        QTest::newRow("5 import from database") << 5 << QStringLiteral("分析数据库表结构");
        QTest::newRow("6 comparison") << 6 << QStringLiteral("校对中");
    }

    void statusTextOfEachKindCentredUnderTitle()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QWidget owner;
        owner.resize(600, 400);
        owner.show();
        QSemaphore release;
        registerJob(kind, [&](JobContext &) { release.acquire(); });
        QString seen;
        int titleCentre = 0, statusCentre = 0;
        QSize size;
        bool frameless = false, modal = false;
        QTimer::singleShot(50, [&] {
            auto *w = qobject_cast<Tfrm_waiting *>(QApplication::activeModalWidget());
            if (w) {
                const auto *status = w->findChild<QLabel *>("label_status");
                const auto *title = w->findChild<QLabel *>("Label1");
                seen = status->text();
                titleCentre = title->x() + int(std::lround(title->width() / 2.0));
                statusCentre = status->x() + int(std::lround(status->width() / 2.0));
                size = w->size();
                frameless = w->windowFlags().testFlag(Qt::FramelessWindowHint);
                modal = w->isModal();
            }
            release.release();
        });
        runJobModal(&owner, kind);
        unregisterJob(kind);
        QCOMPARE(seen, text);
        QVERIFY2(std::abs(titleCentre - statusCentre) <= 1, qPrintable(QString("%1 vs %2").arg(titleCentre).arg(statusCentre)));
        QCOMPARE(size, QSize(262, 56));
        QVERIFY(frameless);
        QVERIFY(modal);
        QCOMPARE(jobParams().jobOwner.data(), &owner);
    }

    void closesAsSoonAsTheJobEnds()
    {
        // Twenty quick jobs in a row: a window that waited for a half-second
        // tick would take ten seconds.
        int ran = 0;
        registerJob(JobImport, [&](JobContext &) { ++ran; });
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 20; ++i)
            runJobModal(nullptr, JobImport, QStringLiteral("LOCAL_%1").arg(i));
        const qint64 ms = t.elapsed();
        unregisterJob(JobImport);
        QCOMPARE(ran, 20);
        QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
        QCOMPARE(jobParams().jobText1, QStringLiteral("LOCAL_19"));
    }

    void failedOrUnbuiltJobStillCloses_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("job fails") << true;
        QTest::newRow("kind without work") << false;
    }

    void failedOrUnbuiltJobStillCloses()
    {
        QFETCH(bool, throws);
        if (throws)
            registerJob(JobCompare, [](JobContext &) { throw std::runtime_error("fails"); });
        QElapsedTimer t;
        t.start();
        runJobModal(nullptr, JobCompare);
        unregisterJob(JobCompare);
        QCOMPARE(jobParams().jobDone.load(), 1);
        QVERIFY(t.elapsed() < 2000);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void jobChangesReachWidgetsOnTheUiThread()
    {
        QLabel target;
        QThread *changedOn = nullptr;
        bool hadOwnConnection = false;
        registerJob(JobSearch, [&](JobContext &ctx) {
            hadOwnConnection = ctx.db.isOpen() && ctx.db.connectionName() != QString::fromLatin1(catalog::kMainConnection);
            JobContext::runOnUi(&target, [&] {
                changedOn = QThread::currentThread();
                target.setText(QStringLiteral("总计3个表"));
            });
        });
        runJobModal(nullptr, JobSearch);
        unregisterJob(JobSearch);
        QVERIFY(hadOwnConnection);
        QVERIFY(changedOn == qApp->thread());
        QCOMPARE(target.text(), QStringLiteral("总计3个表"));
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestWaiting)
#include "test_waiting.moc"
