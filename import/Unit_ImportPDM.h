#pragma once
// The import-source dialog: import from a model file, or help for those who
// have no model file yet.
#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;

class TfrmImportPDM : public QDialog {
    Q_OBJECT
public:
    // chooseFiles runs the main window's file import (its menu entry "打开*.pdm数据字典文件");
    // fromDatabase its import from the chosen data source.
    TfrmImportPDM(QWidget *owner, std::function<void()> chooseFiles, std::function<void()> fromDatabase = {});

    QGroupBox *GroupBoxPdm = nullptr;
    QToolButton *btnFile = nullptr;
    QLabel *labelFile = nullptr;
    QGroupBox *GroupBoxNoPdm = nullptr;
    QToolButton *btnReverse = nullptr;
    QLabel *labelReverse = nullptr;
    QToolButton *btnFromDb = nullptr;
    QLabel *labelFromDb = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void btnFileClick();
    void btnReverseClick();
    void btnFromDbClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_chooseFiles;
    std::function<void()> m_fromDatabase;
};
