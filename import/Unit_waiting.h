#pragma once
// The waiting window: a small borderless window shown modally while a long
// job runs on the worker thread. It closes as soon as the job has ended.
#include <QDialog>

class QLabel;
class QTimer;
class reading;

class Tfrm_waiting : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_waiting(QWidget *owner);
    ~Tfrm_waiting() override;

    QLabel *label_status = nullptr;
    QLabel *labelTitle = nullptr;
    QLabel *imageLogo = nullptr;
    QLabel *imageStrip = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override {} // Escape does not stop a job

private:
    void FormActivate();
    void Timer1Timer();
    void advanceStrip();
    bool m_started = false;
    int m_stripPhase = 0;
    QTimer *m_stripTimer = nullptr;
    reading *m_thread = nullptr;
};

// Sets the job's kind and texts, shows the waiting window owned by `owner`
// and returns when the job has ended.
void runJobModal(QWidget *owner, int kind, const QString &text1 = {}, const QString &text2 = {},
                 const QString &text3 = {}, const QString &text4 = {});
