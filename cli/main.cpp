/*
 * Entry point of the command-line program: it sets the local time zone, creates the Qt core
 * application, makes catalog passwords come from the keyring, and returns runCli's status.
 */
#include "cli/commands.h"
#include "common/processenv.h"
#include "livedb/secretstore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    processenv::settleLocalTimeZone();
    QCoreApplication app(argc, argv);
    livedb::useKeyringForCatalogPasswords();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = runCli(QCoreApplication::arguments(), out, err);
    out.flush();
    err.flush();
    return rc;
}
