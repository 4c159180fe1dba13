#include "livedb/connectioneditor.h"

#include "common/prompter.h"
#include "livedb/conntarget.h"
#include "livedb/livesession.h"
#include "livedb/secretstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using livedb::ConnFields;

namespace {

// The kinds in the order of the list; their index is the ConnFields::Kind.
const char *const kKindNames[] = {"PostgreSQL", "MySQL/MariaDB", "SQLite 文件", "Access 文件",
                                  "SQL Server", "Oracle", "其他 ODBC"};
const char *const kDefaultPorts[] = {"5432", "3306", "", "", "1433", "1521", ""};
const char *const kKindTypes[] = {"POSTGRESQL", "MYSQL", "SQLITE", "ACCESS", "SQL SERVER", "ORACLE", ""};

constexpr int kTestTimeoutMs = 5000;

} // namespace

ConnectionEditor::ConnectionEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("connectionEditor"));
    setWindowTitle(QStringLiteral("配置数据源"));

    const auto label = [this](const QString &text) { return new QLabel(text, this); };
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };

    comboKind = new QComboBox(this);
    comboKind->setObjectName(QStringLiteral("comboKind"));
    for (const char *name : kKindNames)
        comboKind->addItem(QString::fromUtf8(name));

    lblHost = label(QStringLiteral("主机"));
    txtHost = edit("txtHost");
    lblPort = label(QStringLiteral("端口"));
    txtPort = edit("txtPort");
    lblDatabase = label(QStringLiteral("数据库"));
    txtDatabase = edit("txtDatabase");
    lblUser = label(QStringLiteral("用户"));
    txtUser = edit("txtUser");
    lblPassword = label(QStringLiteral("密码"));
    txtPassword = edit("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    lblFile = label(QStringLiteral("文件"));
    txtFile = edit("txtFile");
    btnBrowse = new QPushButton(QStringLiteral("浏览"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    lblRaw = label(QStringLiteral("ODBC连接串"));
    txtRaw = new QPlainTextEdit(this);
    txtRaw->setObjectName(QStringLiteral("txtRaw"));
    txtRaw->setTabChangesFocus(true);
    chkStorePassword = new QCheckBox(QStringLiteral("密码以明文存入目录库（不加密）"), this);
    chkStorePassword->setObjectName(QStringLiteral("chkStorePassword"));
    lblKeyring = label(QString());
    lblKeyring->setObjectName(QStringLiteral("lblKeyring"));
    lblKeyring->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->addWidget(label(QStringLiteral("类型")), 0, 0);
    grid->addWidget(comboKind, 0, 1, 1, 2);
    grid->addWidget(lblHost, 1, 0);
    grid->addWidget(txtHost, 1, 1, 1, 2);
    grid->addWidget(lblPort, 2, 0);
    grid->addWidget(txtPort, 2, 1, 1, 2);
    grid->addWidget(lblDatabase, 3, 0);
    grid->addWidget(txtDatabase, 3, 1, 1, 2);
    grid->addWidget(lblFile, 4, 0);
    grid->addWidget(txtFile, 4, 1);
    grid->addWidget(btnBrowse, 4, 2);
    grid->addWidget(lblRaw, 5, 0, Qt::AlignTop);
    grid->addWidget(txtRaw, 5, 1, 1, 2);
    grid->addWidget(lblUser, 6, 0);
    grid->addWidget(txtUser, 6, 1, 1, 2);
    grid->addWidget(lblPassword, 7, 0);
    grid->addWidget(txtPassword, 7, 1, 1, 2);
    grid->addWidget(chkStorePassword, 8, 1, 1, 2);
    grid->addWidget(lblKeyring, 9, 1, 1, 2);

    btnTest = new QPushButton(QStringLiteral("测试连接"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnTest);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(comboKind, &QComboBox::currentIndexChanged, this, &ConnectionEditor::kindChanged);
    connect(btnBrowse, &QPushButton::clicked, this, &ConnectionEditor::browseFile);
    connect(btnTest, &QPushButton::clicked, this, &ConnectionEditor::btnTestClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(chkStorePassword, &QCheckBox::toggled, this, &ConnectionEditor::updateKeyringNote);
    connect(txtPassword, &QLineEdit::textChanged, this, &ConnectionEditor::updateKeyringNote);
    kindChanged();
    resize(460, 360);
}

void ConnectionEditor::kindChanged()
{
    const int kind = comboKind->currentIndex();
    const bool server = kind == ConnFields::PostgreSql || kind == ConnFields::MySql || kind == ConnFields::SqlServer
                        || kind == ConnFields::Oracle;
    const bool file = kind == ConnFields::SqliteFile || kind == ConnFields::AccessFile;
    const bool raw = kind == ConnFields::OtherOdbc;
    for (QWidget *w : {static_cast<QWidget *>(lblHost), static_cast<QWidget *>(txtHost), static_cast<QWidget *>(lblPort),
                       static_cast<QWidget *>(txtPort), static_cast<QWidget *>(lblDatabase),
                       static_cast<QWidget *>(txtDatabase), static_cast<QWidget *>(lblUser),
                       static_cast<QWidget *>(txtUser)})
        w->setVisible(server);
    for (QWidget *w : {static_cast<QWidget *>(lblFile), static_cast<QWidget *>(txtFile), static_cast<QWidget *>(btnBrowse)})
        w->setVisible(file);
    lblRaw->setVisible(raw);
    txtRaw->setVisible(raw);
    // A SQLite file has no password.
    const bool password = kind != ConnFields::SqliteFile;
    for (QWidget *w : {static_cast<QWidget *>(lblPassword), static_cast<QWidget *>(txtPassword),
                       static_cast<QWidget *>(chkStorePassword), static_cast<QWidget *>(lblKeyring)})
        w->setVisible(password);
    lblDatabase->setText(kind == ConnFields::Oracle ? QStringLiteral("服务名") : QStringLiteral("数据库"));
    txtPort->setPlaceholderText(QString::fromLatin1(kDefaultPorts[qBound(0, kind, 6)]));
    updateKeyringNote();
}

void ConnectionEditor::updateKeyringNote()
{
    QString note;
    if (!chkStorePassword->isChecked() && !txtPassword->text().isEmpty()
        && !livedb::SecretStore::instance().keyringAvailable())
        note = QStringLiteral("没有运行中的密钥环服务：密码只在本次运行内记住，以后连接时再询问。");
    lblKeyring->setText(note);
}

void ConnectionEditor::browseFile()
{
    const bool access = comboKind->currentIndex() == ConnFields::AccessFile;
    const QStringList files = prompter()->openFiles(
        QStringLiteral("数据库文件"),
        access ? QStringLiteral("Access 数据库 (*.mdb *.accdb);;所有文件 (*)")
               : QStringLiteral("SQLite 数据库 (*.db *.sqlite *.sqlite3 *.db3);;所有文件 (*)"),
        txtFile->text());
    if (!files.isEmpty())
        txtFile->setText(files.first());
}

void ConnectionEditor::setConnStr(const QString &connStr, const QString &sourceName, const QString &dbType)
{
    m_sourceName = sourceName;
    m_dbType = dbType;
    ConnFields f = livedb::readConnStr(connStr, livedb::oracleOdbcDriver());
    // An empty string starts with the kind its type stands for.
    if (connStr.trimmed().isEmpty()) {
        const int byType = QStringList{kKindTypes, kKindTypes + 6}.indexOf(dbType.trimmed().toUpper());
        f.kind = byType >= 0 ? ConnFields::Kind(byType) : ConnFields::PostgreSql;
    }
    comboKind->setCurrentIndex(f.kind);
    txtHost->setText(f.host);
    txtPort->setText(f.port);
    txtDatabase->setText(f.database);
    txtUser->setText(f.user);
    txtPassword->setText(f.password);
    txtFile->setText(f.file);
    txtRaw->setPlainText(f.raw);
    // A password the string holds was stored there by the user's choice.
    chkStorePassword->setChecked(!f.password.isEmpty());
    kindChanged();
}

ConnFields ConnectionEditor::fields() const
{
    ConnFields f;
    f.kind = ConnFields::Kind(comboKind->currentIndex());
    f.host = txtHost->text().trimmed();
    f.port = txtPort->text().trimmed();
    f.database = txtDatabase->text().trimmed();
    f.user = txtUser->text().trimmed();
    f.password = txtPassword->text();
    f.file = txtFile->text().trimmed();
    f.raw = txtRaw->toPlainText().trimmed();
    return f;
}

QString ConnectionEditor::connStr() const
{
    return livedb::buildConnStr(fields(), livedb::oracleOdbcDriver(), storeInCatalog());
}

QString ConnectionEditor::password() const { return txtPassword->text(); }

bool ConnectionEditor::storeInCatalog() const { return chkStorePassword->isChecked(); }

QString ConnectionEditor::suggestedType() const
{
    return QString::fromLatin1(kKindTypes[qBound(0, comboKind->currentIndex(), 6)]);
}

void ConnectionEditor::btnTestClick()
{
    livedb::DataSourceDef def;
    def.key = m_sourceName.isEmpty() ? QStringLiteral("(新数据源)") : m_sourceName;
    def.dbType = suggestedType().isEmpty() ? m_dbType : suggestedType();
    const livedb::SplitConnStr split = livedb::takePassword(livedb::buildConnStr(fields(), livedb::oracleOdbcDriver(), true));
    def.connStr = split.connStr;
    def.password = split.password;
    if (def.password.isEmpty() && !m_sourceName.isEmpty()) {
        const auto kept = livedb::SecretStore::instance().password(m_sourceName);
        if (kept && kept->has_value())
            def.password = **kept;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString text;
    {
        // Closed again before the message shows.
        auto session = livedb::LiveSession::open(def, kTestTimeoutMs);
        if (session) {
            const Result<QString> version = (*session)->serverVersion();
            text = QStringLiteral("连接成功!\n") + (version ? *version : version.error());
        } else {
            text = QStringLiteral("连接失败!\n") + session.error();
        }
    }
    QApplication::restoreOverrideCursor();
    // Whatever the server answered, a password never shows.
    QString shown = livedb::maskSecrets(text);
    if (def.password.size() >= 4)
        shown.replace(def.password, QStringLiteral("***"));
    appMessageBox(shown, msgbox::IconInformation);
}
