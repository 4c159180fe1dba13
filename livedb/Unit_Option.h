#pragma once
// The options window "选项": the tool page (the paths of PL/SQL Developer and
// PowerDesigner, saved to the per-user settings) and the data-source page,
// chosen in the tree on the left.
#include <QDialog>

#include <functional>

class DataSourceForm;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOption(QWidget *parent = nullptr);

    // The page the window shows when it opens: "数据源设置" for the source
    // list's "[设置..]", empty (the tool page) for the menu item "选项". Kept
    // until it is set again.
    static void setPreselectedPage(const QString &page);
    static QString preselectedPage();

    // Opens the window modally on the page named (see setPreselectedPage) and
    // returns once it is closed. sourcesChanged runs after every save of the
    // data-source page, after a deletion there, and when the separate editor
    // opened from it closes: the moments the main window's list is rebuilt.
    static void open(QWidget *parent, const QString &page, const std::function<void()> &sourcesChanged = {});

signals:
    // The configured data sources may have changed.
    void dataSourcesChanged();

public slots:
    void treeSrcChange();
    void Button1Click(); // 关闭
    // Tool page.
    void Button2Click(); // 浏览 (PL/SQL Developer)
    void Button3Click(); // 浏览 (PowerDesigner)
    void Button4Click(); // 保存
    // Data-source page.
    void treeDataSrcChange();
    void btnAddClick();
    void btnDelClick();
    void btnSETClick();
    void btnDataSaveClick();
    void Button5Click(); // 设置: the separate editor

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormActivate();
    void loadToolPage();
    void resetDataPage();
    void setDataEditable(bool editable);
    QString browseProgram(const QString &current);

    QTreeWidget *treeSrc = nullptr;
    QPushButton *Button1 = nullptr;
    // Tool page.
    QGroupBox *grpTool = nullptr;
    QLineEdit *txtToolPlsql = nullptr, *txtToolPowerDesigner = nullptr;
    QPushButton *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr;
    // Data-source page.
    QGroupBox *grpDataSrc = nullptr;
    QTreeWidget *treeDataSrc = nullptr;
    QLineEdit *txtAdoName = nullptr;
    QComboBox *DB_TYPE = nullptr;
    QPlainTextEdit *memoDbSTR = nullptr;
    QPushButton *btnSET = nullptr, *btnAdd = nullptr, *btnDel = nullptr, *btnDataSave = nullptr, *Button5 = nullptr;
    QLabel *Label3 = nullptr;
    DataSourceForm *m_form = nullptr;
    bool m_loaded = false;
};
