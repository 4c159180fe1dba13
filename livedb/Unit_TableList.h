#pragma once
// The window that lists a live database's tables with tick boxes, for the
// import of the ticked ones as a new model ("选择要导入字典的表").
#include "catalog/records.h"
#include "common/result.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

class DataSourcePanel;

namespace livedb {
class LiveSession;
}

// The import from the data source chosen in `sources` into the project: the
// checks of a chosen source and project, the table-list window, and the
// import of the ticked tables behind the waiting window. modelImported runs
// with the new model's id once it is in the catalog.
void importTablesFromDatabase(QWidget *owner, DataSourcePanel &sources, const QString &projectId,
                              const std::function<void(const QString &modelId)> &modelImported);

class TfrmTableList : public QDialog {
    Q_OBJECT
public:
    // The chosen tables, as listed (names as the database spells them); runs
    // the import and says why it failed. Called with at least one table.
    using ImportTables = std::function<void(const DBTableInfos &chosen)>;

    // session: the live connection the tables are listed from (on this thread).
    TfrmTableList(livedb::LiveSession &session, const QString &dbType, const QString &projectId, ImportTables import,
                  QWidget *owner = nullptr);

    QLineEdit *txtDbType;
    QLabel *projectId;
    QTreeWidget *tableList;
    QCheckBox *chkAll, *chkInverse;
    QPushButton *btnExec, *btnClose;
    QStatusBar *StatusBar_txl;

    void setImport(ImportTables import) { m_import = std::move(import); }
    // The ticked rows, top to bottom.
    DBTableInfos tickedTables() const;

public slots:
    void chkAllClick();
    void chkInverseClick();
    void setCountInfo();
    void btnExecClick();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Lists the database's tables (once, when the window first opens).
    void load();
    void FormActivate();

    livedb::LiveSession &m_session;
    ImportTables m_import;
    bool m_loaded = false;
};
