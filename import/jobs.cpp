/*
 * Runs a job's work on the calling thread with a catalog connection named for that job alone,
 * turning any exception that escapes into the job's error. It also provides the status texts and
 * the helpers that hand closures to the user-interface thread. reading::run uses runJobHere on the
 * worker thread.
 */
#include "import/jobs.h"

#include "catalog/Unit_dm.h"

#include <QAtomicInteger>
#include <QMetaObject>

#include <exception>

namespace {
// Each job takes the next number, so no two connection names clash across threads.
QAtomicInteger<int> g_connSeq;
} // namespace

QString jobStatusText(int kind)
{
    switch (kind) {
    case JobImport: return QStringLiteral("正在导入数据字典信息");
    case JobExport: return QStringLiteral("正在导出");
    case JobSearch: return QStringLiteral("正在查询中");
    case JobInitLoad: return QStringLiteral("初始化");
    case JobConnectSource: return QStringLiteral("连接数据源");
    case JobImportDb: return QStringLiteral("分析数据库表结构");
    case JobCompare: return QStringLiteral("校对中");
    // Unknown kinds get an empty text.
    default: return QString();
    }
}

void JobSession::postToUi(QObject *receiver, std::function<void()> fn)
{
    if (!receiver)
        return;
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
}

void JobSession::runOnUi(QObject *receiver, std::function<void()> fn)
{
    if (!receiver)
        return;
    // On the receiver's own thread fn runs directly; a blocking queued call to one's own thread
    // would never return.
    if (receiver->thread() == QThread::currentThread())
        fn();
    else
        QMetaObject::invokeMethod(receiver, std::move(fn), Qt::BlockingQueuedConnection);
}

Result<void> runJobHere(JobControl &control, const JobWork &work)
{
    // Empty work succeeds without opening a connection.
    if (!work)
        return resultOk();
    const QString name = QStringLiteral("job-%1").arg(g_connSeq.fetchAndAddRelaxed(1));
    Result<void> outcome;
    {
        const Result<QSqlDatabase> db = catalog::openConnection(name);
        // When opening fails the work still runs, with an invalid database and the error text, and
        // must check them itself.
        JobSession session{db.value_or(QSqlDatabase()), db.error(), control};
        // Nothing may leave the worker thread as an exception: a failure is the job's outcome.
        try {
            work(session);
        } catch (const std::exception &e) {
            outcome = ResultError(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            outcome = ResultError(QStringLiteral("the job failed"));
        }
    }
    // The block above has ended, so no QSqlDatabase handle of this connection is alive when it is
    // closed by name.
    catalog::closeConnection(name);
    return outcome;
}

void reading::run() { m_outcome = runJobHere(m_control, m_work); }
