#include "app/Unit_app.h"
#include "app/singleinstance.h"
#include "app/uilanguage.h"
#include "browser/pdm_main.h"
#include "common/apppaths.h"
#include "common/processenv.h"
#include "common/widgetprompter.h"
#include "livedb/secretstore.h"

#include <QApplication>

// The main program: one instance per user, a usable program folder, then the main window.
int main(int argc, char **argv)
{
    processenv::settleLocalTimeZone();
    // The code generator's web view (loaded later, when its window opens) shares
    // its rendering context with the windows; this must be set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabulorix"));
    QApplication::setOrganizationName(QStringLiteral("Tabulorix"));
    installQtTranslations(app);
    livedb::useKeyringForCatalogPasswords();

    SingleInstance instance(startup::singleInstanceName());
    if (instance.claim() == SingleInstance::Raised)
        return 0;

    WidgetPrompter prompts;
    setPrompter(&prompts);
    if (!startup::prepareProgramFolder()) {
        setPrompter(nullptr);
        return 1;
    }
    QApplication::setApplicationDisplayName(appTitle());

    int rc = 0;
    {
        Tfrmmain w;
        QObject::connect(&instance, &SingleInstance::raiseRequested, &w, &Tfrmmain::raiseFromOtherInstance);
        w.show();
        rc = app.exec();
    }
    setPrompter(nullptr);
    return rc;
}
