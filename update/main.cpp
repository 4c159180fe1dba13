#include "update/UnitMain.h"

#include "app/uilanguage.h"
#include "common/apppaths.h"
#include "common/widgetprompter.h"
#include "common/processenv.h"

#include <QApplication>

// The updater: started by the main program from the program folder, without arguments.
int main(int argc, char **argv)
{
    processenv::settleLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabulorix"));
    QApplication::setOrganizationName(QStringLiteral("Tabulorix"));
    installQtTranslations(app);
    WidgetPrompter prompts;
    setPrompter(&prompts);
    int rc = 0;
    {
        Tfrm_main w;
        w.show();
        rc = app.exec();
    }
    setPrompter(nullptr);
    return rc;
}
