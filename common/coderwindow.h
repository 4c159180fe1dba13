#pragma once
// Opening the code generator window for one table: dbinfo.js is written
// beside coder.html in the program folder, then the window module (the only
// part of the program that uses Qt WebEngine) is loaded, once, and shows the page.
#include <QString>

class QSqlDatabase;
class QWidget;

// Writes the table's dbinfo.js and shows coder.html modally; returns once the
// window is closed. A script that cannot be written, a missing page or a
// module that cannot be loaded is told to the user, and no window opens.
void openCoderWindow(QWidget *parent, const QSqlDatabase &db, const QString &modelId, const QString &tableName);

// The module to load (a path, with or without its prefix and suffix). By
// default it is looked for beside the executable, then in ../lib/tabulorix.
void setCoderModulePath(const QString &path);
