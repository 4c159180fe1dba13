#include "browser/modelpages.h"

#include "app/Unit_app.h"
#include "browser/pagecommands.h"
#include "browser/tablepage.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"
#include "import/pdmimport.h"
#include "import/pdmxml.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

using startup::cellStyle;
using startup::rowStyle;

namespace {

const QString CR = QStringLiteral("\r");

QString field(const QSqlQuery &q, const char *name)
{
    const int i = q.record().indexOf(QLatin1String(name));
    if (i < 0)
        return QString();
    const QVariant v = q.value(i);
    // Edit dates are kept as text; a value the driver hands back as a date is shown the same way.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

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
    if (links)
        s += plainCell(QStringLiteral("<a name=\"head") + tableAnchorName(m, t) + QStringLiteral("\"></a><a href=\"#")
                       + tableAnchorName(m, t) + QStringLiteral("\">") + escapeHtml(t) + QStringLiteral("</a>"));
    else
        s += plainCell(escapeHtml(t));
    s += plainCell(escapeHtml(d)) + QStringLiteral("</tr>") + CR;
    return s;
}

// Rows of a table-list query (table_name, table_desc) as table rows.
QString tableRows(QSqlQuery &q, const QString &m, bool links)
{
    QString s;
    if (q.exec())
        while (q.next())
            s += tableRow(m, field(q, "TABLE_NAME"), field(q, "TABLE_DESC"), links);
    return s;
}

QString commandLink(const char *command, const QString &m, const char *caption)
{
    return QStringLiteral("[<a href=\"#command=") + QLatin1String(command) + QStringLiteral("&PDMID=") + linkValue(m)
        + QStringLiteral("\"><font color=\"blue\">") + QString::fromUtf8(caption) + QStringLiteral("</font></a>]");
}

} // namespace

QString modelProjectName(const QSqlDatabase &db, const QString &modelId)
{
    return queryScalar(db,
                       QStringLiteral("SELECT PROJECT_NAME FROM PROJECT_INFO WHERE PROJECT_ID IN "
                                      "(SELECT PROJECT_ID FROM PDM_INFO WHERE PDM_ID=?)"),
                       {modelId});
}

QString projectPageFileName(const QString &projectId)
{
    return QStringLiteral("project_") + projectId + QStringLiteral(".html");
}

QString modelPageFileName(const QString &modelId)
{
    return QStringLiteral("pdm_") + modelId + QStringLiteral(".html");
}

QString buildProjectPage(const QSqlDatabase &db, const QString &p, const PageContext &ctx)
{
    QString name, memo;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM PROJECT_INFO WHERE PROJECT_ID =? "));
        q.addBindValue(p);
        if (q.exec() && q.next()) {
            name = field(q, "PROJECT_NAME");
            memo = field(q, "PROJECT_MEMO");
        }
    }
    QString s = pageHead(name) + gridOpen();
    s += titleRowOpen() + QStringLiteral("  <td style=\"") + cellStyle + QStringLiteral("\" colspan=\"2\"><b>项目信息</b></td>")
        + CR + QStringLiteral("</tr>") + CR;
    s += rowOpen();
    s += labelCell(QStringLiteral("项目名称")) + valueCell(escapeHtml(name)) + QStringLiteral("</tr>") + CR + rowOpen();
    s += labelCell(QStringLiteral("备注")) + valueCell(escapeHtml(memo)) + QStringLiteral("</tr>") + CR + rowOpen();
    s += labelCell(QStringLiteral("操作")) + valueCellOpen() + CR;
    s += QStringLiteral("[<a href=\"#command=editproject&projectid=") + linkValue(p)
        + QStringLiteral("\"><font color=\"blue\">修改</font></a>]&nbsp;");
    s += QStringLiteral("[<a href=\"#command=delproject&projectid=") + linkValue(p)
        + QStringLiteral("\"><font color=\"blue\">删除</font></a>]");
    s += QStringLiteral("  </td>") + CR + QStringLiteral("</tr>") + CR + QStringLiteral("</table><br>");

    s += gridOpen() + titleRowOpen() + headerCell("35%", "pdm文件名") + headerCell("65%", "目录") + QStringLiteral("</tr>") + CR;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM PDM_INFO WHERE PROJECT_ID =? ORDER BY LOCAL_DIR,PDM_FILE"));
    q.addBindValue(p);
    if (q.exec())
        while (q.next())
            s += dataRowOpen() + plainCell(escapeHtml(field(q, "PDM_FILE"))) + plainCell(escapeHtml(field(q, "LOCAL_DIR")))
                + QStringLiteral("</tr>") + CR;
    s += QStringLiteral("</table>") + advertFrame(ctx.advertPdm) + QStringLiteral("</body></html>");
    return s;
}

QString buildModelSummary(const QSqlDatabase &db, const QString &m, bool links, bool full)
{
    const QString count = queryScalar(db, QStringLiteral("SELECT count(1) as acount FROM TABLE_INFO WHERE PDM_ID =? "), {m});
    QString file, editDate, dir, dbType, project;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM PDM_INFO WHERE PDM_ID =? ORDER BY PDM_FILE"));
        q.addBindValue(m);
        if (q.exec() && q.next()) {
            file = field(q, "PDM_FILE");
            editDate = field(q, "PDM_EDIT_DATE");
            dir = field(q, "LOCAL_DIR");
            dbType = field(q, "DB_TYPE");
            project = modelProjectName(db, m);
            // A model imported from a database has no file to ask.
            if (dbType.isEmpty())
                dbType = dir.isEmpty() ? QStringLiteral("ORACLE") : readTargetDbType(joinModelPath(dir, file));
        }
    }
    const bool fromFile = !dir.isEmpty();

    QString s = gridOpen() + titleRowOpen() + QStringLiteral("  <td style=\"") + cellStyle
        + QStringLiteral("\" colspan=\"2\"><b>PDM信息</b></td>") + CR + QStringLiteral("</tr>") + CR;
    auto infoRow = [&s](const QString &label, const QString &valueCellText) {
        s += rowOpen() + labelCell(label) + valueCellText + QStringLiteral("</tr>") + CR;
    };
    infoRow(QStringLiteral("项目名称"), valueCell(escapeHtml(project)));
    if (fromFile) {
        if (QFileInfo::exists(joinModelPath(dir, file)))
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
        struct Diagram {
            QString id, name;
        };
        QList<Diagram> diagrams;
        s += gridOpen() + titleRowOpen() + headerCell("100%", "模块列表") + QStringLiteral("</tr>") + CR;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID =? ORDER BY PDIAGRAMR_NAME"));
        q.addBindValue(m);
        if (q.exec()) {
            while (q.next()) {
                const Diagram d{field(q, "PDIAGRAM_ID"), field(q, "PDIAGRAMR_NAME")};
                diagrams.append(d);
                s += dataRowOpen() + QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" >") + CR
                    + (full ? QStringLiteral("<a href=\"#") + linkValue(d.name) + QStringLiteral("\">") + escapeHtml(d.name)
                                  + QStringLiteral("</a>")
                            : escapeHtml(d.name))
                    + QStringLiteral("</td>") + CR + QStringLiteral("</tr>") + CR;
            }
        }
        s += QStringLiteral("</table><br>");
        if (full) {
            for (const Diagram &d : diagrams) {
                s += QStringLiteral("<a name=\"") + linkValue(d.name)
                    + QStringLiteral("\"></a><font style=\"font-size:9pt;font-family: 宋体\"><b>") + escapeHtml(d.name)
                    + QStringLiteral("清单</b></font>:") + tableListHeader();
                QSqlQuery t(db);
                t.prepare(QStringLiteral("SELECT  pdm_id,table_name,table_desc FROM TABLE_INFO WHERE PDM_ID =? and table_name in "
                                         "(select table_name from PDM_PDIAGRAMS_TABLE   where pdm_id=? and PDIAGRAM_ID=?) "
                                         "ORDER BY TABLE_NAME"));
                t.addBindValue(m);
                t.addBindValue(m);
                t.addBindValue(d.id);
                s += tableRows(t, m, links) + QStringLiteral("</table>");
            }
        }
    } else {
        s += tableListHeader();
        QSqlQuery t(db);
        t.prepare(QStringLiteral("SELECT * FROM TABLE_INFO WHERE PDM_ID =? ORDER BY TABLE_NAME"));
        t.addBindValue(m);
        s += tableRows(t, m, links) + QStringLiteral("</table>");
    }
    return s;
}

QString buildModelPage(const QSqlDatabase &db, const QString &modelId, const PageContext &ctx)
{
    return pageHead(modelId) + buildModelSummary(db, modelId, false, false) + advertFrame(ctx.advertPdm)
        + QStringLiteral("</body></html>");
}
