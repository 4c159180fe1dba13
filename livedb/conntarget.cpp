#include "livedb/conntarget.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>

namespace livedb {

namespace {

using KeyValues = QList<QPair<QString, QString>>;

// Splits "Key=Value;Key2={va;lue};Key3="quoted"" into its pairs. Braces are
// ODBC's quoting ("}}" stands for one "}"); ADO strings quote with double or
// single quotes (a doubled quote stands for one). Keys keep their spelling.
KeyValues splitPairs(const QString &text)
{
    KeyValues out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        int eq = int(text.indexOf(QLatin1Char('='), i));
        int semi = int(text.indexOf(QLatin1Char(';'), i));
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without "=": kept as a key without value, so that it is not silently lost.
            const int end = semi < 0 ? n : semi;
            const QString key = text.mid(i, end - i).trimmed();
            if (!key.isEmpty())
                out.append({key, QString()});
            i = end + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        int j = eq + 1;
        while (j < n && text.at(j).isSpace())
            ++j;
        QString value;
        if (j < n && (text.at(j) == QLatin1Char('{') || text.at(j) == QLatin1Char('"') || text.at(j) == QLatin1Char('\''))) {
            const QChar open = text.at(j);
            const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
            ++j;
            while (j < n) {
                if (text.at(j) == close) {
                    if (j + 1 < n && text.at(j + 1) == close) {
                        value += close;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            // Whatever follows the closing quote up to the separator belongs to the value.
            const int end = int(text.indexOf(QLatin1Char(';'), j));
            value += text.mid(j, (end < 0 ? n : end) - j).trimmed();
            i = end < 0 ? n : end + 1;
        } else {
            const int end = int(text.indexOf(QLatin1Char(';'), j));
            value = text.mid(j, (end < 0 ? n : end) - j).trimmed();
            i = end < 0 ? n : end + 1;
        }
        if (!key.isEmpty())
            out.append({key, value});
    }
    return out;
}

QString valueOf(const KeyValues &pairs, std::initializer_list<const char *> keys)
{
    for (const auto &p : pairs)
        for (const char *k : keys)
            if (p.first.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                return p.second;
    return QString();
}

bool hasKey(const KeyValues &pairs, const char *key)
{
    for (const auto &p : pairs)
        if (p.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isPasswordKey(const QString &key)
{
    return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
        || key.endsWith(QLatin1String("Database Password"), Qt::CaseInsensitive);
}

// An ODBC value, braced when it holds a character that would end or confuse it.
QString odbcValue(const QString &value)
{
    static const QRegularExpression special(QStringLiteral("[;{}]"));
    if (!value.contains(special) && value == value.trimmed())
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

QString joinOdbc(const KeyValues &pairs)
{
    QStringList parts;
    for (const auto &p : pairs) {
        // The driver's name keeps its braces, as ODBC strings write it.
        if (p.first.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
            parts << p.first + QStringLiteral("={") + p.second + QLatin1Char('}');
        else
            parts << p.first + QLatin1Char('=') + odbcValue(p.second);
    }
    return parts.join(QLatin1Char(';'));
}

// An ODBC string as a connection target: QODBC gets the string (without its password, which
// the session adds when it connects); DBQ= names the file of a file database.
ConnTarget odbcTarget(const KeyValues &pairs)
{
    ConnTarget s;
    s.kind = ConnTarget::Odbc;
    s.qtDriver = QStringLiteral("QODBC");
    KeyValues kept;
    for (const auto &p : pairs) {
        if (isPasswordKey(p.first))
            s.password = p.second;
        else
            kept.append(p);
    }
    s.database = joinOdbc(kept);
    s.user = valueOf(pairs, {"UID", "User ID", "User"});
    s.host = valueOf(pairs, {"Server", "Servername", "Host"});
    bool ok = false;
    const int port = valueOf(pairs, {"Port"}).toInt(&ok);
    if (ok)
        s.port = port;
    s.filePath = valueOf(pairs, {"DBQ"});
    const QString driver = valueOf(pairs, {"Driver"});
    if (!driver.isEmpty())
        s.options.insert(QStringLiteral("driver"), driver);
    const QString dsn = valueOf(pairs, {"DSN"});
    if (!dsn.isEmpty())
        s.options.insert(QStringLiteral("dsn"), dsn);
    return s;
}

ResultError refuse(const QString &why) { return ResultError(why); }

const QString kHowToWrite = QStringLiteral(
    "可用的写法：ODBC连接串(DSN=…; 或 Driver={…};…)，"
    "或 postgresql://用户@主机:端口/数据库?schema=…、mysql://用户@主机:端口/数据库、sqlite:///文件路径。");

// An ADO string from a catalog made on Windows, translated to the Linux driver
// that reaches the same database.
Result<ConnTarget> fromAdo(const KeyValues &pairs, const QString &oracleOdbcDriver)
{
    const QString provider = valueOf(pairs, {"Provider"}).trimmed();
    const QString p = provider.toLower();
    const QString dataSource = valueOf(pairs, {"Data Source", "Server", "Address", "Addr"}).trimmed();
    const QString user = valueOf(pairs, {"User ID", "UID", "User"});
    const QString password = valueOf(pairs, {"Password", "PWD"});

    // OLE DB over ODBC: the rest of the string is an ODBC string.
    if (p.startsWith(QLatin1String("msdasql"))) {
        KeyValues rest;
        for (const auto &kv : pairs)
            if (kv.first.compare(QLatin1String("Provider"), Qt::CaseInsensitive) != 0)
                rest.append(kv);
        if (!hasKey(rest, "DSN") && !hasKey(rest, "Driver") && !hasKey(rest, "FILEDSN"))
            return refuse(QStringLiteral("连接串使用MSDASQL但没有给出DSN=或Driver=。") + kHowToWrite);
        return odbcTarget(rest);
    }

    KeyValues odbc;
    if (p.startsWith(QLatin1String("sqloledb")) || p.startsWith(QLatin1String("sqlncli"))
        || p.startsWith(QLatin1String("msoledbsql"))) {
        if (dataSource.isEmpty())
            return refuse(QStringLiteral("SQL Server连接串缺少Data Source(服务器名)。"));
        const QString integrated = valueOf(pairs, {"Integrated Security", "Trusted_Connection"}).toLower();
        if (user.isEmpty() && (integrated == QLatin1String("sspi") || integrated == QLatin1String("true")
                               || integrated == QLatin1String("yes"))) {
            return refuse(QStringLiteral("Windows集成身份验证(Integrated Security)在Linux上不可用：请在连接串中给出"
                                         "User ID和Password，或写成ODBC连接串 Driver={FreeTDS};Server=…;Port=1433;"
                                         "Database=…;UID=…;PWD=…(需要安装tdsodbc)。"));
        }
        // "host,port" is how ADO writes a port; "host\instance" FreeTDS reads as it is.
        QString host = dataSource;
        QString port;
        const int comma = int(host.indexOf(QLatin1Char(',')));
        if (comma >= 0) {
            port = host.mid(comma + 1).trimmed();
            host = host.left(comma).trimmed();
        }
        if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
            host = host.mid(4);
        odbc.append({QStringLiteral("Driver"), QStringLiteral("FreeTDS")});
        odbc.append({QStringLiteral("Server"), host});
        if (!port.isEmpty())
            odbc.append({QStringLiteral("Port"), port});
        const QString database = valueOf(pairs, {"Initial Catalog", "Database"});
        if (!database.isEmpty())
            odbc.append({QStringLiteral("Database"), database});
        if (!user.isEmpty())
            odbc.append({QStringLiteral("UID"), user});
        if (!password.isEmpty())
            odbc.append({QStringLiteral("PWD"), password});
        // Comments in Chinese arrive intact only in Unicode.
        odbc.append({QStringLiteral("ClientCharset"), QStringLiteral("UTF-8")});
    } else if (p.startsWith(QLatin1String("microsoft.jet.oledb")) || p.startsWith(QLatin1String("microsoft.ace.oledb"))) {
        if (dataSource.isEmpty())
            return refuse(QStringLiteral("Access连接串缺少Data Source(数据库文件)。"));
        odbc.append({QStringLiteral("Driver"), QStringLiteral("MDBTools")});
        odbc.append({QStringLiteral("DBQ"), dataSource});
    } else if (p.startsWith(QLatin1String("oraoledb")) || p.startsWith(QLatin1String("msdaora"))) {
        if (oracleOdbcDriver.trimmed().isEmpty())
            return refuse(QStringLiteral("Oracle的OLE DB驱动(%1)在Linux上不可用：请安装Oracle Instant Client的ODBC驱动，"
                                         "在设置中填写其驱动名，或写成ODBC连接串 Driver={驱动名};DBQ=主机:端口/服务名;"
                                         "UID=…;PWD=…。")
                              .arg(provider));
        if (dataSource.isEmpty())
            return refuse(QStringLiteral("Oracle连接串缺少Data Source(服务名)。"));
        odbc.append({QStringLiteral("Driver"), oracleOdbcDriver.trimmed()});
        odbc.append({QStringLiteral("DBQ"), dataSource});
        if (!user.isEmpty())
            odbc.append({QStringLiteral("UID"), user});
        if (!password.isEmpty())
            odbc.append({QStringLiteral("PWD"), password});
    } else {
        return refuse(QStringLiteral("OLE DB驱动“%1”只在Windows上有，这里无法使用。请为该数据库安装Linux的ODBC驱动"
                                     "(unixODBC)并写成ODBC连接串 Driver={驱动名};…，或使用原生连接：")
                          .arg(provider)
                      + kHowToWrite);
    }
    ConnTarget s = odbcTarget(odbc);
    if (!p.startsWith(QLatin1String("microsoft.")))
        s.filePath.clear(); // Oracle's DBQ names a service, not a file
    return s;
}

// The pieces of "scheme://user:password@host:port/path?query".
struct UrlParts {
    QString scheme, user, password, host, port, path;
    QList<QPair<QString, QString>> query;
    bool hasPassword = false;
};

QString pct(const QString &s) { return QUrl::fromPercentEncoding(s.toUtf8()); }

UrlParts splitUrl(const QString &url)
{
    UrlParts u;
    const int sep = int(url.indexOf(QLatin1String("://")));
    u.scheme = url.left(sep).toLower();
    QString rest = url.mid(sep + 3);
    const int hash = int(rest.indexOf(QLatin1Char('#')));
    if (hash >= 0)
        rest.truncate(hash);
    const int q = int(rest.indexOf(QLatin1Char('?')));
    if (q >= 0) {
        for (const QString &item : rest.mid(q + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const int eq = int(item.indexOf(QLatin1Char('=')));
            u.query.append({pct(eq < 0 ? item : item.left(eq)), eq < 0 ? QString() : pct(item.mid(eq + 1))});
        }
        rest.truncate(q);
    }
    const int slash = int(rest.indexOf(QLatin1Char('/')));
    QString authority = slash < 0 ? rest : rest.left(slash);
    u.path = slash < 0 ? QString() : pct(rest.mid(slash + 1));
    const int at = int(authority.lastIndexOf(QLatin1Char('@')));
    if (at >= 0) {
        const QString info = authority.left(at);
        authority = authority.mid(at + 1);
        const int colon = int(info.indexOf(QLatin1Char(':')));
        u.user = pct(colon < 0 ? info : info.left(colon));
        if (colon >= 0) {
            u.password = pct(info.mid(colon + 1));
            u.hasPassword = true;
        }
    }
    if (authority.startsWith(QLatin1Char('['))) {
        const int close = int(authority.indexOf(QLatin1Char(']')));
        u.host = authority.mid(1, close - 1);
        if (close + 1 < authority.size() && authority.at(close + 1) == QLatin1Char(':'))
            u.port = authority.mid(close + 2);
    } else {
        const int colon = int(authority.lastIndexOf(QLatin1Char(':')));
        u.host = pct(colon < 0 ? authority : authority.left(colon));
        if (colon >= 0)
            u.port = authority.mid(colon + 1);
    }
    return u;
}

Result<ConnTarget> fromUrl(const QString &url)
{
    const UrlParts u = splitUrl(url);
    ConnTarget s;
    if (u.scheme == QLatin1String("sqlite") || u.scheme == QLatin1String("sqlite3")) {
        // sqlite:///path: the authority is empty and the path absolute.
        if (!u.host.isEmpty() || u.path.isEmpty())
            return refuse(QStringLiteral("SQLite连接串应写成 sqlite:///数据库文件的完整路径。"));
        s.kind = ConnTarget::Sqlite;
        s.qtDriver = QStringLiteral("QSQLITE");
        s.filePath = QLatin1Char('/') + u.path;
        s.database = s.filePath;
        return s;
    }
    const bool pg = u.scheme == QLatin1String("postgresql") || u.scheme == QLatin1String("postgres");
    const bool my = u.scheme == QLatin1String("mysql") || u.scheme == QLatin1String("mariadb");
    if (!pg && !my)
        return refuse(QStringLiteral("不认识的连接地址类型“%1://”。").arg(u.scheme) + kHowToWrite);
    s.kind = pg ? ConnTarget::PostgreSql : ConnTarget::MySql;
    s.qtDriver = pg ? QStringLiteral("QPSQL") : QStringLiteral("QMYSQL");
    s.host = u.host;
    s.user = u.user;
    s.password = u.password;
    s.database = u.path;
    if (!u.port.isEmpty()) {
        bool ok = false;
        s.port = u.port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            return refuse(QStringLiteral("连接地址中的端口“%1”不是有效的端口号。").arg(u.port));
    }
    for (const auto &[key, value] : u.query) {
        const QString k = key.toLower();
        if (pg && (k == QLatin1String("schema") || k == QLatin1String("currentschema")))
            s.schema = value;
        else if (pg && k == QLatin1String("host"))
            s.host = value; // a folder stands for the server's Unix socket, as libpq reads it
        else if (my && (k == QLatin1String("socket") || k == QLatin1String("unix_socket")))
            s.options.insert(QStringLiteral("socket"), value);
        else if (k == QLatin1String("port")) {
            bool ok = false;
            s.port = value.toInt(&ok);
            if (!ok)
                return refuse(QStringLiteral("连接地址中的端口“%1”不是有效的端口号。").arg(value));
        } else if (k == QLatin1String("user"))
            s.user = value;
        else if (k == QLatin1String("password"))
            s.password = value;
        else if (k == QLatin1String("dbname") || k == QLatin1String("database"))
            s.database = value;
        else
            s.options.insert(key, value);
    }
    return s;
}

} // namespace

Result<ConnTarget> parseConnStr(const QString &connStr, const QString &oracleOdbcDriver)
{
    const QString text = connStr.trimmed();
    if (text.isEmpty())
        return refuse(QStringLiteral("数据源没有连接串。"));
    static const QRegularExpression urlStart(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (urlStart.match(text).hasMatch())
        return fromUrl(text);
    const KeyValues pairs = splitPairs(text);
    if (hasKey(pairs, "Provider"))
        return fromAdo(pairs, oracleOdbcDriver);
    if (hasKey(pairs, "DSN") || hasKey(pairs, "Driver") || hasKey(pairs, "FILEDSN"))
        return odbcTarget(pairs);
    return refuse(QStringLiteral("看不懂这个连接串。") + kHowToWrite);
}

QString maskSecrets(const QString &text)
{
    QString out = text;
    // Password=/PWD= of ODBC, ADO and libpq strings: a braced or quoted value
    // (with its doubled closing characters) or everything up to the separator.
    static const QRegularExpression keyValue(
        QStringLiteral("((?:\\b|(?<=[\\s;]))(?:PWD|Password|Database Password)\\s*=\\s*)"
                       "(\\{(?:[^}]|\\}\\})*\\}?|\"(?:[^\"]|\"\")*\"?|'(?:[^']|'')*'?|[^;\\r\\n]*)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(keyValue, QStringLiteral("\\1***"));
    // URLs: scheme://user:password@host
    static const QRegularExpression url(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/\\s:@]*:)\\S*@"));
    out.replace(url, QStringLiteral("\\1***@"));
    return out;
}

} // namespace livedb
