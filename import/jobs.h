#pragma once
// Long jobs and the worker thread that runs them while the waiting window is up.
// The caller sets the job's parameters, shows the waiting window modally, and
// when the modal call returns the job has ended.
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

enum JobKind : int {
    JobImport = 0,       // import of one model file
    JobExport = 1,       // document export
    JobSearch = 2,       // search
    JobInitLoad = 3,     // initial load of the main window
    JobConnectSource = 4, // connecting the chosen data source
    JobImportDb = 5,     // import of tables from a live database
    JobCompare = 6,      // dictionary-versus-database comparison
};

// Parameters of the current job, set by the caller before the waiting window shows.
struct JobParams {
    int jobKind = 0;
    QString jobText1, jobText2, jobText3, jobText4;
    QPointer<QObject> jobOwner;
    std::atomic<int> jobDone{0};
};
JobParams &jobParams();

// Status text shown under the title for a kind of job.
QString jobStatusText(int kind);

// What a job gets: its own catalog connection (opened on the worker thread) and
// the parameters. Changes to widgets go through postToUi.
struct JobContext {
    QSqlDatabase db;        // invalid when the catalog could not be opened
    QString dbError;
    const JobParams *params = nullptr;
    // Runs fn on the thread of `receiver` (the user-interface thread) and returns at once.
    static void postToUi(QObject *receiver, std::function<void()> fn);
    // Runs fn on the receiver's thread and waits for it to finish.
    static void runOnUi(QObject *receiver, std::function<void()> fn);
};

using JobFn = std::function<void(JobContext &)>;
// Registers the work of a kind of job (replacing an earlier one); a kind with no
// registered work does nothing.
void registerJob(int kind, JobFn fn);
void unregisterJob(int kind);
bool hasJob(int kind);

// Runs the current job (jobParams().jobKind) in the calling thread with a catalog
// connection of its own. Any failure inside the job ends it silently. Sets
// jobDone to 1 at the end, whatever happened.
void runCurrentJob();

// The worker thread: one per job, runs runCurrentJob() and ends.
class reading : public QThread {
    Q_OBJECT
public:
    explicit reading(QObject *parent = nullptr) : QThread(parent) {}

protected:
    void run() override;
};
