/*
 * Builds the shared data-source editing controls and drives them through DataSourceForm, which
 * loads the catalog's sources into a tree, shows the selected one, opens the connection editor,
 * and saves or deletes through the livedb data-source functions. TfrmDataSrc lays out the tree,
 * buttons and the buildDataSourceFields panel, then forwards each button and tree signal to one
 * form method. The form keeps the connection editor's password and store-in-catalog choice between
 * configure and save. loadTree, showSelected, startNew and a successful save all clear that state,
 * so a save only carries a password from a configure done since the last selection change. The
 * dialog loads the tree once, on its first show.
 */
#include "livedb/Unit_DataSrc.h"

#include "catalog/Unit_dm.h"
#include "common/prompter.h"
#include "common/settingsstore.h"
#include "livedb/connectioneditor.h"
#include "livedb/datasources.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The text of the single top-level node; root() takes top-level item 0 as this node.
const QString kRootText = QStringLiteral("数据源");
const QString kNameMissing = QStringLiteral("请您输入数据源描述!");
const QString kConnMissing = QStringLiteral("请您配置数据源!");
const QString kChooseSource = QStringLiteral("请您选择数据源!");
const QString kConfirmDelete = QStringLiteral("确认要删除吗?");
const QString kSaved = QStringLiteral("保存成功!");
const QString kFailed = QStringLiteral("执行错误!");

// "执行错误!" as the editors show it: captioned "提示!", with the warning icon.
void tellFailure() { prompter()->messageBox(QStringLiteral("提示!"), kFailed, msgbox::IconWarning); }
} // namespace

// The page name appended to makerUrl().
QString dataSourceHelpUrl() { return makerUrl() + QStringLiteral("datasource.html"); }

DataSourceFields buildDataSourceFields(QWidget *parent)
{
    DataSourceFields f;
    f.panel = new QWidget(parent);
    auto *layout = new QVBoxLayout(f.panel);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *nameGroup = new QGroupBox(QStringLiteral("数据源描述"), f.panel);
    auto *nameRow = new QHBoxLayout(nameGroup);
    f.txtAdoName = new QLineEdit(nameGroup);
    f.txtAdoName->setObjectName(QStringLiteral("txtAdoName"));
    f.txtAdoName->setMaxLength(livedb::kDbSrcNameMax);
    f.btnSET = new QPushButton(QStringLiteral("配置数据源"), nameGroup);
    f.btnSET->setObjectName(QStringLiteral("btnSET"));
    nameRow->addWidget(f.txtAdoName, 1);
    nameRow->addWidget(f.btnSET);

    auto *typeGroup = new QGroupBox(QStringLiteral("数据库类型"), f.panel);
    auto *typeRow = new QHBoxLayout(typeGroup);
    f.DB_TYPE = new QComboBox(typeGroup);
    f.DB_TYPE->setObjectName(QStringLiteral("DB_TYPE"));
    f.DB_TYPE->addItems(livedb::dbSrcTypes());
    // Starts with no type chosen; save refuses until one is picked, and configure may fill it from
    // the editor's suggested type.
    f.DB_TYPE->setCurrentIndex(-1);
    typeRow->addWidget(f.DB_TYPE, 1);

    auto *connGroup = new QGroupBox(QStringLiteral("数据库连接串"), f.panel);
    auto *connRow = new QVBoxLayout(connGroup);
    f.memoDbSTR = new QPlainTextEdit(connGroup);
    f.memoDbSTR->setObjectName(QStringLiteral("memoDbSTR"));
    f.memoDbSTR->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus to the next control instead of inserting a tab character into the connection
    // string.
    f.memoDbSTR->setTabChangesFocus(true);
    connRow->addWidget(f.memoDbSTR);

    layout->addWidget(nameGroup);
    layout->addWidget(typeGroup);
    layout->addWidget(connGroup, 1);
    return f;
}

// ---- DataSourceForm ------------------------------------------------------------------------

DataSourceForm::DataSourceForm(const Controls &controls, QWidget *window) : QObject(window), c(controls), m_window(window)
{
    // The help label is optional; without it no link text or filter is set up.
    if (c.help) {
        c.help->setText(QStringLiteral("<a href=\"#\">配置帮助说明</a>"));
        c.help->setCursor(Qt::PointingHandCursor);
        c.help->installEventFilter(this);
    }
}

bool DataSourceForm::eventFilter(QObject *watched, QEvent *event)
{
    // The help text is a link: a click anywhere on it opens the page.
    if (watched == c.help && event->type() == QEvent::MouseButtonRelease) {
        shellOpenLink(dataSourceHelpUrl());
        // Consumed, so the label does no further handling of the release.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DataSourceForm::loadTree()
{
    // Blocked while the tree is cleared and rebuilt so that currentItemChanged does not reach
    // showSelected for every intermediate item.
    const QSignalBlocker block(c.tree);
    c.tree->clear();
    auto *root = new QTreeWidgetItem(c.tree, {kRootText});
    root->setIcon(0, c.tree->style()->standardIcon(QStyle::SP_DirIcon));
    const Result<QStringList> names = livedb::DataSourceRepository(catalog::db()).names();
    // On a read failure the message is shown and the tree keeps just the root, because value_or
    // gives an empty list.
    if (!names)
        appMessageBox(QStringLiteral("读取数据源失败: ") + names.error(), msgbox::IconInformation);
    const QIcon icon = c.tree->style()->standardIcon(QStyle::SP_DriveNetIcon);
    for (const QString &name : names.value_or({})) {
        auto *node = new QTreeWidgetItem(root, {name});
        node->setIcon(0, icon);
    }
    root->setExpanded(true);
    // Nothing is selected after a rebuild, so any pending password from the editor is dropped.
    forgetPassword();
}

QTreeWidgetItem *DataSourceForm::root() const { return c.tree->topLevelItem(0); }

bool DataSourceForm::isSourceSelected() const
{
    const QTreeWidgetItem *node = c.tree->currentItem();
    // False for the root itself, for no current item, and for anything that is not a direct child
    // of the root.
    return node && node->parent() == root();
}

bool DataSourceForm::showSelected()
{
    // Cleared on every selection change, including moves to the root, so a password typed for one
    // source never carries over to another.
    forgetPassword();
    if (!isSourceSelected())
        return false;
    const livedb::DbSrc src = livedb::findDbSrc(catalog::db(), c.tree->currentItem()->text(0));
    // A missing source or one with an empty key still counts as selected, but the fields keep
    // whatever they showed before.
    if (src.notFound || src.connKey.isEmpty())
        return true;
    c.name->setText(src.connKey);
    c.connStr->setPlainText(src.connStr);
    // A password stored in the string was put there by the user's choice, which a save keeps.
    m_storeInCatalog = livedb::takePassword(src.connStr).hadPassword;
    // Only an item equal to the stored type is chosen; otherwise the list keeps its choice.
    const int type = c.type->findText(src.dbType, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when no item matches exactly.
    if (type >= 0)
        c.type->setCurrentIndex(type);
    return true;
}

void DataSourceForm::startNew()
{
    forgetPassword();
    c.name->clear();
    c.connStr->clear();
    {
        // Clearing the current item would otherwise emit currentItemChanged to the form's owner
        // while the fields are being reset.
        const QSignalBlocker block(c.tree);
        c.tree->clearSelection();
        c.tree->setCurrentItem(nullptr);
    }
    c.name->setFocus();
}

void DataSourceForm::configure()
{
    ConnectionEditor editor(m_window);
    // The editor gets the string shown, the selected node's name (empty for a new source) and the
    // type text, which is empty when none is chosen.
    editor.setConnStr(c.connStr->toPlainText(), isSourceSelected() ? c.tree->currentItem()->text(0) : QString(),
                      c.type->currentText());
    // Cancelling leaves the string, the password and the store choice as they were.
    if (editor.exec() != QDialog::Accepted)
        return;
    c.connStr->setPlainText(editor.connStr());
    m_password = editor.password();
    m_storeInCatalog = editor.storeInCatalog();
    // A list without a choice takes the type the chosen kind stands for.
    if (c.type->currentIndex() < 0 && !editor.suggestedType().isEmpty())
        c.type->setCurrentIndex(c.type->findText(editor.suggestedType()));
}

void DataSourceForm::forgetPassword()
{
    m_password.clear();
    m_storeInCatalog = false;
}

bool DataSourceForm::save()
{
    // Checks run in order (name, type, string), and the first one that fails focuses its own
    // control and stops the save.
    if (c.name->text().isEmpty()) {
        appMessageBox(kNameMissing, msgbox::IconInformation);
        c.name->setFocus();
        return false;
    }
    if (c.type->currentIndex() < 0) {
        appMessageBox(kNameMissing, msgbox::IconInformation);
        c.type->setFocus();
        return false;
    }
    if (c.connStr->toPlainText().isEmpty()) {
        appMessageBox(kConnMissing, msgbox::IconInformation);
        c.configure->setFocus();
        return false;
    }
    livedb::DataSourceSave request;
    QTreeWidgetItem *changed = isSourceSelected() ? c.tree->currentItem() : nullptr;
    // oldName is set only when an existing source is selected, which tells saveDataSource to
    // change that entry rather than add one.
    if (changed)
        request.oldName = changed->text(0);
    request.name = c.name->text();
    request.dbType = c.type->currentText();
    request.connStr = c.connStr->toPlainText();
    request.password = m_password;
    // A string whose password the user typed into it, or the editor put there, keeps it only on request.
    request.storeInCatalog = m_storeInCatalog;
    const Result<livedb::SaveOutcome> saved = livedb::saveDataSource(catalog::db(), request);
    if (!saved) {
        tellFailure();
        // The failure text replaces the connection string in the box.
        c.connStr->setPlainText(saved.error());
        return false;
    }
    // The node shows the trimmed name, so " Test " appears as "Test".
    const QString name = request.name.trimmed();
    if (changed) {
        changed->setText(0, name);
    } else {
        auto *node = new QTreeWidgetItem(root(), {name});
        node->setIcon(0, c.tree->style()->standardIcon(QStyle::SP_DriveNetIcon));
        root()->setExpanded(true);
    }
    // The string shown is the one stored: without the password the keyring keeps.
    if (!m_storeInCatalog) {
        const livedb::SplitConnStr split = livedb::takePassword(request.connStr);
        if (split.hadPassword)
            c.connStr->setPlainText(split.connStr);
    }
    forgetPassword();
    appMessageBox(kSaved, msgbox::IconInformation);
    // A keyring problem is reported after the success message, because the catalog row was written
    // anyway.
    if (!saved->passwordProblem.isEmpty())
        appMessageBox(saved->passwordProblem, msgbox::IconWarning);
    return true;
}

bool DataSourceForm::removeSelected()
{
    if (!isSourceSelected()) {
        appMessageBox(kChooseSource, msgbox::IconInformation);
        return false;
    }
    QTreeWidgetItem *node = c.tree->currentItem();
    // Anything other than OK, including closing the box, leaves the source and the tree untouched.
    if (prompter()->messageBox(QStringLiteral("提示"), kConfirmDelete, msgbox::OkCancel | msgbox::IconInformation)
        != msgbox::IdOk)
        return false;
    const Result<QString> deleted = livedb::deleteDataSource(catalog::db(), node->text(0));
    if (!deleted) {
        tellFailure();
        return false;
    }
    // Deleting the item also removes it from the tree.
    delete node;
    // A non-empty text returned by a successful delete is shown as a warning.
    if (!deleted->isEmpty())
        appMessageBox(*deleted, msgbox::IconWarning);
    return true;
}

// ---- TfrmDataSrc ---------------------------------------------------------------------------

TfrmDataSrc::TfrmDataSrc(QWidget *parent) : QDialog(parent)
{
    // The object names match those given to the shared fields, so the controls can be found by
    // these names.
    setObjectName(QStringLiteral("frmDataSrc"));
    setWindowTitle(QStringLiteral("数据源配置"));

    treeSrc = new QTreeWidget(this);
    treeSrc->setObjectName(QStringLiteral("treeSrc"));
    treeSrc->setHeaderHidden(true);
    Button2 = new QPushButton(QStringLiteral("新增"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button4 = new QPushButton(QStringLiteral("删除"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    auto *left = new QVBoxLayout;
    left->addWidget(treeSrc, 1);
    auto *treeButtons = new QHBoxLayout;
    treeButtons->addWidget(Button2);
    treeButtons->addWidget(Button4);
    left->addLayout(treeButtons);
    left->addWidget(Label1);

    const DataSourceFields f = buildDataSourceFields(this);
    txtAdoName = f.txtAdoName;
    btnSET = f.btnSET;
    DB_TYPE = f.DB_TYPE;
    memoDbSTR = f.memoDbSTR;
    Button1 = new QPushButton(QStringLiteral("保存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("关闭"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton *b : {Button1, Button2, Button3, Button4, btnSET})
        b->setAutoDefault(false);

    auto *right = new QVBoxLayout;
    right->addWidget(f.panel, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    // The tree side and the fields side share the width in the ratio 2 to 3.
    layout->addLayout(right, 3);

    // The Controls fields are given in declaration order: tree, name, type, string, the configure
    // button, and Label1 as the help link.
    m_form = new DataSourceForm({treeSrc, txtAdoName, DB_TYPE, memoDbSTR, btnSET, Label1}, this);

    connect(treeSrc, &QTreeWidget::currentItemChanged, this, &TfrmDataSrc::treeSrcChange);
    connect(Button2, &QPushButton::clicked, this, &TfrmDataSrc::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmDataSrc::Button4Click);
    connect(btnSET, &QPushButton::clicked, this, &TfrmDataSrc::btnSETClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmDataSrc::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmDataSrc::Button3Click);
    resize(640, 420);
}

void TfrmDataSrc::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loaded once, when the window opens: a later activation (after a message
    // box or the connection editor) keeps what the user typed.
    if (!m_loaded) {
        m_loaded = true;
        FormActivate();
    }
}

void TfrmDataSrc::FormActivate() { m_form->loadTree(); }

// Escape goes through close(), the same path as the "关闭" button.
void TfrmDataSrc::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Each slot forwards to one form method; the boolean results are not used here.
void TfrmDataSrc::treeSrcChange() { m_form->showSelected(); }
void TfrmDataSrc::Button2Click() { m_form->startNew(); }
void TfrmDataSrc::Button4Click() { m_form->removeSelected(); }
void TfrmDataSrc::btnSETClick() { m_form->configure(); }
void TfrmDataSrc::Button1Click() { m_form->save(); }
void TfrmDataSrc::Button3Click() { close(); }
