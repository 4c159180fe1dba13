#include "testenv.h"

#include "app/Unit_app.h"

#include <QLocalSocket>
#include <QProcess>

// Starts the real main program twice in the same environment.
class TestSingleInstance : public QObject {
    Q_OBJECT

    static QProcessEnvironment env()
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("TABULORIX_HOME", testenv::programDir());
        return e;
    }

private slots:
    void secondStartRaisesTheFirstAndEnds()
    {
        testenv::resetProgramDir();
        const QString program = testenv::buildBinDir() + "/tabulorix";
        QProcess first;
        first.setProcessEnvironment(env());
        first.start(program, {});
        QVERIFY(first.waitForStarted(10000));
        // Wait until the first instance answers on its socket.
        const bool listening = QTest::qWaitFor([] {
            QLocalSocket s;
            s.connectToServer(startup::singleInstanceName());
            const bool ok = s.waitForConnected(200);
            s.abort();
            return ok;
        }, 20000);
        QVERIFY(listening);

        QProcess second;
        second.setProcessEnvironment(env());
        second.start(program, {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        if (!first.waitForFinished(10000)) {
            first.kill();
            first.waitForFinished(5000);
        }
    }
};

TABULORIX_TEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
