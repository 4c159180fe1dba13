/*
 * Keeps data sources in the catalog's DB_SRC table (name CONN_KEY, string CONN_STR, type DB_TYPE)
 * and moves their passwords between the string and a secret store. DataSourceRepository runs the
 * reads and three changes; each change runs in its own transaction and reports its statement with
 * the string masked. Connection strings come in two shapes, key=value pairs read by pairsOf and
 * URLs read by urlParts, and takePassword, withPassword and connStrUser handle either.
 * saveDataSource stores the string and puts the password in the catalog, the keyring or memory,
 * and dataSourceDef reads it back from string, store, then a prompt. buildConnStr and readConnStr
 * convert between the editor's fields and a string.
 */
#include "livedb/datasources.h"

#include "catalog/nativestmt.h"
#include "catalog/transaction.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"
#include "common/settingsstore.h"
#include "livedb/conntarget.h"
#include "livedb/secretstore.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace livedb {

namespace {

// ---- statements ------------------------------------------------------------------------

const QString kFindSql = QStringLiteral("   SELECT * FROM  DB_SRC  WHERE  CONN_KEY=:P_CONN_KEY ");
// Ordering by CONN_KEY gives the name order the data-source list shows.
const QString kNamesSql = QStringLiteral("SELECT * FROM DB_SRC order by CONN_KEY");
const QString kInsertSql = QStringLiteral("INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES (?,?,?)");
// The bind order is new name, type, string, old name, which differs from the insert's order;
// update passes its values to match.
const QString kUpdateSql = QStringLiteral("UPDATE DB_SRC SET CONN_KEY=?, DB_TYPE=?, CONN_STR=? WHERE CONN_KEY=?");
const QString kDeleteSql = QStringLiteral("delete from DB_SRC  WHERE CONN_KEY=?");

// The statement as the user reads it: each placeholder replaced by its value
// quoted as a literal (trimmed, quotes doubled, blank as null).
QString displayStatement(const QString &shape, const QStringList &values)
{
    QString out;
    qsizetype next = 0;
    // Each '?' takes the next value in turn, and a '?' beyond the last value stays as written.
    for (const QChar c : shape) {
        if (c == QLatin1Char('?') && next < values.size())
            out += sqlQuote(values.at(next++));
        else
            out += c;
    }
    return out;
}

// One change in a transaction of its own; the error is the statement shown
// with the values as the user may see them (shown) and the reason as a
// comment line below it.
Result<void> runChange(const QSqlDatabase &db, const QString &shape, const QStringList &values, const QStringList &shown)
{
    const auto failed = [&](const QString &reason) {
        // Only the shown values, with the string masked, and the masked reason enter the error
        // text, so the stored password never appears in it.
        return ResultError(displayStatement(shape, shown) + QStringLiteral("\n-- ") + maskSecrets(reason));
    };
    catalog::Transaction t(db);
    if (!t.isActive())
        return failed(t.errorText());
    QSqlQuery q(db);
    if (!q.prepare(shape))
        return failed(q.lastError().text());
    for (const QString &v : values)
        q.addBindValue(storedText(v));
    if (!q.exec()) {
        // Rolled back before the statement goes: a statement freed in a
        // failed transaction makes the driver complain.
        const QString reason = q.lastError().text();
        t.rollback();
        return failed(reason);
    }
    // A failed commit is reported like a failed statement.
    if (!t.commit())
        return failed(t.errorText());
    return resultOk();
}

// The checks the catalog's column definitions make: a name is required and
// both texts have a greatest length.
QString rowProblem(const QString &name, const QString &dbType)
{
    // The checks count the stored form of the name, so the limit applies to what the catalog
    // receives.
    const QString key = storedString(name);
    if (key.isEmpty())
        return QStringLiteral("数据源描述不能为空");
    if (key.size() > kDbSrcNameMax)
        return QStringLiteral("数据源描述超过%1个字符").arg(kDbSrcNameMax);
    if (storedString(dbType).size() > kDbSrcTypeMax)
        return QStringLiteral("数据库类型超过%1个字符").arg(kDbSrcTypeMax);
    return QString();
}

// ---- connection strings as key=value pairs ----------------------------------------------

// One "key=value" part of an ODBC or ADO string, where it lies in the text.
struct Pair {
    qsizetype begin = 0; // first character of the part
    qsizetype end = 0;   // after its closing ';' (or the end of the text)
    QString key;         // trimmed, as written
    QString value;       // without its braces or quotes
};

// The parts of a "key=value;key=value" string. A value may be enclosed in
// braces ("}}" stands for "}") or in double or single quotes (the quote
// doubled stands for itself), and then may hold ';'.
QList<Pair> pairsOf(const QString &text)
{
    QList<Pair> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        Pair p;
        p.begin = i;
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // A part with no '=' before its ';', such as "Trusted;", is kept with an empty key. The
        // pieces thus cover the whole text, and takePassword copies the part along.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without '=': kept as it is, with no key.
            p.end = semi < 0 ? n : semi + 1;
            out.append(p);
            i = p.end;
            continue;
        }
        p.key = text.mid(i, eq - i).trimmed();
        qsizetype v = eq + 1;
        // Only spaces are skipped before looking for an opening brace or quote.
        while (v < n && text.at(v) == QLatin1Char(' '))
            ++v;
        const QChar open = v < n ? text.at(v) : QChar();
        if (open == QLatin1Char('{') || open == QLatin1Char('"') || open == QLatin1Char('\'')) {
            const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
            qsizetype j = v + 1;
            while (j < n) {
                if (text.at(j) == close) {
                    if (j + 1 < n && text.at(j + 1) == close) {
                        p.value += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                p.value += text.at(j++);
            }
            // Any text between the closing brace or quote and the next ';' belongs to no value.
            // With no closing mark, the value runs to the end of the text. For
            // "Driver={A;B};PWD=x" the first part's value is "A;B", and it ends after the ';' that
            // follows '}'.
            const qsizetype after = text.indexOf(QLatin1Char(';'), qMin(j + 1, n));
            p.end = after < 0 ? n : after + 1;
        } else {
            p.end = semi < 0 ? n : semi + 1;
            // An unquoted value is everything up to the next ';', trimmed.
            p.value = text.mid(v, (semi < 0 ? n : semi) - v).trimmed();
        }
        out.append(p);
        i = p.end;
    }
    return out;
}

bool keyIs(const Pair &p, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (p.key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first pair whose key is any of the names wins. The pointer points into the list, so it is
// valid only while that list lives.
const QString *valueOf(const QList<Pair> &pairs, std::initializer_list<const char *> names)
{
    for (const Pair &p : pairs)
        if (keyIs(p, names))
            return &p.value;
    return nullptr;
}

// A value as an ODBC string holds it: enclosed in braces when it must be.
QString odbcValue(const QString &value)
{
    // A value is plain when it is non-empty, starts with none of ';', '{', '}', '=' or a blank,
    // holds no ';', '{' or '}' and has no trailing space. So "a b" stays as it is, "a;b" becomes
    // "{a;b}", "x}" becomes "{x}}}" and an empty value becomes "{}".
    static const QRegularExpression plain(QStringLiteral("^[^;{}=\\s][^;{}]*$"));
    if (plain.match(value).hasMatch() && !value.endsWith(QLatin1Char(' ')))
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) + QLatin1Char('}');
}

// A value as an ADO string holds it: in double quotes when it must be.
QString adoValue(const QString &value)
{
    // Quoting happens only for a ';', a leading quote or outer blanks, so a"b stays as it is and
    // an empty value stays empty.
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')) && !value.startsWith(QLatin1Char('\''))
        && value.trimmed() == value)
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString appendPart(const QString &text, const QString &part)
{
    // A blank text takes only the part, and a text ending in ';' gets no second one.
    if (text.trimmed().isEmpty())
        return part;
    return text.endsWith(QLatin1Char(';')) ? text + part : text + QLatin1Char(';') + part;
}

// ---- connection strings as URLs ------------------------------------------------------------

// A URL's parts, where they lie: scheme://[user[:password]@]host/rest.
struct UrlParts {
    bool isUrl = false;
    QString scheme;
    qsizetype userBegin = -1, userEnd = -1;         // the user, as written (percent-encoded)
    qsizetype passwordBegin = -1, passwordEnd = -1; // ":" before it included in the begin
    qsizetype hostBegin = -1;                       // after the '@', or after "://"
    qsizetype authorityEnd = -1;                    // the first '/', '?' or '#' after "://"
};

UrlParts urlParts(const QString &text)
{
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    UrlParts u;
    const QRegularExpressionMatch m = schemeRe.match(text);
    if (!m.hasMatch())
        return u;
    u.isUrl = true;
    u.scheme = m.captured(1).toLower();
    const qsizetype start = m.capturedEnd(0);
    qsizetype end = text.size();
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
            end = i;
            break;
        }
    }
    u.authorityEnd = end;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), end - 1);
    u.hostBegin = start;
    if (at >= start) {
        u.hostBegin = at + 1;
        u.userBegin = start;
        const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
        if (colon >= 0 && colon < at) {
            u.userEnd = colon;
            u.passwordBegin = colon;
            u.passwordEnd = at;
        } else {
            u.userEnd = at;
        }
    }
    return u;
}

QString decoded(const QString &text) { return QUrl::fromPercentEncoding(text.toUtf8()); }
// toPercentEncoding escapes everything except letters, digits and "-._~", so ':', '@' and '/' in a
// user or password cannot break the URL.
QString encodedUserInfo(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString kindScheme(ConnFields::Kind kind)
{
    switch (kind) {
    case ConnFields::PostgreSql: return QStringLiteral("postgresql");
    case ConnFields::MySql: return QStringLiteral("mysql");
    // Only the PostgreSql and MySql cases of buildConnStr call this, and every other kind maps to
    // "sqlite".
    default: return QStringLiteral("sqlite");
    }
}

} // namespace

// ---- the repository ----------------------------------------------------------------------

QStringList dbSrcTypes()
{
    return {QStringLiteral("ORACLE"), QStringLiteral("SQL SERVER"), QStringLiteral("SYBASE"), QStringLiteral("DB2"),
            QStringLiteral("ACCESS"), QStringLiteral("MYSQL"), QStringLiteral("POSTGRESQL"), QStringLiteral("SQLITE")};
}

Result<DbSrc> DataSourceRepository::findDbSrc(const QString &name) const
{
    QSqlQuery q(m_db);
    if (!q.prepare(kFindSql))
        return ResultError(q.lastError().text());
    q.bindValue(QStringLiteral(":P_CONN_KEY"), name);
    if (!q.exec())
        return ResultError(q.lastError().text());
    DbSrc row;
    // No matching row is no error: notFound is set and the other fields stay empty.
    if (!q.next()) {
        row.notFound = true;
        return row;
    }
    const QSqlRecord r = q.record();
    // Columns are found by name in the record, so the column order of SELECT * does not matter.
    row.connKey = q.value(r.indexOf(QStringLiteral("CONN_KEY"))).toString();
    row.connStr = q.value(r.indexOf(QStringLiteral("CONN_STR"))).toString();
    row.dbType = q.value(r.indexOf(QStringLiteral("DB_TYPE"))).toString();
    return row;
}

Result<QStringList> DataSourceRepository::names() const
{
    QSqlQuery q(m_db);
    if (!q.exec(kNamesSql))
        return ResultError(q.lastError().text());
    const int key = q.record().indexOf(QStringLiteral("CONN_KEY"));
    QStringList out;
    while (q.next())
        out << q.value(key).toString();
    return out;
}

Result<void> DataSourceRepository::insert(const QString &name, const QString &connStr, const QString &dbType) const
{
    // The string is shown masked wherever the statement is shown.
    const QStringList shown = {name, maskSecrets(connStr), dbType};
    // The checks run before any transaction. Their error shows the statement with the masked
    // values and the problem as a comment line.
    if (const QString problem = rowProblem(name, dbType); !problem.isEmpty())
        return ResultError(displayStatement(kInsertSql, shown) + QStringLiteral("\n-- ") + problem);
    return runChange(m_db, kInsertSql, {name, connStr, dbType}, shown);
}

Result<void> DataSourceRepository::update(const QString &oldName, const QString &name, const QString &connStr,
                                          const QString &dbType) const
{
    // The shown values follow kUpdateSql's placeholder order, with the string masked.
    const QStringList shown = {name, dbType, maskSecrets(connStr), oldName};
    if (const QString problem = rowProblem(name, dbType); !problem.isEmpty())
        return ResultError(displayStatement(kUpdateSql, shown) + QStringLiteral("\n-- ") + problem);
    return runChange(m_db, kUpdateSql, {name, dbType, connStr, oldName}, shown);
}

Result<void> DataSourceRepository::remove(const QString &name) const
{
    return runChange(m_db, kDeleteSql, {name}, {name});
}

DbSrc findDbSrc(const QSqlDatabase &db, const QString &name)
{
    const Result<DbSrc> found = DataSourceRepository(db).findDbSrc(name);
    if (found)
        return *found;
    // On a read failure the user sees the message, and an empty DbSrc() comes back.
    appMessageBox(QStringLiteral("读取数据源“%1”失败: %2").arg(name, found.error()), msgbox::IconInformation);
    return DbSrc();
}

QString dbSrcConnStr(const QSqlDatabase &db, const QString &name)
{
    // A read failure and a missing row both give an empty string, with no message.
    return DataSourceRepository(db).findDbSrc(name).value_or(DbSrc()).connStr;
}

QString dbSrcType(const QSqlDatabase &db, const QString &name)
{
    return DataSourceRepository(db).findDbSrc(name).value_or(DbSrc()).dbType;
}

// ---- passwords in connection strings ---------------------------------------------------

SplitConnStr takePassword(const QString &connStr)
{
    SplitConnStr out;
    out.connStr = connStr;
    const UrlParts u = urlParts(connStr);
    if (u.isUrl) {
        QString text = connStr;
        // A password in the query (?password=…) first: it lies after the user's.
        const qsizetype query = text.indexOf(QLatin1Char('?'), u.authorityEnd);
        if (query >= 0) {
            const qsizetype hash = text.indexOf(QLatin1Char('#'), query);
            const qsizetype end = hash < 0 ? text.size() : hash;
            QStringList kept;
            for (const QString &item : text.mid(query + 1, end - query - 1).split(QLatin1Char('&'))) {
                const QString key = decoded(item.section(QLatin1Char('='), 0, 0));
                if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
                    out.hadPassword = true;
                    out.password = decoded(item.section(QLatin1Char('='), 1));
                } else {
                    kept << item;
                }
            }
            if (out.hadPassword)
                text = text.left(query) + (kept.join(QLatin1Char('&')).isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&')))
                       + text.mid(end);
        }
        if (u.passwordBegin >= 0) {
            out.hadPassword = true;
            out.password = decoded(text.mid(u.passwordBegin + 1, u.passwordEnd - u.passwordBegin - 1));
            // With no user before it, the '@' goes too.
            const bool noUser = u.userEnd == u.userBegin;
            text = text.left(u.passwordBegin) + text.mid(noUser ? u.passwordEnd + 1 : u.passwordEnd);
        }
        out.connStr = text;
        return out;
    }
    QString rest;
    qsizetype copied = 0;
    for (const Pair &p : pairsOf(connStr)) {
        // Matches PWD, Password and any key ending in "Database Password". Every match is cut out,
        // and the first one's value is the password.
        if (!keyIs(p, {"PWD", "Password"}) && !p.key.endsWith(QLatin1String("Database Password"), Qt::CaseInsensitive))
            continue;
        if (!out.hadPassword)
            out.password = p.value;
        out.hadPassword = true;
        // The text between password parts is copied verbatim, so other parts keep their spelling
        // and quoting.
        rest += connStr.mid(copied, p.begin - copied);
        copied = p.end;
    }
    if (out.hadPassword) {
        rest += connStr.mid(copied);
        // The part taken out may have been the last: its ';' before it goes too,
        // when the string had none at its end.
        if (!connStr.trimmed().endsWith(QLatin1Char(';')) && rest.endsWith(QLatin1Char(';')))
            rest.chop(1);
        out.connStr = rest;
    }
    return out;
}

QString withPassword(const QString &connStr, const QString &password)
{
    // An empty password leaves the string unchanged, with any password it already holds.
    if (password.isEmpty())
        return connStr;
    const UrlParts u = urlParts(connStr);
    if (u.isUrl) {
        // Any old password is taken out first, so one password remains, and the stripped string is
        // parsed again because its positions have moved.
        const QString base = takePassword(connStr).connStr;
        const UrlParts b = urlParts(base);
        const QString secret = QLatin1Char(':') + encodedUserInfo(password);
        // With a user, the secret goes after it, so "u@h" becomes "u:s@h". Without one, ":s@" goes
        // before the host.
        if (b.userBegin >= 0)
            return base.left(b.userEnd) + secret + base.mid(b.userEnd);
        return base.left(b.hostBegin) + secret + QLatin1Char('@') + base.mid(b.hostBegin);
    }
    const QString base = takePassword(connStr).connStr;
    // A Provider key marks an ADO string, which gets Password=. Any other string gets PWD=. Either
    // way the part goes at the end.
    const bool ado = valueOf(pairsOf(base), {"Provider"}) != nullptr;
    return appendPart(base, ado ? QStringLiteral("Password=") + adoValue(password)
                                : QStringLiteral("PWD=") + odbcValue(password));
}

QString connStrUser(const QString &connStr)
{
    const UrlParts u = urlParts(connStr);
    if (u.isUrl)
        return u.userBegin < 0 ? QString() : decoded(connStr.mid(u.userBegin, u.userEnd - u.userBegin));
    // The first pair in the string whose key is any of these names gives the user, and a URL's
    // user is percent-decoded.
    const QString *user = valueOf(pairsOf(connStr), {"UID", "User ID", "User", "UserName", "User Name"});
    return user ? *user : QString();
}

// ---- saving and connecting ---------------------------------------------------------------

Result<SaveOutcome> saveDataSource(const QSqlDatabase &db, const DataSourceSave &save)
{
    const SplitConnStr split = takePassword(save.connStr);
    // A password typed in the editor wins over one the string carried.
    const QString password = save.password.isEmpty() ? split.password : save.password;
    // With storeInCatalog the password goes back into the stored string. Otherwise the catalog
    // gets the string without it.
    const QString stored = save.storeInCatalog ? withPassword(split.connStr, password) : split.connStr;

    const DataSourceRepository repo(db);
    // An empty oldName means a new row.
    const Result<void> written = save.oldName.isEmpty() ? repo.insert(save.name, stored, save.dbType)
                                                        : repo.update(save.oldName, save.name, stored, save.dbType);
    if (!written)
        return ResultError(written.error());

    SaveOutcome out;
    SecretStore &secrets = SecretStore::instance();
    // The secret store is keyed by the stored form of the name, the same form the catalog row has.
    const QString name = storedString(save.name);
    const QString oldName = storedString(save.oldName);
    // Only the first password problem is kept. None of them fails the save, because the row is
    // already written.
    const auto problem = [&out](const QString &text) {
        if (out.passwordProblem.isEmpty())
            out.passwordProblem = text;
    };
    // A rename moves the secret before it is removed or stored, so those steps act on the new
    // name.
    if (!oldName.isEmpty() && oldName != name) {
        if (const Result<void> moved = secrets.rename(oldName, name); !moved)
            problem(moved.error());
    }
    if (save.storeInCatalog) {
        // The password lives in the string now; a copy kept elsewhere would outlive a change of it.
        if (const Result<void> removed = secrets.remove(name); !removed)
            problem(removed.error());
        out.place = password.isEmpty() ? PasswordPlace::None : PasswordPlace::Catalog;
        return out;
    }
    if (password.isEmpty())
        return out;
    const Result<SecretStore::Place> kept = secrets.store(name, password);
    if (!kept) {
        // The source can still be used in this run.
        secrets.remember(name, password);
        problem(QStringLiteral("密码未能存入密钥环，只在本次运行内记住: ") + kept.error());
        out.place = PasswordPlace::Memory;
        return out;
    }
    // The store may answer with a place other than the keyring, and anything but Keyring is
    // reported as Memory.
    out.place = *kept == SecretStore::Keyring ? PasswordPlace::Keyring : PasswordPlace::Memory;
    return out;
}

Result<QString> deleteDataSource(const QSqlDatabase &db, const QString &name)
{
    const Result<void> removed = DataSourceRepository(db).remove(name);
    if (!removed)
        return ResultError(removed.error());
    // The row goes first. A failed secret removal still succeeds and returns the warning text, and
    // an empty text means both are gone.
    const Result<void> forgotten = SecretStore::instance().remove(storedString(name));
    return forgotten ? QString() : QStringLiteral("密钥环中的密码未能删除: ") + forgotten.error();
}

Result<DataSourceDef> dataSourceDef(const QSqlDatabase &db, const QString &name, bool mayAsk)
{
    const Result<DbSrc> found = DataSourceRepository(db).findDbSrc(name);
    if (!found)
        return ResultError(QStringLiteral("读取数据源“%1”失败: %2").arg(name, found.error()));
    if (found->notFound)
        return ResultError(QStringLiteral("没有名为“%1”的数据源").arg(name));
    DataSourceDef def{found->connKey, found->connStr, found->dbType, QString()};
    // The order is a password in the string, then the secret store, then a prompt.
    const SplitConnStr split = takePassword(found->connStr);
    if (split.hadPassword) {
        def.password = split.password;
        return def;
    }
    const Result<std::optional<QString>> kept = SecretStore::instance().password(found->connKey);
    if (kept && kept->has_value()) {
        def.password = **kept;
        return def;
    }
    // A source that names no user needs no password (a file, a DSN with its own).
    if (connStrUser(found->connStr).isEmpty() || !mayAsk) {
        // A failed store read is reported only when prompting is allowed and the string names no
        // user. With a user it leads to the prompt, and without mayAsk it is silent.
        if (!kept && mayAsk)
            return ResultError(QStringLiteral("数据源“%1”的密码无法读取: %2").arg(found->connKey, kept.error()));
        return def;
    }
    bool ok = false;
    const QString typed = prompter()->inputPassword(
        appTitle(), QStringLiteral("数据源“%1”的密码（本次运行内记住）:").arg(found->connKey), &ok);
    if (!ok)
        return ResultError(QStringLiteral("没有输入数据源“%1”的密码，未连接").arg(found->connKey));
    // Whatever was typed is remembered for this run, an empty answer accepted with OK included.
    SecretStore::instance().remember(found->connKey, typed);
    def.password = typed;
    return def;
}

// ---- the connection editor's strings ------------------------------------------------------

QString oracleOdbcDriver()
{
    const QString configured = settingsstore::value(QStringLiteral("oracle_odbc_driver")).trimmed();
    // An unset or blank setting falls back to the driver name "Oracle".
    return configured.isEmpty() ? QStringLiteral("Oracle") : configured;
}

QString buildConnStr(const ConnFields &f, const QString &oracleDriver, bool withPasswordInside)
{
    // Without withPasswordInside, no branch writes a password.
    const QString password = withPasswordInside ? f.password : QString();
    switch (f.kind) {
    case ConnFields::PostgreSql:
    case ConnFields::MySql: {
        QString s = kindScheme(f.kind) + QStringLiteral("://");
        // User information is written when there is a user or a password, so a password alone
        // gives ":p@".
        if (!f.user.isEmpty() || !password.isEmpty()) {
            s += encodedUserInfo(f.user);
            if (!password.isEmpty())
                s += QLatin1Char(':') + encodedUserInfo(password);
            s += QLatin1Char('@');
        }
        // A blank host becomes "localhost". The port is appended trimmed but not checked as
        // digits.
        s += f.host.trimmed().isEmpty() ? QStringLiteral("localhost") : f.host.trimmed();
        if (!f.port.trimmed().isEmpty())
            s += QLatin1Char(':') + f.port.trimmed();
        // The database name is encoded as a whole, so a '/' in it is escaped and readConnStr still
        // sees one path segment.
        s += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(f.database.trimmed()));
        return s;
    }
    case ConnFields::SqliteFile: {
        const QString path = f.file.trimmed().isEmpty() ? QString() : QFileInfo(f.file.trimmed()).absoluteFilePath();
        return QStringLiteral("sqlite://") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/", "%"));
    }
    case ConnFields::AccessFile: {
        QString s = QStringLiteral("Driver={MDBTools};DBQ=") + odbcValue(f.file.trimmed());
        if (!password.isEmpty())
            s += QStringLiteral(";PWD=") + odbcValue(password);
        return s;
    }
    case ConnFields::SqlServer:
    case ConnFields::Oracle: {
        QString s;
        if (f.kind == ConnFields::SqlServer) {
            s = QStringLiteral("Driver={FreeTDS};Server=") + odbcValue(f.host.trimmed());
            if (!f.port.trimmed().isEmpty())
                s += QStringLiteral(";Port=") + f.port.trimmed();
            if (!f.database.trimmed().isEmpty())
                s += QStringLiteral(";Database=") + odbcValue(f.database.trimmed());
            // Comments in Chinese arrive whole only in Unicode.
            s += QStringLiteral(";ClientCharset=UTF-8");
        } else {
            // Oracle's DBQ is host[:port][/database], written as one value. For example
            // "h:1521/ORCL".
            QString dbq = f.host.trimmed();
            if (!f.port.trimmed().isEmpty())
                dbq += QLatin1Char(':') + f.port.trimmed();
            if (!f.database.trimmed().isEmpty())
                dbq += QLatin1Char('/') + f.database.trimmed();
            // '}' in the driver name is doubled so that it survives inside the braces.
            s = QStringLiteral("Driver={") + QString(oracleDriver).replace(QLatin1Char('}'), QStringLiteral("}}"))
                + QStringLiteral("};DBQ=") + odbcValue(dbq);
        }
        if (!f.user.isEmpty())
            s += QStringLiteral(";UID=") + odbcValue(f.user);
        if (!password.isEmpty())
            s += QStringLiteral(";PWD=") + odbcValue(password);
        return s;
    }
    // withPassword first strips any password the raw text holds, so one password remains.
    case ConnFields::OtherOdbc: return withPassword(f.raw.trimmed(), password);
    }
    return QString();
}

ConnFields readConnStr(const QString &connStr, const QString &oracleDriver)
{
    ConnFields f;
    const QString text = connStr.trimmed();
    // The password is taken out first, so neither raw nor any other field except password holds
    // it.
    const SplitConnStr split = takePassword(text);
    f.password = split.password;
    const QString bare = split.connStr;
    // Without a recognized shape the result is OtherOdbc with the text in raw, and each recognized
    // shape clears raw.
    f.kind = ConnFields::OtherOdbc;
    f.raw = bare;

    const UrlParts u = urlParts(bare);
    if (u.isUrl) {
        const QString rest = bare.mid(u.authorityEnd);
        if (u.scheme == QLatin1String("sqlite")) {
            if (u.authorityEnd == u.hostBegin && rest.startsWith(QLatin1Char('/')) && !rest.contains(QLatin1Char('?'))) {
                f.kind = ConnFields::SqliteFile;
                f.file = decoded(rest);
                f.raw.clear();
            }
            return f;
        }
        const bool pg = u.scheme == QLatin1String("postgresql") || u.scheme == QLatin1String("postgres");
        const bool my = u.scheme == QLatin1String("mysql") || u.scheme == QLatin1String("mariadb");
        // Only what the editor's fields hold: a database path with no options.
        static const QRegularExpression dbPath(QStringLiteral("^/([^/?#]*)$"));
        const QRegularExpressionMatch db = dbPath.match(rest);
        if ((!pg && !my) || !db.hasMatch())
            return f;
        const QString hostPort = bare.mid(u.hostBegin, u.authorityEnd - u.hostBegin);
        // The host holds no ':' or brackets, and an optional ":digits" gives the port. "h:5432"
        // gives h and 5432, "h:" an empty port, and a bracketed IPv6 host stays OtherOdbc.
        static const QRegularExpression hp(QStringLiteral("^([^:\\[\\]]*)(?::(\\d*))?$"));
        const QRegularExpressionMatch h = hp.match(hostPort);
        if (!h.hasMatch())
            return f;
        // "postgres" and "mariadb" read in, but buildConnStr writes "postgresql" and "mysql", so
        // saving the fields rewrites the scheme.
        f.kind = pg ? ConnFields::PostgreSql : ConnFields::MySql;
        f.host = h.captured(1);
        f.port = h.captured(2);
        f.database = decoded(db.captured(1));
        f.user = u.userBegin < 0 ? QString() : decoded(bare.mid(u.userBegin, u.userEnd - u.userBegin));
        f.raw.clear();
        return f;
    }

    const QList<Pair> pairs = pairsOf(bare);
    // Only strings made of the parts the editor's fields hold read into fields.
    const auto onlyKeys = [&](std::initializer_list<const char *> allowed) {
        for (const Pair &p : pairs) {
            // A keyless part is allowed only when it is blank, as in ";;". Any other keyless text
            // or any key outside the list keeps the string as raw.
            if (p.key.isEmpty() ? !bare.mid(p.begin, p.end - p.begin).remove(QLatin1Char(';')).trimmed().isEmpty()
                                : !keyIs(p, allowed))
                return false;
        }
        return true;
    };
    const QString *driver = valueOf(pairs, {"Driver"});
    // A string with no Driver, such as a DSN string, stays OtherOdbc.
    if (!driver)
        return f;
    const auto part = [&pairs](std::initializer_list<const char *> names) {
        const QString *v = valueOf(pairs, names);
        return v ? *v : QString();
    };
    // The drivers are tried in this order, so an Oracle driver setting of "MDBTools" or "FreeTDS"
    // never reaches the Oracle branch.
    if (driver->compare(QLatin1String("MDBTools"), Qt::CaseInsensitive) == 0 && onlyKeys({"Driver", "DBQ"})) {
        f.kind = ConnFields::AccessFile;
        f.file = part({"DBQ"});
    } else if (driver->compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0
               && onlyKeys({"Driver", "Server", "Port", "Database", "UID", "ClientCharset"})) {
        f.kind = ConnFields::SqlServer;
        f.host = part({"Server"});
        f.port = part({"Port"});
        f.database = part({"Database"});
        f.user = part({"UID"});
    } else if (driver->compare(oracleDriver, Qt::CaseInsensitive) == 0 && onlyKeys({"Driver", "DBQ", "UID"})) {
        // The host holds no ':' or '/', and the database takes everything after the first '/'. A
        // DBQ that does not match keeps the string as OtherOdbc.
        static const QRegularExpression dbq(QStringLiteral("^([^:/]*)(?::(\\d*))?(?:/(.*))?$"));
        const QRegularExpressionMatch m = dbq.match(part({"DBQ"}));
        if (!m.hasMatch())
            return f;
        f.kind = ConnFields::Oracle;
        f.host = m.captured(1);
        f.port = m.captured(2);
        f.database = m.captured(3);
        f.user = part({"UID"});
    } else {
        return f;
    }
    f.raw.clear();
    return f;
}

} // namespace livedb
