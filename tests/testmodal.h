#pragma once
// For widget tests: act on a modal window once it is up.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QtTest>
#include <functional>

// Runs fn once a modal window of type T is up (polled from the event loop, so
// that it also finds windows shown from inside other modal loops). When none
// comes up within ten seconds the running test fails: the window it expected
// never appeared.
template <typename T>
void onModal(std::function<void(T *)> fn)
{
    auto *poll = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, clock, fn] {
        T *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dlg && clock->elapsed() < 10000)
            return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (dlg) {
            fn(dlg);
            return;
        }
        const QByteArray why = QByteArray("no modal ") + T::staticMetaObject.className()
            + " came up within ten seconds";
        QTest::qFail(why.constData(), __FILE__, __LINE__);
    });
    poll->start();
}
