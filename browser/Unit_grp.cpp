/*
 * Adds, edits and deletes project rows of the catalog through one dialog class. run is the entry
 * point: it checks the id, handles 'D' alone with a confirmation box and deleteProject, and for
 * 'A' or 'M' loads any stored name and remark, shows a modal TfrmProject and returns its
 * catalogChanged flag. The dialog fills its edits from m_name and m_memo whenever it is shown, and
 * 确定 writes the edited values back into those fields before inserting or updating.
 */
#include "browser/Unit_grp.h"

#include "browser/projects.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/prompter.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Caps in UTF-16 units: the name through the line edit's max length, the remark through limitMemo.
constexpr int kNameMax = 200;
constexpr int kMemoMax = 2000;
} // namespace

TfrmProject::TfrmProject(QChar mode, const QString &projectId, const QString &name, const QString &memo,
                         QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_mode(mode), m_projectId(projectId), m_name(name), m_memo(memo)
{
    setObjectName(QStringLiteral("frmProject"));
    setWindowTitle(QStringLiteral("项目信息"));

    auto *group = new QGroupBox(QStringLiteral("组信息"), this);
    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("项目名称"), group), 0, 0);
    editProjectName = new QLineEdit(group);
    editProjectName->setObjectName(QStringLiteral("editProjectName"));
    editProjectName->setMaxLength(kNameMax);
    grid->addWidget(editProjectName, 0, 1);
    auto *memoLabel = new QLabel(QStringLiteral("备注"), group);
    grid->addWidget(memoLabel, 1, 0, Qt::AlignTop);
    editProjectMemo = new QPlainTextEdit(group);
    editProjectMemo->setObjectName(QStringLiteral("editProjectMemo"));
    editProjectMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(editProjectMemo, 1, 1);

    Cmd_OK = new QPushButton(QStringLiteral("确定"), this);
    Cmd_OK->setObjectName(QStringLiteral("Cmd_OK"));
    Cmd_CANCEL = new QPushButton(QStringLiteral("取消"), this);
    Cmd_CANCEL->setObjectName(QStringLiteral("Cmd_CANCEL"));
    // Enter in the name presses 确定; in the remark it starts a new line.
    Cmd_OK->setAutoDefault(false);
    Cmd_CANCEL->setAutoDefault(false);
    Cmd_OK->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cmd_OK);
    buttons->addWidget(Cmd_CANCEL);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(Cmd_OK, &QPushButton::clicked, this, &TfrmProject::Cmd_OKClick);
    connect(Cmd_CANCEL, &QPushButton::clicked, this, &TfrmProject::Cmd_CANCELClick);
    // QPlainTextEdit has no length limit of its own, so every text change runs limitMemo.
    connect(editProjectMemo, &QPlainTextEdit::textChanged, this, &TfrmProject::limitMemo);
    resize(420, 260);
}

void TfrmProject::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfrmProject::FormActivate()
{
    // Runs from showEvent each time the dialog is shown, so the edits go back to the stored values
    // rather than keeping what was typed before.
    editProjectName->setFocus();
    editProjectName->setText(m_name);
    editProjectMemo->setPlainText(m_memo);
}

void TfrmProject::limitMemo()
{
    const QString text = editProjectMemo->toPlainText();
    if (text.size() <= kMemoMax)
        return;
    // Keeps the first 2000 units; if unit 2000 is the high half of a surrogate pair, its low half
    // has been cut, so the lone high half is dropped too, leaving 1999.
    QString cut = text.left(kMemoMax);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    // Blocking signals keeps setPlainText from emitting textChanged and running limitMemo again;
    // the cursor is then put at the end, where the typing was going on.
    const QSignalBlocker block(editProjectMemo);
    editProjectMemo->setPlainText(cut);
    editProjectMemo->moveCursor(QTextCursor::End);
}

void TfrmProject::Cmd_OKClick()
{
    // An empty name keeps the dialog open with focus on the name; a name made only of spaces
    // passes.
    if (editProjectName->text().isEmpty()) {
        appMessageBox(QStringLiteral("请您输入项目名称!"), msgbox::Ok);
        editProjectName->setFocus();
        return;
    }
    m_name = editProjectName->text();
    m_memo = editProjectMemo->toPlainText();
    // m_changed is set only when the insert or update succeeds; on a failure the message is shown
    // and the dialog still closes through accept below. A mode other than 'A' or 'M' writes
    // nothing.
    if (m_mode == QLatin1Char('A')) {
        const Result<QString> id = insertProject(catalog::db(), m_name, m_memo);
        if (!id)
            appMessageBox(QStringLiteral("err:") + id.error(), msgbox::IconInformation);
        else {
            // The new id is kept so projectId() can report it after exec returns.
            m_projectId = *id;
            m_changed = true;
        }
    } else if (m_mode == QLatin1Char('M')) {
        const Result<void> updated = updateProject(catalog::db(), m_projectId, m_name, m_memo);
        if (updated)
            m_changed = true;
        else
            appMessageBox(QStringLiteral("err:") + updated.error(), msgbox::IconInformation);
    }
    accept();
}

void TfrmProject::Cmd_CANCELClick() { reject(); }

void TfrmProject::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Cmd_CANCELClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmProject::run(QWidget *parent, QChar mode, const QString &projectId)
{
    // Every mode but 'A' needs a selected project; without one nothing runs and false is returned.
    if (mode != QLatin1Char('A') && projectId.isEmpty()) {
        appMessageBox(QStringLiteral("请您选择项目目录!"), msgbox::IconInformation);
        return false;
    }
    if (mode == QLatin1Char('D')) {
        // The question names the project, on a line of its own.
        const QString name = loadProject(catalog::db(), projectId).name;
        // With an empty loaded name the question is asked alone, with no trailing line break.
        const QString question = QStringLiteral("确认要删除该项目目录吗?") + (name.isEmpty() ? QString() : QLatin1Char('\n') + name);
        if (appMessageBox(question, msgbox::OkCancel | msgbox::IconInformation)
            != msgbox::IdOk)
            return false;
        const Result<void> deleted = deleteProject(catalog::db(), projectId);
        // Only a confirmed and successful delete returns true; cancelling or a failed delete
        // returns false.
        if (deleted)
            return true;
        appMessageBox(QStringLiteral("err:") + deleted.error(), msgbox::IconInformation);
        return false;
    }
    QString name, memo;
    if (mode == QLatin1Char('M')) {
        const ProjectRow row = loadProject(catalog::db(), projectId);
        name = row.name;
        memo = row.memo;
    }
    // For 'A' the name and remark start empty.
    TfrmProject dlg(mode, projectId, name, memo, parent);
    dlg.exec();
    return dlg.catalogChanged();
}
