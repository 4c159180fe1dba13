#pragma once
// The Oracle comment script window: COMMENT ON statements for the tables
// selected in the main window's list, one per table or one per column.
#include <QDialog>

#include "scripts/scriptgen.h"

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TfrmSQLOracle : public QDialog {
    Q_OBJECT
public:
    // selectedRows is read at each generation and save; treeNodeText is the text
    // of the project tree's selected node, from which a save proposes its file name.
    TfrmSQLOracle(CommentMode mode, std::function<QList<TableSQL>()> selectedRows, QString treeNodeText,
                  QWidget *parent = nullptr);

    QPlainTextEdit *memo_SQL = nullptr;
    QPushButton *Button4 = nullptr, *Button5 = nullptr, *Button3 = nullptr, *Button2 = nullptr;

public slots:
    void Button4Click();
    void Button5Click();
    void Button3Click();
    void Button2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CommentMode m_mode;
    std::function<QList<TableSQL>()> m_selectedRows;
    QString m_treeNodeText;
};
