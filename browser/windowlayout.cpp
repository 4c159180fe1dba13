/*
 * Saves and restores the main window's geometry, the state of each given splitter and the table
 * list's user column widths, all in the "layout" group of the settings store. Splitter states are
 * stored under each splitter's object name, so save and restore must be given splitters with the
 * same names. Column widths are stored as comma-joined text, one key each, in a "tableListColumns"
 * subgroup, and widthsFrom reads back what widthsText writes.
 */
#include "browser/windowlayout.h"

#include "browser/tablelistpanel.h"
#include "common/settingsstore.h"

#include <QMainWindow>
#include <QSettings>
#include <QSplitter>

namespace windowlayout {

namespace {
const QString kGroup = QStringLiteral("layout");

// Joins the widths with commas: {120, 80} gives "120,80".
QString widthsText(const QList<int> &widths)
{
    QStringList parts;
    for (int w : widths)
        parts << QString::number(w);
    return parts.join(QLatin1Char(','));
}

QList<int> widthsFrom(const QString &text)
{
    QList<int> widths;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int w = part.toInt(&ok);
        // A part that is not a number, or is outside 1 to 9999, becomes 0 instead of being
        // dropped, so the widths after it keep their positions: "120,x,80" gives {120, 0, 80}.
        // Empty parts are skipped, so "120,,80" gives {120, 80}.
        widths << (ok && w > 0 && w < 10000 ? w : 0);
    }
    return widths;
}
} // namespace

bool save(const QMainWindow *window, const QList<QSplitter *> &splitters, const TableListPanel *list)
{
    auto s = settingsstore::open();
    s->beginGroup(kGroup);
    s->setValue(QStringLiteral("geometry"), window->saveGeometry());
    for (const QSplitter *sp : splitters)
        s->setValue(sp->objectName(), sp->saveState());
    // The subgroup is removed before it is rewritten, so keys the list no longer reports are not
    // brought back by the next restore.
    s->remove(QStringLiteral("tableListColumns"));
    s->beginGroup(QStringLiteral("tableListColumns"));
    const auto widths = list->userColumnWidths();
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        s->setValue(it.key(), widthsText(it.value()));
    s->endGroup();
    s->endGroup();
    s->sync();
    return s->status() == QSettings::NoError;
}

bool restore(QMainWindow *window, const QList<QSplitter *> &splitters, TableListPanel *list)
{
    auto s = settingsstore::open();
    if (s->status() != QSettings::NoError)
        return false;
    s->beginGroup(kGroup);
    const QByteArray geometry = s->value(QStringLiteral("geometry")).toByteArray();
    // When there is no saved geometry, or Qt rejects it, nothing else is restored: the splitters
    // and column widths keep their defaults.
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        return false;
    for (QSplitter *sp : splitters)
        sp->restoreState(s->value(sp->objectName()).toByteArray());
    s->beginGroup(QStringLiteral("tableListColumns"));
    QMap<QString, QList<int>> widths;
    for (const QString &key : s->childKeys())
        widths.insert(key, widthsFrom(s->value(key).toString()));
    s->endGroup();
    list->setUserColumnWidths(widths);
    s->endGroup();
    return true;
}

} // namespace windowlayout
