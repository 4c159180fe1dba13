#pragma once
// The updater's window. Downloading newer published files comes later; for
// now the window says so and closes.
#include <QWidget>

class QLabel;
class QPushButton;

class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    explicit UpdateWindow(QWidget *parent = nullptr);
    QLabel *labelInfo = nullptr;
    QPushButton *btnClose = nullptr;
};
