#include "browser/docexport.h"

#include "browser/modelpages.h"
#include "browser/tablepage.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"

#include <QDir>
#include <QSaveFile>

QString buildModelDocument(const catalog::CatalogReader &reader, const QString &modelId, const QString &title,
                           const PageContext &ctx)
{
    QList<TableWithColumns> tables;
    for (const TableInfo &table : reader.tables.tables(modelId).value_or({}))
        tables.append({reader.tableOrBlank(modelId, table.name), keysFirstColumns(reader, modelId, table.name)});
    return buildModelDocument(readModelSummary(reader, modelId, true), tables, title, ctx);
}

QString buildModelDocument(const ModelSummaryData &summary, const QList<TableWithColumns> &tables,
                           const QString &title, const PageContext &ctx)
{
    // A search highlight active in the browser must not reach the document.
    PageContext plain = ctx;
    plain.highlight.clear();

    QString s = pageHead(title);
    s += buildModelSummary(summary, true, true) + QStringLiteral("<br><hr color=\"#000000\" size=\"1\">");
    {
        for (const TableWithColumns &table : tables) {
            const QString &m = table.table.modelId, &t = table.table.name;
            s += buildTableSection(table.table, table.columns, SectionVariant::Document, plain);
            s += QStringLiteral("<p align=\"center\"><font style=\"font-size:9pt;\"><a href='#head") + tableAnchorName(m, t)
                + QStringLiteral("'>[返回]</a></p>");
            s += QStringLiteral("<br>");
        }
    }
    s += QStringLiteral("</body></html>");
    return s;
}

Result<void> exportModelDocument(const catalog::CatalogReader &reader, const QString &modelId, const QString &title,
                                 const QString &targetPath, const PageContext &ctx)
{
    const QByteArray bytes = encodePage(buildModelDocument(reader, modelId, title, ctx));
    QSaveFile file(targetPath);
    auto fail = [&](const QString &reason) {
        return ResultError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(targetPath), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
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
    lines << QStringLiteral("{| style=\"font-size: 9pt; font-family: 宋体; border-collapse: collapse\" height=\"1\" "
                            "cellSpacing=\"0\" borderColorDark=\"#000000\" cellPadding=\"0\" width=\"100%\"")
          << QStringLiteral("|-")
          << headerCell.arg(QStringLiteral("15%"), QStringLiteral("数据库字段名"), QString(4, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("15%"), QStringLiteral("描述"), QString(3, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("10%"), QStringLiteral("数据类型"), QString(3, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("20%"), QStringLiteral("数据库备注"), QString(4, QLatin1Char(' ')))
          << headerCell.arg(QStringLiteral("40%"), QStringLiteral("说明"), QString(2, QLatin1Char(' ')));
    {
        for (const ColumnInfo &f : columns) {
            QString memo = textToHtml(f.memo);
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
