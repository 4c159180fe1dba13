#pragma once
// The desktop's default application for a kind of file, found the XDG way.
#include <QString>
#include <QStringList>

namespace xdgapps {
// The program of a desktop entry's Exec value as written in the .desktop file:
// escapes resolved, field codes (%f, %F, %u, %U, …; "%%" is a literal '%')
// and double quotes removed, arguments joined by single blanks, trimmed.
QString programFromExec(const QString &execValue);
// The MIME types under which a model file may be registered.
QStringList modelFileMimeTypes();
// The program of the default application for the first of mimeTypes that has
// one, found the XDG way: mimeapps.list [Default Applications] in
// $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and
// $XDG_DATA_DIRS/applications, then the named .desktop file in
// $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/applications. Empty if none.
QString defaultProgramFor(const QStringList &mimeTypes);
} // namespace xdgapps
