#include "browser/tablepage.h"

#include "app/Unit_app.h"
#include "browser/pagecommands.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"

#include <QCryptographicHash>

#include <QDir>

#include <vector>

using startup::cellStyle;
using startup::rowStyle;

namespace {

const QString CR = QStringLiteral("\r");
const QString CRLF = QStringLiteral("\r\n");

// The small script behind the full-screen link: opens the page in a window
// filling the screen.
QString openWindowScript()
{
    static const char *const lines[] = {
        "<script language=\"javascript\" type=\"text/javascript\">",
        "function openwin(weburl,wid,hei)",
        "{",
        "\tif ( wid==null )",
        "\t{",
        "\t\twid=620;",
        "\t}",
        "\tif ( hei==null )",
        "\t{",
        "\t\tstr = window.screen.height;",
        "\t\tif ( str==768 )",
        "\t\t\thei=500;",
        "\t\tif ( str==600 )",
        "\t\t\thei=400;",
        "\t}",
        "",
        "\ttheleft=0;",
        "\tthetop=0;",
        "\twid=screen.width-10;",
        "\thei=screen.height-10;",
        "\twindow.open(weburl,\"\",\"left=\" + theleft + \",top=\" + thetop + \",width=\"+wid+\",height=\"+hei+\",resizable=1,status=0,menubar=0,scrollbars=1\");",
        "}",
        "</script>",
    };
    QString s;
    for (const char *line : lines)
        s += QString::fromUtf8(line) + CRLF;
    return s;
}

QString toolbar(const QString &m, const QString &t, int columnCount, const PageContext &ctx)
{
    const QString ids = QStringLiteral("&PDMID=") + linkValue(m) + QStringLiteral("&TABLE_NAME=") + linkValue(t);
    QString s = QStringLiteral("  <table border=\"0\" width=\"100%\" style=\"font-size: 9pt;font-family: 宋体; \" > \t<tr>")
        + QStringLiteral("    <td align=\"right\" style=\"background-repeat:no-repeat\" background=\"") + ctx.iconAddress
        + QStringLiteral("\" height=\"16\" width=\"16\"></td>") + QStringLiteral("  \t\t<td align=\"left\">");
    for (int k = 1; k <= 5; ++k) {
        const QString caption = ctx.toolCaptions.value(k - 1);
        if (caption.isEmpty())
            continue;
        s += QStringLiteral("[<a href=\"#command=tool&tool_index=") + QString::number(k) + ids
            + QStringLiteral("\"><font color=\"blue\">") + caption + QStringLiteral("</font></a>]");
    }
    s += QStringLiteral("[<a href=\"#command=coder") + ids + QStringLiteral("\"><font color=\"red\">代码生成器插件</font></a>]");
    s += QStringLiteral("[<a href=\"#command=CREATE_TABLE") + ids + QStringLiteral("\"><font color=\"red\">建表SQL</font></a>]");
    s += QStringLiteral("[<a href=\"#command=VIEW_TABLE") + ids + QStringLiteral("\"><font color=\"blue\">浏览数据</font></a>]");
    s += QStringLiteral("[<a href=\"#command=CREATE_WIKI") + ids + QStringLiteral("\"><font color=\"red\">导出WIKI表格</font></a>]");
    s += QStringLiteral("[<a href=\"javascript:openwin('") + escapeHtml(tableFullPageFileName(m, t)) + QStringLiteral("',800,")
        + QString::number(fullScreenHeight(columnCount)) + QStringLiteral(")\" ><font color=\"blue\">全屏</font></a>]");
    s += CRLF + openWindowScript();
    s += QStringLiteral("</td></tr>") + CR + QStringLiteral("</table>");
    return s;
}

QString headerCell(const char *opening, const char *label)
{
    return QString::fromUtf8(opening) + cellStyle + QStringLiteral("\" ><b>") + QString::fromUtf8(label)
        + QStringLiteral("</b></td>") + CR;
}

QString plainCell(const QString &value)
{
    return QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" >") + value
        + QStringLiteral("</td>") + CR;
}

} // namespace

QString conver2SearchHtml(const QString &html, const QString &highlight)
{
    if (highlight.isEmpty())
        return html;
    // The text is already HTML: matches are looked for in its text only, never
    // inside a tag or across part of an entity, and the highlight (typed by the
    // user) is written escaped.
    const QString term = escapeHtml(highlight);
    const QString mark = QStringLiteral("<font style='BACKGROUND-COLOR: #0a246a' color='#ffffff'>") + term
        + QStringLiteral("</font>");
    // Positions where a match may start or end: outside tags and entities.
    const qsizetype n = html.size();
    std::vector<char> boundary(size_t(n) + 1, 1);
    std::vector<char> inTag(size_t(n), 0);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype e = html.indexOf(QLatin1Char('>'), i);
            const qsizetype last = e < 0 ? n - 1 : e;
            for (qsizetype k = i; k <= last; ++k) {
                inTag[k] = true;
                boundary[k + 1] = false;
            }
            boundary[last + 1] = true;
            i = last;
        } else if (c == QLatin1Char('&')) {
            const qsizetype e = html.indexOf(QLatin1Char(';'), i);
            if (e > i && e - i <= 10) {
                for (qsizetype k = i + 1; k <= e; ++k)
                    boundary[k] = false;
                i = e;
            }
        }
    }
    QString out;
    out.reserve(html.size());
    qsizetype i = 0;
    while (i < n) {
        if (!inTag[i] && boundary[i] && i + term.size() <= n && boundary[i + term.size()]
            && QStringView(html).mid(i, term.size()).compare(term, Qt::CaseInsensitive) == 0) {
            bool crossesTag = false;
            for (qsizetype k = i; k < i + term.size() && !crossesTag; ++k)
                crossesTag = inTag[k];
            if (!crossesTag) {
                out += mark;
                i += term.size();
                continue;
            }
        }
        out += html.at(i++);
    }
    return out;
}

QString tableAnchorName(const QString &modelId, const QString &tableName)
{
    return linkValue(modelId + QLatin1Char('-') + tableName);
}

int fullScreenHeight(int columnCount)
{
    const int h = 100 + 30 * columnCount;
    return h >= 600 ? 600 : h;
}

namespace {
// Table names come from model files: a name must never lead a page file out
// of the work folder or break the page's link to it, so separators, quotes
// and control characters in it become '_' (ordinary names stay as they are).
QString fileNamePart(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char('"')
            || c.unicode() < 32)
            c = QLatin1Char('_');
    return out;
}
} // namespace

namespace {
// The longest file name the usual file systems take, in bytes.
constexpr qsizetype kFileNameLimit = 255;

// The common part of a table's two page file names. A name too long for the
// file system keeps as much of its start as fits and gets a hash of the whole
// name, so that two long names sharing a start still get two files.
QString tableFileStem(const QString &modelId, const QString &tableName)
{
    const QString stem = fileNamePart(modelId) + QLatin1Char('_') + fileNamePart(tableName);
    static const QString longestSuffix = QStringLiteral("_Full.html");
    if (stem.toUtf8().size() + longestSuffix.size() <= kFileNameLimit)
        return stem;
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(stem.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const qsizetype budget = kFileNameLimit - longestSuffix.size() - 1 - hash.size();
    QString kept;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < stem.size();) {
        const qsizetype len = stem.at(i).isHighSurrogate() && i + 1 < stem.size() ? 2 : 1;
        const qsizetype charBytes = stem.mid(i, len).toUtf8().size();
        if (bytes + charBytes > budget)
            break;
        kept += stem.mid(i, len);
        bytes += charBytes;
        i += len;
    }
    return kept + QLatin1Char('~') + hash;
}
} // namespace

QString tablePageFileName(const QString &modelId, const QString &tableName)
{
    return tableFileStem(modelId, tableName) + QStringLiteral(".html");
}

QString tableFullPageFileName(const QString &modelId, const QString &tableName)
{
    return tableFileStem(modelId, tableName) + QStringLiteral("_Full.html");
}

QList<ColumnInfo> keysFirstColumns(const catalog::CatalogReader &reader, const QString &modelId,
                                    const QString &tableName)
{
    return reader.tables.columns(modelId, tableName, catalog::TableRepository::KeysFirst);
}

QString buildTableSection(const catalog::CatalogReader &reader, const QString &modelId, const QString &tableName,
                          SectionVariant variant, const PageContext &ctx)
{
    return buildTableSection(reader.tableOrBlank(modelId, tableName), keysFirstColumns(reader, modelId, tableName),
                             variant, ctx);
}

QString buildTableSection(const TableInfo &table, const QList<ColumnInfo> &columns, SectionVariant variant,
                          const PageContext &ctx)
{
    const QString &hl = ctx.highlight;
    const QString &m = table.modelId, &t = table.name, &desc = table.desc, &memo = table.memo;
    const int columnCount = int(columns.size());

    QString s;
    if (variant == SectionVariant::Page)
        s += toolbar(m, t, columnCount, ctx);

    const QString anchor = QStringLiteral("<a name=\"") + tableAnchorName(m, t) + QStringLiteral("\"></a>");
    s += QStringLiteral("<font style=\"font-size:9pt\">") + anchor + QStringLiteral("<b>表名:</b>") + conver2SearchHtml(escapeHtml(t), hl)
        + QStringLiteral("  <b>解释:</b>") + conver2SearchHtml(escapeHtml(desc), hl);
    if (!memo.isEmpty())
        s += QStringLiteral("<br><b>备注:</b>") + conver2SearchHtml(textToHtml(memo), hl) + CR;
    s += QStringLiteral("</font>") + anchor + CR;

    s += gridOpen();
    s += QStringLiteral("<tr bgcolor=\"#C0C0C0\" style=\"") + rowStyle + QStringLiteral("\">") + CR
        + QStringLiteral("  <td style=\"") + cellStyle + QStringLiteral("\" colspan=\"9\"><b>") + escapeHtml(t) + QLatin1Char('(') + escapeHtml(desc)
        + QStringLiteral(")</b></td>") + CR + QStringLiteral("</tr>") + CR;

    s += QStringLiteral("<tr style=\"") + rowStyle + QStringLiteral("\">") + CR;
    s += headerCell("  <td width=\"8%\" align=\"center\" style=\"", "是否主键");
    s += headerCell("  <td width=\"16%\" style=\"", "字段名");
    s += headerCell("  <td width=\"18%\" style=\"", "字段描述");
    s += headerCell("  <td width=\"12%\" style=\"", "数据类型");
    s += headerCell("  <td width=\"4%\" style=\"", "长度");
    s += headerCell("  <td width=\"5%\" align=\"center\" style=\"", "可空");
    s += headerCell("  <td width=\"8%\" style=\"", "约束");
    s += headerCell("  <td width=\"6%\" style=\"", "缺省值");
    s += headerCell(variant == SectionVariant::Page ? "  <td width=\"17%\" style=\"" : "  <td width=\"23%\" style=\"", "备注");
    s += QStringLiteral("</tr>") + CR;

    {
        for (const ColumnInfo &f : columns) {
            s += QStringLiteral("<tr valign=\"top\" style=\"") + rowStyle + QStringLiteral("\">") + CR;
            if (f.isPkey == QLatin1String("1"))
                s += QStringLiteral("  <td width=\"\" align=\"center\" style=\"") + cellStyle + QStringLiteral("\" >是</td>") + CR;
            else
                s += plainCell(QString());
            s += plainCell(conver2SearchHtml(escapeHtml(f.name), hl));
            s += plainCell(conver2SearchHtml(escapeHtml(f.desc), hl));
            s += plainCell(escapeHtml(f.dataType.toUpper()));
            s += plainCell(escapeHtml(f.dataLength));
            s += QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" align=\"center\" >")
                + (f.canNull == QLatin1String("0") ? QStringLiteral("是") : QString()) + QStringLiteral("</td>") + CR;
            s += plainCell(conver2SearchHtml(textToHtml(f.check), hl));
            s += plainCell(escapeHtml(f.defaultValue));
            s += QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" > ")
                + conver2SearchHtml(sanitizeHtml(textToHtmlKeepTags(f.memo)), hl) + QStringLiteral("</td>") + CR;
            s += QStringLiteral("</tr>") + CR;
        }
    }
    s += QStringLiteral("</table>");
    return s;
}

TablePages buildTablePages(const TableInfo &table, const QList<ColumnInfo> &columns, const PageContext &ctx)
{
    const QString head = pageHead(table.name);
    const QString tail = QStringLiteral("</body></html>");
    TablePages p;
    p.page = head + buildTableSection(table, columns, SectionVariant::Page, ctx) + advertFrame(ctx.advertPdm) + tail;
    p.full = head + buildTableSection(table, columns, SectionVariant::Document, ctx)
        + advertFrame(ctx.advertFull, true) + tail;
    return p;
}

TablePages buildTablePages(const catalog::CatalogReader &reader, const QString &modelId, const QString &tableName,
                           const PageContext &ctx)
{
    return buildTablePages(reader.tableOrBlank(modelId, tableName), keysFirstColumns(reader, modelId, tableName), ctx);
}

QString writeTablePages(const catalog::CatalogReader &reader, const QString &workDir, const QString &modelId,
                        const QString &tableName, const PageContext &ctx)
{
    const TablePages p = buildTablePages(reader, modelId, tableName, ctx);
    const QDir dir(workDir);
    const QString pagePath = dir.filePath(tablePageFileName(modelId, tableName));
    writePageFile(pagePath, p.page);
    writePageFile(dir.filePath(tableFullPageFileName(modelId, tableName)), p.full);
    return pagePath;
}

QString buildSelectionTable(const QList<SelectedTable> &rows)
{
    QString s = gridOpen();
    s += QStringLiteral("<tr bgcolor=\"#C0C0C0\" style=\"") + rowStyle + QStringLiteral("\">") + CR;
    s += QStringLiteral("  <td width=\"60%\" style=\"") + cellStyle + QStringLiteral("\" width=\"80\"><b>表名</b></td>") + CR;
    s += QStringLiteral("  <td width=\"40%\" style=\"") + cellStyle + QStringLiteral("\" width=\"80\"><b>解释</b></td>") + CR;
    s += QStringLiteral("</tr>") + CR;
    for (const SelectedTable &row : rows) {
        s += QStringLiteral("<tr valign=\"top\" style=\"") + rowStyle + QStringLiteral("\">") + CR;
        s += plainCell(escapeHtml(row.caption));
        s += plainCell(escapeHtml(row.description));
        s += QStringLiteral("</tr>") + CR;
    }
    s += QStringLiteral("</table>") + CR;
    return s;
}
