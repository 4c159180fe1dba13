#pragma once
#include <QString>

// The program folder: where the executables, db1.txt, dbinfo.mdb and cfg/ live.
// TABULORIX_HOME overrides the executable's folder.
namespace apppaths {
// Absolute folder, with a trailing separator.
QString programDir();
// programDir() + name, with '/' or '\\' in name turned into the native separator.
QString programFile(const QString &name);
QString catalogPath();   // dbinfo.mdb
QString templatePath();  // db1.txt
QString configDir();     // cfg/ with a trailing separator
// The work folder for generated pages, private to the user (a real folder of
// the user's, mode 0700), made when missing: tempDir() + "tabulorix" + separator
// when that folder is, or can be made, private; otherwise a folder of this run,
// tempDir() + "tabulorix-" and a unique suffix. Others cannot plant files in it.
QString workDir();
// tempDir() + "tabulorix" + separator, whatever it is.
QString preferredWorkDir();
// A real folder (not a link), owned by the user, that no one else may enter.
bool isPrivateFolder(const QString &path);
// For tests: force the program folder (empty restores the normal rule).
void setProgramDirOverride(const QString &dir);
} // namespace apppaths

// The application title, used as window caption and message-box caption.
extern const char *const kAppTitle; // "Tabulorix数据字典阅读器"
QString appTitle();
