#pragma once
// The rows of the data browser's grid. A statement runs on a worker thread
// with a session of its own (a connection is used only on the thread that
// opened it); the first page of rows comes back with the run, further pages
// when the view asks for them as the user scrolls, each fetched by the worker
// on demand, so that a result of any size costs only what was looked at. A
// running statement can be cancelled and stops at the time-out; the grid is
// read-only.
#include "livedb/livesession.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QMetaType>
#include <QStringList>
#include <QThread>
#include <QVariantList>

#include <memory>

namespace livedb {

class StatementCanceller;
class QueryWorker;

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr);
    ~QueryModel() override;

    // The source the worker connects to (at its first statement).
    void setSource(const DataSourceDef &source);
    // How long a statement (or the fetch of a page) may run; 10 s by default.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // Rows fetched at a time.
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }

    // Starts a statement: with select, its rows replace the grid's; otherwise
    // it changes rows and the grid is emptied. runFinished() follows.
    void run(const QString &sql, const QVariantList &binds, bool select);
    bool isRunning() const { return m_running; }
    // Stops the running statement (or page fetch); its run fails as cancelled.
    void cancel();
    // Empties the grid and ends the open result.
    void clear();

    // Of the last finished run.
    QString sql() const { return m_sql; }
    QVariantList binds() const { return m_binds; }
    bool hasResult() const { return m_hasResult; }
    bool atEnd() const { return m_atEnd; }
    qint64 affectedRows() const { return m_affected; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    QStringList fieldNames() const { return m_fields; }
    QList<QMetaType> fieldTypes() const { return m_types; }
    // The raw value of a cell (a null QVariant for NULL).
    QVariant value(int row, int column) const;

    // Captions: the field names until set otherwise.
    QString caption(int column) const { return m_captions.value(column); }
    QStringList captions() const { return m_captions; }
    void setCaption(int column, const QString &caption);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

signals:
    // The run ended: its first rows (or the affected count) are here, or it
    // failed with the database's message or as cancelled or timed out.
    void runFinished(bool ok, const QString &error);
    // A page came in (or the end of the result was reached); error when its fetch failed.
    void rowsFetched(const QString &error);

private:
    friend class QueryWorker;
    void ensureWorker();
    void onRunDone(quint64 id, bool ok, const QString &error, const QStringList &fields, const QList<QMetaType> &types,
                   const QList<QVariantList> &rows, bool atEnd, qint64 affected);
    void onPage(quint64 id, const QList<QVariantList> &rows, bool atEnd, const QString &error);

    DataSourceDef m_source;
    int m_timeoutMs = 10000;
    int m_pageSize = 500;
    QThread m_thread;
    QueryWorker *m_worker = nullptr;
    std::shared_ptr<StatementCanceller> m_canceller;
    quint64 m_runId = 0;
    bool m_running = false;
    bool m_fetching = false;
    QElapsedTimer m_clock;

    QString m_sql;
    QVariantList m_binds;
    bool m_hasResult = false;
    bool m_atEnd = true;
    qint64 m_affected = 0;
    qint64 m_elapsedMs = 0;
    QStringList m_fields;
    QList<QMetaType> m_types;
    QStringList m_captions;
    QList<QVariantList> m_rows;
};

} // namespace livedb
