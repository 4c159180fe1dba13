#pragma once
// The list of imported model files changed on disk since they were last read,
// with a button that reads them all again.
#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;

class Tfrmcheckpdm : public QDialog {
    Q_OBJECT
public:
    // rebuildTree reloads the owner's project tree once the files have been read again;
    // afterImport, called after each file's import job, tells the user why a file
    // was not stored and returns whether it was.
    using AfterImport = std::function<bool(const QString &path)>;
    Tfrmcheckpdm(QWidget *owner, std::function<void()> rebuildTree, AfterImport afterImport = {});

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
    AfterImport m_afterImport;
};
