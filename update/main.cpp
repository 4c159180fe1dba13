#include "update/updatewindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    UpdateWindow w;
    w.show();
    return app.exec();
}
