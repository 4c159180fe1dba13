/*
 * Runs the options dialog, where a tree on the left chooses which of two group boxes is visible in
 * a shared area: tool program paths or data sources. The static open() stores the page name to
 * preselect in a file-level string, runs the dialog modally and forwards dataSourcesChanged to an
 * optional callback. On the first show, FormActivate loads the tool paths, resets the data page
 * and selects the matching tree node, which makes treeSrcChange show its group. The data-source
 * page hands tree loading, display, adding, deleting, saving and configuring to a DataSourceForm
 * built over its widgets, while this class switches buttons and read-only states around those
 * calls.
 */
#include "livedb/Unit_Option.h"

#include "app/config.h"
#include "common/prompter.h"
#include "common/settingsstore.h"
#include "livedb/Unit_DataSrc.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shared by every instance and never cleared here, so a page set for one opening also applies to
// later openings until it is set again. FormActivate compares it against the tree node texts.
QString g_preselectedPage;

const QString kSettingsRoot = QStringLiteral("设置");
// These texts serve both as tree node labels and as group box titles, and treeSrcChange shows a
// group only when the node text equals its title, so each page name must stay a single shared
// constant.
const QString kToolPage = QStringLiteral("工具设置");
const QString kDataSourcePage = QStringLiteral("数据源设置");
const QString kProgramTitle = QStringLiteral("可可执行文件");
const QString kProgramFilter =
    QStringLiteral("PLSQL Developer 可执行文件 (*.exe);;PowerDesigner可执行文件 (*.exe);;所有文件 (*)");
} // namespace

void TfrmOption::setPreselectedPage(const QString &page) { g_preselectedPage = page; }
QString TfrmOption::preselectedPage() { return g_preselectedPage; }

// The page is stored before the dialog is built because FormActivate reads it only on the first
// show. The dialog itself is the connection's context, so the callback cannot outlive it.
void TfrmOption::open(QWidget *parent, const QString &page, const std::function<void()> &sourcesChanged)
{
    setPreselectedPage(page);
    TfrmOption dlg(parent);
    if (sourcesChanged)
        connect(&dlg, &TfrmOption::dataSourcesChanged, &dlg, sourcesChanged);
    dlg.exec();
}

TfrmOption::TfrmOption(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("选项"));

    treeSrc = new QTreeWidget(this);
    treeSrc->setObjectName(QStringLiteral("treeSrc"));
    treeSrc->setHeaderHidden(true);
    // The root is top-level item 0. Its children keep this order: the tool page is child 0, which
    // FormActivate falls back to, and the data-source page is child 1.
    auto *root = new QTreeWidgetItem(treeSrc, {kSettingsRoot});
    new QTreeWidgetItem(root, {kToolPage});
    new QTreeWidgetItem(root, {kDataSourcePage});
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    // ---- the tool page
    grpTool = new QGroupBox(kToolPage, this);
    grpTool->setObjectName(QStringLiteral("grpTool"));
    auto *toolGrid = new QGridLayout(grpTool);
    txtToolPlsql = new QLineEdit(grpTool);
    txtToolPlsql->setObjectName(QStringLiteral("txtToolPlsql"));
    txtToolPowerDesigner = new QLineEdit(grpTool);
    txtToolPowerDesigner->setObjectName(QStringLiteral("txtToolPowerDesigner"));
    Button2 = new QPushButton(QStringLiteral("浏览"), grpTool);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("浏览"), grpTool);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button4 = new QPushButton(QStringLiteral("保存"), grpTool);
    Button4->setObjectName(QStringLiteral("Button4"));
    toolGrid->addWidget(new QLabel(QStringLiteral("PL/SQL 可可执行文件"), grpTool), 0, 0, 1, 2);
    toolGrid->addWidget(txtToolPlsql, 1, 0);
    toolGrid->addWidget(Button2, 1, 1);
    toolGrid->addWidget(new QLabel(QStringLiteral("PowerDesigner可可执行文件设置"), grpTool), 2, 0, 1, 2);
    toolGrid->addWidget(txtToolPowerDesigner, 3, 0);
    toolGrid->addWidget(Button3, 3, 1);
    toolGrid->setRowStretch(4, 1);
    toolGrid->addWidget(Button4, 5, 1);

    // ---- the data-source page
    grpDataSrc = new QGroupBox(kDataSourcePage, this);
    grpDataSrc->setObjectName(QStringLiteral("grpDataSrc"));
    treeDataSrc = new QTreeWidget(grpDataSrc);
    treeDataSrc->setObjectName(QStringLiteral("treeDataSrc"));
    treeDataSrc->setHeaderHidden(true);
    btnAdd = new QPushButton(QStringLiteral("新增"), grpDataSrc);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(QStringLiteral("删除"), grpDataSrc);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    Label3 = new QLabel(grpDataSrc);
    Label3->setObjectName(QStringLiteral("Label3"));
    // The editor widgets come back as a struct and are copied into members so that both these
    // slots and m_form work on the same objects. The panel that holds them is placed in dataRight
    // below.
    const DataSourceFields f = buildDataSourceFields(grpDataSrc);
    txtAdoName = f.txtAdoName;
    btnSET = f.btnSET;
    DB_TYPE = f.DB_TYPE;
    memoDbSTR = f.memoDbSTR;
    btnDataSave = new QPushButton(QStringLiteral("保存"), grpDataSrc);
    btnDataSave->setObjectName(QStringLiteral("btnDataSave"));
    Button5 = new QPushButton(QStringLiteral("设置"), grpDataSrc);
    Button5->setObjectName(QStringLiteral("Button5"));

    auto *dataLeft = new QVBoxLayout;
    dataLeft->addWidget(treeDataSrc, 1);
    auto *treeButtons = new QHBoxLayout;
    treeButtons->addWidget(btnAdd);
    treeButtons->addWidget(btnDel);
    dataLeft->addLayout(treeButtons);
    dataLeft->addWidget(Label3);
    auto *dataRight = new QVBoxLayout;
    dataRight->addWidget(f.panel, 1);
    auto *dataButtons = new QHBoxLayout;
    dataButtons->addWidget(Button5);
    dataButtons->addStretch();
    dataButtons->addWidget(btnDataSave);
    dataRight->addLayout(dataButtons);
    auto *dataLayout = new QHBoxLayout(grpDataSrc);
    dataLayout->addLayout(dataLeft, 2);
    dataLayout->addLayout(dataRight, 3);

    // Without autoDefault, pressing Enter in a line edit does not trigger whichever push button
    // the dialog treats as default.
    for (QPushButton *b : {Button1, Button2, Button3, Button4, btnSET, btnAdd, btnDel, btnDataSave, Button5})
        b->setAutoDefault(false);

    // Both pages lie over the same area; one shows at a time.
    auto *pages = new QVBoxLayout;
    pages->addWidget(grpTool, 1);
    pages->addWidget(grpDataSrc, 1);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(Button1);
    pages->addLayout(closeRow);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(treeSrc, 1);
    layout->addLayout(pages, 4);
    // Both pages start hidden. treeSrcChange shows one only after a page node is selected, and
    // selecting the root node shows neither.
    grpTool->hide();
    grpDataSrc->hide();

    // Must come after the data-page widgets exist and before the first show, since resetDataPage
    // calls m_form->loadTree().
    m_form = new DataSourceForm({treeDataSrc, txtAdoName, DB_TYPE, memoDbSTR, btnSET, Label3}, this);

    // Connected after the tree is filled, so the only selection change it handles is the one made
    // in FormActivate or by the user.
    connect(treeSrc, &QTreeWidget::currentItemChanged, this, &TfrmOption::treeSrcChange);
    connect(Button1, &QPushButton::clicked, this, &TfrmOption::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmOption::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmOption::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmOption::Button4Click);
    connect(treeDataSrc, &QTreeWidget::currentItemChanged, this, &TfrmOption::treeDataSrcChange);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmOption::btnAddClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmOption::btnDelClick);
    connect(btnSET, &QPushButton::clicked, this, &TfrmOption::btnSETClick);
    connect(btnDataSave, &QPushButton::clicked, this, &TfrmOption::btnDataSaveClick);
    connect(Button5, &QPushButton::clicked, this, &TfrmOption::Button5Click);
    setFixedSize(760, 480);
}

void TfrmOption::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loaded once, when the window opens, so that a later activation (after a
    // message box or another window) keeps what the user typed on a page.
    if (!m_loaded) {
        m_loaded = true;
        FormActivate();
    }
}

void TfrmOption::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close this window.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event and returning skips QDialog::keyPressEvent, which would otherwise
        // reject the dialog on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmOption::FormActivate()
{
    QTreeWidgetItem *root = treeSrc->topLevelItem(0);
    root->setExpanded(true);
    loadToolPage();
    resetDataPage();
    // The preselected page, or the tree's second node (the tool page).
    QTreeWidgetItem *page = root->child(0);
    // The last child whose text equals the stored page wins. With an empty page, or a name that
    // matches no child, child 0 (the tool page) stays. Example: "数据源设置" matches child 1.
    for (int i = 0; i < root->childCount(); ++i)
        if (!g_preselectedPage.isEmpty() && root->child(i)->text(0) == g_preselectedPage)
            page = root->child(i);
    // This fires currentItemChanged, so treeSrcChange runs and shows the matching group.
    treeSrc->setCurrentItem(page);
}

void TfrmOption::treeSrcChange()
{
    const QTreeWidgetItem *node = treeSrc->currentItem();
    // With no current item, the page name is empty and both groups are hidden. The root's text
    // "设置" matches neither title.
    const QString page = node ? node->text(0) : QString();
    grpTool->setVisible(page == grpTool->title());
    grpDataSrc->setVisible(page == grpDataSrc->title());
}

void TfrmOption::Button1Click() { close(); }

// ---- the tool page -------------------------------------------------------------------------

void TfrmOption::loadToolPage()
{
    const ToolPaths paths = currentToolPaths();
    txtToolPlsql->setText(paths.plsql);
    txtToolPowerDesigner->setText(paths.powerDesigner);
}

QString TfrmOption::browseProgram(const QString &current)
{
    // QStringList::value(0) gives an empty string when the picker returns no file, for example
    // when it is cancelled.
    const QStringList files = prompter()->openFiles(kProgramTitle, kProgramFilter, current);
    return files.value(0);
}

void TfrmOption::Button2Click()
{
    const QString file = browseProgram(txtToolPlsql->text());
    // An empty result leaves the current path in place.
    if (!file.isEmpty())
        txtToolPlsql->setText(file);
}

void TfrmOption::Button3Click()
{
    const QString file = browseProgram(txtToolPowerDesigner->text());
    if (!file.isEmpty())
        txtToolPowerDesigner->setText(file);
}

void TfrmOption::Button4Click()
{
    const QString plsql = txtToolPlsql->text();
    const QString powerDesigner = txtToolPowerDesigner->text();
    // The && stops early: if the first write fails, the second key is not attempted.
    const bool written = settingsstore::setValue(QStringLiteral("tool_plsql"), plsql)
                         && settingsstore::setValue(QStringLiteral("tool_powerdesigner"), powerDesigner);
    // The in-memory paths are updated even when writing failed, which is why the warning below
    // says they hold only for this run.
    setToolPaths({powerDesigner, plsql});
    if (!written) {
        appMessageBox(QStringLiteral("设置文件无法写入，工具路径只在本次运行内有效。"), msgbox::IconWarning);
        return;
    }
    appMessageBox(QStringLiteral("保存成功！"), msgbox::IconInformation);
}

// ---- the data-source page ------------------------------------------------------------------

void TfrmOption::setDataEditable(bool editable)
{
    txtAdoName->setReadOnly(!editable);
    memoDbSTR->setReadOnly(!editable);
}

void TfrmOption::resetDataPage()
{
    // Reloads the source tree, then empties the editor and locks it. Delete and save stay disabled
    // until a source node or "新增" enables them.
    m_form->loadTree();
    btnDel->setEnabled(false);
    btnDataSave->setEnabled(false);
    txtAdoName->clear();
    DB_TYPE->setCurrentIndex(-1);
    memoDbSTR->clear();
    setDataEditable(false);
}

void TfrmOption::treeDataSrcChange()
{
    const QTreeWidgetItem *node = treeDataSrc->currentItem();
    if (!node)
        return;
    // Selecting the root clears the editor just as resetDataPage does, without reloading the tree.
    if (node == m_form->root()) {
        btnDel->setEnabled(false);
        btnDataSave->setEnabled(false);
        txtAdoName->clear();
        DB_TYPE->setCurrentIndex(-1);
        memoDbSTR->clear();
        setDataEditable(false);
        return;
    }
    // The form fills the editor from the selected source. The save button is then relabelled to
    // show that a save here modifies that source.
    m_form->showSelected();
    btnDel->setEnabled(true);
    btnDataSave->setEnabled(true);
    setDataEditable(true);
    btnDataSave->setText(QStringLiteral("修改保存"));
}

void TfrmOption::btnAddClick()
{
    // Starts an empty entry. btnDataSaveClick later treats the save as an addition because no
    // source node is selected.
    m_form->startNew();
    setDataEditable(true);
    btnDataSave->setText(QStringLiteral("新增保存"));
    btnDataSave->setEnabled(true);
}

void TfrmOption::btnDelClick()
{
    // The main window is told only when the form reports that something was actually removed.
    if (m_form->removeSelected())
        emit dataSourcesChanged();
}

void TfrmOption::btnSETClick() { m_form->configure(); }

void TfrmOption::btnDataSaveClick()
{
    // Read before save() runs, so it reflects the selection the user saved from.
    const bool adding = !m_form->isSourceSelected();
    const bool saved = m_form->save();
    // After a successful addition, the button returns to a disabled "保存" until a source node is
    // selected again.
    if (saved && adding) {
        btnDataSave->setText(QStringLiteral("保存"));
        btnDataSave->setEnabled(false);
    }
    // The main window's list follows every save, whether it succeeded or not.
    emit dataSourcesChanged();
}

void TfrmOption::Button5Click()
{
    // Runs the separate editor modally. The signal is sent once it closes, whatever was done
    // inside it.
    TfrmDataSrc editor(this);
    editor.exec();
    emit dataSourcesChanged();
}
