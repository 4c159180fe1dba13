#include "browser/tablepage.h"

#include "app/Unit_app.h"
#include "browser/pagecommands.h"
#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"

#include <QCryptographicHash>

#include <QDir>

#include <algorithm>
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

namespace {

// The fixed pieces of a column row, made once.
struct RowPieces {
    QString rowOpen, keyCell, cellOpen, cellClose, emptyCell, nullCellOpen, memoCellOpen, rowClose;
    QString emptyCheck, emptyMemo; // an empty constraint and an empty memo as their cells show them
};

const RowPieces &rowPieces()
{
    static const RowPieces p = [] {
        RowPieces r;
        r.rowOpen = QStringLiteral("<tr valign=\"top\" style=\"") + rowStyle + QStringLiteral("\">") + CR;
        r.keyCell = QStringLiteral("  <td width=\"\" align=\"center\" style=\"") + cellStyle + QStringLiteral("\" >是</td>") + CR;
        r.cellOpen = QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" >");
        r.cellClose = QStringLiteral("</td>") + CR;
        r.emptyCell = r.cellOpen + r.cellClose;
        r.nullCellOpen = QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" align=\"center\" >");
        r.memoCellOpen = QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" > ");
        r.rowClose = QStringLiteral("</tr>") + CR;
        r.emptyCheck = textToHtml(QString());
        r.emptyMemo = sanitizeHtml(textToHtmlKeepTags(QString()));
        return r;
    }();
    return p;
}

// Appends the HTML text html, with the search highlight hl when there is one.
void appendHighlighted(QString &s, const QString &html, const QString &hl)
{
    if (hl.isEmpty())
        s += html;
    else
        s += conver2SearchHtml(html, hl);
}

// Appends a model text escaped, with the search highlight hl when there is one.
void appendEscapedHighlighted(QString &s, const QString &text, const QString &hl)
{
    if (hl.isEmpty())
        appendEscapedHtml(s, text);
    else
        s += conver2SearchHtml(escapeHtml(text), hl);
}

// A column's memo in its cell: its lines with their tags kept, through the
// sanitizer. A memo without '<' has no tag of its own, and the sanitizer
// would give its lines back as they are.
QString memoHtml(const QString &memo)
{
    const QString html = textToHtmlKeepTags(memo);
    return memo.contains(QLatin1Char('<')) ? sanitizeHtml(html) : html;
}

// The rows of a table's grid, one per column.
void appendColumnRows(QString &s, const QList<ColumnInfo> &columns, const QString &hl)
{
    const RowPieces &p = rowPieces();
    for (const ColumnInfo &f : columns) {
        s += p.rowOpen;
        s += f.isPkey == QLatin1String("1") ? p.keyCell : p.emptyCell;
        s += p.cellOpen;
        appendEscapedHighlighted(s, f.name, hl);
        s += p.cellClose;
        s += p.cellOpen;
        appendEscapedHighlighted(s, f.desc, hl);
        s += p.cellClose;
        s += p.cellOpen;
        appendEscapedHtml(s, f.dataType.toUpper());
        s += p.cellClose;
        s += p.cellOpen;
        appendEscapedHtml(s, f.dataLength);
        s += p.cellClose;
        s += p.nullCellOpen;
        if (f.canNull == QLatin1String("0"))
            s += QStringView(u"是");
        s += p.cellClose;
        s += p.cellOpen;
        appendHighlighted(s, f.check.isEmpty() ? p.emptyCheck : textToHtml(f.check), hl);
        s += p.cellClose;
        s += p.cellOpen;
        appendEscapedHtml(s, f.defaultValue);
        s += p.cellClose;
        s += p.memoCellOpen;
        appendHighlighted(s, f.memo.isEmpty() ? p.emptyMemo : memoHtml(f.memo), hl);
        s += p.cellClose;
        s += p.rowClose;
    }
}

// The fixed pieces of a section's grid: its opening up to the title's text,
// the rest of the title row, and the header row of each variant.
struct SectionPieces {
    QString gridTitleOpen, gridTitleClose, pageHeaderRow, documentHeaderRow;
};

const SectionPieces &sectionPieces()
{
    static const SectionPieces p = [] {
        SectionPieces r;
        r.gridTitleOpen = gridOpen() + QStringLiteral("<tr bgcolor=\"#C0C0C0\" style=\"") + rowStyle + QStringLiteral("\">") + CR
            + QStringLiteral("  <td style=\"") + cellStyle + QStringLiteral("\" colspan=\"9\"><b>");
        r.gridTitleClose = QStringLiteral(")</b></td>") + CR + QStringLiteral("</tr>") + CR;
        auto headerRow = [](const char *memoOpening) {
            return QStringLiteral("<tr style=\"") + rowStyle + QStringLiteral("\">") + CR
                + headerCell("  <td width=\"8%\" align=\"center\" style=\"", "是否主键")
                + headerCell("  <td width=\"16%\" style=\"", "字段名") + headerCell("  <td width=\"18%\" style=\"", "字段描述")
                + headerCell("  <td width=\"12%\" style=\"", "数据类型") + headerCell("  <td width=\"4%\" style=\"", "长度")
                + headerCell("  <td width=\"5%\" align=\"center\" style=\"", "可空")
                + headerCell("  <td width=\"8%\" style=\"", "约束") + headerCell("  <td width=\"6%\" style=\"", "缺省值")
                + headerCell(memoOpening, "备注") + QStringLiteral("</tr>") + CR;
        };
        r.pageHeaderRow = headerRow("  <td width=\"17%\" style=\"");
        r.documentHeaderRow = headerRow("  <td width=\"23%\" style=\"");
        return r;
    }();
    return p;
}

// A section up to its column rows: the toolbar (page variant), the heading
// and the grid's title and header rows.
void appendSectionHead(QString &s, const TableInfo &table, int columnCount, SectionVariant variant, const PageContext &ctx)
{
    const QString &hl = ctx.highlight;
    const QString &m = table.modelId, &t = table.name, &desc = table.desc, &memo = table.memo;
    if (variant == SectionVariant::Page)
        s += toolbar(m, t, columnCount, ctx);

    const QString anchor = QStringLiteral("<a name=\"") + tableAnchorName(m, t) + QStringLiteral("\"></a>");
    s += QStringLiteral("<font style=\"font-size:9pt\">") + anchor + QStringLiteral("<b>表名:</b>");
    appendEscapedHighlighted(s, t, hl);
    s += QStringLiteral("  <b>解释:</b>");
    appendEscapedHighlighted(s, desc, hl);
    if (!memo.isEmpty()) {
        s += QStringLiteral("<br><b>备注:</b>");
        appendHighlighted(s, textToHtml(memo), hl);
        s += CR;
    }
    s += QStringLiteral("</font>") + anchor + CR;

    const SectionPieces &p = sectionPieces();
    s += p.gridTitleOpen;
    appendEscapedHtml(s, t);
    s += QLatin1Char('(');
    appendEscapedHtml(s, desc);
    s += p.gridTitleClose;
    s += variant == SectionVariant::Page ? p.pageHeaderRow : p.documentHeaderRow;
}

// Room for a section of that many columns, so that it is built without copies.
qsizetype sectionSizeHint(qsizetype columnCount) { return 6000 + columnCount * 2600; }

} // namespace

void appendTableSection(QString &s, const TableInfo &table, const QList<ColumnInfo> &columns, SectionVariant variant,
                        const PageContext &ctx)
{
    appendSectionHead(s, table, int(columns.size()), variant, ctx);
    appendColumnRows(s, columns, ctx.highlight);
    s += QStringLiteral("</table>");
}

QString buildTableSection(const TableInfo &table, const QList<ColumnInfo> &columns, SectionVariant variant,
                          const PageContext &ctx)
{
    QString s;
    s.reserve(sectionSizeHint(columns.size()));
    appendTableSection(s, table, columns, variant, ctx);
    return s;
}

namespace {

// A table's two pages, which differ before and after their column rows only:
// the page whole, and the full-screen page as its own head and tail around
// the page's rows.
struct TablePageParts {
    QString page;
    qsizetype rowsStart = 0, rowsEnd = 0;
    QString fullHead, fullTail;

    QStringView rows() const { return QStringView(page).mid(rowsStart, rowsEnd - rowsStart); }
};

TablePageParts buildTablePageParts(const TableInfo &table, const QList<ColumnInfo> &columns, const PageContext &ctx)
{
    const QString head = pageHead(table.name);
    const QString tail = QStringLiteral("</body></html>");
    TablePageParts p;
    p.page.reserve(head.size() + sectionSizeHint(columns.size()));
    p.page += head;
    appendSectionHead(p.page, table, int(columns.size()), SectionVariant::Page, ctx);
    p.rowsStart = p.page.size();
    appendColumnRows(p.page, columns, ctx.highlight);
    p.rowsEnd = p.page.size();
    p.page += QStringLiteral("</table>") + advertFrame(ctx.advertPdm) + tail;
    p.fullHead = head;
    appendSectionHead(p.fullHead, table, int(columns.size()), SectionVariant::Document, ctx);
    p.fullTail = QStringLiteral("</table>") + advertFrame(ctx.advertFull, true) + tail;
    return p;
}

} // namespace

TablePages buildTablePages(const TableInfo &table, const QList<ColumnInfo> &columns, const PageContext &ctx)
{
    TablePageParts parts = buildTablePageParts(table, columns, ctx);
    QString full;
    full.reserve(parts.fullHead.size() + parts.rows().size() + parts.fullTail.size());
    full += parts.fullHead;
    full += parts.rows();
    full += parts.fullTail;
    return {std::move(parts.page), full};
}

TablePages buildTablePages(const catalog::CatalogReader &reader, const QString &modelId, const QString &tableName,
                           const PageContext &ctx)
{
    return buildTablePages(reader.tableOrBlank(modelId, tableName), keysFirstColumns(reader, modelId, tableName), ctx);
}

QString writeTablePages(const catalog::CatalogReader &reader, const QString &workDir, const QString &modelId,
                        const QString &tableName, const PageContext &ctx, QString *shownText)
{
    const TablePageParts p = buildTablePageParts(reader.tableOrBlank(modelId, tableName),
                                                 keysFirstColumns(reader, modelId, tableName), ctx);
    const QDir dir(workDir);
    const QString pagePath = dir.filePath(tablePageFileName(modelId, tableName));
    const bool written = writePageFile(pagePath, p.page);
    writePageFile(dir.filePath(tableFullPageFileName(modelId, tableName)), {p.fullHead, p.rows(), p.fullTail});
    // GB18030 gives back every character but a lone surrogate, which it
    // writes as a replacement byte: a page holding surrogates is read back.
    if (shownText) {
        const bool surrogates = std::any_of(p.page.cbegin(), p.page.cend(), [](QChar c) { return c.isSurrogate(); });
        *shownText = written && !surrogates ? p.page : QString();
    }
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
