#pragma once
// Outside programs the main program starts: PowerDesigner and PL/SQL
// Developer from their configured command lines, the plug-in tools of
// cfg/plugin.xml (each started for one table and waited for), and the script
// dbinfo.js the code generator's page reads.
//
// Nothing here goes through a shell: a configured tool is a program and its
// own arguments, and what the program adds (a model file, the plug-in
// parameter) is always one more argument of its own, whatever it holds.
#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace tools {

// A configured tool: the program and the arguments that come before the ones
// the program adds ("wine" and "/opt/pd/pdshell.exe" for a Windows program).
struct ToolCommand {
    QString program;
    QStringList arguments;
    bool isEmpty() const { return program.isEmpty(); }
    bool operator==(const ToolCommand &) const = default;
};

// Splits a configured tool text into program and arguments the way a POSIX
// shell splits words, without expanding anything: blanks separate words;
// '…' keeps everything inside; "…" keeps everything but lets a backslash
// escape '"' and '\'; outside quotes a backslash escapes a blank, a quote or
// a backslash and stays as written before any other character (so that
// "C:\pd\pd.exe" reaches a Windows program intact). A text that names an
// existing file as a whole (a path with blanks, as the options window's
// file dialog gives it) is that program without arguments. An unclosed quote
// runs to the end of the text. A blank text gives an empty command.
ToolCommand parseToolCommand(const QString &text);

// Starts the command with extraArguments appended, detached from this program
// (it keeps running when the program ends). On failure the reason, naming the program.
Result<void> startTool(const ToolCommand &command, const QStringList &extraArguments = {});

// Starts the command with extraArguments appended and returns once it has
// ended, running this thread's event loop meanwhile (paint and timer events
// are handled; the caller decides what the user may do). The started program
// is not a child that would die with this program. On failure to start the
// reason, and nothing is waited for.
Result<void> runToolAndWait(const ToolCommand &command, const QStringList &extraArguments = {});

// ---- plug-in tools ----------------------------------------------------------------------

constexpr int kPluginSlots = 5;

// One plug-in slot: the caption and the configured program (a tool text as
// parseToolCommand reads it). An empty name is a free slot.
struct PluginTool {
    QString name;
    QString exe;
    bool operator==(const PluginTool &) const = default;
};

// The five slots, slot 1 first.
QList<PluginTool> pluginTools();
// Replaces the five slots (missing entries become free slots).
void setPluginTools(const QList<PluginTool> &entries);
// The slots' names, slot 1 first (empty for a free slot).
QStringList pluginToolCaptions();

// Reads the plug-in list (cfg/plugin.xml of the program folder when path is
// empty): every child of the document element named "tool" (any letter case)
// fills the next slot with its attributes name and exe, up to five; other
// elements are skipped, a sixth tool is ignored. Slots without an element
// keep what they held. A missing or malformed file changes nothing and gives false.
bool loadPluginTools(const QString &path = QString());

// The parameter text a plug-in tool is started with: "pdmid=" + model id +
// ";tablename=" + table name, nothing quoted.
QString pluginToolParameter(const QString &modelId, const QString &tableName);

// Starts the program of plug-in slot (1 to 5) with the parameter text as its
// one added argument and waits until it ends (see runToolAndWait). A slot
// outside 1 to 5 or without a program starts nothing and succeeds at once.
Result<void> runTool(int slot, const QString &modelId, const QString &tableName);

// ---- the code generator's script ---------------------------------------------------------

// The lines of dbinfo.js for one table of the catalog: its name and
// description, an empty line, then seven arrays of its columns' name, key
// flag, description, data type, length, mandatory flag and memo, the columns
// in key-first, then column order. Values are JavaScript string literals in
// double quotes; the memo is urlEncode'd first and its remaining line breaks
// become "<br>".
QStringList buildCoderScript(const QSqlDatabase &db, const QString &modelId, const QString &tableName);

// Writes the lines whole, each ended by CR LF, as UTF-8 (the code generator
// page reads the script as UTF-8). On failure the reason; an existing file
// keeps its old content.
Result<void> saveCoderScript(const QString &path, const QStringList &lines);

} // namespace tools
