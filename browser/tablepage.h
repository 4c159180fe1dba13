#pragma once
// The HTML of one table: its section (heading, toolbar, grid of columns) in
// the page variant shown in a tab and in the document variant used by the
// full-screen page and the whole-model export; the two page files of a table;
// and the overview of several selected tables.
#include "browser/pages.h"
#include "catalog/records.h"

#include <QList>
#include <QString>

namespace catalog {
class CatalogReader;
}

enum class SectionVariant {
    Page,     // with the toolbar of command links, memo column 17% wide
    Document, // without toolbar, memo column 23% wide
};

// The HTML text with every match of highlight in its text (letter case
// ignored; never inside a tag or an entity) replaced by the highlight text on
// a dark background; unchanged when highlight is empty.
QString conver2SearchHtml(const QString &html, const QString &highlight);

// The anchor a table's section sets ("M-T"), as written into the page.
QString tableAnchorName(const QString &modelId, const QString &tableName);

// Height of the full-screen window for a table of columnCount columns.
int fullScreenHeight(int columnCount);

// Section of a table with its columns (key columns first, as keysFirstColumns gives them).
QString buildTableSection(const TableInfo &table, const QList<ColumnInfo> &columns, SectionVariant variant,
                          const PageContext &ctx);
// The same section appended to s.
void appendTableSection(QString &s, const TableInfo &table, const QList<ColumnInfo> &columns, SectionVariant variant,
                        const PageContext &ctx);
// Section of table tableName of model modelId, read from the catalog.
QString buildTableSection(const catalog::CatalogReader &reader, const QString &modelId, const QString &tableName,
                          SectionVariant variant, const PageContext &ctx);
// A table's columns in the order its section and wiki table list them: key
// columns first, then by their order in the model.
QList<ColumnInfo> keysFirstColumns(const catalog::CatalogReader &reader, const QString &modelId,
                                    const QString &tableName);

// File names of a table's two pages in the work folder; a name too long for
// the file system is cut and ends in a hash of the whole name.
QString tablePageFileName(const QString &modelId, const QString &tableName);
QString tableFullPageFileName(const QString &modelId, const QString &tableName);

struct TablePages {
    QString page; // page variant with the advert of model pages
    QString full; // document variant with the advert of full-screen pages
};
TablePages buildTablePages(const TableInfo &table, const QList<ColumnInfo> &columns, const PageContext &ctx);
TablePages buildTablePages(const catalog::CatalogReader &reader, const QString &modelId, const QString &tableName,
                           const PageContext &ctx);
// Writes both pages of table tableName of model modelId into workDir; returns
// the path of the page to show (write errors are ignored, as for every page
// file). *shownText, when given, receives the text of that page when its file
// was written and reads back as that very text, and stays empty otherwise.
QString writeTablePages(const catalog::CatalogReader &reader, const QString &workDir, const QString &modelId,
                        const QString &tableName, const PageContext &ctx, QString *shownText = nullptr);

// One selected row of the table list: its caption (table name) and first sub-item (description).
struct SelectedTable {
    QString caption;
    QString description;
};
// Grid of the selected rows, in the order given.
QString buildSelectionTable(const QList<SelectedTable> &rows);
