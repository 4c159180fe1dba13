#pragma once
// Qt's own texts — the standard buttons of message boxes, the file dialogs,
// the context menus of edit boxes — in the language of the program. Every text
// of the program itself is Chinese, so Qt's texts follow the user's locale where
// the distribution has a translation for it, and are Chinese otherwise (an
// English or C locale included: Qt's untranslated texts are English and would
// sit beside Chinese ones).
#include <QLocale>
#include <QString>

class QCoreApplication;

// Installs the translation on the application; the name of the file loaded,
// empty when none could be (the translation package missing).
QString installQtTranslations(QCoreApplication &app, const QLocale &locale = QLocale());
