#pragma once
// The links of the generated pages carry their actions in the address
// fragment ("#command=refresh&PDMID=LOCAL_1"); this reads them.
#include <QHash>
#include <QString>

#include <functional>

class QObject;

struct PageCommand {
    QString command;   // as written; compare upper-cased
    QString pdmId;
    QString tableName;
    QString fieldName;
    QString toolIndex; // decimal slot number 1 to 5 as written
    QString projectId;

    // The slot number, or 0 when tool_index is not a decimal number.
    int toolSlot() const;
    bool is(const char *name) const { return command.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }
};

// The command text of an address: the part after its first '#' and before a
// second one; empty when the address has no '#'.
QString commandTextOf(const QString &address);
// Reads "key=value&key=value": keys without letter case, the later value wins,
// a pair without '=' has an empty value, values are used unchanged.
PageCommand parsePageCommand(const QString &commandText);

// A value as a page writes it into a link or an anchor name: '%', '&', '#' and
// '=' would change what the link says, so they become %25, %26, %23 and %3D;
// every other character stays, and the text is escaped for an attribute in
// double or single quotes. Links are read back without decoding, so a name
// holding one of those four characters never turns into another command.
QString linkValue(const QString &value);

// Maps the command names of page links to the handlers the window registers.
// Names are matched without letter case; a command nobody registered, or a
// link without a command, does nothing.
class PageCommandRouter {
public:
    // source: the view the link was followed in (may be null).
    using Handler = std::function<void(const PageCommand &cmd, QObject *source)>;

    // Registers the handler of a command name; a later one for the same name replaces it.
    void add(const QString &name, Handler handler);
    // Runs the handler of cmd's command; false when there is none.
    bool run(const PageCommand &cmd, QObject *source = nullptr) const;
    // True when a handler is registered for the name (any letter case).
    bool has(const QString &name) const;

private:
    QHash<QString, Handler> m_handlers; // by case-folded name
};
