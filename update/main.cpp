#include "update/updatewindow.h"
#include "common/processenv.h"

#include <QApplication>

int main(int argc, char **argv)
{
    processenv::settleLocalTimeZone();
    QApplication app(argc, argv);
    UpdateWindow w;
    w.show();
    return app.exec();
}
