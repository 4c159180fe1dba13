/*
 * Tests the modal waiting window that runJobModal and runJob show while a job runs. The checks
 * cover the window's status text and layout for each job kind, how fast it closes, how job
 * failures come back to the caller, how job code changes widgets on the UI thread, the progress
 * bar versus the animated strip, and cancelling. Most tests start a QTimer before the job. Its
 * callback fires inside the window's modal loop, inspects QApplication::activeModalWidget(), and
 * then releases a semaphore that the job is blocked on. That handshake only works because the job
 * runs on a thread other than the one running the window's event loop; otherwise the job's acquire
 * would block the timer forever.
 */
#include "testenv.h"

#include "app/Unit_app.h"
#include "catalog/Unit_dm.h"
#include "import/Unit_waiting.h"
#include "import/jobs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSemaphore>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <stdexcept>

class TestWaiting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Every test starts from a fresh db1.txt and no catalog; a failed folder preparation stops
        // the whole run here.
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
    }

    void statusTextOfEachKindCentredUnderTitle_data()
    {
        // Each row pairs a job kind number with the status text the window must show for it.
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
        QString seen;
        QWidget *seenOwner = nullptr;
        int titleCentre = 0, statusCentre = 0;
        QSize size;
        bool frameless = false, modal = false;
        // Fires 50 ms in, inside the modal loop. When no Tfrm_waiting is up, the captured values
        // keep their defaults and the comparisons below fail. The semaphore is released in every
        // case, so the job always ends.
        QTimer::singleShot(50, [&] {
            auto *w = qobject_cast<Tfrm_waiting *>(QApplication::activeModalWidget());
            if (w) {
                const auto *status = w->findChild<QLabel *>("label_status");
                const auto *title = w->findChild<QLabel *>("Label1");
                seen = status->text();
                // Centres use a rounded half width: x 10 and width 101 give 10 + lround(50.5) =
                // 61. Rounding either label can shift its centre by one, hence the tolerance of 1
                // below.
                titleCentre = title->x() + int(std::lround(title->width() / 2.0));
                statusCentre = status->x() + int(std::lround(status->width() / 2.0));
                size = w->size();
                frameless = w->windowFlags().testFlag(Qt::FramelessWindowHint);
                modal = w->isModal();
                seenOwner = w->parentWidget();
            }
            release.release();
        });
        // The job blocks until the timer callback has looked, which keeps the window open while it
        // is inspected.
        const Result<void> outcome = runJobModal(&owner, kind, [&](JobSession &) { release.acquire(); });
        QVERIFY(outcome.has_value());
        QCOMPARE(seen, text);
        QVERIFY2(std::abs(titleCentre - statusCentre) <= 1, qPrintable(QString("%1 vs %2").arg(titleCentre).arg(statusCentre)));
        QCOMPARE(size, QSize(262, 56));
        QVERIFY(frameless);
        QVERIFY(modal);
        QCOMPARE(seenOwner, &owner);
    }

    void closesAsSoonAsTheJobEnds()
    {
        // Twenty quick jobs in a row: a window that waited for a half-second
        // tick would take ten seconds.
        int ran = 0;
        QString last;
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 20; ++i) {
            const QString id = QStringLiteral("LOCAL_%1").arg(i);
            // id is captured by value, so each job returns its own string; a failed job would give
            // an empty one and break the last comparison.
            const Result<QString> r = runJob<QString>(nullptr, JobImport, [&ran, id](JobSession &) {
                ++ran;
                return id;
            });
            last = r.value_or(QString());
        }
        const qint64 ms = t.elapsed();
        QCOMPARE(ran, 20);
        // The three-second bound leaves 150 ms per job, far under any fixed wait between checks.
        QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
        QCOMPARE(last, QStringLiteral("LOCAL_19"));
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
        // Left empty in the "kind without work" row, and runJobModal must still return success and
        // close.
        JobWork work;
        if (throws)
            work = [](JobSession &) { throw std::runtime_error("fails"); };
        QElapsedTimer t;
        t.start();
        const Result<void> outcome = runJobModal(nullptr, JobCompare, work);
        // The failure comes back to the caller instead of vanishing.
        QCOMPARE(outcome.has_value(), !throws);
        QCOMPARE(outcome.error(), throws ? QStringLiteral("fails") : QString());
        QVERIFY(t.elapsed() < 2000);
        // No modal window may remain once runJobModal has returned.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void jobChangesReachWidgetsOnTheUiThread()
    {
        QLabel target;
        QThread *changedOn = nullptr;
        bool hadOwnConnection = false;
        const Result<void> outcome = runJobModal(nullptr, JobSearch, [&](JobSession &s) {
            // The session must hand the job an open catalog connection of its own, never the main
            // connection.
            hadOwnConnection = s.catalog.isOpen() && s.catalog.connectionName() != QString::fromLatin1(catalog::kMainConnection);
            // The body runs on the application's thread, and its effect must be visible by the
            // time runJobModal returns.
            JobSession::runOnUi(&target, [&] {
                changedOn = QThread::currentThread();
                target.setText(QStringLiteral("总计3个表"));
            });
        });
        QVERIFY(outcome.has_value());
        QVERIFY(hadOwnConnection);
        QVERIFY(changedOn == qApp->thread());
        QCOMPARE(target.text(), QStringLiteral("总计3个表"));
    }

    // A job that reports how far it is moves a bar in place of the strip; a
    // job that reports nothing keeps the animated strip.
    void progressReportedMovesTheBar_data()
    {
        QTest::addColumn<QList<qint64>>("reports"); // done of a total of 1000, in turn
        QTest::addColumn<QList<int>>("shown");      // the bar's value after each, -1: no bar
        QTest::newRow("bytes read of a file") << QList<qint64>{250, 750} << QList<int>{250, 750};
        QTest::newRow("done beyond total stays full") << QList<qint64>{1500} << QList<int>{1000};
        QTest::newRow("no progress reported") << QList<qint64>{-1} << QList<int>{-1};
    }
    void progressReportedMovesTheBar()
    {
        QFETCH(QList<qint64>, reports);
        QFETCH(QList<int>, shown);
        QSemaphore reported, looked;
        QList<int> seen;
        QList<bool> stripSeen;
        // Zero delay lets the callback start as soon as the modal loop runs. For each report it
        // waits on "reported", looks, then releases "looked", so the job cannot send its next
        // report before the previous one was seen.
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < reports.size(); ++i) {
                reported.acquire();
                auto *w = qobject_cast<Tfrm_waiting *>(QApplication::activeModalWidget());
                QProgressBar *bar = w ? w->findChild<QProgressBar *>(QStringLiteral("progressBar")) : nullptr;
                const QLabel *strip = w ? w->findChild<QLabel *>(QStringLiteral("Image2")) : nullptr;
                // The window looks at the job's progress on its own clock.
                QTest::qWait(250);
                // -1 records that no bar was visible; for the 1500 row the bar must read 1000, its
                // maximum.
                seen.append(bar && bar->isVisible() ? bar->value() : -1);
                stripSeen.append(strip && strip->isVisible());
                looked.release();
            }
        });
        const Result<void> outcome = runJobModal(nullptr, JobImport, [&](JobSession &s) {
            for (qint64 done : reports) {
                // A negative entry reports nothing, so that row checks the window with no progress
                // at all.
                if (done >= 0)
                    s.progress(done, 1000);
                reported.release();
                looked.acquire();
            }
        });
        QVERIFY(outcome.has_value());
        QCOMPARE(seen, shown);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(stripSeen.at(i), shown.at(i) < 0);
    }

    // Only a job that can stop early offers a cancel: its button or Escape
    // asks it to stop, and the window stays until the job has ended.
    void cancelOfferedToCancellableJobs_data()
    {
        QTest::addColumn<bool>("cancellable");
        QTest::addColumn<bool>("useEscape");
        QTest::newRow("cancel button") << true << false;
        QTest::newRow("escape on a cancellable job") << true << true;
        QTest::newRow("escape on a job without cancel") << false << true;
    }
    void cancelOfferedToCancellableJobs()
    {
        QFETCH(bool, cancellable);
        QFETCH(bool, useEscape);
        QSemaphore release;
        bool buttonShown = false, stillOpenAfterCancel = false;
        QTimer::singleShot(50, [&] {
            auto *w = qobject_cast<Tfrm_waiting *>(QApplication::activeModalWidget());
            if (w) {
                auto *button = w->findChild<QToolButton *>(QStringLiteral("btnCancel"));
                buttonShown = button && button->isVisible();
                if (useEscape)
                    QTest::keyClick(w, Qt::Key_Escape);
                else if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
                // Lets the click or key be handled. The job is still blocked on the semaphore, so
                // the window must still be visible.
                QTest::qWait(20);
                stillOpenAfterCancel = w->isVisible();
            }
            release.release();
        });
        // The trailing argument marks the job as cancellable. The job returns what its session
        // says about cancellation: true after a button click or Escape on a cancellable job, false
        // when Escape hits one without cancel.
        const Result<bool> stopped = runJob<bool>(nullptr, JobImport, [&](JobSession &s) {
            release.acquire();
            return s.cancelled();
        }, cancellable);
        QVERIFY(stopped.has_value());
        QCOMPARE(buttonShown, cancellable);
        QVERIFY(stillOpenAfterCancel);
        QCOMPARE(*stopped, cancellable);
    }
};

// The widget variant of the main macro, since these tests need a QApplication.
TABULORIX_WIDGET_TEST_MAIN(TestWaiting)
#include "test_waiting.moc"
