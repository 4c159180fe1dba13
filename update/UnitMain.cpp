/*
 * Runs the updater window. Once the window first shows, FormActivate reads the local list, fetches
 * the published list from the URL in the local header, and compares versions. If they differ, it
 * lists the files to fetch and enables the upgrade button. The button starts a downthread whose
 * signals update rows by index. When the thread finishes after a successful run, m_finished is
 * set, and Timer1, which polls every 300 ms, reports and closes the window. Every close sets the
 * shared m_cancel flag and waits for the worker, so no thread outlives the window.
 */
#include "update/UnitMain.h"

#include "common/apppaths.h"
#include "common/prompter.h"
#include "common/settingsstore.h"
#include "update/BindStatusCallback.h"
#include "update/updateplan.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kUpToDate = QStringLiteral("该应用程序已经是最新版本,不需要进行升级!");
const QString kConnectFailed = QStringLiteral("连接服务器失败(可能是未连接到网络或者其他其他原因)!");
const QString kDone = QStringLiteral("已经更新完毕,请重新启动该应用程序!");
const QString kFailed = QStringLiteral("下载失败");
} // namespace

// ---- the download worker ---------------------------------------------------------------

downthread::downthread(QList<Job> jobs, QString programDir, QString localListPath, QByteArray publishedList,
                       std::atomic<bool> *cancel, QObject *parent)
    : QThread(parent), m_jobs(std::move(jobs)), m_programDir(std::move(programDir)),
      m_localListPath(std::move(localListPath)), m_publishedList(std::move(publishedList)), m_cancel(cancel)
{
}

void downthread::run()
{
    // With nothing to fetch, the run counts as a success but writes no list.
    if (m_jobs.isEmpty()) {
        allSucceeded = true;
        return;
    }
    // Cancellation stops the loop before the next file. A file already in progress is aborted by
    // downloadFile's own 100 ms poll of the same flag.
    for (int i = 0; i < m_jobs.size() && !m_cancel->load(); ++i) {
        currentIndex = i;
        const Job &job = m_jobs.at(i);
        // An entry that would land outside the program folder is never fetched.
        const Result<QString> target = downloadTarget(m_programDir, job.file);
        // When the target is refused, that refusal becomes the file's result and is reported as a
        // failure without any network access.
        Result<void> done = target ? resultOk() : Result<void>(ResultError(target.error()));
        if (target) {
            // The callback lives only for this file. Its signal crosses to the window's thread, so
            // the row update runs there.
            TBindStatusCallback callback([this, i](qint64 bytes) { emit progress(i, bytes); });
            DownloadOptions options;
            options.sha256 = job.file.sha256;
            options.callback = &callback;
            options.cancel = m_cancel;
            done = downloadFile(QUrl(job.source), *target, options);
        }
        if (!done)
            allSucceeded = false;
        emit fileFinished(i, bool(done), done.error());
    }
    // Skipped after any failure or cancel, so the old local list keeps the unfetched files listed
    // as different for the next run.
    if (allSucceeded && !m_cancel->load()) {
        // Every file arrived: the published list, as read at the start, becomes the local one.
        currentIndex = 999;
        const Result<void> written = writeFileWhole(m_localListPath, m_publishedList);
        if (!written)
            listError = written.error();
    }
}

// ---- the window --------------------------------------------------------------------------

Tfrm_main::Tfrm_main(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(QStringLiteral("自动更新"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(64, 64));
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    listV = new QTreeWidget(this);
    listV->setObjectName(QStringLiteral("listV"));
    listV->setRootIsDecorated(false);
    listV->setSelectionBehavior(QAbstractItemView::SelectRows);
    listV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listV->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    listV->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("文件大小"), QStringLiteral("进度"),
                            QStringLiteral("备注")});
    listV->setColumnWidth(ColName, 120);
    listV->setColumnWidth(ColSize, 100);
    listV->setColumnWidth(ColProgress, 80);
    listV->setColumnWidth(ColRemark, 110);
    listV->headerItem()->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
    listV->headerItem()->setTextAlignment(ColProgress, Qt::AlignRight | Qt::AlignVCenter);

    Label1 = new QLabel(QStringLiteral("<a href=\"#\">本次升级说明</a>"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setTextInteractionFlags(Qt::NoTextInteraction);
    Label1->installEventFilter(this);

    OkButton = new QPushButton(QStringLiteral("现在升级"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    OkButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OkButton, &QPushButton::clicked, this, &Tfrm_main::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &Tfrm_main::CancelButtonClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_main::Timer1Timer);

    auto *body = new QHBoxLayout;
    body->addWidget(Image1);
    body->addWidget(listV, 1);
    auto *foot = new QHBoxLayout;
    foot->addWidget(Label1);
    foot->addStretch(1);
    foot->addWidget(OkButton);
    foot->addWidget(CancelButton);
    auto *v = new QVBoxLayout(this);
    v->addLayout(body, 1);
    v->addLayout(foot);
    resize(560, 300);
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    m_localListPath = localUpdateListPath();
    // Started at once but idle until m_finished is set, either by a completed download or by the
    // up-to-date path, which also stops it.
    Timer1->start();
}

Tfrm_main::~Tfrm_main() { stopDownloads(); }

void Tfrm_main::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_activated) {
        m_activated = true;
        // Deferred to the event loop, so showEvent returns and the window appears before the
        // blocking fetch and any message box.
        QTimer::singleShot(0, this, &Tfrm_main::FormActivate);
    }
}

bool Tfrm_main::eventFilter(QObject *watched, QEvent *event)
{
    // The label's link has text interaction turned off, so a left-button release on the label
    // stands in for the click and is consumed here.
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Label1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Tfrm_main::FormActivate()
{
    // m_finished and m_checkSucceeded are checked again after the header read, which may itself
    // have closed the window.
    if (!readListHeader() || m_finished || !m_checkSucceeded)
        return;
    buildDownloadList();
    OkButton->setEnabled(true);
}

bool Tfrm_main::readListHeader()
{
    const Result<UpdateList> local = readUpdateList(m_localListPath);
    // Each step runs only if the one before it worked: the fetch needs a local DTL header, and
    // parsing needs fetched bytes. Any gap ends up in the single connect-failed branch.
    const Result<QByteArray> published =
        local && local->hasDtl ? fetchUpdateDocument(local->header.url) : Result<QByteArray>(ResultError(QString()));
    const Result<UpdateList> remote = published ? parseUpdateList(*published) : Result<UpdateList>(ResultError(QString()));
    if (!local || !local->hasDtl || !remote || !remote->hasDtl) {
        m_checkSucceeded = false;
        appMessageBox(kConnectFailed, msgbox::IconInformation);
        close();
        return false;
    }
    m_url = local->header.url;
    m_downloadDir = local->header.downloadDir;
    // With no download_memo in the local header, the notes address falls back to updatememo.html
    // under makerUrl().
    m_downloadMemo = local->header.hasDownloadMemo ? local->header.downloadMemo
                                                   : makerUrl() + QStringLiteral("updatememo.html");
    m_localVersion = local->header.ver;
    m_remoteVersion = remote->header.ver;
    // The published list is used as read here, for the plan and as the new
    // local list, so that what is applied is what was listed.
    m_publishedBytes = *published;
    m_localFiles = local->files;
    m_remoteFiles = remote->files;
    m_checkSucceeded = true;
    // Versions are compared as plain strings, so "1.0" and "1.00" count as different and lead to
    // an update.
    if (m_localVersion == m_remoteVersion) {
        m_finished = true;
        Timer1->stop();
        appMessageBox(kUpToDate, msgbox::IconInformation);
        close();
        return false;
    }
    return true;
}

void Tfrm_main::buildDownloadList()
{
    listV->clear();
    // Row i of listV is m_listed[i], and the worker's signal indices are matched to rows on that
    // basis.
    m_listed = ::buildDownloadList(m_remoteFiles, m_localFiles);
    for (const UpdateFile &f : std::as_const(m_listed)) {
        const Result<QString> kb = sizeInKb(f.size);
        auto *item = new QTreeWidgetItem(listV);
        item->setText(ColName, f.name);
        // A size that sizeInKb cannot convert shows as "? KB".
        item->setText(ColSize, (kb ? *kb : QStringLiteral("?")) + QStringLiteral(" KB"));
        item->setText(ColProgress, QStringLiteral("0%"));
        item->setText(ColRemark, QString());
        item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(ColProgress, Qt::AlignRight | Qt::AlignVCenter);
    }
}

void Tfrm_main::OkButtonClick()
{
    // The worker is kept after it finishes, so only one run can happen per window.
    if (m_thread)
        return;
    OkButton->setEnabled(false);
    QList<downthread::Job> jobs;
    for (const UpdateFile &f : std::as_const(m_listed))
        jobs << downthread::Job{f, downloadSource(m_downloadDir, f)};
    m_thread = new downthread(jobs, apppaths::programDir(), m_localListPath, m_publishedBytes, &m_cancel, this);
    connect(m_thread, &downthread::progress, this, &Tfrm_main::showProgress);
    connect(m_thread, &downthread::fileFinished, this, &Tfrm_main::fileFinished);
    // hadJobs is captured at click time. m_finished is set only when at least one file was
    // fetched, all succeeded, and nothing was cancelled.
    connect(m_thread, &QThread::finished, this, [this, hadJobs = !jobs.isEmpty()] {
        if (hadJobs && m_thread->allSucceeded && !m_cancel)
            m_finished = true;
    });
    m_thread->start();
}

void Tfrm_main::showProgress(int index, qint64 bytesReceived)
{
    if (index < 0 || index >= listV->topLevelItemCount() || index >= m_listed.size())
        return;
    const QString text = progressText(bytesReceived, m_listed.at(index).size);
    // An empty text from progressText leaves the previous percentage on screen.
    if (!text.isEmpty())
        listV->topLevelItem(index)->setText(ColProgress, text);
}

void Tfrm_main::fileFinished(int index, bool ok, const QString &why)
{
    QTreeWidgetItem *item = listV->topLevelItem(index);
    if (!item)
        return;
    // A failed file goes back to 0% with kFailed in the remark column, and the tooltip keeps the
    // actual reason.
    item->setText(ColProgress, ok ? QStringLiteral("100%") : QStringLiteral("0%"));
    item->setText(ColRemark, ok ? QString() : kFailed);
    item->setToolTip(ColRemark, why);
}

void Tfrm_main::Timer1Timer()
{
    if (!m_finished)
        return;
    // Repaints before the modal message box blocks, so the last progress figures are visible
    // behind it.
    listV->viewport()->update();
    Timer1->stop();
    // Safe to read here because m_finished is only set from the thread's finished signal. A
    // non-empty listError means the files arrived but the old list remains.
    const QString listError = m_thread ? m_thread->listError : QString();
    if (listError.isEmpty())
        appMessageBox(kDone, msgbox::IconInformation);
    else
        appMessageBox(QStringLiteral("文件已经下载完毕,但更新列表未能保存(") + listError
                          + QStringLiteral("),下次升级时将再次下载这些文件。请重新启动该应用程序!"),
                      msgbox::IconInformation);
    close();
}

void Tfrm_main::CancelButtonClick() { close(); }

void Tfrm_main::Label1Click() { shellOpenLink(m_downloadMemo); }

void Tfrm_main::stopDownloads()
{
    if (!m_thread)
        return;
    // Waits until run() returns, which takes at most one cancel poll of the current download. A
    // second call returns at once because the thread has already finished.
    m_cancel = true;
    m_thread->wait();
}

void Tfrm_main::closeEvent(QCloseEvent *e)
{
    // Runs for every close, including those from the message paths and the Cancel button, so
    // leaving mid-download cancels it. Files already committed stay replaced.
    stopDownloads();
    QWidget::closeEvent(e);
}
