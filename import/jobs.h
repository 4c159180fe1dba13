#pragma once
// Long jobs and the worker thread that runs them while the waiting window is up.
// A job is a callable that runs on the worker thread with a session of its own
// (its own catalog connection, a progress reporter and a cancel flag) and
// returns its result by value; whoever started it reads that result once the
// job has ended.
#include "common/result.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

enum JobKind : int {
    JobImport = 0,       // import of one model file
    JobExport = 1,       // document export
    JobSearch = 2,       // search
    JobInitLoad = 3,     // initial load of the main window
    JobConnectSource = 4, // connecting the chosen data source
    JobImportDb = 5,     // import of tables from a live database
    JobCompare = 6,      // dictionary-versus-database comparison
};

// Status text shown under the title for a kind of job.
QString jobStatusText(int kind);

// Progress and cancel of one running job: written by the job on the worker
// thread, read and cancelled by whoever watches it on another.
class JobControl {
public:
    void requestCancel() { m_cancel.store(true); }
    bool cancelRequested() const { return m_cancel.load(); }
    // The flag itself, for readers that poll it while they read.
    const std::atomic<bool> &cancelFlag() const { return m_cancel; }

    void reportProgress(qint64 done, qint64 total)
    {
        m_total.store(total);
        m_done.store(done);
    }
    qint64 done() const { return m_done.load(); }
    qint64 total() const { return m_total.load(); }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_done{0}, m_total{0};
};

// What a job gets while it runs.
struct JobSession {
    QSqlDatabase catalog;  // its own connection, opened on the worker thread; invalid when the catalog could not be opened
    QString catalogError;  // why it could not be opened
    JobControl &control;

    bool cancelled() const { return control.cancelRequested(); }
    void progress(qint64 done, qint64 total) { control.reportProgress(done, total); }

    // Runs fn on the thread of `receiver` (the user-interface thread) and returns at once.
    static void postToUi(QObject *receiver, std::function<void()> fn);
    // Runs fn on the receiver's thread and waits for it to finish.
    static void runOnUi(QObject *receiver, std::function<void()> fn);
};

template <typename T>
using Job = std::function<T(JobSession &)>;
using JobWork = std::function<void(JobSession &)>;

// Runs work in the calling thread with a catalog connection of its own, closed
// at the end. A failure that escapes the work comes back as the error.
Result<void> runJobHere(JobControl &control, const JobWork &work);

// The worker thread: one per job, runs it with runJobHere and ends.
class reading : public QThread {
    Q_OBJECT
public:
    reading(JobWork work, JobControl &control, QObject *parent = nullptr)
        : QThread(parent), m_work(std::move(work)), m_control(control) {}
    // How the job ended; read once the thread has finished.
    const Result<void> &outcome() const { return m_outcome; }

protected:
    void run() override;

private:
    JobWork m_work;
    JobControl &m_control;
    Result<void> m_outcome;
};

// Wraps a job of result T as work that keeps its result in `slot`.
template <typename T>
JobWork storeResultOf(Job<T> job, std::optional<T> &slot)
{
    return [job = std::move(job), &slot](JobSession &s) { slot.emplace(job(s)); };
}

// The result of a job that ended as `outcome` and left `slot`.
template <typename T>
Result<T> jobResult(const Result<void> &outcome, std::optional<T> &slot)
{
    if (!outcome)
        return ResultError(outcome.error());
    if (!slot)
        return ResultError(QStringLiteral("the job gave no result"));
    return std::move(*slot);
}
