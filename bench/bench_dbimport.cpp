// Drives the live-database reader and import for run_dbimport.py, one job per
// process, so that the runner times whole runs as a user would see them.
//
// Usage: bench_dbimport --conn STRING --type TYPE --list
//        bench_dbimport --conn STRING --type TYPE --import CATALOG_FILE
// --list prints the number of tables; --import writes every table as a new
// model of a project "BENCH" in the catalog file (an empty catalog, a copy of
// db1.txt) and prints the model id and the tables and columns written.
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/dbimport.h"
#include "livedb/livesession.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char *name) {
        const int i = int(args.indexOf(QLatin1String(name)));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    const QString conn = option("--conn"), type = option("--type"), catalogFile = option("--import");
    const bool list = args.contains(QLatin1String("--list"));
    if (conn.isEmpty() || type.isEmpty() || (!list && catalogFile.isEmpty())) {
        std::fprintf(stderr, "usage: bench_dbimport --conn STRING --type TYPE (--list | --import CATALOG_FILE)\n");
        return 2;
    }
    auto fail = [](const QString &why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    };
    auto session = livedb::LiveSession::open({QStringLiteral("bench"), conn, type, QString()});
    if (!session)
        return fail(session.error());
    const auto tables = livedb::listTables(**session);
    if (!tables)
        return fail(tables.error());
    if (list) {
        std::printf("%lld tables\n", static_cast<long long>(tables->size()));
        return 0;
    }
    const auto db = catalog::openConnectionTo(catalogFile, QStringLiteral("bench"));
    if (!db)
        return fail(db.error());
    const auto project = catalog::ProjectRepository(*db).insert(QStringLiteral("BENCH"), QString());
    if (!project)
        return fail(project.error());
    livedb::DbImportRequest request;
    request.projectId = *project;
    request.tables = *tables;
    const auto result = livedb::importFromDatabase(*db, **session, request);
    if (!result)
        return fail(result.error());
    std::printf("%s %d tables %d columns\n", qPrintable(result->modelId), result->tables, result->columns);
    return 0;
}
