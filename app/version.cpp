/*
 * Returns the program's version as one fixed text.
 */
#include "app/version.h"

QString programVersion() { return QStringLiteral("1.02.2017.05.21"); }
