#include "import/Unit_checkpdm.h"

#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/prompter.h"
#include "import/importmessages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Tfrmcheckpdm::Tfrmcheckpdm(QWidget *owner, std::function<void()> rebuildTree, ReadAgain readAgain)
    : QDialog(owner), m_rebuildTree(std::move(rebuildTree)), m_readAgain(std::move(readAgain))
{
    setObjectName(QStringLiteral("frmcheckpdm"));
    setWindowTitle(QStringLiteral("PDM文件更新检查"));
    setModal(true);
    resize(680, 360);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({QStringLiteral("项目名称"), QStringLiteral("pdm文件名"), QStringLiteral("文件修改日期(上次)"),
                                QStringLiteral("文件修改日期(最近)")});
    const int widths[] = {150, 180, 150, 173};
    for (int c = 0; c < 4; ++c)
        ListView1->setColumnWidth(c, widths[c]);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"));
    // Rows keep the catalog's order until a column header is clicked.
    ListView1->header()->setSortIndicator(-1, Qt::AscendingOrder);
    ListView1->setSortingEnabled(true);

    btnReread = new QPushButton(QStringLiteral("重新读取"), this);
    btnReread->setObjectName(QStringLiteral("btnReread"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnReread, &QPushButton::clicked, this, &Tfrmcheckpdm::btnRereadClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnReread);
    buttons->addWidget(btnClose);
    auto *v = new QVBoxLayout(this);
    v->addWidget(ListView1, 1);
    v->addLayout(buttons);

    if (owner) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void Tfrmcheckpdm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    fillList();
}

void Tfrmcheckpdm::fillList()
{
    ListView1->clear();
    // A catalog that cannot be read lists nothing.
    const pdmchecks changed = findChangedModels(catalog::db()).value_or({});
    for (const pdmcheck &c : changed) {
        auto *it = new QTreeWidgetItem(ListView1);
        it->setText(0, c.projectName);
        it->setText(1, c.fileName);
        it->setText(2, c.storedTime);
        it->setText(3, c.currentTime);
    }
}

void Tfrmcheckpdm::btnRereadClick()
{
    btnReread->setEnabled(false);
    // Each file is read by the import job behind its own waiting window; no
    // re-import question is asked, since every entry already has its model id.
    // Why a file was not stored is told once its job has ended; a cancelled
    // import stops the rest.
    const pdmchecks changed = findChangedModels(catalog::db()).value_or({});
    bool allStored = true;
    for (const pdmcheck &c : changed) {
        if (!m_readAgain)
            break;
        const ImportResult r = m_readAgain(c);
        if (!tellImportOutcome(r, changed.size() > 1))
            allStored = false;
        fillList();
        if (r.cancelled)
            break;
    }
    if (m_rebuildTree)
        m_rebuildTree();
    // Files that could not be read again stay in the list, each failure told.
    if (!allStored) {
        btnReread->setEnabled(true);
        return;
    }
    appMessageBox(QStringLiteral("更新完毕!"), msgbox::IconInformation);
    accept();
}
