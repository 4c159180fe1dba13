#pragma once
// The data-source box of the main window ("数据源设置"): the list of
// configured sources with its two command items, and the one live connection
// the live-database tools use. Choosing a source connects to it behind the
// waiting window; "[关闭连接]" disconnects; "[设置..]" opens the options on
// their data-source page.
#include "common/result.h"
#include "livedb/livesession.h"

#include <QGroupBox>

#include <memory>

class QComboBox;

class DataSourcePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit DataSourcePanel(QWidget *parent = nullptr);
    ~DataSourcePanel() override;

    QComboBox *const comboDB;

    // The source the list shows, connected; false after "[关闭连接]", a failed
    // connect or before any choice.
    bool isConnected() const { return m_connected; }
    // The connected source (with its password for this run).
    const livedb::DataSourceDef &source() const { return m_source; }
    // A session of the connected source on this (the user-interface) thread,
    // opened on first use; why not when none is connected or it fails.
    [[nodiscard]] Result<livedb::LiveSession *> session();

public slots:
    // Rebuilds the list: the sources' names in name order, "[关闭连接]",
    // "[设置..]"; nothing chosen. An open connection stays open.
    void fillDbSrcCombo();
    // The same with names already read.
    void showSourceNames(const QStringList &names);
    // Disconnects the live connection.
    void closeConnection();
    // A picked item: the command items act, a source is connected.
    void comboDBClick();
    void comboDBChange();

signals:
    void connectionChanged(bool connected);

private:
    bool m_connected = false;
    livedb::DataSourceDef m_source;
    std::unique_ptr<livedb::LiveSession> m_session;
};
