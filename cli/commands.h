#pragma once
// The command-line front end: works on the same program folder and catalog as
// the main program and needs no display.
#include <QStringList>
#include <QTextStream>

int runCli(const QStringList &args, QTextStream &out, QTextStream &err);
