#pragma once
// Builds the search index of models that lack it (a catalog from before the
// index, or models another program wrote) behind the main window, one model at
// a time, telling its progress in the status bar. Searches meanwhile stay
// right: they scan the models not indexed yet.
#include "import/jobs.h"

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

class SearchIndexBuild : public QObject {
    Q_OBJECT
public:
    using StatusFn = std::function<void(const QString &)>;
    SearchIndexBuild(StatusFn status, QObject *parent = nullptr);
    ~SearchIndexBuild() override;

    // Starts building; asked while a build runs, builds once more after it
    // (models written meanwhile may not be among those it found).
    void start();
    // Stops after the model being indexed and waits for it.
    void stop();
    bool isRunning() const;

signals:
    void finished();

private:
    void showProgress();

    StatusFn m_status;
    JobControl m_control;
    reading *m_thread = nullptr;
    QTimer *m_timer = nullptr;
    bool m_again = false;
};
