#pragma once
// The main window's layout as the user left it: size and position, the
// splitters' positions and the widths the user gave the table list's
// columns. Kept in the per-user settings file and restored at the next start.
class QMainWindow;
class QSplitter;
class TableListPanel;

#include <QList>

namespace windowlayout {
// False when the settings file cannot be written.
bool save(const QMainWindow *window, const QList<QSplitter *> &splitters, const TableListPanel *list);
// True when a saved layout was applied; without one the window keeps its defaults.
bool restore(QMainWindow *window, const QList<QSplitter *> &splitters, TableListPanel *list);
} // namespace windowlayout
