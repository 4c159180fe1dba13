#pragma once
// The "定位" dialog: jumps in the main window's table list to the first table
// whose name starts with the typed text, and moves the selection with the
// arrow keys while the focus stays in the dialog.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class TfrmTableFind : public QDialog {
    Q_OBJECT
public:
    // list: the table list (column 0 holds the table name); not owned.
    explicit TfrmTableFind(QTreeWidget *list, QWidget *parent = nullptr);

    // The locate rule on a table list: deselects the first selected row, then
    // selects the first row whose name starts with typed (upper-cased) and
    // scrolls it into view. Nothing is opened. Returns the row selected, or -1.
    static int locateInList(QTreeWidget *list, const QString &typed);
    // Moves the selection one row up (step -1) or down (step 1), staying
    // inside the list; without a selection row 0 is selected first.
    static void stepInList(QTreeWidget *list, int step);

signals:
    // "定位" was pressed (or Enter typed): the table list's click action should
    // run on the rows now selected.
    void tableChosen();

public slots:
    void tableNameChange(const QString &text);
    void Button1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTreeWidget *m_list;
    QLineEdit *tableName = nullptr;
    QPushButton *Button1 = nullptr;
};
