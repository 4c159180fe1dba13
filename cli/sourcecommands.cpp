// The data sources on the command line: add, list, remove and test. A password
// is read from standard input, never from the arguments (which other users of
// the machine can see), and is never printed.
#include "cli/commands.h"

#include "catalog/Unit_dm.h"
#include "livedb/conntarget.h"
#include "livedb/datasources.h"
#include "livedb/livesession.h"
#include "livedb/secretstore.h"

#include <QFile>
#include <QHash>

#include <cstdio>

namespace {

// Prints all four forms and the accepted types, then returns 2; other failures return 1.
int usage(QTextStream &err)
{
    err << "usage: tabulorix-cli source add NAME --type TYPE --conn STRING [--password-stdin]\n"
           "                                [--store-password-in-catalog]\n"
           "       tabulorix-cli source list\n"
           "       tabulorix-cli source remove NAME\n"
           "       tabulorix-cli source test NAME [--password-stdin]\n"
           "TYPE: "
        << livedb::dbSrcTypes().join(QStringLiteral(", ")) << Qt::endl;
    return 2;
}



int sourceAdd(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> o;
    QStringList plain;
    if (!cliParseOptions(args, {"--type", "--conn"}, {"--password-stdin", "--store-password-in-catalog"}, &o, &plain, err)
        || plain.size() != 1 || !o.contains("--type") || !o.contains("--conn"))
        return usage(err);
    // The name is trimmed, and the type is trimmed and upper-cased before it is checked against
    // dbSrcTypes, so "--type mysql " is accepted when "MYSQL" is listed. The error still echoes
    // the type as it was given.
    const QString name = plain.first().trimmed();
    const QString type = o.value("--type").trimmed().toUpper();
    if (name.isEmpty()) {
        err << "tabulorix-cli: the data source needs a name" << Qt::endl;
        return 2;
    }
    if (!livedb::dbSrcTypes().contains(type)) {
        err << "tabulorix-cli: unknown database type " << o.value("--type") << Qt::endl;
        return usage(err);
    }
    // The connection string is checked after trimming but stored as it was given.
    if (o.value("--conn").trimmed().isEmpty()) {
        err << "tabulorix-cli: the connection string is empty" << Qt::endl;
        return 2;
    }
    livedb::DataSourceSave save;
    save.name = name;
    save.dbType = type;
    save.connStr = o.value("--conn");
    save.storeInCatalog = o.contains("--store-password-in-catalog");
    // The password is read before the catalog opens, and only with the flag; without it,
    // save.password stays empty.
    if (o.contains("--password-stdin"))
        save.password = cliPasswordFromStdin();

    if (!openCatalogForCli(err))
        return 1;
    // A name that is already in use is refused. A failed lookup is not taken as "exists", so the
    // save is still tried.
    const Result<livedb::DbSrc> existing = livedb::DataSourceRepository(catalog::db()).findDbSrc(name);
    if (existing && !existing->notFound) {
        err << "tabulorix-cli: a data source named " << cliOneLine(name) << " exists already" << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    const Result<livedb::SaveOutcome> saved = livedb::saveDataSource(catalog::db(), save);
    catalog::closeCatalog();
    if (!saved) {
        err << "tabulorix-cli: cannot add data source " << cliOneLine(name) << ":\n" << saved.error() << Qt::endl;
        return 1;
    }
    // The output line tells where the password ended up, as reported by saveDataSource.
    switch (saved->place) {
    case livedb::PasswordPlace::None: out << cliOneLine(name) << "\tadded\n"; break;
    case livedb::PasswordPlace::Keyring: out << cliOneLine(name) << "\tadded, password in the keyring\n"; break;
    case livedb::PasswordPlace::Catalog: out << cliOneLine(name) << "\tadded, password in the catalog (unencrypted)\n"; break;
    case livedb::PasswordPlace::Memory:
        // This process ends now: a password kept in its memory is gone with it.
        out << cliOneLine(name) << "\tadded, password not stored\n";
        err << "tabulorix-cli: no keyring (Secret Service) runs, so the password of " << cliOneLine(name)
            << " is not stored; give it when connecting (source test " << cliOneLine(name)
            << " --password-stdin), or add the source with --store-password-in-catalog" << Qt::endl;
        break;
    }
    // A password problem is printed, except in the Memory case, which the message above has
    // already explained.
    if (!saved->passwordProblem.isEmpty() && saved->place != livedb::PasswordPlace::Memory)
        err << "tabulorix-cli: " << saved->passwordProblem << Qt::endl;
    out.flush();
    return 0;
}

int sourceList(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // list takes no arguments.
    if (!args.isEmpty())
        return usage(err);
    if (!openCatalogForCli(err))
        return 1;
    const livedb::DataSourceRepository repo(catalog::db());
    const Result<QStringList> names = repo.names();
    if (!names) {
        err << "tabulorix-cli: cannot read the data sources: " << names.error() << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    for (const QString &name : *names) {
        // A source whose lookup fails is still listed, with an empty type and connection string.
        const livedb::DbSrc src = repo.findDbSrc(name).value_or(livedb::DbSrc());
        // Every field goes through cliOneLine, so a name holding a tab or a line break cannot
        // split the tab-separated line. Secrets in the connection string are masked first.
        out << cliOneLine(name) << '\t' << cliOneLine(src.dbType) << '\t' << cliOneLine(livedb::maskSecrets(src.connStr))
            << '\n';
    }
    out.flush();
    catalog::closeCatalog();
    return 0;
}

int sourceRemove(const QStringList &args, QTextStream &err)
{
    // remove takes exactly one name, and a name beginning with "--" is taken as a misplaced
    // option.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return usage(err);
    const QString name = args.first();
    if (!openCatalogForCli(err))
        return 1;
    // Existence is checked first, so a name that is not there gives a clear error rather than
    // whatever deleteDataSource reports.
    const Result<livedb::DbSrc> found = livedb::DataSourceRepository(catalog::db()).findDbSrc(name);
    if (!found || found->notFound) {
        err << "tabulorix-cli: no data source " << cliOneLine(name) << " in the catalog" << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    const Result<QString> deleted = livedb::deleteDataSource(catalog::db(), name);
    catalog::closeCatalog();
    if (!deleted) {
        err << "tabulorix-cli: cannot remove data source " << cliOneLine(name) << ":\n" << deleted.error() << Qt::endl;
        return 1;
    }
    // A non-empty text from a successful deletion is printed as a note, and the status stays 0.
    if (!deleted->isEmpty())
        err << "tabulorix-cli: " << *deleted << Qt::endl;
    return 0;
}

int sourceTest(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> o;
    QStringList plain;
    if (!cliParseOptions(args, {}, {"--password-stdin"}, &o, &plain, err) || plain.size() != 1)
        return usage(err);
    const QString name = plain.first();
    // The password is read before the catalog opens, and the catalog closes once the definition is
    // read, so the connection test runs without it.
    const QString given = o.contains("--password-stdin") ? cliPasswordFromStdin() : QString();
    if (!openCatalogForCli(err))
        return 1;
    Result<livedb::DataSourceDef> def = livedb::dataSourceDef(catalog::db(), name, false);
    catalog::closeCatalog();
    if (!def) {
        err << "tabulorix-cli: " << def.error() << Qt::endl;
        return 1;
    }
    if (o.contains("--password-stdin"))
        def->password = given;
    const QString password = def->password;
    auto session = livedb::LiveSession::open(*def);
    if (!session) {
        QString why = cliWithoutSecret(session.error(), password);
        // When the masked error does not already name the source's key, the key is put in front of
        // it, so the message always says which source failed.
        if (!why.contains(def->key))
            why = QStringLiteral("data source ") + def->key + QStringLiteral(": ") + why;
        err << "tabulorix-cli: cannot connect: " << why << Qt::endl;
        return 1;
    }
    const Result<QString> version = (*session)->serverVersion();
    if (!version) {
        err << "tabulorix-cli: data source " << cliOneLine(name) << ": connected, but the version query failed: "
            << cliWithoutSecret(version.error(), password) << Qt::endl;
        return 1;
    }
    // The server's version is the output of a successful test. It is masked as well, in case the
    // text holds the password.
    out << cliWithoutSecret(*version, password) << '\n';
    out.flush();
    return 0;
}

} // namespace

int runSourceCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // The first argument picks the sub-command and the rest goes to it. A missing or unknown verb
    // prints the usage with status 2.
    const QString verb = args.value(0);
    const QStringList rest = args.mid(1);
    if (verb == QLatin1String("add"))
        return sourceAdd(rest, out, err);
    if (verb == QLatin1String("list"))
        return sourceList(rest, out, err);
    if (verb == QLatin1String("remove"))
        return sourceRemove(rest, err);
    if (verb == QLatin1String("test"))
        return sourceTest(rest, out, err);
    return usage(err);
}
