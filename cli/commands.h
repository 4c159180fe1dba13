#pragma once
// The command-line front end: works on the same program folder and catalog as
// the main program and needs no display.
#include <QHash>
#include <QStringList>
#include <QTextStream>

int runCli(const QStringList &args, QTextStream &out, QTextStream &err);

// Prepares the program folder and opens the catalog, as the main program does;
// false (with the reason on err) when it cannot.
bool openCatalogForCli(QTextStream &err);
// A name on one output line: backslash, line breaks and tabs written as \\, \n, \r and \t.
QString cliOneLine(const QString &text);
// Reads "--name VALUE" options (withValue), flags and plain arguments;
// false (with the reason on err) on an unknown option or a missing value.
bool cliParseOptions(const QStringList &args, const QStringList &withValue, const QStringList &flags,
                     QHash<QString, QString> *values, QStringList *plain, QTextStream &err);
// The first line of standard input without its line end: a password given
// with --password-stdin, never on the command line.
QString cliPasswordFromStdin();
// A failure's text with every password masked, the given one included.
QString cliWithoutSecret(const QString &text, const QString &password);
// "source add|list|remove|test": the data sources (cli/sourcecommands.cpp).
int runSourceCommand(const QStringList &args, QTextStream &out, QTextStream &err);
// "dbimport": tables of a live database as a new model (cli/dbimportcommand.cpp).
int runDbImportCommand(const QStringList &args, QTextStream &out, QTextStream &err);
// "compare": a model against a data source's database (cli/comparecommand.cpp);
// 0 when nothing differs, 1 when something does, 2 on an error.
int runCompareCommand(const QStringList &args, QTextStream &out, QTextStream &err);
// "query": a statement's rows written as the data browser's exports (cli/querycommand.cpp).
int runQueryCommand(const QStringList &args, QTextStream &out, QTextStream &err);
