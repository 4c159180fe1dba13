/*
 * Drives the locate dialog over a table list that it does not own. Each change of the upper-cased
 * edit text re-runs locateInList on m_list. Up and Down caught in the edit step the selection with
 * stepInList, and Enter or the button emit tableChosen and close the dialog. Both list helpers are
 * static and touch only the list they are given, so they work without a dialog.
 */
#include "browser/Unit_TableFind.h"

#include "browser/search.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QValidator>

namespace {

// Turns every typed or pasted text into upper case before the edit takes it,
// so that a change is reported once, already upper-cased.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Upper-cases in place and never rejects, so any text, the empty one included, is taken as
    // typed.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// First selected row in list order, or -1.
int firstSelected(const QTreeWidget *list)
{
    // Scans from the top; with several rows selected only the topmost counts.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

// Clears at most one row, the topmost selected; any other selected rows stay selected.
void deselectFirst(QTreeWidget *list)
{
    const int i = firstSelected(list);
    if (i >= 0)
        list->topLevelItem(i)->setSelected(false);
}

// Adds to the selection without clearing other rows, and scrolls only as far as needed to show the
// row.
void selectRow(QTreeWidget *list, int row)
{
    QTreeWidgetItem *item = list->topLevelItem(row);
    item->setSelected(true);
    list->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

} // namespace

TfrmTableFind::TfrmTableFind(QTreeWidget *list, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_list(list)
{
    setObjectName(QStringLiteral("frmTableFind"));
    setWindowTitle(QStringLiteral("定位"));
    tableName = new QLineEdit(this);
    tableName->setObjectName(QStringLiteral("tableName"));
    Button1 = new QPushButton(QStringLiteral("定位"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(tableName);
    layout->addWidget(Button1);

    // The edit shows what is typed in upper case.
    tableName->setValidator(new UpperCaseValidator(tableName));
    connect(tableName, &QLineEdit::textChanged, this, &TfrmTableFind::tableNameChange);
    connect(Button1, &QPushButton::clicked, this, &TfrmTableFind::Button1Click);
    tableName->installEventFilter(this);
}

int TfrmTableFind::locateInList(QTreeWidget *list, const QString &typed)
{
    if (!list || list->topLevelItemCount() == 0)
        return -1;
    QStringList captions;
    captions.reserve(list->topLevelItemCount());
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        captions << list->topLevelItem(i)->text(0);
    // Matching runs on a copy of the column-0 captions in list order, so the index it returns is
    // also the list row.
    const int row = locateRow(captions, typed);
    // The old selection is cleared even when nothing matches, so a text with no match leaves the
    // previous topmost row unselected and returns -1.
    deselectFirst(list);
    if (row >= 0)
        selectRow(list, row);
    return row;
}

void TfrmTableFind::stepInList(QTreeWidget *list, int step)
{
    if (!list || list->topLevelItemCount() == 0)
        return;
    if (firstSelected(list) < 0)
        list->topLevelItem(0)->setSelected(true);
    // A row is always selected at this point, so current is a valid row.
    const int current = firstSelected(list);
    // Clamped to the list: with 5 rows, stepping down from row 4 gives qBound(0, 5, 4) = 4, so the
    // same row is deselected, selected again and kept in view.
    const int target = qBound(0, current + step, list->topLevelItemCount() - 1);
    list->topLevelItem(current)->setSelected(false);
    selectRow(list, target);
}

void TfrmTableFind::tableNameChange(const QString &text) { locateInList(m_list, text); }

void TfrmTableFind::Button1Click()
{
    emit tableChosen();
    close();
}

bool TfrmTableFind::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the edit are looked at; returning true keeps Enter and the arrows from
    // ever reaching the edit itself.
    if (watched == tableName && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Button1Click();
            return true;
        case Qt::Key_Up:
            stepInList(m_list, -1);
            return true;
        case Qt::Key_Down:
            stepInList(m_list, 1);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTableFind::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the dialog without emitting tableChosen.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
