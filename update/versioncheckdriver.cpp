/*
 * Drives the version check from the main window through VersionCheckFlags. The checking thread or
 * N7Click runs checkVersion. Timer3 polls newVersionAvailable every second and, while the main
 * window is active, offers the update or shows the package-manager message. Timer2 polls
 * updateConfirmed every 200 ms, starts the updater and emits updaterStarted. Each timer stops once
 * it acts, and N7Click restarts both.
 */
#include "update/versioncheckdriver.h"

#include "app/config.h"
#include "app/version.h"
#include "common/apppaths.h"
#include "common/prompter.h"
#include "update/Unit_UpdateConfirm.h"

#include <QApplication>
#include <QMutexLocker>
#include <QTimer>
#include <QWidget>

// Runs on the worker thread with a 10-second limit; it writes only the atomic flags and this
// object's result.
void checking::run() { result = checkVersion(m_flags, programVersion(), 10000); }

VersionCheckDriver::VersionCheckDriver(QWidget *mainWindow) : QObject(mainWindow), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("versionCheck"));
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);
    connect(Timer2, &QTimer::timeout, this, &VersionCheckDriver::Timer2Timer);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, &VersionCheckDriver::Timer3Timer);
    Timer2->start();
    Timer3->start();
}

VersionCheckDriver::~VersionCheckDriver()
{
    // The check ends by its own time limit; its flags live here.
    if (m_checking)
        m_checking->wait();
}

void VersionCheckDriver::remember(const VersionCheckResult &r)
{
    QMutexLocker lock(&m_mutex);
    if (r.succeeded)
        m_publishedVersion = r.publishedVersion;
}

void VersionCheckDriver::startCheck()
{
    // m_checking is never reset, so each driver runs at most one background check.
    if (m_checking)
        return;
    m_checking = new checking(flags, this);
    // Reads result only after the thread has finished, when it is complete.
    connect(m_checking, &QThread::finished, this, [this] { remember(m_checking->result); });
    m_checking->start();
}

void VersionCheckDriver::N7Click()
{
    // Both flags are cleared so that an earlier offer or confirmation does not carry into this
    // check.
    flags.updateConfirmed = false;
    flags.newVersionAvailable = false;
    const VersionCheckResult r = checkVersion(flags, programVersion());
    remember(r);
    Timer2->start();
    Timer3->start();
    if (!r.succeeded) {
        appMessageBox(checkFailedMessage(), msgbox::IconInformation);
        return;
    }
    const QString upToDate = upToDateMessage(programVersion(), r.publishedVersion);
    if (!upToDate.isEmpty())
        appMessageBox(upToDate, msgbox::IconInformation);
}

void VersionCheckDriver::Timer3Timer()
{
    // Holds back while the main window is inactive or another modal window is open; the check
    // repeats on each tick.
    if (!flags.newVersionAvailable || !m_mainWindow->isActiveWindow() || QApplication::activeModalWidget())
        return;
    // Stopped before exec(), whose nested event loop would otherwise let later ticks open a second
    // dialog.
    Timer3->stop();
    if (!programFolderUpdatable(apppaths::programDir())) {
        QString published;
        {
            QMutexLocker lock(&m_mutex);
            published = m_publishedVersion;
        }
        appMessageBox(packageManagedMessage(published), msgbox::IconInformation);
        return;
    }
    const AppSettings settings = currentSettings();
    TfrmUpdateConfirm dlg(m_mainWindow, settings.serverVer, settings.updateMemo);
    if (dlg.exec() == QDialog::Accepted)
        flags.updateConfirmed = true;
}

void VersionCheckDriver::Timer2Timer()
{
    if (!flags.updateConfirmed)
        return;
    // Stopped first, so a failure to start is reported once and is not retried.
    Timer2->stop();
    const Result<void> started = startUpdater(apppaths::programDir());
    if (!started) {
        appMessageBox(QStringLiteral("无法启动升级程序:") + started.error(), msgbox::IconInformation);
        return;
    }
    emit updaterStarted();
}
