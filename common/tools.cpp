/*
 * Turns configured command text into a program and its arguments, starts tools detached, and can
 * poll until a tool ends. It keeps a fixed table of kPluginSlots plug-in tools, loaded from an XML
 * file and guarded by a mutex. It also writes the code generator's input as JavaScript variable
 * lines built from a table's catalog rows. runTool numbers slots from 1 and maps slot n to table
 * index n-1.
 */
#include "common/tools.h"

#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/xmldoc.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#endif

namespace tools {

// ---- configured tools ----------------------------------------------------------------------

ToolCommand parseToolCommand(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A plain path with blanks, as a file dialog gives it.
    const QFileInfo whole(trimmed);
    // This check runs before any splitting, so the existing path of a file whose name has spaces
    // becomes the program with no arguments.
    if (whole.isFile())
        return {trimmed, {}};

    QStringList words;
    QString word;
    // inWord marks a started word even while it is empty, so a quoted empty string such as ''
    // still gives an empty argument.
    bool inWord = false;
    enum { Plain, Single, Double } state = Plain;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const QChar next = i + 1 < trimmed.size() ? trimmed.at(i + 1) : QChar();
        switch (state) {
        case Single:
            if (c == QLatin1Char('\''))
                state = Plain;
            else
                word += c;
            break;
        case Double:
            if (c == QLatin1Char('"'))
                state = Plain;
            else if (c == QLatin1Char('\\') && (next == QLatin1Char('"') || next == QLatin1Char('\\'))) {
                word += next;
                ++i;
            } else
                word += c;
            break;
        case Plain:
            // A run of whitespace yields no empty words, because inWord is already false after the
            // first blank.
            if (c.isSpace()) {
                if (inWord)
                    words << word;
                word.clear();
                inWord = false;
                continue;
            }
            inWord = true;
            if (c == QLatin1Char('\''))
                state = Single;
            else if (c == QLatin1Char('"'))
                state = Double;
            else if (c == QLatin1Char('\\')
                     && (next.isSpace() || next == QLatin1Char('\'') || next == QLatin1Char('"')
                         || next == QLatin1Char('\\'))) {
                word += next;
                ++i;
            } else
                word += c;
            break;
        }
    }
    // The loop ends words only at whitespace, so the last word is flushed here; an unclosed quote
    // simply runs to the end of the text.
    if (inWord)
        words << word;
    if (words.isEmpty())
        return {};
    ToolCommand command;
    // The first word is the program: "tool a b" gives program tool with arguments a and b.
    command.program = words.takeFirst();
    command.arguments = words;
    return command;
}

namespace {
QString startFailure(const ToolCommand &command, const QString &reason)
{
    return QStringLiteral("无法启动程序“%1”：%2").arg(command.program, reason);
}

// Starts the command detached; its process id in *pid.
Result<void> startDetachedProcess(const ToolCommand &command, const QStringList &extraArguments, qint64 *pid)
{
    if (command.isEmpty())
        return ResultError(startFailure(command, QStringLiteral("没有设置程序")));
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments + extraArguments);
    // A tool that reads its standard input sees end of file at once.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached(pid))
        return ResultError(startFailure(command, process.errorString()));
    return {};
}

// True while the process runs. A process that has ended but was not reaped yet
// (a zombie: its parent is a reaper that is slow or absent) counts as ended.
bool processRuns(qint64 pid)
{
#ifdef Q_OS_LINUX
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // "pid (comm) S …": the state follows the last ')' of the command name.
        const qsizetype close = line.lastIndexOf(')');
        // The last ')' is used because the command name may itself contain ')'. For "1234 (my
        // tool) S 1", the ')' is at 13 and the state letter 'S' is at 15, so the process runs. Z
        // (zombie) and X (dead) count as ended.
        if (close >= 0 && close + 2 < line.size())
            return line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
        // A line too short to hold a state letter is taken as running.
        return true;
    }
    return false;
#elif defined(Q_OS_UNIX)
    // Signal 0 only probes whether the process exists; EPERM means it exists under another user,
    // so it still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    // Here callers always see the tool as ended, so runToolAndWait returns at once.
    return false;
#endif
}
} // namespace

Result<void> startTool(const ToolCommand &command, const QStringList &extraArguments)
{
    qint64 pid = 0;
    return startDetachedProcess(command, extraArguments, &pid);
}

Result<void> runToolAndWait(const ToolCommand &command, const QStringList &extraArguments)
{
    qint64 pid = 0;
    if (auto started = startDetachedProcess(command, extraArguments, &pid); !started)
        return started;
    if (!processRuns(pid))
        return {};
    // The tool is not our child (it outlives the program when the user closes
    // it first), so its end is watched rather than waited for.
    QEventLoop loop;
    QTimer poll;
    // The loop has no time limit: it returns only when a 50 ms check finds the process gone.
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!processRuns(pid))
            loop.quit();
    });
    poll.start();
    loop.exec();
    return {};
}

// ---- plug-in tools ------------------------------------------------------------------------

namespace {
QMutex g_pluginMutex;
// The table starts as kPluginSlots empty entries, and setPluginTools always restores that count,
// so every index from 0 to kPluginSlots-1 is valid.
QList<PluginTool> g_plugins(kPluginSlots);
} // namespace

QList<PluginTool> pluginTools()
{
    QMutexLocker lock(&g_pluginMutex);
    // A copy is returned, so callers read a snapshot without holding the lock.
    return g_plugins;
}

void setPluginTools(const QList<PluginTool> &entries)
{
    QMutexLocker lock(&g_pluginMutex);
    // Entries beyond the slot count are dropped, and a shorter list is padded with empty
    // PluginTool entries.
    g_plugins = entries.mid(0, kPluginSlots);
    while (g_plugins.size() < kPluginSlots)
        g_plugins << PluginTool();
}

QStringList pluginToolCaptions()
{
    QStringList names;
    for (const PluginTool &t : pluginTools())
        names << t.name;
    return names;
}

bool loadPluginTools(const QString &path)
{
    const QString file = path.isEmpty() ? apppaths::configDir() + QStringLiteral("plugin.xml") : path;
    if (!QFileInfo::exists(file))
        return false;
    const XmlDoc doc = XmlDoc::parseFile(file);
    if (!doc.ok())
        return false;
    // Starting from the current table means that slots beyond the file's tool elements keep their
    // previous entries.
    QList<PluginTool> entries = pluginTools();
    int n = 0;
    for (const XmlElement *tool : doc.root().childrenNamed(QStringLiteral("tool"))) {
        if (n == kPluginSlots)
            break;
        entries[n++] = {tool->attribute(QStringLiteral("name")), tool->attribute(QStringLiteral("exe"))};
    }
    setPluginTools(entries);
    return true;
}

QString pluginToolParameter(const QString &modelId, const QString &tableName)
{
    // Model M1 and table USERS give pdmid=M1;tablename=USERS.
    return QStringLiteral("pdmid=") + modelId + QStringLiteral(";tablename=") + tableName;
}

Result<void> runTool(int slot, const QString &modelId, const QString &tableName)
{
    // An out-of-range slot or an empty command starts nothing and still reports success.
    if (slot < 1 || slot > kPluginSlots)
        return {};
    const ToolCommand command = parseToolCommand(pluginTools().at(slot - 1).exe);
    if (command.isEmpty())
        return {};
    // Blocks until the tool exits; the parameter is passed as one extra argument.
    return runToolAndWait(command, {pluginToolParameter(modelId, tableName)});
}

// ---- the code generator's script ------------------------------------------------------------

namespace {
// A value inside a JavaScript string literal in double quotes.
QString jsText(const QString &value)
{
    QString s = value;
    // Backslashes are doubled first, so the escapes added next are not doubled again: say "hi"
    // becomes say \"hi\".
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('"'), QLatin1String("\\\""));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

// A memo: its line breaks percent-encoded, any other break as "<br>", then
// made safe for the literal like every value.
QString jsMemo(const QString &memo)
{
    QString s = urlEncode(memo);
    // Breaks still present after urlEncode become <br> before jsText escapes the whole value.
    s.replace(QLatin1String("\r"), QLatin1String("<br>"));
    s.replace(QLatin1String("\n"), QLatin1String("<br>"));
    return jsText(s);
}

QString jsArray(const char *name, const QStringList &values)
{
    QStringList quoted;
    // The values were already escaped by jsText or jsMemo, so here they are only wrapped in
    // quotes; name f with a and b gives var f=new Array("a","b");
    for (const QString &v : values)
        quoted << QLatin1Char('"') + v + QLatin1Char('"');
    return QStringLiteral("var ") + QLatin1String(name) + QStringLiteral("=new Array(") + quoted.join(QLatin1Char(','))
        + QStringLiteral(");");
}
} // namespace

QStringList buildCoderScript(const QSqlDatabase &db, const QString &modelId, const QString &tableName)
{
    QString tableDesc;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select * from TABLE_INFO WHERE PDM_ID=? AND TABLE_NAME=?"));
        q.addBindValue(modelId);
        q.addBindValue(tableName);
        // Without a matching TABLE_INFO row the description stays empty.
        if (q.exec() && q.next())
            tableDesc = q.value(QStringLiteral("TABLE_DESC")).toString();
    }

    QStringList names, keys, descs, types, lengths, mandatory, memos;
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "select * from TABLE_FIELDS WHERE PDM_ID=? AND TABLE_NAME=? order by IS_PKEY DESC,FIELD_ORDER ASC"));
    q.addBindValue(modelId);
    q.addBindValue(tableName);
    // If the query fails, the arrays are empty but the script still declares them.
    if (q.exec()) {
        const QSqlRecord r = q.record();
        const int iName = r.indexOf(QStringLiteral("FIELD_NAME")), iKey = r.indexOf(QStringLiteral("IS_PKEY")),
                  iDesc = r.indexOf(QStringLiteral("FILED_DESC")), iType = r.indexOf(QStringLiteral("DATA_TYPE")),
                  iLength = r.indexOf(QStringLiteral("DATA_LENGTH")), iNull = r.indexOf(QStringLiteral("CAN_NULL")),
                  iMemo = r.indexOf(QStringLiteral("FILED_MEMO"));
        // Each row adds to all seven lists, so index i of every array describes the same field.
        while (q.next()) {
            names << jsText(q.value(iName).toString());
            keys << jsText(q.value(iKey).toString());
            descs << jsText(q.value(iDesc).toString());
            types << jsText(q.value(iType).toString());
            lengths << jsText(q.value(iLength).toString());
            mandatory << jsText(q.value(iNull).toString());
            memos << jsMemo(q.value(iMemo).toString());
        }
    }

    return {
        QStringLiteral("var tableName=\"") + jsText(tableName) + QStringLiteral("\";"),
        QStringLiteral("var tableDesc=\"") + jsText(tableDesc) + QStringLiteral("\";"),
        QString(),
        jsArray("fieldName", names),
        jsArray("fieldPkey", keys),
        jsArray("fieldDesc", descs),
        jsArray("fieldDateType", types),
        jsArray("fieldLength", lengths),
        jsArray("fieldCanNull", mandatory),
        jsArray("fieldMemo", memos),
    };
}

Result<void> saveCoderScript(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    const Result<void> written = writeWholeFile(path, bytes);
    if (!written)
        return ResultError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), written.error()));
    return {};
}

} // namespace tools
