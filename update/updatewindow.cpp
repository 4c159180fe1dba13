/*
 * Builds the updater's window: a label with the running program's version and a note that online
 * updating is not provided yet, plus a close button that closes the window.
 */
#include "update/updatewindow.h"

#include "app/version.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateWindow::UpdateWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(QStringLiteral("Tabulorix 在线升级"));
    auto *v = new QVBoxLayout(this);
    labelInfo = new QLabel(QStringLiteral("当前版本 %1。\n在线升级功能尚未提供,请从发布页面获取新版本。").arg(programVersion()), this);
    labelInfo->setObjectName(QStringLiteral("labelInfo"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    v->addWidget(labelInfo);
    v->addWidget(btnClose, 0, Qt::AlignRight);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    resize(380, 140);
}
