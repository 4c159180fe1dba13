/*
 * Builds the fixed-size modal import dialog by hand: a first group holding the file-import row and
 * a second group holding two help rows, each row made of a tool button and a clickable caption.
 * Button clicks reach slots that run the callbacks given to the constructor or open a help page.
 * The captions pass left-button releases to their buttons through the dialog's event filter, so a
 * click on either part of a row ends in the same slot. The close button rejects the dialog.
 */
#include "import/Unit_ImportPDM.h"

#include "common/PubUtils.h"
#include "common/prompter.h"
#include "common/settingsstore.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
// The dictionary-server source is not part of this build: the dialog shows
// the file source alone, in the first row of a shorter first group.
constexpr int kWidth = 500;
// The close button is placed from this height, at y 280 - 38 = 242, below the second group, which
// ends at 118 + 100 = 218.
constexpr int kHeight = 280;
// Vertical distance between rows inside one group: the second help row sits at y 28 + 30 = 58, and
// its 26-pixel button still fits inside the 100-pixel group.
constexpr int kRowHeight = 30;

// Every row button is 26 by 26 at x 14, with y in the parent group's coordinates and its icon
// taken from the parent's style.
QToolButton *makeRowButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon, int y)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setGeometry(14, y, 26, 26);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The caption sits just right of the button (x 48) and 5 pixels lower, so its text lines up with
// the 26-pixel button; adjustSize fits the label to the caption.
QLabel *makeRowLabel(QWidget *parent, const char *name, const QString &caption, int y)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setCursor(Qt::PointingHandCursor);
    l->move(48, y + 5);
    l->adjustSize();
    return l;
}
} // namespace

// Either callback may be empty; the slots check before calling.
TfrmImportPDM::TfrmImportPDM(QWidget *owner, std::function<void()> chooseFiles, std::function<void()> fromDatabase)
    : QDialog(owner), m_chooseFiles(std::move(chooseFiles)), m_fromDatabase(std::move(fromDatabase))
{
    setObjectName(QStringLiteral("frmImportPDM"));
    setWindowTitle(QStringLiteral("导入数据字典"));
    setModal(true);
    setFixedSize(kWidth, kHeight);

    GroupBoxPdm = new QGroupBox(QStringLiteral("导入PDM"), this);
    GroupBoxPdm->setObjectName(QStringLiteral("GroupBoxPdm"));
    // A width of kWidth - 16 leaves an 8-pixel margin on both sides, matching x 8.
    GroupBoxPdm->setGeometry(8, 8, kWidth - 16, 70);
    btnFile = makeRowButton(GroupBoxPdm, "btnFile", QStyle::SP_DialogOpenButton, 28);
    labelFile = makeRowLabel(GroupBoxPdm, "labelFile", QStringLiteral("从PowerDesigner保存的pdm字典文件导入(*.pdm)"), 28);

    GroupBoxNoPdm = new QGroupBox(QStringLiteral("没有PDM的解决方案"), this);
    GroupBoxNoPdm->setObjectName(QStringLiteral("GroupBoxNoPdm"));
    GroupBoxNoPdm->setGeometry(8, 118, kWidth - 16, 100);
    btnReverse = makeRowButton(GroupBoxNoPdm, "btnReverse", QStyle::SP_FileDialogInfoView, 28);
    labelReverse = makeRowLabel(GroupBoxNoPdm, "labelReverse",
                                QStringLiteral("我没有PDM->用PowerDesigner反向工程生成PDM数据字典(推荐)"), 28);
    btnFromDb = makeRowButton(GroupBoxNoPdm, "btnFromDb", QStyle::SP_DriveHDIcon, 28 + kRowHeight);
    labelFromDb = makeRowLabel(GroupBoxNoPdm, "labelFromDb",
                               QStringLiteral("我没有PDM->用Tabulorix从数据库直接导入(很不推荐)"), 28 + kRowHeight);

    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // x 500 - 98 = 402 puts the 88-pixel button's right edge at 490, 10 pixels from the dialog's
    // edge.
    btnClose->setGeometry(kWidth - 98, kHeight - 38, 88, 28);

    connect(btnFile, &QToolButton::clicked, this, &TfrmImportPDM::btnFileClick);
    connect(btnReverse, &QToolButton::clicked, this, &TfrmImportPDM::btnReverseClick);
    connect(btnFromDb, &QToolButton::clicked, this, &TfrmImportPDM::btnFromDbClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A click on a row's caption does what its button does.
    for (QLabel *l : {labelFile, labelReverse, labelFromDb})
        l->installEventFilter(this);
}

bool TfrmImportPDM::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release is taken; click() emits clicked, so the connected slot runs just
    // as for a real button press.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == labelFile)
            btnFile->click();
        else if (watched == labelReverse)
            btnReverse->click();
        else if (watched == labelFromDb)
            btnFromDb->click();
        else
            return QDialog::eventFilter(watched, event);
        // Returning true consumes the release so the label does no further handling of it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// With no chooseFiles callback the row does nothing.
void TfrmImportPDM::btnFileClick()
{
    if (m_chooseFiles)
        m_chooseFiles();
}

// The help row needs no callback: it hands the page reverse.html under makerUrl() to shellOpen.
void TfrmImportPDM::btnReverseClick() { shellOpen(makerUrl() + QStringLiteral("reverse.html")); }

void TfrmImportPDM::btnFromDbClick()
{
    if (m_fromDatabase)
        m_fromDatabase();
}
