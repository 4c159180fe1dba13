#pragma once
// The CREATE TABLE script window: dialect, drop, comments and the Oracle
// storage clause for the tables it was opened with; the script can be edited,
// copied and saved.
#include <QDialog>

#include "scripts/scriptgen.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmSQL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSQL(QList<TableSQL> tables, QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;
    QCheckBox *chkDrop = nullptr, *chkTblDesc = nullptr, *chkFieldDesc = nullptr, *chkOracle = nullptr;
    QLineEdit *tablespace = nullptr, *initial = nullptr, *next = nullptr, *pctfree = nullptr, *pctused = nullptr;
    QLineEdit *initrans = nullptr, *maxtrans = nullptr, *pctincrease = nullptr, *minextents = nullptr,
              *maxextents = nullptr;
    QComboBox *initialCombo = nullptr, *nextcombo = nullptr;
    QCheckBox *Unlimited = nullptr;
    QPlainTextEdit *memo_SQL = nullptr;
    QPushButton *Button4 = nullptr, *Button1 = nullptr, *Button3 = nullptr, *Button2 = nullptr;

    // The choices as the controls hold them now.
    CreateTableOptions options() const;

public slots:
    void FormActivate();
    void ComboBox1Change();
    void chkTblDescClick();
    void chkFieldDescClick();
    void chkOracleClick();
    void UnlimitedClick();
    void Button4Click();
    void Button1Click();
    void Button3Click();
    void Button2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

private:
    void applyRules();
    void enableStorageFields();
    QList<TableSQL> m_tables;
    bool m_preselected = false;
};

// What both script windows share.
namespace scriptwindow {
// Asks for the year/month of a table name; cancelling answers the name itself.
QString askTableName(const QString &tableName);
// Escape anywhere closes the window; Ctrl+A in the script selects all of it.
// True when the event was handled.
bool handleKey(QDialog *window, QPlainTextEdit *script, QObject *watched, QEvent *event);
// The script area: editable, both scroll bars, no wrapping.
QPlainTextEdit *makeScriptArea(QDialog *window);
// A button named as its member; Enter in the script never presses it.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption);
// Puts the window's event filter on every control it holds.
void watchKeys(QDialog *window);
// Selects the whole script, puts it on the clipboard and focuses it.
void copyAll(QPlainTextEdit *script);
// "没有生成SQL脚本!" for an empty script; else asks for a file (proposing proposedName) and writes the script.
void saveAs(QPlainTextEdit *script, const QString &proposedName);
} // namespace scriptwindow
