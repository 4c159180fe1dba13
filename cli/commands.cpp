#include "cli/commands.h"

#include "app/Unit_app.h"
#include "app/version.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/apppaths.h"
#include "common/prompter.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Messages that the main program shows in a box go to stderr here; questions get "no".
class StderrPrompter : public QuietPrompter {
public:
    explicit StderrPrompter(QTextStream &err) : m_err(err) {}
    int messageBox(const QString &, const QString &text, unsigned flags) override
    {
        m_err << text << Qt::endl;
        switch (flags & 0xF) {
        case msgbox::OkCancel: return msgbox::IdCancel;
        case msgbox::YesNo: return msgbox::IdNo;
        default: return msgbox::IdOk;
        }
    }

private:
    QTextStream &m_err;
};

void printHelp(QTextStream &out)
{
    out << "Usage: tabulorix-cli [--help] [--version] COMMAND [ARGS]\n"
           "\n"
           "Works on the catalog of the Tabulorix program folder (the folder of the\n"
           "executables, or the folder named by TABULORIX_HOME). Needs no display.\n"
           "\n"
           "Commands:\n"
           "  projects      list the catalog's projects: id and name, one per line\n"
           "\n"
           "Options:\n"
           "  -h, --help    show this help\n"
           "  -v, --version show the program version\n"
           "\n"
           "Exit status: 0 on success, 1 on a failure, 2 on a usage error.\n";
}

// Prepares the program folder and opens the catalog, as the main program does.
bool openCatalogForCli(QTextStream &err)
{
    if (!startup::prepareProgramFolder(false))
        return false;
    QString error;
    if (!catalog::openCatalog(&error)) {
        err << error << Qt::endl;
        return false;
    }
    upgradeSchema(catalog::db());
    return true;
}

int cmdProjects(QTextStream &out, QTextStream &err)
{
    if (!openCatalogForCli(err))
        return 1;
    QSqlQuery q(catalog::db());
    if (!q.exec(QStringLiteral("SELECT PROJECT_ID, PROJECT_NAME FROM PROJECT_INFO ORDER BY PROJECT_ID"))) {
        err << "tabulorix-cli: cannot read the projects of the catalog" << Qt::endl;
        catalog::closeCatalog();
        return 1;
    }
    while (q.next())
        out << q.value(0).toString() << '\t' << q.value(1).toString() << '\n';
    out.flush();
    q.finish();
    catalog::closeCatalog();
    return 0;
}

} // namespace

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    StderrPrompter prompts(err);
    setPrompter(&prompts);
    struct Restore {
        ~Restore() { setPrompter(nullptr); }
    } restore;

    const QStringList a = args.mid(1);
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
        if (a.size() != 1) {
            err << "tabulorix-cli: projects takes no arguments" << Qt::endl;
            return 2;
        }
        return cmdProjects(out, err);
    }
    err << "tabulorix-cli: unknown command '" << cmd << "' (see tabulorix-cli --help)" << Qt::endl;
    return 2;
}
