#include "import/jobs.h"

#include "catalog/Unit_dm.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_registryLock;
QHash<int, JobFn> &registry()
{
    static QHash<int, JobFn> r;
    return r;
}
QAtomicInteger<int> g_connSeq;
} // namespace

JobParams &jobParams()
{
    static JobParams p;
    return p;
}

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
    default: return QString();
    }
}

void JobContext::postToUi(QObject *receiver, std::function<void()> fn)
{
    if (!receiver)
        return;
    QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
}

void JobContext::runOnUi(QObject *receiver, std::function<void()> fn)
{
    if (!receiver)
        return;
    if (receiver->thread() == QThread::currentThread())
        fn();
    else
        QMetaObject::invokeMethod(receiver, std::move(fn), Qt::BlockingQueuedConnection);
}

void registerJob(int kind, JobFn fn)
{
    QMutexLocker lock(&g_registryLock);
    registry().insert(kind, std::move(fn));
}

void unregisterJob(int kind)
{
    QMutexLocker lock(&g_registryLock);
    registry().remove(kind);
}

bool hasJob(int kind)
{
    QMutexLocker lock(&g_registryLock);
    return registry().contains(kind);
}

void runCurrentJob()
{
    JobParams &p = jobParams();
    p.jobDone = 0;
    JobFn fn;
    {
        QMutexLocker lock(&g_registryLock);
        fn = registry().value(p.jobKind);
    }
    if (fn) {
        const QString name = QStringLiteral("job-%1").arg(g_connSeq.fetchAndAddRelaxed(1));
        {
            JobContext ctx;
            ctx.params = &p;
            ctx.db = catalog::openConnection(name, &ctx.dbError);
            try {
                fn(ctx);
            } catch (...) {
                // A failing job ends quietly; the waiting window closes all the same.
            }
        }
        catalog::closeConnection(name);
    }
    p.jobDone = 1;
}

void reading::run() { runCurrentJob(); }
