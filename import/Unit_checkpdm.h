#pragma once
// The list of imported model files changed on disk since they were last read,
// with a button that reads them all again.
#include "import/changecheck.h"
#include "import/pdmimport.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;

class Tfrmcheckpdm : public QDialog {
    Q_OBJECT
public:
    // rebuildTree reloads the owner's project tree once the files have been read again;
    // readAgain runs the import job of one listed file and returns its outcome.
    using ReadAgain = std::function<ImportResult(const pdmcheck &file)>;
    Tfrmcheckpdm(QWidget *owner, std::function<void()> rebuildTree, ReadAgain readAgain);

    QTreeWidget *ListView1 = nullptr;
    QPushButton *btnReread = nullptr;
    QPushButton *btnClose = nullptr;

    // Fills the list from the catalog and the files' current times.
    void fillList();

public slots:
    void btnRereadClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::function<void()> m_rebuildTree;
    ReadAgain m_readAgain;
};
