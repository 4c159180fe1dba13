/*
 * Reads and writes single string values in a user-scope ini store. Each call opens the store
 * afresh, and each write syncs before checking the status, so the returned status tells whether
 * the file was actually written.
 */
#include "common/settingsstore.h"

#include "common/apppaths.h"

#include <QDateTime>
#include <QSettings>
#include <QUrl>

namespace settingsstore {

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Tabulorix"), QStringLiteral("Tabulorix"));
}

QString value(const QString &key)
{
    auto s = open();
    // A store that cannot be read gives empty text, the same as a missing key.
    if (s->status() != QSettings::NoError)
        return {};
    return s->value(key).toString();
}

bool setValue(const QString &key, const QString &value)
{
    auto s = open();
    s->setValue(key, value);
    s->sync();
    return s->status() == QSettings::NoError;
}

bool writeRunTimes()
{
    auto s = open();
    if (s->status() != QSettings::NoError)
        return false;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // run_first is set only when it is absent, so it keeps the first recorded run while run_last
    // moves every time.
    if (!s->contains(QStringLiteral("run_first")))
        s->setValue(QStringLiteral("run_first"), now);
    s->setValue(QStringLiteral("run_last"), now);
    s->sync();
    return s->status() == QSettings::NoError;
}

} // namespace settingsstore

QString makerUrl()
{
    QString url = settingsstore::value(QStringLiteral("maker_url")).trimmed();
    // A blank or whitespace-only setting falls back to the help folder beside the program.
    if (url.isEmpty())
        url = QUrl::fromLocalFile(apppaths::programDir() + QStringLiteral("help/")).toString(QUrl::FullyEncoded);
    // The slash is appended whichever source was used, so a stored value ending in "docs" becomes
    // "docs/".
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}
