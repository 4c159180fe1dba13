#pragma once
// The search bar of the tool band: the search box with its suggestion list,
// the search button and the choices of what and where to search.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class SearchBar : public QWidget {
    Q_OBJECT
public:
    // The suggestion list floats over popupHost, below the search box.
    explicit SearchBar(QWidget *popupHost, QWidget *parent = nullptr);

    QString text() const;
    // True when columns are searched, false for tables.
    bool searchesColumns() const;
    // True when the whole catalog is searched, not only the tree's selection.
    bool searchesEverywhere() const;
    void focusSearchKey();

    QLineEdit *const searchKey;
    QPushButton *const btnSearch;
    QRadioButton *const CheckBoxTableName, *const CheckBoxFieldName;
    QCheckBox *const CheckBoxAll;
    QLabel *const LabelChinese;
    QListWidget *const ListPop;

public slots:
    // Asks for a search of the typed text; an empty box is refused.
    void btnSearchClick();
    // Offers the catalog's table names that contain the typed text.
    void searchKeyChange(const QString &text);
    // Takes the chosen suggestion into the search box.
    void ListPopDblClick();
    // Keeps the suggestion list under the search box.
    void movePanelSearchBar();

signals:
    // A search of text() is wanted.
    void searchRequested();
    // The search text changed (after the suggestions are shown).
    void searchTextChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
