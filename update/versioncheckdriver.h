#pragma once
// The main window's side of the version check: the check a few seconds after
// start on its own thread, the manual check, the timer that offers the update
// while the main window is active, and the timer that hands off to the updater.
#include "update/versioncheck.h"

#include <QMutex>
#include <QObject>
#include <QThread>

class QTimer;
class QWidget;

// Runs one check in the background; its errors never reach the user.
class checking : public QThread {
    Q_OBJECT
public:
    checking(VersionCheckFlags &flags, QObject *parent = nullptr) : QThread(parent), m_flags(flags) {}
    VersionCheckResult result; // valid once finished
protected:
    void run() override;
private:
    VersionCheckFlags &m_flags;
};

class VersionCheckDriver : public QObject {
    Q_OBJECT
public:
    // mainWindow is the window that must be active for the confirmation.
    explicit VersionCheckDriver(QWidget *mainWindow);
    ~VersionCheckDriver() override;

    // The start-up check, on the checking thread.
    void startCheck();
    // "版本检查": checks on this thread and says the outcome.
    void N7Click();

    VersionCheckFlags flags;
    QTimer *Timer2 = nullptr; // hand-off, every 200 ms
    QTimer *Timer3 = nullptr; // confirmation, every second

signals:
    // The updater runs; the main program ends now, without its closing work.
    void updaterStarted();

private:
    void Timer2Timer();
    void Timer3Timer();
    void remember(const VersionCheckResult &r);

    QWidget *m_mainWindow;
    checking *m_checking = nullptr;
    QMutex m_mutex;
    QString m_publishedVersion;
};
