// The import of a live database's tables on the command line: the chosen (or
// all) tables of a data source become a new model of a project, as the main
// window's import from a database does.
#include "cli/commands.h"

#include "browser/projects.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/conntarget.h"
#include "livedb/datasources.h"
#include "livedb/dbimport.h"
#include "livedb/livesession.h"

#include <QFile>
#include <QHash>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Returns 2 for usage errors. Failures after the arguments are accepted return 1 instead.
int usage(QTextStream &err)
{
    err << "usage: tabulorix-cli dbimport --source NAME --project NAME | --project-id ID\n"
           "                              [--password-stdin] --all | TABLE..."
        << Qt::endl;
    return 2;
}



// The listed tables the arguments name: the database's own spelling first,
// then without regard to letter case. Names that match nothing go to *unknown.
DBTableInfos chooseTables(const DBTableInfos &listed, const QStringList &names, QStringList *unknown)
{
    DBTableInfos chosen;
    for (const QString &name : names) {
        const DBTableInfo *hit = nullptr;
        // An exact match comes first, so when the listing holds both "Orders" and "ORDERS", the
        // argument "ORDERS" picks its own table.
        for (const DBTableInfo &t : listed)
            if (t.name == name) {
                hit = &t;
                break;
            }
        // Only without an exact match does letter case stop mattering, and then the first listed
        // table that matches is taken. For example, "orders" finds ORDERS. A name given twice is
        // chosen twice.
        if (!hit)
            for (const DBTableInfo &t : listed)
                if (t.name.compare(name, Qt::CaseInsensitive) == 0) {
                    hit = &t;
                    break;
                }
        if (hit)
            chosen.append(*hit);
        else
            unknown->append(name);
    }
    return chosen;
}

// Declared here so that runDbImportCommand can call it; the definition follows further down.
int importTables(const QHash<QString, QString> &o, const QStringList &tables, const QString &sourceName,
                 const QString &projectName, const std::optional<QString> &givenPassword, QTextStream &out,
                 QTextStream &err);

} // namespace

int runDbImportCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> o;
    QStringList tables;
    if (!cliParseOptions(args, {"--source", "--project", "--project-id"}, {"--all", "--password-stdin"}, &o, &tables, err))
        return usage(err);
    const bool all = o.contains("--all");
    // The == tests require exactly one of --project and --project-id, and exactly one of --all or
    // table names. For example, "--all T1" gives all true and tables not empty, so true == true
    // and the usage is printed.
    if (!o.contains("--source") || o.contains("--project") == o.contains("--project-id") || all == !tables.isEmpty())
        return usage(err);
    const QString sourceName = o.value("--source");
    const QString projectName = o.value("--project").trimmed();
    // A --project made only of spaces is empty once trimmed, and it counts as no name at all.
    if (o.contains("--project") && projectName.isEmpty())
        return usage(err);
    const bool passwordGiven = o.contains("--password-stdin");
    const QString given = passwordGiven ? cliPasswordFromStdin() : QString();

    if (!openCatalogForCli(err))
        return 1;
    // Everything that holds the catalog's connection is gone before it closes.
    const int status = importTables(o, tables, sourceName, projectName, passwordGiven ? std::optional<QString>(given) : std::nullopt, out, err);
    catalog::closeCatalog();
    return status;
}

namespace {

int importTables(const QHash<QString, QString> &o, const QStringList &tables, const QString &sourceName,
                 const QString &projectName, const std::optional<QString> &givenPassword, QTextStream &out,
                 QTextStream &err)
{
    const bool all = o.contains("--all");
    // Every failure of the import prints one line to standard error and returns 1.
    auto fail = [&err](const QString &text) {
        err << "tabulorix-cli: " << text << Qt::endl;
        return 1;
    };

    // The project: by id, or by name (made when there is none, dropped again
    // when nothing could be imported into it).
    QString projectId;
    bool madeProject = false;
    const catalog::ProjectRepository projects(catalog::db());
    if (o.contains("--project-id")) {
        // An unknown id yields an empty id. That empty id is the only test of whether the project
        // exists.
        projectId = projects.project(o.value("--project-id").trimmed()).id;
        if (projectId.isEmpty())
            return fail(QStringLiteral("no project ") + o.value("--project-id") + QStringLiteral(" in the catalog"));
    } else {
        const Result<QStringList> found = projects.idsByName(projectName);
        if (!found)
            return fail(QStringLiteral("cannot read the projects of the catalog: ") + found.error());
        // Two projects with the same name make the name ambiguous. The error lists their ids so
        // that the user can choose with --project-id.
        if (found->size() > 1)
            return fail(QString::number(found->size()) + QStringLiteral(" projects are named ") + cliOneLine(projectName)
                        + QStringLiteral(" (ids ") + found->join(QStringLiteral(", "))
                        + QStringLiteral("); choose one with --project-id"));
        projectId = found->value(0);
    }

    Result<livedb::DataSourceDef> def = livedb::dataSourceDef(catalog::db(), sourceName, false);
    if (!def)
        return fail(def.error());
    if (givenPassword)
        def->password = *givenPassword;
    // The password is copied before the session opens, so that every later error text can be
    // masked with it.
    const QString password = def->password;
    auto session = livedb::LiveSession::open(*def);
    if (!session)
        return fail(QStringLiteral("cannot connect: ") + cliWithoutSecret(session.error(), password));
    const Result<DBTableInfos> listed = livedb::listTables(**session);
    if (!listed)
        return fail(cliWithoutSecret(listed.error(), password));
    DBTableInfos chosen = *listed;
    if (!all) {
        QStringList unknown;
        chosen = chooseTables(*listed, tables, &unknown);
        // A single unknown name stops the import before anything is written to the catalog.
        if (!unknown.isEmpty())
            return fail(QStringLiteral("data source ") + cliOneLine(sourceName) + QStringLiteral(" has no table ")
                        + unknown.join(QStringLiteral(", ")));
    }
    // This also catches --all on a database that lists no tables.
    if (chosen.isEmpty())
        return fail(QStringLiteral("data source ") + cliOneLine(sourceName) + QStringLiteral(" has no tables to import"));

    // The project is made this late so that the failures above leave the catalog without a new,
    // empty project.
    if (projectId.isEmpty()) {
        const Result<QString> made = insertProject(catalog::db(), projectName, QString());
        if (!made)
            return fail(QStringLiteral("cannot make project ") + cliOneLine(projectName) + QStringLiteral(": ") + made.error());
        projectId = *made;
        madeProject = true;
    }

    livedb::DbImportRequest request;
    request.projectId = projectId;
    request.tables = chosen;
    // Progress appears only when standard error is a terminal. "\r\033[K" returns to the start of
    // the line and clears it, so each status overwrites the last one, and the clear after the
    // import removes the final status. Redirected output gets no escape codes.
    if (::isatty(STDERR_FILENO))
        request.progress = [&err](int k, int n, const QString &table) {
            err << "\r\033[K" << livedb::dbImportStatus(k, n, table) << Qt::flush;
        };
    const Result<livedb::DbImportResult> done = livedb::importFromDatabase(catalog::db(), **session, request);
    if (::isatty(STDERR_FILENO))
        err << "\r\033[K" << Qt::flush;
    if (!done) {
        // Only a project this run made is dropped again. A project chosen by id or by an existing
        // name stays, and the result of the deletion is not checked.
        if (madeProject)
            (void)deleteProject(catalog::db(), projectId);
        return fail(QStringLiteral("import from data source ") + cliOneLine(sourceName) + QStringLiteral(" failed: ")
                    + cliWithoutSecret(done.error(), password));
    }
    // On success, one tab-separated line gives the new model's id, the counts of tables and
    // columns, and the source's name, which a script can read.
    out << done->modelId << '\t' << done->tables << " tables\t" << done->columns << " columns\t" << cliOneLine(sourceName)
        << '\n';
    out.flush();
    return 0;
}

} // namespace
