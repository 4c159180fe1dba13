#pragma once
// The waiting window: a small borderless window shown modally while a long
// job runs on the worker thread. It only watches the job: it shows the job's
// title and status, offers to cancel a job that can stop early, and closes as
// soon as the job has ended. While the job reports how far it is (done of
// total), a bar in place of the animated strip shows it.
#include "import/jobs.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;
class QToolButton;

class Tfrm_waiting : public QDialog {
    Q_OBJECT
public:
    // A cancellable job gets a cancel button, and Escape asks it to stop too.
    Tfrm_waiting(QWidget *owner, int kind, JobWork work, bool cancellable = false);
    ~Tfrm_waiting() override;

    JobControl &control() { return m_control; }
    // How the job ended; valid once exec() has returned.
    const Result<void> &outcome() const;

    QLabel *label_status = nullptr;
    QLabel *labelTitle = nullptr;
    QLabel *imageLogo = nullptr;
    QLabel *imageStrip = nullptr;
    QTimer *Timer1 = nullptr;
    QProgressBar *progressBar = nullptr; // in place of the strip once the job reports progress
    QToolButton *btnCancel = nullptr; // shown for cancellable jobs only

protected:
    void showEvent(QShowEvent *e) override;
    // Escape never closes the window; it asks a cancellable job to stop.
    void reject() override;

private:
    void FormActivate();
    void Timer1Timer();
    void advanceStrip();
    // Shows the job's progress when it reports one; false when it has none to show.
    bool showProgress();
    void cancelJob();
    bool m_started = false;
    int m_stripPhase = 0;
    int m_kind = 0;
    bool m_cancellable = false;
    QTimer *m_stripTimer = nullptr;
    JobControl m_control;
    JobWork m_work;
    reading *m_thread = nullptr;
};

// Runs the work of a kind of job on a worker thread behind the waiting window
// owned by `owner`, and returns when it has ended.
Result<void> runJobModal(QWidget *owner, int kind, JobWork work, bool cancellable = false);

// The same for a job that returns a result: the result, or why there is none.
template <typename T>
Result<T> runJob(QWidget *owner, int kind, Job<T> job, bool cancellable = false)
{
    std::optional<T> slot;
    const Result<void> outcome = runJobModal(owner, kind, storeResultOf(std::move(job), slot), cancellable);
    return jobResult(outcome, slot);
}
