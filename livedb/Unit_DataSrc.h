#pragma once
// The data-source editor "数据源配置" (TfrmDataSrc), and the editing of data
// sources it shares with the options window's data-source page: a tree of the
// configured sources, the name, type and connection string of one, and its
// saving, renaming and deletion in the catalog.
#include <QDialog>
#include <QObject>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The editing both windows do, on the controls each window lays out.
class DataSourceForm : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QTreeWidget *tree = nullptr;
        QLineEdit *name = nullptr;
        QComboBox *type = nullptr;
        QPlainTextEdit *connStr = nullptr;
        QPushButton *configure = nullptr; // "配置数据源", focused when the string is missing
        QLabel *help = nullptr;           // "配置帮助说明"
    };
    DataSourceForm(const Controls &controls, QWidget *window);

    // The tree rebuilt from the catalog: the root "数据源" and one node per source.
    void loadTree();
    QTreeWidgetItem *root() const;
    // True when a source (a node below the root) is selected.
    bool isSourceSelected() const;
    // Shows the selected source's name, type and string; false when none is selected.
    bool showSelected();
    // Empties name and string (the type keeps its choice) and unselects the tree, for a new source.
    void startNew();
    // Opens the connection-string editor on the string shown.
    void configure();
    // Saves the source shown: added when no source is selected, else changed
    // (and renamed). True when the catalog was written.
    bool save();
    // Deletes the selected source after asking. True when it was deleted.
    bool removeSelected();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forgetPassword();

    Controls c;
    QWidget *m_window;
    // What the connection editor gave besides the string.
    QString m_password;
    bool m_storeInCatalog = false;
};

class TfrmDataSrc : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDataSrc(QWidget *parent = nullptr);

public slots:
    void treeSrcChange();
    void Button2Click(); // 新增
    void Button4Click(); // 删除
    void btnSETClick();  // 配置数据源
    void Button1Click(); // 保存
    void Button3Click(); // 关闭

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormActivate();

    QTreeWidget *treeSrc = nullptr;
    QPushButton *Button2 = nullptr, *Button4 = nullptr, *btnSET = nullptr, *Button1 = nullptr, *Button3 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *txtAdoName = nullptr;
    QComboBox *DB_TYPE = nullptr;
    QPlainTextEdit *memoDbSTR = nullptr;
    DataSourceForm *m_form = nullptr;
    bool m_loaded = false;
};

// Builds the controls of a data-source editor into a window: the name box, the
// type list, the string box and "配置数据源", with their object names. Shared
// by both windows so that they look alike.
struct DataSourceFields {
    QWidget *panel = nullptr;
    QLineEdit *txtAdoName = nullptr;
    QPushButton *btnSET = nullptr;
    QComboBox *DB_TYPE = nullptr;
    QPlainTextEdit *memoDbSTR = nullptr;
};
DataSourceFields buildDataSourceFields(QWidget *parent);
// The address of the help page about configuring data sources.
QString dataSourceHelpUrl();
