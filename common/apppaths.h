#pragma once
#include "common/result.h"

#include <QString>

// The program folder: where db1.txt, dbinfo.mdb, cfg/ and help/ live.
// TABULORIX_HOME names it when set. Otherwise it is the executable's folder,
// as in a build or an unpacked copy, unless the programs were installed by the
// package manager: then each user gets a folder of their own (see
// programDirFor), filled from the files the package ships.
namespace apppaths {
// Absolute folder, with a trailing separator.
QString programDir();
// The program folder for programs that lie in exeDir, by the rule above:
// TABULORIX_HOME when set; else, when shipped files lie in shippedDir(exeDir)
// and exeDir cannot be written or holds no db1.txt (an installed layout),
// userProgramDir() seeded from the shipped files; else exeDir.
QString programDirFor(const QString &exeDir);
// The per-user program folder: the user's data folder (XDG_DATA_HOME, by
// default ~/.local/share) + "Tabulorix", with a trailing separator.
QString userProgramDir();
// Where an installed package keeps its read-only files: exeDir/../share/tabulorix.
QString shippedDir(const QString &exeDir);
// True when the program can keep its files in dir: a folder the user may
// write to that has a write permission at all (the superuser may write
// anywhere, but a read-only folder stays read-only for the program).
bool folderWritable(const QString &dir);
// Copies every file under shipped into target that target lacks, making the
// folders it needs (target itself private to the user). A file or link that
// exists in target is left as it is: the user's files are never replaced.
Result<void> seedProgramDir(const QString &shipped, const QString &target);
// programDir() + name, with '/' or '\\' in name turned into the native separator.
QString programFile(const QString &name);
// The catalog chosen for this run, as given: the command line's --catalog
// (setCatalogChoice), else the environment variable TABULORIX_CATALOG, else the
// per-user setting "catalog"; empty when none is given (the program folder's
// dbinfo.mdb).
void setCatalogChoice(const QString &location);
QString catalogChoice();
// Whether the choice comes from the per-user setting.
bool catalogChoiceFromSettings();
// A catalog location: a file path, a sqlite: or file: URL (SQLite), or a
// postgresql:// URL (PostgreSQL); anything else is unknown.
enum class CatalogEngine { SQLite, PostgreSQL, Unknown };
CatalogEngine catalogEngineOf(const QString &location);
// The catalog's SQLite file: the chosen file, or the program folder's
// dbinfo.mdb; empty when the choice names no SQLite file.
QString catalogPath();
// The SQLite file a location names (absolute); empty when it names none.
QString sqlitePathOf(const QString &location);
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
