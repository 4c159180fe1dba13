#pragma once
// The table data browser: the rows of one dictionary table as they stand in
// the live database, ad-hoc SQL against it, each result column's dictionary
// entry, a query by one column, and exports of the result (INSERT scripts,
// xls, xlsx, txt, csv, htm, rtf). Statements run on a worker thread of the
// grid's model; the grid is read-only.
#include "livedb/databrowser.h"
#include "livedb/gridexport.h"
#include "livedb/livesession.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class QTabWidget;
class QToolButton;

namespace livedb {
class QueryModel;
}

class TfrmViewTableData : public QDialog {
    Q_OBJECT
public:
    // pdmId and tableName: the table as the catalog holds it; source: the
    // main window's connected data source (its DB_TYPE decides the dialect).
    TfrmViewTableData(const QString &pdmId, const QString &tableName, const livedb::DataSourceDef &source,
                      QWidget *parent = nullptr);
    ~TfrmViewTableData() override;

    // The grid's rows (for tests and the exports).
    livedb::QueryModel *gridModel() const { return m_model; }
    // The statement's time-out (10 s unless a test shortens it).
    void setTimeoutMs(int ms);
    // The table name statements use (the catalog's, or the one typed at set-up).
    QString workingTableName() const { return m_workName; }

    QTabWidget *PageControl1;
    QPlainTextEdit *MemoSQL;
    QPushButton *btnExec, *btnClose, *btnCancel;
    QLabel *labelKeys;
    QCheckBox *CheckBox1;
    QToolButton *btnExport;
    QMenu *popSQL;
    QAction *NInsertOracle, *NInsertSqlServer, *NExportXls, *NExportXlsx, *NExportTxt, *NExportCsv, *NExportHtm,
        *NExportRtf;
    QAction *NFirst, *NPrior, *NNext, *NLast;
    QTableView *DBGrid1;
    QStatusBar *StatusBar_txl;
    QLabel *statusPanel;
    QLineEdit *txtFieldname, *txtFieldDesc, *txtFieldType, *txtFieldLength;
    QPlainTextEdit *txtFieldMemo;
    QComboBox *combo_fieldName, *combobox_lj;
    QLineEdit *txtKey;
    QPushButton *Button1;

public slots:
    void btnExecClick();
    void btnCancelClick();
    void CheckBox1Click();
    void Button1Click();
    void combo_fieldNameChange();
    void exportInsertScript(const QString &targetType);
    void exportGrid(livedb::GridFormat format);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void buildLayout();
    void onRunFinished(bool ok, const QString &error);
    void onRowsFetched(const QString &error);
    // Shows one catalog column's entry in the five fields.
    void showFieldInfo(const QString &fieldName);
    void DBGrid1ColEnter(int column);
    void moveRow(int row);
    bool ensureResult();

    QString m_pdmId, m_tableName, m_workName;
    livedb::DataSourceDef m_source;
    livedb::ObjFieldDtls m_fields;
    livedb::QueryModel *m_model;
    livedb::BoundStatement m_fieldQuery; // the last field query, run bound while the editor shows it
    QString m_runKind;
    bool m_activated = false;
};

// Opens the browser modally for a table of the catalog on the connected
// source of the main window.
void openTableDataBrowser(QWidget *owner, const QString &pdmId, const QString &tableName,
                          const livedb::DataSourceDef &source);
