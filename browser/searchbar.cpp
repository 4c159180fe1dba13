/*
 * A search bar with a table-name suggestion list. The search box upper-cases what is typed, and
 * each text change refills the list from the catalog. An event filter on the box, the search
 * button and the list moves focus and handles Enter, Down and Escape between them. The bar emits
 * searchRequested for a non-empty box and searchTextChanged for every change; the receiver reads
 * text() and the option getters to run the search.
 */
#include "browser/searchbar.h"

#include "browser/search.h"
#include "catalog/Unit_dm.h"
#include "common/prompter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

SearchBar::SearchBar(QWidget *popupHost, QWidget *parent)
    : QWidget(parent), searchKey(new QLineEdit(this)), btnSearch(new QPushButton(QStringLiteral("字典搜索"), this)),
      CheckBoxTableName(new QRadioButton(QStringLiteral("搜表"), this)),
      CheckBoxFieldName(new QRadioButton(QStringLiteral("搜字段"), this)),
      CheckBoxAll(new QCheckBox(QStringLiteral("搜索所有节点"), this)),
      LabelChinese(new QLabel(QStringLiteral("支持中文查询"), this)), ListPop(new QListWidget(popupHost))
{
    setObjectName(QStringLiteral("PanelSearchBar"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(20, 0, 4, 0);
    searchKey->setObjectName(QStringLiteral("searchKey"));
    searchKey->setMinimumWidth(220);
    // What is typed is shown in capitals.
    connect(searchKey, &QLineEdit::textEdited, searchKey, [this](const QString &t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = searchKey->cursorPosition();
            searchKey->setText(up);
            searchKey->setCursorPosition(pos);
        }
    });
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    CheckBoxTableName->setObjectName(QStringLiteral("CheckBoxTableName"));
    // The defaults are a table search over all nodes; the two radio buttons share a parent and so
    // exclude each other.
    CheckBoxTableName->setChecked(true);
    CheckBoxFieldName->setObjectName(QStringLiteral("CheckBoxFieldName"));
    CheckBoxAll->setObjectName(QStringLiteral("CheckBoxAll"));
    CheckBoxAll->setChecked(true);
    LabelChinese->setObjectName(QStringLiteral("LabelChinese"));
    LabelChinese->setStyleSheet(QStringLiteral("color: red"));
    h->addWidget(searchKey);
    h->addWidget(btnSearch);
    h->addWidget(CheckBoxTableName);
    h->addWidget(CheckBoxFieldName);
    h->addWidget(CheckBoxAll);
    h->addWidget(LabelChinese);

    ListPop->setObjectName(QStringLiteral("ListPop"));
    ListPop->hide();

    connect(btnSearch, &QPushButton::clicked, this, &SearchBar::btnSearchClick);
    // textChanged also fires for setText, so upper-casing or picking a suggestion refills the list
    // too.
    connect(searchKey, &QLineEdit::textChanged, this, &SearchBar::searchKeyChange);
    connect(ListPop, &QListWidget::itemDoubleClicked, this, &SearchBar::ListPopDblClick);
    searchKey->installEventFilter(this);
    btnSearch->installEventFilter(this);
    ListPop->installEventFilter(this);
}

QString SearchBar::text() const { return searchKey->text(); }

bool SearchBar::searchesColumns() const { return CheckBoxFieldName->isChecked(); }

bool SearchBar::searchesEverywhere() const { return CheckBoxAll->isChecked(); }

void SearchBar::focusSearchKey() { searchKey->setFocus(); }

void SearchBar::btnSearchClick()
{
    // Text made only of blanks passes this check.
    if (searchKey->text().isEmpty()) {
        appMessageBox(QStringLiteral("请您输入查询条件!"), msgbox::IconInformation);
        searchKey->setFocus();
        return;
    }
    emit searchRequested();
}

void SearchBar::searchKeyChange(const QString &text)
{
    ListPop->clear();
    // A closed catalog also just hides the list.
    if (gbByteLength(text) < 3 || !catalog::isOpen()) {
        ListPop->hide();
    } else {
        ListPop->addItems(suggestTables(catalog::db(), text));
        if (ListPop->count() > 0) {
            movePanelSearchBar();
            // Height is 14 pixels per name plus 6, capped at 200: 5 names give 76, and 20 names
            // give 200.
            ListPop->resize(searchKey->width(), qMin(200, 14 * ListPop->count() + 6));
            ListPop->show();
            ListPop->raise();
        } else {
            ListPop->hide();
        }
    }
    emit searchTextChanged(text);
}

void SearchBar::ListPopDblClick()
{
    QListWidgetItem *it = ListPop->currentItem();
    if (!it)
        return;
    searchKey->setText(it->text());
    // Hidden after setText, because setText's textChanged has just refilled the list and may have
    // shown it again.
    ListPop->hide();
}

void SearchBar::movePanelSearchBar()
{
    // The search bar sits in the tool band's layout; the suggestion list follows the search box.
    const QPoint p = searchKey->mapTo(ListPop->parentWidget(), QPoint(2, searchKey->height() + 5));
    ListPop->move(p);
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == searchKey && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // With the list open, the first Enter only closes it and moves focus to the button;
            // Enter there then searches.
            if (ListPop->isVisible()) {
                ListPop->hide();
                btnSearch->setFocus();
            } else {
                btnSearchClick();
            }
            return true;
        }
        // Down moves into the list at its first row whenever it has names, even while hidden.
        if (k->key() == Qt::Key_Down && ListPop->count() > 0) {
            ListPop->show();
            ListPop->raise();
            ListPop->setFocus();
            ListPop->setCurrentRow(0);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            ListPop->hide();
            return true;
        }
    }
    // Enter on the search button (where Enter in the search box leaves the focus) searches.
    if (watched == btnSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSearchClick();
            return true;
        }
    }
    // Focus leaving the box hides the list unless the focus moved into the list itself.
    if (watched == searchKey && event->type() == QEvent::FocusOut && ListPop->isVisible() && !ListPop->hasFocus())
        ListPop->hide();
    if (watched == ListPop && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Takes the list's current name and returns to the box with the cursor at the end of
            // the text.
            ListPopDblClick();
            searchKey->setFocus();
            searchKey->deselect();
            searchKey->end(false);
            return true;
        }
        // Backspace in the list only returns focus to the box; nothing is deleted.
        if (k->key() == Qt::Key_Backspace) {
            searchKey->setFocus();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            ListPop->hide();
            searchKey->setFocus();
            searchKey->end(false);
            return true;
        }
    }
    if (watched == ListPop && event->type() == QEvent::FocusOut)
        ListPop->hide();
    // Events not handled above go on as usual.
    return QWidget::eventFilter(watched, event);
}
