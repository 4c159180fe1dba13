// "query": a SELECT statement run on a data source, its rows written as the
// data browser writes them (csv, txt, htm, rtf, xls, xlsx, or INSERT scripts
// for Oracle or SQL Server), to a file or to standard output.
#include "cli/commands.h"

#include "catalog/Unit_dm.h"
#include "livedb/databrowser.h"
#include "livedb/datasources.h"
#include "livedb/queryexport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Prints the usage and returns 2, while failures after the arguments are accepted return 1.
int usage(QTextStream &err)
{
    err << "usage: tabulorix-cli query --source NAME [--format csv|txt|htm|rtf|xls|xlsx|insert-oracle|insert-sqlserver]\n"
           "                           [--table NAME] [--out FILE] [--timeout SECONDS] SQL\n"
           "       (--table names the table of the INSERT statements; without --out the rows go to\n"
           "        standard output, for the text formats only)"
        << Qt::endl;
    return 2;
}

// Copies a finished file to standard output.
bool copyToStdout(const QString &path)
{
    QFile in(path);
    // A QFile opened on the C stdout stream writes the bytes unchanged, so binary formats such as
    // rtf pass through without text conversion.
    QFile out;
    if (!in.open(QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        // Copies in 64 KiB chunks (1 << 16 = 65536 bytes). An empty read or a short write ends the
        // copy with false.
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    return out.flush();
}

} // namespace

int runQueryCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> o;
    QStringList plain;
    // The command takes no flags and exactly one plain argument, which is the SQL statement; a
    // statement split over several arguments is a usage error.
    if (!cliParseOptions(args, {"--source", "--format", "--table", "--out", "--timeout"}, {}, &o, &plain, err)
        || plain.size() != 1 || !o.contains("--source"))
        return usage(err);
    // The format is matched without regard to case and defaults to csv, so "--format XLSX" is the
    // same as xlsx.
    const QString kind = o.value("--format", QStringLiteral("csv")).toLower();
    QString insertTarget;
    // The two INSERT kinds are not grid formats, so format stays empty for them and insertTarget
    // marks them instead. Neither one set means an unknown format.
    if (kind == QLatin1String("insert-oracle"))
        insertTarget = QString::fromUtf16(livedb::kInsertForOracle);
    else if (kind == QLatin1String("insert-sqlserver"))
        insertTarget = QString::fromUtf16(livedb::kInsertForSqlServer);
    const std::optional<livedb::GridFormat> format = livedb::gridFormatFromKind(kind);
    if (!format && insertTarget.isEmpty()) {
        err << "tabulorix-cli: unknown format " << kind << Qt::endl;
        return usage(err);
    }
    if (!insertTarget.isEmpty() && o.value("--table").trimmed().isEmpty()) {
        err << "tabulorix-cli: an INSERT script needs --table NAME" << Qt::endl;
        return 2;
    }
    const bool toStdout = !o.contains("--out");
    // A workbook is not text, so xls and xlsx need a file.
    if (toStdout && (kind == QLatin1String("xls") || kind == QLatin1String("xlsx"))) {
        err << "tabulorix-cli: a " << kind << " workbook needs --out FILE" << Qt::endl;
        return 2;
    }
    bool timeoutOk = true;
    const double seconds = o.value("--timeout", QStringLiteral("10")).toDouble(&timeoutOk);
    if (!timeoutOk || seconds < 0) {
        err << "tabulorix-cli: --timeout takes a number of seconds (0: no limit)" << Qt::endl;
        return 2;
    }
    const QString sql = livedb::statementToRun(plain.first(), QString());
    // Only statements that statementKind reports as SELECT are run. All these checks come before
    // the catalog opens.
    if (livedb::statementKind(sql) != QLatin1String("SELECT")) {
        err << "tabulorix-cli: query runs statements that return rows (SELECT ...)" << Qt::endl;
        return 2;
    }

    if (!openCatalogForCli(err))
        return 1;
    Result<livedb::DataSourceDef> def = livedb::dataSourceDef(catalog::db(), o.value("--source"), false);
    // The catalog is needed only for the data source's definition and closes at once, so the query
    // and the export run without it.
    catalog::closeCatalog();
    if (!def) {
        err << "tabulorix-cli: " << def.error() << Qt::endl;
        return 1;
    }

    livedb::QueryExportRequest request;
    request.source = *def;
    request.sql = sql;
    request.timeoutMs = int(seconds * 1000);

    // Standard output gets a finished file, so that a failure prints no half result.
    QTemporaryDir scratch;
    QString fileName = o.value("--out");
    if (toStdout) {
        if (!scratch.isValid()) {
            err << "tabulorix-cli: cannot make a temporary folder" << Qt::endl;
            return 1;
        }
        // When the rows go to standard output, they are first written to a file named "rows" in
        // the temporary folder, which QTemporaryDir removes when the function returns.
        fileName = scratch.filePath(QStringLiteral("rows"));
    } else {
        fileName = format ? livedb::gridExportFileName(fileName, *format) : livedb::insertScriptFileName(fileName);
    }
    const Result<livedb::ExportReport> report =
        insertTarget.isEmpty()
            ? livedb::exportQuery(request, *format, fileName, o.value("--table", QStringLiteral("query")))
            : livedb::exportQueryInsertScript(request, insertTarget, o.value("--table").trimmed(), {}, fileName);
    if (!report) {
        err << "tabulorix-cli: " << livedb::maskSecrets(report.error()) << Qt::endl;
        return 1;
    }
    // Notes of a successful export go to standard error, so they never mix with rows sent to
    // standard output.
    for (const QString &note : report->notes())
        err << "tabulorix-cli: " << note << Qt::endl;
    if (toStdout) {
        // Text already buffered in out is flushed before copyToStdout writes to stdout through its
        // own QFile, so the two keep their order.
        out.flush();
        if (!copyToStdout(fileName)) {
            err << "tabulorix-cli: cannot write to standard output" << Qt::endl;
            return 1;
        }
        return 0;
    }
    out << report->rows << '\t' << QDir::toNativeSeparators(fileName) << '\n';
    out.flush();
    return 0;
}
