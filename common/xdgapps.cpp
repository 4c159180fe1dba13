/*
 * Finds the program the desktop would use for a kind of file, following the XDG rules.
 * mimeapps.list files are read in priority order for desktop IDs under [Default Applications].
 * Each ID is looked up as a .desktop file in the application directories, and that file's Exec
 * value is reduced to a program text by programFromExec. readGroup is a small key-file reader
 * shared by both lookups. envDir and envDirs supply the base directories, falling back to the
 * spec's defaults when a variable is unset or not absolute. Files that cannot be read contribute
 * nothing.
 */
#include "common/xdgapps.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>

namespace {

// The letter test is ASCII only, so "%1" or "%é" are kept as written.
bool isFieldCodeLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The key-file layer of a desktop entry value: \s \n \t \r \\.
QString unescapeValue(const QString &raw)
{
    // An unknown escape keeps both the backslash and the character, and a lone trailing backslash
    // is kept as well. For example, "a\sb" gives "a b" and "a\xb" stays "a\xb".
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            out += c;
            out += n;
        }
    }
    return out;
}

// Removes field codes from one argument; "%%" stands for '%'.
QString dropFieldCodes(const QString &arg)
{
    // Example: "--file=%f" gives "--file=", "100%%" gives "100%", "%1" stays as it is, and a '%'
    // at the very end is kept.
    QString out;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        const QChar c = arg.at(i);
        if (c == QLatin1Char('%') && i + 1 < arg.size()) {
            const QChar n = arg.at(i + 1);
            if (n == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (isFieldCodeLetter(n)) {
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString envDir(const char *name, const QString &fallback)
{
    // An empty or relative value is ignored, as the XDG spec requires. For example,
    // XDG_DATA_HOME=data falls back to ~/.local/share.
    const QString v = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(v) ? v : fallback;
}

QStringList envDirs(const char *name, const QStringList &fallback)
{
    QStringList dirs;
    // Empty parts and relative parts are dropped, and the fallback applies only when nothing is
    // left. For example, ":/opt/share:rel" gives just "/opt/share".
    const QStringList parts = qEnvironmentVariable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        if (QDir::isAbsolutePath(p))
            dirs << p;
    return dirs.isEmpty() ? fallback : dirs;
}

// The value lines of one group of a key file, as (key, raw value) pairs.
QList<QPair<QString, QString>> readGroup(const QString &path, const QString &group)
{
    // Reads the whole file as UTF-8. Trimming also removes the CR of CRLF line ends. Each '[' line
    // switches the group on or off by exact match. Lines with no '=', or with '=' first, are
    // skipped. Localized keys such as "Exec[de]" come back with their suffix, and duplicate keys
    // all come back in file order.
    QList<QPair<QString, QString>> entries;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return entries;
}

QStringList applicationDirs()
{
    // The user's data directory comes first, so the user's own entries shadow the system's entries
    // of the same name.
    QStringList dirs;
    dirs << envDir("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    dirs << envDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    for (QString &d : dirs)
        d += QStringLiteral("/applications");
    return dirs;
}

QStringList mimeappsFiles()
{
    QStringList files;
    // Order of precedence: the user's config, then the system config directories, then the
    // application directories. defaultProgramFor stops at the first file that yields a program.
    files << envDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list");
    for (const QString &d : envDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")}))
        files << d + QStringLiteral("/mimeapps.list");
    for (const QString &d : applicationDirs())
        files << d + QStringLiteral("/mimeapps.list");
    return files;
}

// The program of an installed desktop entry, or empty text.
QString programOfDesktopEntry(const QString &desktopId)
{
    // An ID containing '/' is refused, so the lookup stays one file name directly inside each
    // application directory.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return {};
    for (const QString &dir : applicationDirs()) {
        const QString path = dir + QLatin1Char('/') + desktopId;
        if (!QFile::exists(path))
            continue;
        // An entry without an Exec key gives empty text, and defaultProgramFor then moves on to
        // the next ID.
        for (const auto &[key, value] : readGroup(path, QStringLiteral("Desktop Entry")))
            if (key == QLatin1String("Exec"))
                return xdgapps::programFromExec(value);
        return {}; // the first installed file of that name is the entry
    }
    return {};
}

} // namespace

namespace xdgapps {

QString programFromExec(const QString &execValue)
{
    // Key-file escapes are resolved before splitting, so a "\s" becomes a blank that separates
    // arguments unless it sits inside quotes.
    const QString line = unescapeValue(execValue);
    // Split into arguments: blanks separate them outside double quotes; inside,
    // a backslash escapes " ` $ and backslash.
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool hasArg = false;
    // Trace: "/opt/my app/run" %f gives the arguments /opt/my app/run and %f. The field code
    // empties the second argument, so the result is "/opt/my app/run". hasArg makes "" count as an
    // argument while splitting; the argument is then dropped as empty below.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size()
                       && QStringLiteral("\"`$\\").contains(line.at(i + 1))) {
                current += line.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasArg = true;
        } else if (c.isSpace()) {
            if (hasArg)
                args << current;
            current.clear();
            hasArg = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    if (hasArg)
        args << current;

    QStringList kept;
    for (const QString &arg : args) {
        QString a = dropFieldCodes(arg);
        // Quotes that survived splitting, such as an escaped one, are removed too. Arguments left
        // empty by field codes are dropped.
        a.remove(QLatin1Char('"'));
        if (!a.isEmpty())
            kept << a;
    }
    return kept.join(QLatin1Char(' ')).trimmed();
}

QStringList modelFileMimeTypes()
{
    // The fixed type comes first. The shared MIME database's type for the .pdm extension is added
    // only when it knows a real one, that is, not the default application/octet-stream, and it is
    // not already listed.
    QStringList types{QStringLiteral("application/x-powerdesigner-pdm")};
    const QMimeType known = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.pdm"), QMimeDatabase::MatchExtension);
    if (known.isValid() && !known.isDefault() && !types.contains(known.name()))
        types << known.name();
    return types;
}

QString defaultProgramFor(const QStringList &mimeTypes)
{
    // The MIME types form the outer loop, so an entry for the first type in any file beats an
    // entry for the second type in every file. Keys are compared without regard to case. Within
    // one key, the IDs are tried in order until one names an installed entry with an Exec value.
    const QStringList files = mimeappsFiles();
    for (const QString &mime : mimeTypes) {
        for (const QString &file : files) {
            for (const auto &[key, value] : readGroup(file, QStringLiteral("Default Applications"))) {
                if (key.compare(mime, Qt::CaseInsensitive) != 0)
                    continue;
                for (const QString &id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                    const QString program = programOfDesktopEntry(id.trimmed());
                    if (!program.isEmpty())
                        return program;
                }
            }
        }
    }
    return {};
}

} // namespace xdgapps
