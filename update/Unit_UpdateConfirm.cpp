/*
 * Builds a modal dialog that names the published version and shows its update notes in an HTML
 * view, with a red prompt and two buttons below. "更新" accepts and "取消" rejects, so the caller
 * reads the choice from exec(). The notes address is resolved by loadNotes at the end of
 * construction. An absolute path or a file: address is shown directly; any other text goes through
 * fetchUpdateDocument, is written into the work folder and shown from that copy.
 */
#include "update/Unit_UpdateConfirm.h"

#include "common/apppaths.h"
#include "common/htmlview.h"
#include "update/BindStatusCallback.h"
#include "update/updatelist.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TfrmUpdateConfirm::TfrmUpdateConfirm(QWidget *parent, const QString &serverVer, const QString &notesAddress)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmUpdateConfirm"));
    setWindowTitle(QStringLiteral("版本更新"));
    setModal(true);

    GroupBox1 = new QGroupBox(QStringLiteral("更新说明"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    WebBrowser1 = new HtmlView(GroupBox1);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(WebBrowser1);

    Label1 = new QLabel(QStringLiteral("发现了新版本") + serverVer + QStringLiteral(",请立即更新!"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red;"));

    Button1 = new QPushButton(QStringLiteral("更新"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Label1, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *v = new QVBoxLayout(this);
    v->addWidget(GroupBox1, 1);
    v->addLayout(buttons);
    resize(520, 380);

    // Runs after WebBrowser1 exists, because it loads the page into it.
    loadNotes(notesAddress);
}

void TfrmUpdateConfirm::loadNotes(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return;
    const QUrl url(text);
    // The text is tested as an absolute path before the URL forms, so such a path is shown
    // directly.
    if (QFileInfo(text).isAbsolute()) {
        WebBrowser1->loadPage(text);
        return;
    }
    if (url.isLocalFile()) {
        WebBrowser1->loadPage(url.toLocalFile());
        return;
    }
    // A web page is fetched into the private work folder and shown from there.
    const Result<QByteArray> bytes = fetchUpdateDocument(text, 10000);
    if (!bytes)
        return;
    // The name is fixed, so each load overwrites the previous notes copy.
    const QString page = QDir(apppaths::workDir()).filePath(QStringLiteral("updatememo.html"));
    if (writeFileWhole(page, *bytes))
        WebBrowser1->loadPage(page);
}
