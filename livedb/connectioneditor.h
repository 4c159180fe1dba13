#pragma once
// The connection-string editor behind "配置数据源": the kind of database and
// its host, port, database, user, password or file, built into the string a
// data source stores. The password stays apart from the string unless the user
// ticks that it be stored in the catalog without encryption. "测试连接" opens
// the database once with what the fields say.
#include "livedb/datasources.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class ConnectionEditor : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionEditor(QWidget *parent = nullptr);

    // Fills the fields from a stored string. sourceName: the source being
    // edited (its kept password is used by "测试连接" while the password field
    // is left empty); dbType: its type, for the kinds that do not say it.
    void setConnStr(const QString &connStr, const QString &sourceName = QString(), const QString &dbType = QString());

    livedb::ConnFields fields() const;
    // The string to store: with the password inside only when storeInCatalog().
    QString connStr() const;
    // The password typed (empty: none given, a kept one stays as it is).
    QString password() const;
    bool storeInCatalog() const;
    // The database type the kind stands for; empty for other ODBC sources.
    QString suggestedType() const;

public slots:
    void btnTestClick();

private:
    void kindChanged();
    void browseFile();
    void updateKeyringNote();

    QComboBox *comboKind = nullptr;
    QLabel *lblHost = nullptr, *lblPort = nullptr, *lblDatabase = nullptr, *lblUser = nullptr, *lblPassword = nullptr,
           *lblFile = nullptr, *lblRaw = nullptr;
    QLineEdit *txtHost = nullptr, *txtPort = nullptr, *txtDatabase = nullptr, *txtUser = nullptr, *txtPassword = nullptr,
              *txtFile = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPlainTextEdit *txtRaw = nullptr;
    QCheckBox *chkStorePassword = nullptr;
    QLabel *lblKeyring = nullptr;
    QPushButton *btnTest = nullptr, *btnOk = nullptr, *btnCancel = nullptr;

    QString m_sourceName;
    QString m_dbType;
};
