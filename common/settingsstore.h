#pragma once
// The per-machine settings store (the program's key): run times and tool paths.
// Kept as an ini file in the user's configuration folder under "Tabulorix".
#include <QString>
#include <memory>

class QSettings;

namespace settingsstore {
std::unique_ptr<QSettings> open();
// Empty text when the value is missing or the store cannot be read.
QString value(const QString &key);
// False when the store cannot be written.
bool setValue(const QString &key, const QString &value);
// Writes run_last (and run_first when the store has no run_first yet), as
// local time "yyyy-MM-dd hh:mm:ss". False when the store cannot be written.
bool writeRunTimes();
} // namespace settingsstore

// The maker's web folder, ending with '/': the stored setting "maker_url"
// when it is set, else the file address of the program folder's help/ folder.
QString makerUrl();
