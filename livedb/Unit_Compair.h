#pragma once
// The comparison window "字典校对": compares tables of a dictionary with the
// database of the chosen data source behind the waiting window and shows the
// report; "IE浏览" opens the last report in the user's browser.
#include "common/result.h"
#include "livedb/livesession.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class DataSourcePanel;
class HtmlView;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;

// What a comparison window compares, set by whoever opens it.
struct CompareSettings {
    QString dbType;          // DB_TYPE of the chosen data source, as stored
    QString dictionaryTitle; // "字典(…)" or "字典"
    QString databaseTitle;   // "数据库(…)"
    QString singleTable;     // one table only (from a table page); empty: the tables below
    QString singleModelId;
    QStringList tables;      // the selected rows of the table list, top to bottom
    QString modelId;         // the model of the first selected row
    QStringList listCaptions; // every row of the table list
};

class TfrmCompair : public QDialog {
    Q_OBJECT
public:
    // A runner of the user-interface thread's connection to the source (for
    // the Oracle privilege probes); the comparison itself reads over a
    // connection of its own on the worker thread.
    using ProbeRunner = std::function<Result<livedb::QueryRunner *>()>;

    TfrmCompair(const CompareSettings &settings, const livedb::DataSourceDef &source, ProbeRunner probe,
                QWidget *owner = nullptr);

    HtmlView *WebBrowser_project;
    QRadioButton *rbPDM, *rbDB;
    QPushButton *Button4, *Button3, *Button2;
    QCheckBox *CBSQL, *CBDEL, *cbLost;
    QStatusBar *StatusBar_txl;

    // The report of the last comparison of this run; empty before the first.
    static QString reportPath();

public slots:
    void FormActivate();
    void rbPDMClick();
    void rbDBClick();
    void CBSQLClick();
    void CBDELClick();
    void Button4Click();
    void Button3Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // When the database is the standard no statements are written; when the
    // dictionary is, no list of the database's other tables.
    void applyOptionRules();

    CompareSettings m_settings;
    livedb::DataSourceDef m_source;
    ProbeRunner m_probe;
    bool m_activated = false;
};

// "字典和数据库校对" of the table list: the selected rows of `tableList` (the
// row's model id is its Qt::UserRole data), named after the tree's selected
// node (treeCaption) or, without one, a single search row's model file.
void compareSelectedTables(QWidget *owner, DataSourcePanel &sources, QTreeWidget *tableList, const QString &treeCaption);
// The page command "compair_table": the one table of a page.
void compareOneTable(QWidget *owner, DataSourcePanel &sources, QTreeWidget *tableList, const QString &modelId,
                     const QString &table);
