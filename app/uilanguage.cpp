/*
 * Installs Qt's qtbase translation for the locale's language unless it is English or C, falling
 * back to the Chinese one; the translator belongs to the application, or is deleted if neither
 * loads.
 */
#include "app/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString installQtTranslations(QCoreApplication &app, const QLocale &locale)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(&app);
    const bool ownLanguage = locale.language() != QLocale::English && locale.language() != QLocale::C;
    if ((ownLanguage && translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), dir))
        || translator->load(QStringLiteral("qtbase_zh_CN"), dir)) {
        app.installTranslator(translator);
        return translator->filePath();
    }
    delete translator;
    return QString();
}
