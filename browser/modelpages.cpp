/*
 * Builds the HTML browser pages of a project and of a PDM model, plus the model summary that the
 * export document reuses. readModelSummary gathers a model's data once into ModelSummaryData, and
 * buildModelSummary renders it. Its links flag turns table names into anchor links, and its full
 * flag swaps the command row for one table list per diagram; buildModelPage and the export pick
 * their own flags. Rows and cells come from small helpers that end each emitted line with a CR,
 * and command links are page fragments beginning "#command=".
 */
#include "browser/modelpages.h"

#include "app/Unit_app.h"
#include "browser/pagecommands.h"
#include "browser/tablepage.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"
#include "catalog/catalogreader.h"
#include "import/pdmimport.h"
#include "import/pdmxml.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QList>

using startup::cellStyle;
using startup::rowStyle;

namespace {

// Every emitted line ends in a lone carriage return, not CR LF.
const QString CR = QStringLiteral("\r");

// The three row openers differ only in their attributes: plain, a grey title background, or cells
// aligned to the top.
QString rowOpen()
{
    return QStringLiteral("<tr style=\"") + rowStyle + QStringLiteral("\">") + CR;
}

QString titleRowOpen()
{
    return QStringLiteral("<tr bgcolor=\"#C0C0C0\" style=\"") + rowStyle + QStringLiteral("\">") + CR;
}

QString dataRowOpen()
{
    return QStringLiteral("<tr valign=\"top\" style=\"") + rowStyle + QStringLiteral("\">") + CR;
}

QString labelCell(const QString &label)
{
    // Label cells are bold and fixed at 80 wide; value cells leave the width empty so they take
    // the rest of the row.
    return QStringLiteral("  <td style=\"") + cellStyle + QStringLiteral("\" width=\"80\"><b>") + label
        + QStringLiteral("</b></td>") + CR;
}

QString valueCellOpen()
{
    return QStringLiteral("  <td style=\"") + cellStyle + QStringLiteral("\" width=\"\"  >");
}

QString valueCell(const QString &value)
{
    return valueCellOpen() + value + QStringLiteral("</td>") + CR;
}

QString plainCell(const QString &value)
{
    return QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" >") + value
        + QStringLiteral("</td>") + CR;
}

// width and label are C strings: the width is read as Latin-1 and the label as UTF-8, which the
// Chinese captions need.
QString headerCell(const char *width, const char *label)
{
    return QStringLiteral("  <td width=\"") + QLatin1String(width) + QStringLiteral("\" style=\"") + cellStyle
        + QStringLiteral("\" width=\"80\"><b>") + QString::fromUtf8(label) + QStringLiteral("</b></td>") + CR;
}

QString tableListHeader()
{
    return gridOpen() + titleRowOpen() + headerCell("40%", "表名") + headerCell("60%", "解释") + QStringLiteral("</tr>") + CR;
}

QString tableRow(const QString &m, const QString &t, const QString &d, bool links)
{
    QString s = dataRowOpen();
    // With links, the name cell holds a "head" anchor, which the back link after each table
    // section in the export points to, and a link to the table's own anchor; both names come from
    // tableAnchorName.
    if (links)
        s += plainCell(QStringLiteral("<a name=\"head") + tableAnchorName(m, t) + QStringLiteral("\"></a><a href=\"#")
                       + tableAnchorName(m, t) + QStringLiteral("\">") + escapeHtml(t) + QStringLiteral("</a>"));
    else
        s += plainCell(escapeHtml(t));
    s += plainCell(escapeHtml(d)) + QStringLiteral("</tr>") + CR;
    return s;
}

// Tables of a table list as table rows.
QString tableRows(const QList<TableInfo> &tables, const QString &m, bool links)
{
    QString s;
    for (const TableInfo &t : tables)
        s += tableRow(m, t.name, t.desc, links);
    return s;
}

QString commandLink(const char *command, const QString &m, const char *caption)
{
    // The href is "#command=" plus the command name, then "&PDMID=" and linkValue(m); the caption
    // is shown in blue between square brackets.
    return QStringLiteral("[<a href=\"#command=") + QLatin1String(command) + QStringLiteral("&PDMID=") + linkValue(m)
        + QStringLiteral("\"><font color=\"blue\">") + QString::fromUtf8(caption) + QStringLiteral("</font></a>]");
}

} // namespace

QString modelProjectName(const catalog::CatalogReader &reader, const QString &modelId)
{
    return reader.models.projectName(modelId);
}

QString projectPageFileName(const QString &projectId)
{
    // For project id 12 the name is "project_12.html"; the id is inserted unchanged.
    return QStringLiteral("project_") + projectId + QStringLiteral(".html");
}

QString modelPageFileName(const QString &modelId)
{
    // Same pattern with "pdm_": model id 12 gives "pdm_12.html".
    return QStringLiteral("pdm_") + modelId + QStringLiteral(".html");
}

QString buildProjectPage(const catalog::CatalogReader &reader, const QString &projectId, const PageContext &ctx)
{
    // Models come ordered by folder and file, the order of the rows in the file list below.
    return buildProjectPage(projectId, reader.projects.project(projectId),
                            reader.models.modelsOfProject(projectId, catalog::ModelRepository::ByFolderAndFile), ctx);
}

QString buildProjectPage(const QString &p, const ProjectRow &project, const QList<ModelInfo> &models,
                         const PageContext &ctx)
{
    const QString &name = project.name, &memo = project.memo;
    QString s = pageHead(name) + gridOpen();
    s += titleRowOpen() + QStringLiteral("  <td style=\"") + cellStyle + QStringLiteral("\" colspan=\"2\"><b>项目信息</b></td>")
        + CR + QStringLiteral("</tr>") + CR;
    s += rowOpen();
    s += labelCell(QStringLiteral("项目名称")) + valueCell(escapeHtml(name)) + QStringLiteral("</tr>") + CR + rowOpen();
    s += labelCell(QStringLiteral("备注")) + valueCell(escapeHtml(memo)) + QStringLiteral("</tr>") + CR + rowOpen();
    s += labelCell(QStringLiteral("操作")) + valueCellOpen() + CR;
    // The edit and delete links carry the project id under "projectid", while model commands use
    // "PDMID".
    s += QStringLiteral("[<a href=\"#command=editproject&projectid=") + linkValue(p)
        + QStringLiteral("\"><font color=\"blue\">修改</font></a>]&nbsp;");
    s += QStringLiteral("[<a href=\"#command=delproject&projectid=") + linkValue(p)
        + QStringLiteral("\"><font color=\"blue\">删除</font></a>]");
    s += QStringLiteral("  </td>") + CR + QStringLiteral("</tr>") + CR + QStringLiteral("</table><br>");

    s += gridOpen() + titleRowOpen() + headerCell("35%", "pdm文件名") + headerCell("65%", "目录") + QStringLiteral("</tr>") + CR;
    // One row per model, file name and then local directory; a model with no directory shows an
    // empty cell.
    for (const ModelInfo &m : models)
        s += dataRowOpen() + plainCell(escapeHtml(m.file)) + plainCell(escapeHtml(m.localDir)) + QStringLiteral("</tr>") + CR;
    s += QStringLiteral("</table>") + advertFrame(ctx.advertPdm) + QStringLiteral("</body></html>");
    return s;
}

ModelSummaryData readModelSummary(const catalog::CatalogReader &reader, const QString &m, bool full)
{
    ModelSummaryData data;
    data.modelId = m;
    const Result<int> tableCount = reader.models.tableCount(m);
    // A failed count leaves tableCount empty, so the page shows a blank count rather than 0.
    data.tableCount = tableCount ? QString::number(*tableCount) : QString();
    // When the model is not found, data.model stays default-built with an empty localDir, so the
    // else branch below reads the tables as for a database-imported model.
    if (const auto info = reader.models.model(m)) {
        data.model = *info;
        data.projectName = reader.models.projectName(m);
        // A stored type wins; an empty one is read from the model file for file models, or set to
        // ORACLE when there is no local directory.
        data.dbType = info->dbType;
        // A model imported from a database has no file to ask.
        if (data.dbType.isEmpty())
            data.dbType = info->localDir.isEmpty() ? QStringLiteral("ORACLE")
                                                   : readTargetDbType(joinModelPath(info->localDir, info->file));
    }
    // The file check and the diagrams apply only to file models; other models get a flat table
    // list, empty when reading fails.
    if (!data.model.localDir.isEmpty()) {
        data.fileExists = QFileInfo::exists(joinModelPath(data.model.localDir, data.model.file));
        data.diagrams = reader.tables.diagrams(m);
        // diagramTables gets one list per diagram in the same order, so index i in
        // buildModelSummary matches diagram i; without full it stays empty.
        if (full)
            for (const DiagramInfo &d : data.diagrams)
                data.diagramTables.append(reader.tables.diagramTables(m, d.id));
    } else {
        data.tables = reader.tables.tables(m).value_or({});
    }
    return data;
}

QString buildModelSummary(const catalog::CatalogReader &reader, const QString &modelId, bool links, bool full)
{
    return buildModelSummary(readModelSummary(reader, modelId, full), links, full);
}

QString buildModelSummary(const ModelSummaryData &data, bool links, bool full)
{
    const QString &m = data.modelId;
    const QString &file = data.model.file, &editDate = data.model.editDate, &dir = data.model.localDir;
    const QString &dbType = data.dbType, &project = data.projectName, &count = data.tableCount;
    // A model counts as a file model when it has a local directory, the same test readModelSummary
    // uses.
    const bool fromFile = !dir.isEmpty();

    QString s = gridOpen() + titleRowOpen() + QStringLiteral("  <td style=\"") + cellStyle
        + QStringLiteral("\" colspan=\"2\"><b>PDM信息</b></td>") + CR + QStringLiteral("</tr>") + CR;
    auto infoRow = [&s](const QString &label, const QString &valueCellText) {
        s += rowOpen() + labelCell(label) + valueCellText + QStringLiteral("</tr>") + CR;
    };
    infoRow(QStringLiteral("项目名称"), valueCell(escapeHtml(project)));
    // A missing file still shows its name, followed by a red note; fileExists was checked when the
    // data was read.
    if (fromFile) {
        if (data.fileExists)
            infoRow(QStringLiteral("文件名"), valueCell(escapeHtml(file)));
        else
            infoRow(QStringLiteral("文件名"),
                    valueCell(escapeHtml(file) + QStringLiteral("<font color=\"red\">(文件已经丢失)</font>")));
    } else {
        infoRow(QStringLiteral("字典来源"), valueCell(QStringLiteral("数据库导入")));
    }
    infoRow(QStringLiteral("数据库类型"), valueCell(escapeHtml(dbType)));
    infoRow(QStringLiteral("表数量"), valueCell(escapeHtml(count)));
    if (fromFile)
        infoRow(QStringLiteral("PDM所在目录"), valueCell(escapeHtml(dir)));
    infoRow(QStringLiteral("更新日期"), valueCell(escapeHtml(editDate)));
    // The command row appears only when full is false. The directory and PowerDesigner commands
    // need a file, so a database-imported model offers only export, delete and refresh.
    if (!full) {
        s += rowOpen() + QStringLiteral("  <td style=\"") + cellStyle
            + QStringLiteral("\" width=\"80\"><b><font color=\"red\">操作</font></b></td>") + CR + valueCellOpen();
        if (fromFile) {
            s += commandLink("dir", m, "打开所在目录") + QStringLiteral("&nbsp;");
            s += commandLink("powerdesigner", m, "用PowerDesigner打开") + QStringLiteral("&nbsp;");
        }
        s += commandLink("2html", m, "将字典导出到html") + QStringLiteral("&nbsp;");
        s += commandLink("2doc", m, "将字典导出到doc") + QStringLiteral("&nbsp;");
        s += commandLink("delpdm", m, "删除") + QStringLiteral("&nbsp;");
        s += commandLink("refresh", m, "刷新");
        s += QStringLiteral("</td>") + CR + QStringLiteral("</tr>") + CR;
    }
    s += QStringLiteral("</table><br>");

    if (fromFile) {
        const QList<DiagramInfo> &diagrams = data.diagrams;
        s += gridOpen() + titleRowOpen() + headerCell("100%", "模块列表") + QStringLiteral("</tr>") + CR;
        // With full, each diagram name links to the named anchor placed before its table list
        // below; both use linkValue(d.name), so they match.
        for (const DiagramInfo &d : diagrams)
            s += dataRowOpen() + QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" >") + CR
                + (full ? QStringLiteral("<a href=\"#") + linkValue(d.name) + QStringLiteral("\">") + escapeHtml(d.name)
                              + QStringLiteral("</a>")
                        : escapeHtml(d.name))
                + QStringLiteral("</td>") + CR + QStringLiteral("</tr>") + CR;
        s += QStringLiteral("</table><br>");
        if (full) {
            for (qsizetype i = 0; i < diagrams.size(); ++i) {
                const DiagramInfo &d = diagrams.at(i);
                s += QStringLiteral("<a name=\"") + linkValue(d.name)
                    + QStringLiteral("\"></a><font style=\"font-size:9pt;font-family: 宋体\"><b>") + escapeHtml(d.name)
                    + QStringLiteral("清单</b></font>:") + tableListHeader();
                // value(i) yields an empty list for a missing entry, leaving only the list's
                // header.
                s += tableRows(data.diagramTables.value(i), m, links) + QStringLiteral("</table>");
            }
        }
    } else {
        // A database-imported model shows one list of all its tables under the same header.
        s += tableListHeader();
        s += tableRows(data.tables, m, links) + QStringLiteral("</table>");
    }
    return s;
}

QString buildModelPage(const ModelSummaryData &data, const PageContext &ctx)
{
    // The model id serves as the page title. With links and full both false, table names stay
    // plain text and the command row is shown.
    return pageHead(data.modelId) + buildModelSummary(data, false, false) + advertFrame(ctx.advertPdm)
        + QStringLiteral("</body></html>");
}

QString buildModelPage(const catalog::CatalogReader &reader, const QString &modelId, const PageContext &ctx)
{
    // Reads without the per-diagram table lists, which this page's summary never shows.
    return buildModelPage(readModelSummary(reader, modelId, false), ctx);
}
