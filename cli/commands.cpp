/*
 * Runs the command-line tool. runCli takes the leading --catalog choices, picks a command by its
 * first word and hands the remaining arguments to that command's function. Each command checks its
 * arguments before it opens the catalog, opens it with openCatalogForCli or openChosenCatalog, and
 * closes it before it returns. Results go to out as tab-separated lines, with names passed through
 * cliOneLine; messages go to err. A StderrPrompter, installed for the whole run, turns the shared
 * message boxes into stderr lines and fixed answers. Exit status 0 means success, 1 a failure and
 * 2 a usage error.
 */
#include "cli/commands.h"

#include "livedb/conntarget.h"

#include "app/Unit_app.h"
#include "app/version.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"

#include "catalog/catalogreader.h"
#include "catalog/catalogstore.h"
#include "catalog/migrate.h"
#include "catalog/pgcatalog.h"
#include "livedb/secretstore.h"
#include "browser/docexport.h"
#include "browser/search.h"
#include "catalog/searchindex.h"
#include "import/changecheck.h"
#include "import/importmessages.h"
#include "import/pdmimport.h"
#include "scripts/scriptgen.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

// Prepares the program folder and opens the catalog, as the main program does.
bool openCatalogForCli(QTextStream &err)
{
    if (!startup::prepareProgramFolder(false))
        return false;
    // Returns false without opening anything when the program folder cannot be prepared; the open
    // failure's reason is printed here.
    const Result<void> opened = catalog::openCatalog();
    if (!opened) {
        err << opened.error() << Qt::endl;
        return false;
    }
    // Every command opened this way has the catalog's tables brought up to date first;
    // upgradeSchema's outcome is handed to startup::tellSchemaUpgrade.
    startup::tellSchemaUpgrade(upgradeSchema(catalog::db()));
    return true;
}

// Names on one output line: a backslash is written as two backslashes, a line
// break as \n, a carriage return as \r and a tab as \t, so every item stays on
// its line and its fields stay apart. Other names are written unchanged.
QString cliOneLine(const QString &text)
{
    QString out;
    // This is only a lower bound: each escaped character adds one more character to the output.
    out.reserve(text.size());
    // For example, a name holding a tab becomes a backslash followed by t. A literal backslash
    // followed by n is written as three characters, so it stays apart from an escaped line break.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

// Reads "--name VALUE" options and plain arguments; false on a usage error.
bool cliParseOptions(const QStringList &args, const QStringList &withValue, const QStringList &flags,
                  QHash<QString, QString> *values, QStringList *plain, QTextStream &err)
{
    // Options are matched exactly, so "--out=FILE" is not split and fails as an unknown option. A
    // repeated option keeps its last value, because insert replaces it. The word after an option
    // that takes a value is taken as is, even when it starts with "--". Plain arguments keep their
    // order.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (withValue.contains(a)) {
            if (i + 1 >= args.size()) {
                err << "tabulorix-cli: " << a << " needs a value" << Qt::endl;
                return false;
            }
            values->insert(a, args[++i]);
        } else if (flags.contains(a)) {
            // A flag is recorded as "1"; callers test only contains(), not the value.
            values->insert(a, QStringLiteral("1"));
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "tabulorix-cli: unknown option " << a << Qt::endl;
            return false;
        } else {
            plain->append(a);
        }
    }
    return true;
}

namespace {

// Messages that the main program shows in a box go to stderr here; questions get "no".
class StderrPrompter : public QuietPrompter {
public:
    explicit StderrPrompter(QTextStream &err) : m_err(err) {}
    // Questions are answered yes only when the user said so on the command line.
    bool answerYes = false;
    // While importing, the per-file result line says what went wrong instead.
    bool quiet = false;
    int messageBox(const QString &, const QString &text, unsigned flags) override
    {
        // The low four bits of flags select the button set, which decides both whether the text is
        // printed and what is answered.
        const unsigned buttons = flags & 0xF;
        // Only messages that ask nothing are printed, and none while quiet is set. OK/Cancel and
        // Yes/No questions are answered silently from answerYes; any other button set is answered
        // OK.
        if (!quiet && buttons != msgbox::OkCancel && buttons != msgbox::YesNo)
            m_err << text << Qt::endl;
        switch (buttons) {
        case msgbox::OkCancel: return answerYes ? msgbox::IdOk : msgbox::IdCancel;
        case msgbox::YesNo: return answerYes ? msgbox::IdYes : msgbox::IdNo;
        default: return msgbox::IdOk;
        }
    }

private:
    QTextStream &m_err;
};

void printHelp(QTextStream &out)
{
    // The text goes to out for --help and to err when no command is given.
    out << "Usage: tabulorix-cli [--help] [--version] [--catalog LOCATION] COMMAND [ARGS]\n"
           "\n"
           "Works on the catalog of the Tabulorix program folder (the folder of the\n"
           "executables, or the folder named by TABULORIX_HOME), or on the catalog\n"
           "chosen by --catalog, the environment variable TABULORIX_CATALOG or the\n"
           "setting \"catalog\", in that order: a file path or a sqlite: URL. Needs no\n"
           "display.\n"
           "\n"
           "Commands:\n"
           "  projects      list the catalog's projects: id and name, one per line\n"
           "  import --project NAME | --project-id ID [--yes] FILE...\n"
           "                import model files (.pdm) into the project NAME, which is\n"
           "                created when missing; a file already in the project is read\n"
           "                again only with --yes. One line per file: model id, tables,\n"
           "                columns, file. Exit status 1 when any file failed.\n"
           "  search [--columns] [--project ID] [--model ID] TEXT\n"
           "                find tables by their name, description or memo (with --columns:\n"
           "                by their columns' names, descriptions or memos); one line per\n"
           "                table: name, description, project, model file. Exit status 1\n"
           "                when nothing is found.\n"
           "  export html|doc --model ID --out FILE\n"
           "                write the model's dictionary as one HTML document (the .doc\n"
           "                file is the same document, for word processors)\n"
           "  export wiki --model ID --table NAME [--out FILE]\n"
           "                write one table as a wiki table (to standard output without --out)\n"
           "  sql create-table --model ID [--dialect oracle|mysql|sqlserver] [--drop]\n"
           "                [--no-table-comments] [--no-column-comments] [--tablespace NAME]\n"
           "                [--out FILE] [--name TABLE=NEWNAME]... [TABLE...]\n"
           "                write a CREATE TABLE script for the tables (all tables of the\n"
           "                model, by name, when none is given); the dialect defaults to the\n"
           "                model's database type (none for other types); --tablespace adds\n"
           "                the Oracle storage clause with its default values; a table named\n"
           "                with _YYYY is written as NEWNAME when --name gives one\n"
           "  sql comments --model ID --tables|--columns [--out FILE]\n"
           "                [--name TABLE=NEWNAME]... [TABLE...]\n"
           "                write Oracle COMMENT ON statements for the tables or their\n"
           "                columns; a table named with YYYYMM is written as NEWNAME when\n"
           "                --name gives one. Both write to standard output without --out\n"
           "  check [--reread]\n"
           "                list the imported model files changed on disk since they were\n"
           "                read (model id, project, stored time, current time, file);\n"
           "                --reread reads them again\n"
           "  source add NAME --type TYPE --conn STRING [--password-stdin]\n"
           "                [--store-password-in-catalog]\n"
           "                add a data source; its password (from the string, or the first\n"
           "                line of standard input) goes to the desktop's keyring, or with\n"
           "                --store-password-in-catalog into the catalog, unencrypted\n"
           "  source list   list the data sources: name, type, connection string\n"
           "                (passwords masked)\n"
           "  source remove NAME\n"
           "                delete a data source and its kept password\n"
           "  source test NAME [--password-stdin]\n"
           "                connect to the data source and print the server's version\n"
           "  dbimport --source NAME --project NAME | --project-id ID [--password-stdin]\n"
           "           --all | TABLE...\n"
           "                read the tables of a data source (all of them, or those named)\n"
           "                into a new model of the project, which is made when missing;\n"
           "                prints the model id, tables, columns and the source. Nothing\n"
           "                is stored when any table cannot be read\n"
           "  compare --source NAME --model ID [--standard dictionary|database] [--sql]\n"
           "                [--drop] [--missing-tables] [--format html|text] [--out FILE]\n"
           "                [--password-stdin] [TABLE...]\n"
           "                compare the model's tables (all when none is given) with the\n"
           "                data source's database and write the report (text: one line\n"
           "                per difference); --sql and --drop add the statements that bring\n"
           "                the database in line with the dictionary, --missing-tables lists\n"
           "                the database's tables the model lacks (database as standard).\n"
           "                Exit status 0: no difference, 1: differences, 2: an error\n"
           "  query --source NAME [--format csv|txt|htm|rtf|xls|xlsx|insert-oracle|insert-sqlserver]\n"
           "                [--table NAME] [--out FILE] [--timeout SECONDS] SQL\n"
           "                run a SELECT on the data source and write its rows as the data\n"
           "                browser exports them (csv by default; the INSERT scripts name\n"
           "                --table); without --out to standard output (text formats only).\n"
           "                The statement may take --timeout seconds to start (10)\n"
           "  catalog info  print the catalog in use, its database engine and version, how\n"
           "                many projects, models, tables, columns, diagrams and data\n"
           "                sources it holds, and how many models wait for their search\n"
           "                entries\n"
           "  catalog password [--forget]\n"
           "                keep the password of the catalog in use (postgresql://) in the\n"
           "                keyring, read from the first line of standard input, and try\n"
           "                it; --forget takes it out of the keyring\n"
           "  catalog migrate --to LOCATION\n"
           "                copy the whole catalog into the empty catalog at LOCATION (a\n"
           "                file, made when missing, or a postgresql:// URL) and check\n"
           "                that the copy holds as many rows of each kind\n"
           "\n"
           "Options:\n"
           "  --catalog LOCATION\n"
           "                the catalog to work on: a file path, a sqlite: URL or a\n"
           "                postgresql://USER@HOST:PORT/DB?schema=SCHEMA URL (the password\n"
           "                from PGPASSWORD, the keyring or ~/.pgpass)\n"
           "  -h, --help    show this help\n"
           "  -v, --version show the program version\n"
           "\n"
           "Exit status: 0 on success, 1 on a failure, 2 on a usage error.\n";
}

} // namespace

QString cliPasswordFromStdin()
{
    // An empty result means no password: either stdin cannot be opened or its first line is empty.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QString();
    // Only the first line is read. Trailing line feeds and carriage returns are stripped, so a
    // CRLF ending leaves no stray character in the password.
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

QString cliWithoutSecret(const QString &text, const QString &password)
{
    QString out = livedb::maskSecrets(text);
    // A password of fewer than four characters is left as it stands; a longer one is replaced by
    // *** at every place it occurs, after maskSecrets has run.
    if (password.size() >= 4)
        out.replace(password, QStringLiteral("***"));
    return out;
}

namespace {

int cmdProjects(QTextStream &out, QTextStream &err)
{
    if (!openCatalogForCli(err))
        return 1;
    const Result<QList<ProjectRow>> projects = catalog::ProjectRepository(catalog::db()).projects(catalog::ProjectRepository::ById);
    // A failed read gives a fixed message and status 1, and the catalog is closed first.
    if (!projects) {
        err << "tabulorix-cli: cannot read the projects of the catalog" << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    for (const ProjectRow &p : *projects)
        out << p.id << '\t' << cliOneLine(p.name) << '\n';
    out.flush();
    catalog::closeCatalog();
    return 0;
}

// Progress of one file on stderr, when stderr is a terminal.
XmlStream::Progress progressFor(const QString &file, QTextStream &err)
{
    // Without a terminal no callback is given, so redirected stderr gets no carriage-return
    // progress lines.
    if (!::isatty(STDERR_FILENO))
        return {};
    // lastPercent lives inside the lambda, so the line is rewritten only when the whole percent
    // changes: done 512 of 2048 prints 25%. A total of zero or less counts as 100%.
    return [file, &err, lastPercent = -1](qint64 done, qint64 total) mutable {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent != lastPercent) {
            lastPercent = percent;
            err << "\rreading " << file << ": " << percent << "%" << Qt::flush;
        }
    };
}

void endProgress(QTextStream &err)
{
    // \r returns to the start of the line and ESC [K erases it, so the progress text does not run
    // into the result line that follows.
    if (::isatty(STDERR_FILENO))
        err << "\r\033[K" << Qt::flush;
}

void printResult(QTextStream &out, QTextStream &err, const QString &file, const ImportResult &r)
{
    // A success goes to out and is flushed at once; skipped and failed files go to err, which
    // Qt::endl flushes.
    if (r.ok) {
        out << r.modelId << '\t' << r.tables << " tables\t" << r.columns << " columns\t" << cliOneLine(file) << '\n';
        out.flush();
    } else if (r.declined) {
        err << cliOneLine(file) << ": skipped: already imported into this project (use --yes to read it again)" << Qt::endl;
    } else {
        err << cliOneLine(file) << ": failed: " << r.error << Qt::endl;
    }
}

int cmdImport(const QStringList &args, StderrPrompter &prompts, QTextStream &out, QTextStream &err)
{
    QString project, givenId;
    bool byId = false;
    QStringList files;
    bool yes = false;
    // The options are parsed here rather than by cliParseOptions, so that -y is accepted too. A
    // repeated --project or --project-id keeps its last value.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--project")) {
            if (i + 1 >= args.size()) {
                err << "tabulorix-cli: --project needs a name" << Qt::endl;
                return 2;
            }
            project = args[++i];
        } else if (a == QLatin1String("--project-id")) {
            if (i + 1 >= args.size()) {
                err << "tabulorix-cli: --project-id needs an id" << Qt::endl;
                return 2;
            }
            givenId = args[++i].trimmed();
            byId = true;
        } else if (a == QLatin1String("--yes") || a == QLatin1String("-y")) {
            yes = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "tabulorix-cli: unknown option " << a << Qt::endl;
            return 2;
        } else {
            files << a;
        }
    }
    // Exactly one way to name the project is allowed. With --project-id the id must be non-empty
    // and --project absent; otherwise the name must hold something besides spaces. In both cases
    // at least one file is needed.
    if ((byId ? givenId.isEmpty() || !project.isEmpty() : project.trimmed().isEmpty()) || files.isEmpty()) {
        err << "usage: tabulorix-cli import --project NAME | --project-id ID [--yes] FILE..." << Qt::endl;
        return 2;
    }
    if (!openCatalogForCli(err))
        return 1;
    const catalog::ProjectRepository projects(catalog::db());
    QString projectId;
    if (byId) {
        // An empty id comes back when the catalog has no project with that id.
        projectId = projects.project(givenId).id;
        if (projectId.isEmpty()) {
            err << "tabulorix-cli: no project " << givenId << " in the catalog" << Qt::endl;
            catalog::closeCatalog();
            return 1;
        }
    } else {
        // A missing project is made by the first file that imports, in that file's
        // transaction: when no file can be imported, no project is left behind.
        const Result<QStringList> found = projects.idsByName(project);
        if (!found) {
            err << "tabulorix-cli: cannot read the projects of the catalog: " << found.error() << Qt::endl;
            catalog::closeCatalog();
            return 1;
        }
        // Two projects of one name: the user chooses by id.
        if (found->size() > 1) {
            err << "tabulorix-cli: " << found->size() << " projects are named " << cliOneLine(project.trimmed())
                << " (ids " << found->join(QStringLiteral(", ")) << "); choose one with --project-id" << Qt::endl;
            catalog::closeCatalog();
            return 1;
        }
        // value(0) is empty when no project has the name, which leaves the project to be made by
        // the import from newProjectName.
        projectId = found->value(0);
    }
    // With --yes, questions the import asks through the prompter, such as reading again a file
    // already in the project, are answered yes.
    prompts.answerYes = yes;
    prompts.quiet = true;
    int failed = 0;
    for (const QString &file : files) {
        // Each file is imported under its absolute path.
        const QString path = QFileInfo(file).absoluteFilePath();
        ImportRequest req;
        req.projectId = projectId;
        req.newProjectName = project;
        req.path = path;
        // While projectId is empty, no earlier model can exist in the project, so the lookup
        // returns an empty ModelLookup. The lambda captures projectId by reference, so once the
        // first import has made the project and set it from r.projectId, later files are checked
        // against it.
        req.lookupFn = [&](const QString &p) {
            return projectId.isEmpty() ? ModelLookup{}
                                       : confirmReread(lookupModelForImport(catalog::db(), p, projectId), p);
        };
        req.progress = progressFor(file, err);
        const ImportResult r = writepdminfo(catalog::db(), req);
        endProgress(err);
        printResult(out, err, file, r);
        // After the first successful file, the rest go into the project it used or made, not into
        // a new one each time.
        if (r.ok)
            projectId = r.projectId;
        // A declined file is not counted, so skipping files already imported still ends with
        // status 0.
        if (!r.ok && !r.declined)
            ++failed;
    }
    catalog::closeCatalog();
    return failed ? 1 : 0;
}

int cmdCheck(const QStringList &args, StderrPrompter &prompts, QTextStream &out, QTextStream &err)
{
    bool reread = false;
    // Any argument other than --reread is a usage error.
    for (const QString &a : args) {
        if (a == QLatin1String("--reread")) {
            reread = true;
        } else {
            err << "usage: tabulorix-cli check [--reread]" << Qt::endl;
            return 2;
        }
    }
    if (!openCatalogForCli(err))
        return 1;
    const Result<pdmchecks> found = findChangedModels(catalog::db());
    if (!found) {
        err << "tabulorix-cli: cannot read the catalog: " << found.error() << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    const pdmchecks &changed = *found;
    // The message goes to err, so out stays empty and the status is still 0.
    if (changed.isEmpty())
        err << "no imported model file has changed" << Qt::endl;
    int failed = 0;
    prompts.quiet = true;
    for (const pdmcheck &c : changed) {
        if (!reread) {
            // One line per changed model: model id, project, stored time, current time and file.
            out << c.modelId << '\t' << cliOneLine(c.projectName) << '\t' << c.storedTime << '\t' << c.currentTime << '\t'
                << cliOneLine(c.fullFileName) << '\n';
            continue;
        }
        // The request carries the model's own id and its project, and unlike the import command
        // sets no lookup function.
        ImportRequest req;
        req.projectId = c.projectId;
        req.modelId = c.modelId;
        req.path = c.fullFileName;
        req.progress = progressFor(c.fullFileName, err);
        const ImportResult r = writepdminfo(catalog::db(), req);
        endProgress(err);
        printResult(out, err, c.fullFileName, r);
        // Here a declined result counts as a failure too.
        if (!r.ok)
            ++failed;
    }
    out.flush();
    catalog::closeCatalog();
    return failed ? 1 : 0;
}

int cmdSearch(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> o;
    QStringList plain;
    // Exactly one search text is needed, and --project and --model exclude each other.
    if (!cliParseOptions(args, {"--project", "--model"}, {"--columns"}, &o, &plain, err) || plain.size() != 1
        || (o.contains("--project") && o.contains("--model"))) {
        err << "usage: tabulorix-cli search [--columns] [--project ID | --model ID] TEXT" << Qt::endl;
        return 2;
    }
    // An empty search term is rejected before the catalog is opened.
    if (searchTerm(plain.first()).isEmpty()) {
        err << "tabulorix-cli: the search text is empty" << Qt::endl;
        return 2;
    }
    if (!openCatalogForCli(err))
        return 1;
    // Models written before the catalog had its search index, or by another
    // program, are indexed on the first search (meanwhile a search scans them).
    const Result<void> indexed = catalog::buildSearchIndex(catalog::db(), [&err](int done, int total) {
        err << "indexing the catalog for search: " << done << " of " << total << " models" << Qt::endl;
    });
    // A failed build is only reported; the search still runs.
    if (!indexed)
        err << "tabulorix-cli: the search index could not be built: " << indexed.error() << Qt::endl;
    // Without either option the scope keeps its default value.
    SearchScope scope;
    if (o.contains("--project"))
        scope = {SearchScope::Project, o.value("--project")};
    else if (o.contains("--model"))
        scope = {SearchScope::Model, o.value("--model")};
    const Result<QList<SearchRow>> found = runSearch(catalog::db(), plain.first(), o.contains("--columns"), scope);
    // The rows are already in memory, so the catalog is closed before they are printed, also when
    // the search failed.
    catalog::closeCatalog();
    if (!found) {
        err << "tabulorix-cli: search failed: " << found.error() << Qt::endl;
        return 1;
    }
    const QList<SearchRow> &rows = *found;
    for (const SearchRow &r : rows)
        out << cliOneLine(r.tableName) << '\t' << cliOneLine(r.tableDesc) << '\t' << cliOneLine(r.projectName) << '\t'
            << cliOneLine(r.modelFile) << '\n';
    out.flush();
    // Status 1 when nothing matched, so a script can test whether anything was found.
    return rows.isEmpty() ? 1 : 0;
}

namespace {

// The catalog in use, opened for the catalog commands: a SQLite file as the
// other commands open it, or a catalog in PostgreSQL.
bool openChosenCatalog(QTextStream &err)
{
    const QString choice = apppaths::catalogChoice();
    // Any engine other than PostgreSQL takes the same path as the other commands, program folder
    // and schema upgrade included. A PostgreSQL catalog is opened directly under the main
    // connection name, with neither step.
    if (apppaths::catalogEngineOf(choice) != apppaths::CatalogEngine::PostgreSQL)
        return openCatalogForCli(err);
    const Result<QSqlDatabase> opened = catalog::openCatalogAt(choice, QString::fromLatin1(catalog::kMainConnection));
    if (!opened)
        err << opened.error() << Qt::endl;
    return bool(opened);
}

QString chosenCatalogShown()
{
    const QString choice = apppaths::catalogChoice();
    // A PostgreSQL catalog is shown through catalog::shownLocation; a file by its path, with the
    // platform's separators.
    if (apppaths::catalogEngineOf(choice) == apppaths::CatalogEngine::PostgreSQL)
        return catalog::shownLocation(choice);
    return QDir::toNativeSeparators(apppaths::catalogPath());
}

void printCounts(QTextStream &out, const catalog::CatalogCounts &counts)
{
    out << "projects: " << counts.projects << '\n'
        << "models: " << counts.models << '\n'
        << "tables: " << counts.tables << '\n'
        << "columns: " << counts.columns << '\n'
        << "diagrams: " << counts.diagrams << '\n'
        << "data sources: " << counts.dataSources << '\n';
}

int catalogInfo(QTextStream &out, QTextStream &err)
{
    if (!openChosenCatalog(err))
        return 1;
    // The counts, the engine and the models still waiting are all read before the catalog is
    // closed. When the counts fail, the other two are dropped and only the error is printed.
    const Result<catalog::CatalogCounts> counts = catalog::catalogCounts(catalog::db());
    const QString engine = catalog::catalogEngine(catalog::db());
    const qsizetype waiting = catalog::unindexedModels(catalog::db()).size();
    catalog::closeCatalog();
    if (!counts) {
        err << "tabulorix-cli: the catalog could not be read: " << counts.error() << Qt::endl;
        return 1;
    }
    out << "catalog: " << chosenCatalogShown() << '\n' << "engine: " << engine << '\n';
    printCounts(out, *counts);
    out << "models waiting for search entries: " << waiting << '\n';
    out.flush();
    return 0;
}

int catalogMigrate(const QString &target, QTextStream &out, QTextStream &err)
{
    // The path is worked out for any target but used only when the target is a SQLite file.
    const QString targetPath = apppaths::sqlitePathOf(target);
    const bool toSqlite = apppaths::catalogEngineOf(target) == apppaths::CatalogEngine::SQLite;
    // The two paths are compared as plain strings, before either catalog is opened.
    if (toSqlite && targetPath == apppaths::catalogPath()) {
        err << "tabulorix-cli: the catalog cannot be copied into itself" << Qt::endl;
        return 1;
    }
    if (!openChosenCatalog(err))
        return 1;
    // A new SQLite catalog is made from the empty one shipped with the program.
    if (toSqlite && !QFileInfo::exists(targetPath) && !startup::createCatalogFromTemplate(apppaths::templatePath(), targetPath)) {
        err << "tabulorix-cli: cannot make the catalog " << QDir::toNativeSeparators(targetPath) << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    const QString targetName = QStringLiteral("migrate-target");
    // This placeholder is overwritten on every path that reaches the check below.
    Result<catalog::CatalogCounts> copied = ResultError(QString());
    Result<void> indexed = resultOk();
    {
        const Result<QSqlDatabase> to = catalog::openCatalogAt(target, targetName);
        if (!to) {
            err << to.error() << Qt::endl;
            catalog::closeCatalog();
            return 1;
        }
        // A SQLite file of an older version gets the current tables first.
        if (toSqlite && !upgradeSchema(*to).complete) {
            err << "tabulorix-cli: the catalog " << QDir::toNativeSeparators(targetPath) << " could not be brought up to date"
                << Qt::endl;
            copied = ResultError(QStringLiteral("the catalog could not be brought up to date"));
        } else {
            // Progress is printed to err per table as copyCatalog reports it; the counts it
            // returns are the ones printed at the end.
            copied = catalog::copyCatalog(catalog::db(), *to, [&err](const QString &table, qint64 rows) {
                err << "copying " << table << ": " << rows << " rows" << Qt::endl;
            });
        }
        // The copy's models get their search entries now, not at its first search.
        if (copied)
            indexed = catalog::buildSearchIndex(*to, [&err](int done, int total) {
                err << "indexing the copy for search: " << done << " of " << total << " models" << Qt::endl;
            });
    }
    // The target connection is closed before the source catalog, and both before any result is
    // printed.
    catalog::closeConnection(targetName);
    catalog::closeCatalog();
    if (!copied) {
        err << "tabulorix-cli: the catalog could not be copied to " << catalog::shownLocation(target) << ": " << copied.error()
            << Qt::endl;
        return 1;
    }
    if (!indexed)
        err << "tabulorix-cli: the copy's search entries could not be made: " << indexed.error() << Qt::endl;
    // A SQLite target is shown by its path, any other through shownLocation.
    out << "copied to: " << (toSqlite ? QDir::toNativeSeparators(targetPath) : catalog::shownLocation(target)) << '\n';
    printCounts(out, *copied);
    out.flush();
    return 0;
}

// Keeps the password of the catalog in use (in PostgreSQL) in the keyring,
// read from standard input, and tries it; or takes it out again.
int catalogPassword(bool forget, QTextStream &out, QTextStream &err)
{
    const QString choice = apppaths::catalogChoice();
    // Only a catalog in PostgreSQL has a password; for a file this is a failure, not a usage
    // error.
    if (apppaths::catalogEngineOf(choice) != apppaths::CatalogEngine::PostgreSQL) {
        err << "tabulorix-cli: the catalog in use is a file, which has no password" << Qt::endl;
        return 1;
    }
    livedb::SecretStore &store = livedb::SecretStore::instance();
    // The keyring is checked before standard input is read, so without one no input is used up.
    if (!store.keyringAvailable()) {
        err << "tabulorix-cli: no keyring (Secret Service) runs in this session; keep the password in ~/.pgpass "
               "or PGPASSWORD instead"
            << Qt::endl;
        return 1;
    }
    // The keyring entry is named after the chosen location by pgPasswordKey, for both keeping and
    // forgetting.
    const QString key = catalog::pgPasswordKey(choice);
    if (forget) {
        // --forget neither reads standard input nor tries a connection.
        const Result<void> removed = store.remove(key);
        if (!removed) {
            err << "tabulorix-cli: " << removed.error() << Qt::endl;
            return 1;
        }
        out << "catalog: " << catalog::shownLocation(choice) << '\n' << "password: taken out of the keyring\n";
        out.flush();
        return 0;
    }
    const QString password = cliPasswordFromStdin();
    if (password.isEmpty()) {
        err << "tabulorix-cli: no password on standard input" << Qt::endl;
        // An empty line is a usage error (status 2), not a failure.
        return 2;
    }
    const Result<livedb::SecretStore::Place> kept = store.store(key, password);
    // store() may keep the secret somewhere other than the keyring; here only Keyring counts as
    // success, and any other place fails with status 1.
    if (!kept || *kept != livedb::SecretStore::Keyring) {
        err << "tabulorix-cli: the password could not be kept in the keyring" << (kept ? QString() : ": " + kept.error())
            << Qt::endl;
        return 1;
    }
    out << "catalog: " << catalog::shownLocation(choice) << '\n' << "password: kept in the keyring\n";
    out.flush();
    // Tried at once, so that a wrong one is told now.
    if (qEnvironmentVariableIsSet("PGPASSWORD"))
        err << "tabulorix-cli: PGPASSWORD is set, and goes before the keyring" << Qt::endl;
    // The catalog is opened only to see whether it opens, and is closed at once.
    if (!openChosenCatalog(err)) {
        err << "tabulorix-cli: the catalog could not be opened with it" << Qt::endl;
        return 1;
    }
    catalog::closeCatalog();
    return 0;
}

} // namespace

int cmdCatalog(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // The info and password forms must match the whole argument list, so any extra argument falls
    // through to the usage text.
    if (args == QStringList{QStringLiteral("info")})
        return catalogInfo(out, err);
    if (args == QStringList{QStringLiteral("password")} || args == QStringList{QStringLiteral("password"), QStringLiteral("--forget")})
        return catalogPassword(args.size() == 2, out, err);
    QHash<QString, QString> o;
    QStringList plain;
    // migrate needs a non-empty --to and no other argument. A parse error is printed by
    // cliParseOptions before the usage text.
    if (args.value(0) == QLatin1String("migrate") && cliParseOptions(args.mid(1), {"--to"}, {}, &o, &plain, err)
        && plain.isEmpty() && !o.value("--to").isEmpty())
        return catalogMigrate(o.value("--to"), out, err);
    err << "usage: tabulorix-cli catalog info\n"
           "       tabulorix-cli catalog password [--forget]\n"
           "       tabulorix-cli catalog migrate --to LOCATION"
        << Qt::endl;
    return 2;
}

int cmdExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QHash<QString, QString> o;
    QStringList plain;
    const QString kind = args.value(0);
    // --model is always needed, and the kind is wiki, html or doc. wiki also needs --table; html
    // and doc need --out and refuse --table. No plain arguments are accepted.
    if (!cliParseOptions(args.mid(1), {"--model", "--out", "--table"}, {}, &o, &plain, err) || !plain.isEmpty()
        || !o.contains("--model") || (kind != QLatin1String("wiki") && kind != QLatin1String("html") && kind != QLatin1String("doc"))
        || (kind == QLatin1String("wiki") ? !o.contains("--table") : (!o.contains("--out") || o.contains("--table")))) {
        err << "usage: tabulorix-cli export html|doc --model ID --out FILE\n"
               "       tabulorix-cli export wiki --model ID --table NAME [--out FILE]"
            << Qt::endl;
        return 2;
    }
    if (!openCatalogForCli(err))
        return 1;
    const QString model = o.value("--model");
    const auto info = catalog::ModelRepository(catalog::db()).model(model);
    if (!info) {
        err << "tabulorix-cli: no model " << model << " in the catalog" << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    // The document's title is the model's file name.
    const QString title = info->file;
    Result<void> written;
    if (kind == QLatin1String("wiki")) {
        const QString table = o.value("--table");
        // The table is checked before its columns are read, so an unknown name gives a clear
        // error.
        if (!catalog::TableRepository(catalog::db()).table(model, table)) {
            err << "tabulorix-cli: no table " << table << " in model " << model << Qt::endl;
            catalog::closeCatalog();
            return 1;
        }
        const QList<ColumnInfo> columns = keysFirstColumns(catalog::CatalogReader(catalog::db()), model, table);
        // With --out the wiki table is written to that file; without it, the text goes to standard
        // output.
        if (o.contains("--out"))
            written = writeWikiTable(columns, o.value("--out"));
        else
            out << buildWikiTable(columns);
    } else {
        PageContext ctx;
        written = exportModelDocument(catalog::CatalogReader(catalog::db()), model, title, o.value("--out"), ctx);
    }
    // Standard output is flushed before the catalog is closed and before any write error is
    // reported.
    out.flush();
    catalog::closeCatalog();
    if (!written) {
        err << "tabulorix-cli: " << written.error() << Qt::endl;
        return 1;
    }
    return 0;
}

int sqlUsage(QTextStream &err)
{
    err << "usage: tabulorix-cli sql create-table --model ID [--dialect oracle|mysql|sqlserver] [--drop]\n"
           "           [--no-table-comments] [--no-column-comments] [--tablespace NAME] [--out FILE]\n"
           "           [--name TABLE=NEWNAME]... [TABLE...]\n"
           "       tabulorix-cli sql comments --model ID --tables|--columns [--out FILE]\n"
           "           [--name TABLE=NEWNAME]... [TABLE...]"
        << Qt::endl;
    return 2;
}

// The lines of a "sql" command's script from the catalog; 0, or 1 with the reason on err.
int sqlScriptLines(const QSqlDatabase &db, const QHash<QString, QString> &o, const QHash<QString, QString> &names,
                   const QStringList &tables, bool create, CreateTableOptions options, bool dialectGiven,
                   QStringList *lines, QTextStream &err)
{
    const QString model = o.value("--model");
    const auto fail = [&err](const QString &text) {
        err << "tabulorix-cli: " << text << Qt::endl;
        return 1;
    };
    // An unknown model ends the command with status 1, before any table is read.
    if (!catalog::ModelRepository(db).model(model))
        return fail(QStringLiteral("no model ") + model + QStringLiteral(" in the catalog"));

    QList<TableSQL> rows;
    const catalog::TableRepository tableRepo(db);
    // With no table named, every table of the model is taken in the order TableRepository returns
    // them; the loop below then has nothing to do.
    if (tables.isEmpty()) {
        const Result<QList<TableInfo>> all = tableRepo.tables(model);
        if (!all)
            return fail(QStringLiteral("cannot read the tables: ") + all.error());
        for (const TableInfo &t : *all)
            rows.append({model, t.name, t.desc});
    }
    // Named tables keep the order they were given in, and the first name missing from the model
    // stops the command.
    for (const QString &table : tables) {
        const auto t = tableRepo.table(model, table);
        if (!t)
            return fail(QStringLiteral("no table ") + table + QStringLiteral(" in model ") + model);
        rows.append({model, t->name, t->desc});
    }
    // Where the window would ask for a name: the name given with --name, else the
    // table's own name, as a cancelled prompt answers.
    const AskTableName askName = [&names](const QString &table) { return names.value(table, table); };
    if (create) {
        // The model's preselected dialect is used only when --dialect was not given.
        if (!dialectGiven)
            options.dialect = preselectedDialect(catalog::CatalogReader(db), model);
        options.drop = o.contains("--drop");
        options.tableComments = !o.contains("--no-table-comments");
        options.columnComments = !o.contains("--no-column-comments");
        if (o.contains("--tablespace")) {
            options.storage = true;
            options.tablespace = o.value("--tablespace");
        }
        // applyDialectRules runs after every option has been set, so it sees the final dialect and
        // choices.
        applyDialectRules(options.dialect, options);
        *lines = createTablesScript(catalog::CatalogReader(db), rows, options, askName);
    } else {
        *lines = commentScript(catalog::CatalogReader(db), rows, o.contains("--tables") ? TableComments : ColumnComments, askName);
    }
    return 0;
}

int cmdSql(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString verb = args.value(0);
    const bool create = verb == QLatin1String("create-table");
    if (!create && verb != QLatin1String("comments"))
        return sqlUsage(err);
    const QStringList withValue = create ? QStringList{"--model", "--dialect", "--tablespace", "--out", "--name"}
                                         : QStringList{"--model", "--out", "--name"};
    const QStringList flags = create ? QStringList{"--drop", "--no-table-comments", "--no-column-comments"}
                                     : QStringList{"--tables", "--columns"};
    QHash<QString, QString> o;
    QHash<QString, QString> names; // table → name to use where a window would ask
    QStringList tables;
    const QStringList rest = args.mid(1);
    // This first pass collects every --name pair, because cliParseOptions keeps only the last
    // value of a repeated option. A pair splits at its first '=', so "A=B=C" renames A to "B=C". A
    // missing '=' or an empty TABLE is a usage error; a --name with nothing after it is left for
    // cliParseOptions to report.
    for (int i = 0; i < rest.size(); ++i) {
        if (rest[i] != QLatin1String("--name") || i + 1 >= rest.size())
            continue;
        const QString pair = rest[i + 1];
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            err << "tabulorix-cli: --name needs TABLE=NEWNAME" << Qt::endl;
            return 2;
        }
        names.insert(pair.left(eq), pair.mid(eq + 1));
    }
    // The plain arguments cliParseOptions collects are the table names.
    if (!cliParseOptions(rest, withValue, flags, &o, &tables, err) || !o.contains("--model"))
        return sqlUsage(err);
    // comments needs exactly one of --tables and --columns: both, or neither, is a usage error.
    if (!create && o.contains("--tables") == o.contains("--columns"))
        return sqlUsage(err);
    CreateTableOptions options;
    bool dialectGiven = false;
    if (o.contains("--dialect")) {
        // Dialect names are matched in any letter case and mapped to the database type names the
        // script generator uses.
        const QHash<QString, QString> dialects = {
            {"oracle", "ORACLE"}, {"mysql", "MYSQL"}, {"sqlserver", "MICROSOFT SQL SERVER"}};
        const QString d = o.value("--dialect").toLower();
        if (!dialects.contains(d)) {
            err << "tabulorix-cli: unknown dialect " << o.value("--dialect") << Qt::endl;
            // An unknown dialect prints its own message and then the usage text, with status 2.
            return sqlUsage(err);
        }
        options.dialect = dialects.value(d);
        dialectGiven = true;
    }
    if (!openCatalogForCli(err))
        return 1;
    QStringList lines;
    const int code = sqlScriptLines(catalog::db(), o, names, tables, create, options, dialectGiven, &lines, err);
    catalog::closeCatalog();
    // On failure sqlScriptLines has already printed the reason, and lines is not used.
    if (code != 0)
        return code;
    // With --out the script goes only to the file, and nothing is written to standard output.
    if (o.contains("--out")) {
        const Result<void> saved = saveScript(o.value("--out"), lines);
        if (!saved) {
            err << "tabulorix-cli: " << saved.error() << Qt::endl;
            return 1;
        }
        return 0;
    }
    out << textFileText(lines);
    out.flush();
    return 0;
}

} // namespace

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // The prompter is installed for the whole run. Restore is declared after it, so its destructor
    // runs first on every return and resets the global prompter before StderrPrompter is
    // destroyed.
    StderrPrompter prompts(err);
    setPrompter(&prompts);
    struct Restore {
        ~Restore() { setPrompter(nullptr); }
    } restore;

    // args[0] is the program name and is skipped.
    QStringList a = args.mid(1);
    // --catalog URL before the command chooses the catalog (over TABULORIX_CATALOG
    // and the setting "catalog").
    while (!a.isEmpty() && (a.first() == QLatin1String("--catalog") || a.first().startsWith(QLatin1String("--catalog=")))) {
        if (a.first() == QLatin1String("--catalog")) {
            if (a.size() < 2) {
                err << "tabulorix-cli: --catalog needs a location" << Qt::endl;
                return 2;
            }
            apppaths::setCatalogChoice(a.at(1));
            a = a.mid(2);
        } else {
            apppaths::setCatalogChoice(a.first().mid(10));
            a = a.mid(1);
        }
    }
    // With no command the help goes to err with status 2; asked for, it goes to out with status 0.
    if (a.isEmpty()) {
        printHelp(err);
        return 2;
    }
    const QString cmd = a.first();
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
        printHelp(out);
        return 0;
    }
    if (cmd == QLatin1String("--version") || cmd == QLatin1String("-v")) {
        out << "tabulorix-cli " << programVersion() << '\n';
        return 0;
    }
    if (cmd == QLatin1String("projects")) {
        // projects takes no options, so any extra word is a usage error.
        if (a.size() != 1) {
            err << "tabulorix-cli: projects takes no arguments" << Qt::endl;
            return 2;
        }
        return cmdProjects(out, err);
    }
    // Each command gets the arguments after its own word; import and check also get the prompter,
    // so they can set its answers.
    if (cmd == QLatin1String("import"))
        return cmdImport(a.mid(1), prompts, out, err);
    if (cmd == QLatin1String("search"))
        return cmdSearch(a.mid(1), out, err);
    if (cmd == QLatin1String("export"))
        return cmdExport(a.mid(1), out, err);
    if (cmd == QLatin1String("catalog"))
        return cmdCatalog(a.mid(1), out, err);
    if (cmd == QLatin1String("sql"))
        return cmdSql(a.mid(1), out, err);
    if (cmd == QLatin1String("check"))
        return cmdCheck(a.mid(1), prompts, out, err);
    if (cmd == QLatin1String("source"))
        return runSourceCommand(a.mid(1), out, err);
    if (cmd == QLatin1String("dbimport"))
        return runDbImportCommand(a.mid(1), out, err);
    if (cmd == QLatin1String("compare"))
        return runCompareCommand(a.mid(1), out, err);
    if (cmd == QLatin1String("query"))
        return runQueryCommand(a.mid(1), out, err);
    // An unknown command is a usage error, status 2.
    err << "tabulorix-cli: unknown command '" << cmd << "' (see tabulorix-cli --help)" << Qt::endl;
    return 2;
}
