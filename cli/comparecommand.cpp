// The comparison on the command line: a model of the catalog against the
// database of a data source, as the comparison window does it, so that a CI
// job can check a database against its model. Exit status 0 when nothing
// differs, 1 when something does, 2 on a usage error or a failure.
#include "cli/commands.h"
#include "common/PubUtils.h"

#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "livedb/compare.h"
#include "livedb/conntarget.h"
#include "livedb/datasources.h"
#include "livedb/livesession.h"

#include <QFile>

#include <cstdio>

namespace {

// Prints the usage and returns 2, the status the file's own rules give to a usage error, so every
// bad option combination below ends here.
int compareUsage(QTextStream &err)
{
    err << "usage: tabulorix-cli compare --source NAME --model ID [--standard dictionary|database]\n"
           "           [--sql] [--drop] [--missing-tables] [--format html|text] [--out FILE]\n"
           "           [--password-stdin] [TABLE...]\n"
           "--sql and --drop need the dictionary as the standard, --missing-tables the database."
        << Qt::endl;
    return 2;
}



// Writes the plain-text report as UTF-8 and puts the path in front of any error. Only --format
// text with --out uses it; the HTML report goes through writeComparisonReport instead.
Result<void> writeText(const QString &path, const QString &text)
{
    const Result<void> written = writeWholeFile(path, text.toUtf8());
    if (!written)
        return ResultError(QStringLiteral("cannot write %1: %2").arg(path, written.error()));
    return resultOk();
}

} // namespace

int runCompareCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> o;
    QStringList tables;
    if (!cliParseOptions(args, {"--source", "--model", "--standard", "--format", "--out"},
                         {"--sql", "--drop", "--missing-tables", "--password-stdin"}, &o, &tables, err)
        || !o.contains("--source") || !o.contains("--model"))
        return compareUsage(err);
    // Without --standard the dictionary is the standard, and without --format the report is HTML.
    // Any other spelling is a usage error, so "--format txt" fails here.
    const QString standard = o.value("--standard", QStringLiteral("dictionary"));
    const QString format = o.value("--format", QStringLiteral("html"));
    if ((standard != QLatin1String("dictionary") && standard != QLatin1String("database"))
        || (format != QLatin1String("html") && format != QLatin1String("text")))
        return compareUsage(err);
    const bool dictionaryStandard = standard == QLatin1String("dictionary");
    // The window's rules: statements only towards the dictionary, the list of
    // the database's other tables only with the database as the standard.
    if ((!dictionaryStandard && (o.contains("--sql") || o.contains("--drop")))
        || (dictionaryStandard && o.contains("--missing-tables")))
        return compareUsage(err);
    // Standard input is read once, before the catalog opens. The value is used only when the flag
    // was given, and then it replaces the stored password even when the line is empty.
    const QString given = o.contains("--password-stdin") ? cliPasswordFromStdin() : QString();

    if (!openCatalogForCli(err))
        return 2;
    const QString sourceName = o.value("--source");
    const QString modelId = o.value("--model");
    // The destructor closes the catalog on every return from here on. It is declared after the
    // catalog opened, so a failed open closes nothing. Locals declared later, such as def, the
    // session and the outcome, are destroyed before it, so nothing still uses the catalog when it
    // closes.
    struct Close {
        ~Close() { catalog::closeCatalog(); }
    } close;
    Result<livedb::DataSourceDef> def = livedb::dataSourceDef(catalog::db(), sourceName, false);
    if (!def) {
        err << "tabulorix-cli: " << def.error() << Qt::endl;
        return 2;
    }
    if (o.contains("--password-stdin"))
        def->password = given;
    // The model must exist in the catalog. The tables come from the same id, and a failed read is
    // reported with status 2.
    const auto model = catalog::ModelRepository(catalog::db()).model(modelId);
    if (!model) {
        err << "tabulorix-cli: no model " << modelId << " in the catalog" << Qt::endl;
        return 2;
    }
    const Result<QList<TableInfo>> modelTables = catalog::TableRepository(catalog::db()).tables(modelId);
    if (!modelTables) {
        err << "tabulorix-cli: " << modelTables.error() << Qt::endl;
        return 2;
    }

    livedb::CompareRequest request;
    request.options.dbType = def->dbType;
    request.options.standard = dictionaryStandard ? livedb::CompareStandard::Dictionary : livedb::CompareStandard::Database;
    request.options.fixSql = o.contains("--sql");
    request.options.dropColumns = o.contains("--drop");
    request.listMissingTables = o.contains("--missing-tables");
    request.modelId = modelId;
    // listCaptions holds every table name of the model, in the order the repository gives them.
    // Only when no TABLE arguments were given does it also become the list of tables to compare.
    for (const TableInfo &t : *modelTables)
        request.listCaptions << t.name;
    request.tables = tables.isEmpty() ? request.listCaptions : tables;
    const QString modelName = queryScalar(catalog::db(), QStringLiteral("select PDM_DESC from pdm_info where pdm_id=?"), {modelId});
    // The model's description and the data source's key, each wrapped in parentheses, head the two
    // sides of the report.
    request.dictionaryTitle = QStringLiteral("字典(") + modelName + QLatin1Char(')');
    request.databaseTitle = QStringLiteral("数据库(") + def->key + QLatin1Char(')');

    auto session = livedb::LiveSession::open(*def);
    if (!session) {
        // The connection error goes through cliWithoutSecret with the password in use, so the
        // password never reaches the terminal or a CI log.
        err << "tabulorix-cli: cannot connect: " << cliWithoutSecret(session.error(), def->password) << Qt::endl;
        return 2;
    }
    const Result<livedb::CompareOutcome> outcome = livedb::compareTables(catalog::db(), **session, request);
    if (!outcome) {
        err << "tabulorix-cli: " << cliWithoutSecret(outcome.error(), def->password) << Qt::endl;
        return 2;
    }

    const bool html = format == QLatin1String("html");
    const QString text = html ? livedb::comparisonReport(*outcome, request) : livedb::comparisonText(*outcome);
    if (o.contains("--out")) {
        const QString path = o.value("--out");
        const Result<void> written = html ? livedb::writeComparisonReport(path, text) : writeText(path, text);
        if (!written) {
            err << "tabulorix-cli: " << written.error() << Qt::endl;
            return 2;
        }
    } else {
        // Without --out, the report goes to standard output as it is, in either format.
        out << text;
        out.flush();
    }
    // The status depends only on the outcome, even when the report went to a file. A CI job
    // therefore sees 1 for a database that drifted from its model and 0 for one that matches.
    return outcome->hasDifferences() ? 1 : 0;
}
