/*
 * Builds a borderless waiting window and watches a job that runs on a worker thread. The first
 * show starts a reading thread that shares m_control with the window, along with two timers. The
 * thread's finished signal accepts the dialog, and a 500 ms poll does the same as a fallback. The
 * 80 ms timer animates the strip until the control reports a total, and from then on it drives the
 * progress bar. Cancelling only asks the job through m_control. Since exec() can end only through
 * accept, runJobModal reads the outcome after the job has finished.
 */
#include "import/Unit_waiting.h"

#include "common/apppaths.h"
#include "import/jobs.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {
// Steps of the progress bar: fine enough that a large file moves it visibly.
constexpr int kProgressSteps = 1000;

// The program's logo: a small table grid on a rounded card.
QPixmap logoPixmap()
{
    // The size 52 by 47 matches imageLogo's geometry.
    QPixmap pm(52, 47);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(1, 1, 50, 45), 6, 6);
    p.fillPath(card, QColor(0x2f, 0x6f, 0xb3));
    p.setPen(QPen(Qt::white, 1.5));
    p.fillRect(QRectF(9, 9, 34, 7), QColor(0xd8, 0xe8, 0xf8));
    // The header band fills y 9 to 16; the four lines fall at y 16, 23, 30 and 37, the last one on
    // the bottom edge of the 28-pixel-high outline.
    for (int row = 0; row < 4; ++row)
        p.drawLine(QPointF(9, 16 + row * 7), QPointF(43, 16 + row * 7));
    p.drawLine(QPointF(21, 9), QPointF(21, 37));
    p.drawRect(QRectF(9, 9, 34, 28));
    return pm;
}
} // namespace

// Without a frame there is no title-bar close button; the window closes only through accept.
Tfrm_waiting::Tfrm_waiting(QWidget *owner, int kind, JobWork work, bool cancellable)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_kind(kind), m_cancellable(cancellable),
      m_work(std::move(work))
{
    setObjectName(QStringLiteral("frm_waiting"));
    setModal(true);
    setFixedSize(262, 56);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Box);
    panel->setGeometry(0, 0, 262, 56);

    imageLogo = new QLabel(panel);
    imageLogo->setObjectName(QStringLiteral("Image1"));
    imageLogo->setGeometry(5, 5, 52, 47);
    imageLogo->setScaledContents(true);
    imageLogo->setPixmap(logoPixmap());

    labelTitle = new QLabel(appTitle(), panel);
    labelTitle->setObjectName(QStringLiteral("Label1"));
    QFont tf(QStringList{QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Micro Hei")});
    tf.setPixelSize(16);
    labelTitle->setFont(tf);
    labelTitle->move(70, 6);
    labelTitle->adjustSize();

    label_status = new QLabel(panel);
    label_status->setObjectName(QStringLiteral("label_status"));
    QFont sf(QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    sf.setPixelSize(12);
    label_status->setFont(sf);
    label_status->setAlignment(Qt::AlignCenter);
    label_status->move(70, 24);

    imageStrip = new QLabel(panel);
    imageStrip->setObjectName(QStringLiteral("Image2"));
    imageStrip->setGeometry(64, 37, 193, 13);

    // Same place and size as the strip; shown instead of it while the job
    // reports how far it is.
    progressBar = new QProgressBar(panel);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(imageStrip->geometry());
    progressBar->setRange(0, kProgressSteps);
    progressBar->setTextVisible(false);
    progressBar->hide();

    // A cancellable job gives up the right end of the strip to its cancel button.
    btnCancel = new QToolButton(panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setText(QStringLiteral("取消"));
    btnCancel->setAutoRaise(true);
    btnCancel->setFont(sf);
    btnCancel->setGeometry(221, 34, 36, 19);
    btnCancel->setVisible(cancellable);
    connect(btnCancel, &QToolButton::clicked, this, &Tfrm_waiting::cancelJob);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_waiting::Timer1Timer);
    m_stripTimer = new QTimer(this);
    m_stripTimer->setInterval(80);
    connect(m_stripTimer, &QTimer::timeout, this, &Tfrm_waiting::advanceStrip);
    // One call up front gives the strip a pixmap before the first timer tick.
    advanceStrip();

    if (owner) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

Tfrm_waiting::~Tfrm_waiting()
{
    // Waits for a running job to end before deleting its thread, so destroying the window blocks
    // until then.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void Tfrm_waiting::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // showEvent can arrive again, for example after the window is restored; the flag keeps a
    // second thread from starting.
    if (!m_started) {
        m_started = true;
        FormActivate();
    }
}

const Result<void> &Tfrm_waiting::outcome() const
{
    // Static, so the returned reference stays valid; it is given while no thread exists or the
    // thread has not finished.
    static const Result<void> notRun = ResultError(QStringLiteral("the job did not run"));
    return m_thread && m_thread->isFinished() ? m_thread->outcome() : notRun;
}

void Tfrm_waiting::reject()
{
    // Escape and any other reject never close the window; the job has to end first.
    if (m_cancellable)
        cancelJob();
}

void Tfrm_waiting::cancelJob()
{
    if (!m_cancellable)
        return;
    // Only a request: the window stays until the job itself stops, and disabling the button
    // prevents a repeated request.
    m_control.requestCancel();
    btnCancel->setEnabled(false);
}

void Tfrm_waiting::FormActivate()
{
    label_status->setText(jobStatusText(m_kind));
    label_status->adjustSize();
    // Centred under the title.
    const int left = int(std::lround(labelTitle->width() / 2.0)) + labelTitle->x()
        - int(std::lround(label_status->width() / 2.0));
    label_status->move(left, label_status->y());
    label_status->repaint();
    imageStrip->repaint();

    m_thread = new reading(m_work, m_control);
    // Close the moment the job ends: a batch of many jobs must not wait for a timer tick each.
    connect(m_thread, &QThread::finished, this, [this] { accept(); }, Qt::QueuedConnection);
    Timer1->start();
    m_stripTimer->start();
    m_thread->start();
}

void Tfrm_waiting::Timer1Timer()
{
    if (m_thread && m_thread->isFinished())
        accept();
}

bool Tfrm_waiting::showProgress()
{
    const qint64 total = m_control.total();
    if (total <= 0)
        return false;
    // done is clamped to 0..total and multiplied in qint64 before dividing: with total 2000 and
    // done 500 the bar shows 500 * 1000 / 2000 = 250 of 1000.
    const qint64 done = qBound<qint64>(0, m_control.done(), total);
    progressBar->setValue(int(done * kProgressSteps / total));
    if (!progressBar->isVisible()) {
        progressBar->setGeometry(imageStrip->geometry());
        imageStrip->hide();
        progressBar->show();
    }
    return true;
}

void Tfrm_waiting::advanceStrip()
{
    if (showProgress())
        return;
    // A cancellable strip ends at 64 + 153 = 217, short of the cancel button at x 221; otherwise
    // it ends at 64 + 193 = 257.
    const int width = m_cancellable ? 153 : 193;
    if (imageStrip->width() != width)
        imageStrip->resize(width, imageStrip->height());
    QPixmap pm(width, 13);
    pm.fill(QColor(0xee, 0xf3, 0xf9));
    QPainter p(&pm);
    p.setPen(QColor(0x9f, 0xb8, 0xd6));
    p.drawRect(0, 0, width - 1, 12);
    for (int i = 0; i < 5; ++i) {
        // Each tick moves every block 6 pixels, and the blocks start 14 pixels apart. The modulus
        // wraps a block after it leaves the right edge, and the -12 brings it back in from the
        // left. With width 193 and phase 0 the blocks are at -12, 2, 16, 30 and 44.
        const int x = (m_stripPhase * 6 + i * 14) % (width + 17) - 12;
        // Higher i is lighter, so the blocks grow lighter towards the right.
        p.fillRect(x, 2, 10, 9, QColor(0x2f, 0x6f, 0xb3).lighter(100 + i * 20));
    }
    ++m_stripPhase;
    imageStrip->setPixmap(pm);
}

Result<void> runJobModal(QWidget *owner, int kind, JobWork work, bool cancellable)
{
    // The window lives on the stack; exec() returns only after accept, that is, once the thread
    // has finished.
    Tfrm_waiting w(owner, kind, std::move(work), cancellable);
    w.exec();
    return w.outcome();
}
