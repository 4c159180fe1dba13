/*
 * Produces a model's whole dictionary as one HTML text, either returned as a string or streamed
 * into a file, and renders a table's columns as wiki table markup. The internal buildModelDocument
 * builds the text and calls a drain callback after every table and once at the end. The string
 * variant's drain keeps everything, while exportModelDocument's drain writes the buffer out in
 * pieces and empties it. File output goes through QSaveFile, so the target is replaced only on
 * commit.
 */
#include "browser/docexport.h"

#include "browser/modelpages.h"
#include "browser/tablepage.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"

#include <QDir>
#include <QSaveFile>

#include <functional>

namespace {

// Builds the export document into text, handing text to drain after each
// table and, with last set, at the end; drain may write it out and empty it,
// and leaves out the tables still to come by returning false.
void buildModelDocument(const catalog::CatalogReader &reader, const QString &modelId, const QString &title,
                        const PageContext &ctx, QString &text, const std::function<bool(QString &, bool last)> &drain)
{
    // A search highlight active in the browser must not reach the document.
    PageContext plain = ctx;
    plain.highlight.clear();

    text += pageHead(title);
    text += buildModelSummary(readModelSummary(reader, modelId, true), true, true);
    text += QStringLiteral("<br><hr color=\"#000000\" size=\"1\">");
    // A model whose tables cannot be listed shows none.
    (void)reader.tables.forEachTableWithColumns(
        modelId, catalog::TableRepository::KeysFirst, [&](const TableInfo &table, const QList<ColumnInfo> &columns) {
            appendTableSection(text, table, columns, SectionVariant::Document, plain);
            text += QStringLiteral("<p align=\"center\"><font style=\"font-size:9pt;\"><a href='#head");
            text += tableAnchorName(table.modelId, table.name);
            text += QStringLiteral("'>[返回]</a></p>");
            text += QStringLiteral("<br>");
            // Passing drain's result back lets a failed write stop the walk over the remaining
            // tables.
            return drain(text, false);
        });
    text += QStringLiteral("</body></html>");
    // The result of this final call is not needed, since nothing follows it.
    drain(text, true);
}

} // namespace

QString buildModelDocument(const catalog::CatalogReader &reader, const QString &modelId, const QString &title,
                           const PageContext &ctx)
{
    QString text;
    // This drain never empties text and always continues, so text ends up holding the whole
    // document.
    buildModelDocument(reader, modelId, title, ctx, text, [](QString &, bool) { return true; });
    return text;
}

Result<void> exportModelDocument(const catalog::CatalogReader &reader, const QString &modelId, const QString &title,
                                 const QString &targetPath, const PageContext &ctx)
{
    QSaveFile file(targetPath);
    auto fail = [&](const QString &reason) {
        return ResultError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(targetPath), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // The document is written in pieces of about this many characters as it
    // is built, so that the whole of a large model is never held at once.
    constexpr qsizetype kPiece = 256 * 1024;
    PageTextWriter writer(&file);
    QString text, error;
    // Room for one piece plus the tables appended past the threshold, since the size is checked
    // only after a whole table.
    text.reserve(kPiece + 128 * 1024);
    buildModelDocument(reader, modelId, title, ctx, text, [&](QString &piece, bool last) {
        // Below kPiece and not last, the text just grows: a table that leaves 300 000 characters
        // makes this piece be written and emptied, while at 100 000 it waits for more tables. Once
        // an error is recorded, every later call, the final one included, writes nothing and
        // returns false.
        if (!error.isEmpty() || (piece.size() < kPiece && !last))
            return error.isEmpty();
        if (!writer.write(piece))
            error = file.errorString();
        // resize(0) empties the text but keeps its reserved capacity for the next piece.
        piece.resize(0);
        return error.isEmpty();
    });
    if (!error.isEmpty()) {
        // Nothing written so far reaches targetPath, and the commit below is skipped.
        file.cancelWriting();
        return fail(error);
    }
    if (!file.commit())
        return fail(file.errorString());
    return {};
}

QStringList wikiTableLines(const QList<ColumnInfo> &columns)
{
    static const QString headerCell =
        QStringLiteral("| style=\"BORDER: #000000 0.5pt solid;background:#c0c0c0;width:%1\" | '''%2'''%3");
    static const QString cell = QStringLiteral("| style=\"BORDER: #000000 0.5pt solid\" | ");
    QStringList lines;
    // The table's opening line and a row separator come first, then five header cells whose widths
    // add up to 100%.
    lines << QStringLiteral("{| style=\"font-size: 9pt; font-family: 宋体; border-collapse: collapse\" height=\"1\" "
                            "cellSpacing=\"0\" borderColorDark=\"#000000\" cellPadding=\"0\" width=\"100%\"")
          << QStringLiteral("|-")
          << headerCell.arg(QStringLiteral("15%"), QStringLiteral("数据库字段名"), QString(4, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("15%"), QStringLiteral("描述"), QString(3, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("10%"), QStringLiteral("数据类型"), QString(3, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("20%"), QStringLiteral("数据库备注"), QString(4, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("40%"), QStringLiteral("说明"), QString(2, QLatin1Char(' ')));
    {
        // Each column adds seven lines: an empty one, a row separator and five cells, the last
        // left empty; with 2 columns the list holds 7 + 14 + 1 = 22 lines.
        for (const ColumnInfo &f : columns) {
            QString memo = textToHtml(f.memo);
            // Span tags from the memo's HTML conversion are stripped while its other markup stays,
            // and the memo is not escaped a second time.
            memo.remove(QStringLiteral("<span>"));
            memo.remove(QStringLiteral("</span>"));
            lines << QString() << QStringLiteral("|-") << cell + escapeHtml(f.name)
                  << cell + escapeHtml(f.desc)
                  << cell + escapeHtml(f.dataType) << cell + memo.trimmed() << cell;
        }
    }
    lines << QStringLiteral("|}");
    return lines;
}

QString buildWikiTable(const QList<ColumnInfo> &columns)
{
    return textFileText(wikiTableLines(columns));
}

Result<void> writeWikiTable(const QList<ColumnInfo> &columns, const QString &path)
{
    return saveTextFile(path, wikiTableLines(columns));
}
