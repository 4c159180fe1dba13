/*
 * Reads the command text that page links carry in their fragment, writes the values pages put into
 * those links, and dispatches commands to handlers by case-folded name. commandTextOf cuts the
 * text out of an address, parsePageCommand fills a PageCommand from it, and PageCommandRouter::run
 * hands that command to the handler add stored under the same name.
 */
#include "browser/pagecommands.h"

#include "common/PubUtils.h"
#include "common/htmlsanitize.h"

#include <QStringList>

int PageCommand::toolSlot() const
{
    // Every character must be a digit before the number counts: "3" gives 3, while "+3" and " 3"
    // give 0 although toInt alone would accept them; an empty value gives 0.
    bool ok = false;
    const int k = toolIndex.toInt(&ok, 10);
    for (const QChar c : toolIndex)
        if (!c.isDigit())
            return 0;
    return ok ? k : 0;
}

QString commandTextOf(const QString &address)
{
    QStringList parts;
    splitText(address, QLatin1Char('#'), parts);
    return parts.size() >= 2 ? parts.at(1) : QString();
}

PageCommand parsePageCommand(const QString &commandText)
{
    PageCommand cmd;
    QStringList pairs;
    splitText(commandText, QLatin1Char('&'), pairs);
    for (const QString &pair : std::as_const(pairs)) {
        QStringList kv;
        splitText(pair, QLatin1Char('='), kv);
        if (kv.isEmpty())
            continue;
        const QString key = kv.at(0).toUpper();
        const QString value = kv.size() >= 2 ? kv.at(1) : QString();
        // Each known key overwrites its field, so when PDMID appears twice the last one stays;
        // keys not listed here are dropped.
        if (key == QLatin1String("COMMAND"))
            cmd.command = value;
        else if (key == QLatin1String("PDMID"))
            cmd.pdmId = value;
        else if (key == QLatin1String("TABLE_NAME"))
            cmd.tableName = value;
        else if (key == QLatin1String("FIELD_NAME"))
            cmd.fieldName = value;
        else if (key == QLatin1String("TOOL_INDEX"))
            cmd.toolIndex = value;
        else if (key == QLatin1String("PROJECTID"))
            cmd.projectId = value;
    }
    return cmd;
}

QString linkValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // Each character is mapped on its own, so "a&b" becomes "a%26b", and a '%' already in the
        // value becomes %25 instead of being read as an escape.
        case '%': out += QStringLiteral("%25"); break;
        case '&': out += QStringLiteral("%26"); break;
        case '#': out += QStringLiteral("%23"); break;
        case '=': out += QStringLiteral("%3D"); break;
        default: out += c;
        }
    }
    return escapeHtml(out).replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

void PageCommandRouter::add(const QString &name, Handler handler)
{
    m_handlers.insert(name.toCaseFolded(), std::move(handler));
}

bool PageCommandRouter::run(const PageCommand &cmd, QObject *source) const
{
    if (cmd.command.isEmpty())
        return false;
    const auto it = m_handlers.constFind(cmd.command.toCaseFolded());
    if (it == m_handlers.constEnd() || !*it)
        return false;
    (*it)(cmd, source);
    return true;
}

bool PageCommandRouter::has(const QString &name) const
{
    const auto it = m_handlers.constFind(name.toCaseFolded());
    return it != m_handlers.constEnd() && *it;
}
