#pragma once
// Whole-model export as one HTML document (also saved as ".doc", which word
// processors open as a document) and one table as wiki table text.
#include "browser/modelpages.h"
#include "browser/pages.h"
#include "browser/tablepage.h"
#include "catalog/records.h"
#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace catalog {
class CatalogReader;
}

// The export document of model modelId: the model summary with linked table
// lists, a rule, then every table's section in name order, each followed by a
// link back to the summary. It carries no search highlight, toolbar or advert frame.
QString buildModelDocument(const catalog::CatalogReader &reader, const QString &modelId, const QString &title,
                           const PageContext &ctx);
// Writes the export document of model modelId whole into targetPath (".html" or
// ".doc": the same bytes). The reason when the file could not be written; an
// existing file then keeps its old content.
[[nodiscard]] Result<void> exportModelDocument(const catalog::CatalogReader &reader, const QString &modelId,
                                               const QString &title, const QString &targetPath, const PageContext &ctx);

// Lines of the wiki table of a table's columns, key columns first (a memo of
// several lines keeps its line breaks inside its line).
QStringList wikiTableLines(const QList<ColumnInfo> &columns);
// The wiki text, as writeWikiTable writes it: every line ended by LF.
QString buildWikiTable(const QList<ColumnInfo> &columns);
// Writes the wiki text whole into path (UTF-8, LF line ends).
[[nodiscard]] Result<void> writeWikiTable(const QList<ColumnInfo> &columns, const QString &path);
