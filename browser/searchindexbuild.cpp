/*
 * Indexes the catalog on a low-priority thread, so the window stays responsive. A 250 ms timer
 * polls the shared JobControl for done/total counts. When the thread finishes, its handler clears
 * the status, emits finished and reruns a start() that was asked for meanwhile.
 */
#include "browser/searchindexbuild.h"

#include "catalog/searchindex.h"

#include <QTimer>

#include <utility>

SearchIndexBuild::SearchIndexBuild(StatusFn status, QObject *parent) : QObject(parent), m_status(std::move(status))
{
    m_timer = new QTimer(this);
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &SearchIndexBuild::showProgress);
}

SearchIndexBuild::~SearchIndexBuild() { stop(); }

bool SearchIndexBuild::isRunning() const { return m_thread && m_thread->isRunning(); }

void SearchIndexBuild::start()
{
    if (m_thread) {
        // A start() arriving after stop() asked for cancelling is not queued again.
        m_again = !m_control.cancelRequested();
        return;
    }
    // Resets the counts so showProgress shows nothing of an earlier build.
    m_control.reportProgress(0, 0);
    m_thread = new reading(
        [this](JobSession &s) {
            (void)catalog::buildSearchIndex(
                s.catalog, [&s](int done, int total) { s.progress(done, total); }, &s.control.cancelFlag());
        },
        m_control, this);
    connect(m_thread, &QThread::finished, this, [this] {
        m_timer->stop();
        m_thread->deleteLater();
        m_thread = nullptr;
        if (m_status)
            m_status(QString());
        emit finished();
        if (std::exchange(m_again, false))
            start();
    });
    m_thread->start(QThread::LowPriority);
    m_timer->start();
}

void SearchIndexBuild::stop()
{
    m_again = false;
    if (!m_thread)
        return;
    m_control.requestCancel();
    m_thread->wait();
}

void SearchIndexBuild::showProgress()
{
    const qint64 total = m_control.total();
    // Before the first count arrives, total is zero and no text is shown.
    if (m_status && total > 0)
        m_status(QStringLiteral("正在为搜索建立索引(%1/%2个模型)...").arg(m_control.done()).arg(total));
}
