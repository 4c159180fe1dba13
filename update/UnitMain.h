#pragma once
// The updater: compares the local update list with the published one, lists
// the files that differ, downloads them into the program folder on "现在升级"
// and then makes the published list the local one.
#include "update/updatelist.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <QWidget>

#include <atomic>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// Downloads the listed files one after another, then (when all of them
// arrived) replaces the local list. Reports to the window by queued signals.
class downthread : public QThread {
    Q_OBJECT
public:
    struct Job {
        UpdateFile file;
        QString source;
    };
    downthread(QList<Job> jobs, QString programDir, QString localListPath, QByteArray publishedList,
               std::atomic<bool> *cancel, QObject *parent = nullptr);

    std::atomic<int> currentIndex{0}; // 999 while the list itself is written
    std::atomic<bool> allSucceeded{true};
    QString listError; // why the local list could not be replaced; read once finished

signals:
    void progress(int index, qint64 bytesReceived);
    void fileFinished(int index, bool ok, const QString &why);

protected:
    void run() override;

private:
    QList<Job> m_jobs;
    QString m_programDir;
    QString m_localListPath;
    QByteArray m_publishedList;
    std::atomic<bool> *m_cancel;
};

class Tfrm_main : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_main(QWidget *parent = nullptr);
    ~Tfrm_main() override;

    QLabel *Image1 = nullptr;
    QTreeWidget *listV = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QTimer *Timer1 = nullptr;

    // The list view's columns.
    enum Column { ColName, ColSize, ColProgress, ColRemark };

    // Reads both lists and fills the list view; ends the updater when it is up
    // to date or a list cannot be read. Runs once, when the window first shows.
    void FormActivate();
    void OkButtonClick();
    void CancelButtonClick();
    void Label1Click();

    // The remote entries shown, in the list view's order.
    const QList<UpdateFile> &listedFiles() const { return m_listed; }
    QString notesAddress() const { return m_downloadMemo; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // False when the updater ends here (up to date, or a list could not be read).
    bool readListHeader();
    void buildDownloadList();
    void showProgress(int index, qint64 bytesReceived);
    void fileFinished(int index, bool ok, const QString &why);
    void Timer1Timer();
    void stopDownloads();

    QString m_localListPath;
    QString m_url;
    QString m_downloadDir;
    QString m_downloadMemo;
    QString m_localVersion;
    QString m_remoteVersion;
    QByteArray m_publishedBytes;
    QList<UpdateFile> m_remoteFiles;
    QList<UpdateFile> m_localFiles;
    QList<UpdateFile> m_listed;
    bool m_checkSucceeded = false;
    bool m_activated = false;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancel{false};
    downthread *m_thread = nullptr;
};
