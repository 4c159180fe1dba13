#pragma once
// The project dialog "项目信息": name and remark of a new or renamed project,
// and the confirmation before a project is deleted.
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmProject : public QDialog {
    Q_OBJECT
public:
    // mode: 'A' add, 'M' modify, 'D' delete; projectId for 'M' and 'D'.
    TfrmProject(QChar mode, const QString &projectId, const QString &name, const QString &memo,
                QWidget *parent = nullptr);

    // Runs one project command on the catalog: 'A' shows the dialog for a new
    // project, 'M' shows it filled with the project's name and remark, 'D' asks
    // for confirmation and deletes. Returns true when the catalog changed.
    static bool run(QWidget *parent, QChar mode, const QString &projectId);

    QString projectId() const { return m_projectId; } // the new id after an insert
    QString projectName() const { return m_name; }
    QString projectMemo() const { return m_memo; }
    bool catalogChanged() const { return m_changed; }

public slots:
    void Cmd_OKClick();
    void Cmd_CANCELClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormActivate();
    void limitMemo();

    QLineEdit *editProjectName = nullptr;
    QPlainTextEdit *editProjectMemo = nullptr;
    QPushButton *Cmd_OK = nullptr;
    QPushButton *Cmd_CANCEL = nullptr;

    QChar m_mode;
    QString m_projectId, m_name, m_memo;
    bool m_changed = false;
};
