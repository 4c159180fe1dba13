#include "testenv.h"

#include "app/Unit_app.h"
#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Starts the real main program in the same environment as a running instance.
class TestSingleInstance : public QObject {
    Q_OBJECT

    static QProcessEnvironment env()
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("TABULORIX_HOME", testenv::programDir());
        return e;
    }

    static void startProgram(QProcess &p)
    {
        p.setProcessEnvironment(env());
        p.start(testenv::buildBinDir() + "/tabulorix", {});
    }

    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private slots:
    void init() { testenv::resetProgramDir(); }

    // This test is the running instance: a second start must reach it and end.
    void secondStartRaisesTheRunningInstanceAndEnds()
    {
        SingleInstance first(startup::singleInstanceName());
        QCOMPARE(first.claim(), SingleInstance::First);
        int raised = 0;
        connect(&first, &SingleInstance::raiseRequested, this, [&raised] { ++raised; });

        QProcess second;
        startProgram(second);
        QVERIFY(second.waitForStarted(10000));
        // The event loop runs meanwhile, so this instance can answer.
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(raised, 1);
    }

    // Two quick starts: the first has taken the lock but does not listen yet.
    // The second must not run beside it: it waits until the first answers.
    void startWaitsForAnInstanceThatIsStillStarting()
    {
        QLockFile starting(QDir::tempPath() + "/" + startup::singleInstanceName() + ".lock");
        QVERIFY(starting.tryLock(0));
        QProcess second;
        startProgram(second);
        QVERIFY(second.waitForStarted(10000));
        QTest::qWait(1500);
        QCOMPARE(second.state(), QProcess::Running); // still asking

        // The first instance now listens and answers as the program does.
        QLocalServer::removeServer(startup::singleInstanceName());
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(server.listen(startup::singleInstanceName()));
        int raised = 0;
        connect(&server, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *s = server.nextPendingConnection())
                connect(s, &QLocalSocket::readyRead, this, [s, &raised] {
                    if (s->readAll().startsWith("raise")) {
                        ++raised;
                        s->write("ok\n");
                        s->flush();
                    }
                });
        });
        const bool ended = QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000);
        stop(second);
        QVERIFY(ended);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(raised, 1);
    }

    // A socket left by a program that crashed does not keep the next start from running.
    void leftoverSocketIsTakenOver()
    {
        // A socket file nobody listens on, as a crashed program leaves it.
        const QByteArray path = QFile::encodeName(QDir::tempPath() + "/" + startup::singleInstanceName());
        QFile::remove(QFile::decodeName(path));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof(addr.sun_path));
        memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(QFile::decodeName(path)));
        QProcess p;
        startProgram(p);
        QVERIFY(p.waitForStarted(10000));
        const bool answers = QTest::qWaitFor([] {
            QLocalSocket s;
            s.connectToServer(startup::singleInstanceName());
            const bool ok = s.waitForConnected(200);
            s.abort();
            return ok;
        }, 20000);
        const bool stillRunning = p.state() == QProcess::Running;
        stop(p);
        QVERIFY(answers);
        QVERIFY(stillRunning);
    }
};

TABULORIX_TEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
