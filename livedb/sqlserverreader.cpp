// SQL Server: tables and columns from the system tables, in the form SQL
// Server 2000 knows (sysproperties) or the form of 2005 and later
// (sys.extended_properties). The table name goes in as a bound value.
#include "livedb/readerfields.h"
#include "livedb/windbreaders.h"

namespace livedb {

namespace {

// These are tags that the readers compare to choose a statement set. sqlServerVersion returns one
// of them, or an empty text when the version query fails.
const QString kVersion2000 = QStringLiteral("2000");
const QString kVersion2005 = QStringLiteral("2005");

// SQL Server 2000 form: user tables (xtype 'U') other than dtproperties. The comment is the
// table-level sysproperties entry (smallid 0), with the name used when there is none.
const QString kTablesSql2000 =
    QStringLiteral("select distinct d.name AS TABLE_NAME, isnull(f.value,d.name) as COMMENTS from ")
    + QStringLiteral(" sysobjects d ") + QStringLiteral(" left join sysproperties f on d.id=f.id and f.smallid=0 ")
    + QStringLiteral(" where  d.xtype='U' and  d.name<>'dtproperties'");

// Later form: each object is paired with its table-level extended property (minor_id 0), whose
// value becomes COMMENTS.
const QString kTablesSql2005 = QStringLiteral(
    "select a.name  AS TABLE_NAME, isnull(b.value,a.name) as COMMENTS  from sys.objects a, sys.extended_properties b "
    "where a.object_id = b.major_id   and b.minor_id = 0");

// Column rows for the table bound at the placeholder. The aliases are the keys the reader looks
// up: a 'Y' flag when the column is in a primary-key index, the name, a description falling back
// to the name, the type, the precision, nullability and the default text.
const QString kColumnsSql2000 =
    QStringLiteral("SELECT ")
    + QStringLiteral("  主键= case when exists(Select 1 FROM sysobjects where xtype='PK' and parent_obj=a.id and name in (")
    + QStringLiteral("        SELECT name FROM sysindexes Where indid in(")
    + QStringLiteral("        SELECT indid FROM sysindexkeys Where id = a.id AND colid=a.colid))) then 'Y' else '' end,")
    + QStringLiteral("  字段名= a.name,") + QStringLiteral("  备注= isnull(g.[value],a.name),")
    + QStringLiteral("  数据类型= b.name,") + QStringLiteral("  长度= COLUMNPROPERTY(a.id,a.name,'PRECISION'),")
    + QStringLiteral("  允许空值=a.isnullable,") + QStringLiteral("  缺省值= isnull(e.text,'') ") + QStringLiteral("FROM ")
    + QStringLiteral("  syscolumns a") + QStringLiteral("  left join systypes b on a.xusertype=b.xusertype")
    + QStringLiteral("  inner join sysobjects d on a.id=d.id  and d.xtype='U' and  d.name<>'dtproperties'")
    + QStringLiteral("  left join syscomments e on a.cdefault=e.id")
    + QStringLiteral("  left join sysproperties g on a.id=g.id and a.colid=g.smallid")
    + QStringLiteral("  left join sysproperties f on d.id=f.id and f.smallid=0") + QStringLiteral("  WHERE d.name=?");

// Same aliases as the 2000 form. Descriptions come from sys.extended_properties named
// MS_Description, and rows are ordered by colorder.
const QString kColumnsSql2005 = QStringLiteral(
    "  SELECT   主键=case   when   exists(SELECT   1   FROM   sysobjects   where   xtype='PK'   and   name   in   (  "
    "SELECT   name   FROM   sysindexes   WHERE   indid   in(  SELECT   indid   FROM   sysindexkeys   WHERE   id   =   "
    "a.id   AND   colid=a.colid  )))   then   'Y'   else   ''   end,  字段名=a.name,  备注= isnull(g.[value],a.name),  "
    "数据类型= b.name,  长度= COLUMNPROPERTY(a.id,a.name,'PRECISION'),  允许空值=a.isnullable,  缺省值= "
    "isnull(e.text,'')   FROM   syscolumns   a  left   join   systypes   b   on   a.xtype=b.xusertype  inner   join   "
    "sysobjects   d   on   a.id=d.id     and   d.xtype='U'   and     d.name<>'dtproperties'  left   join   "
    "syscomments   e   on   a.cdefault=e.id  left   join   sys.extended_properties g   on   a.id=g.major_id   and   "
    "a.colid=g.minor_id and g.name='MS_Description'  left   join   sys.extended_properties h   on   a.id=h.major_id   "
    "and   a.colid=h.minor_id and h.name='MS_ColumnNote'  left   join   sys.extended_properties f   on   "
    "d.id=f.major_id   and   f.minor_id   =0  where d.name = ?  order   by   a.id,a.colorder");

} // namespace

QString sqlServerVersion(QueryRunner &runner)
{
    const Result<QueryRows> rows = runner.run(QStringLiteral("SELECT @@Version "));
    // Any failure or empty result yields an empty text. That is not kVersion2000, so callers run
    // the later statements.
    if (!rows || rows->rows.isEmpty() || rows->rows.first().isEmpty())
        return {};
    const QString version = rows->rows.first().first().toString();
    // The first 26 characters are compared with the exact 2000 banner prefix, including its two
    // spaces. Any other banner counts as the later form.
    return version.left(26) == QLatin1String("Microsoft SQL Server  2000") ? kVersion2000 : kVersion2005;
}

Result<DBTableInfos> listSqlServerTables(QueryRunner &runner)
{
    // The version is queried on every call, so each listing costs two statements.
    const QString sql = sqlServerVersion(runner) == kVersion2000 ? kTablesSql2000 : kTablesSql2005;
    const Result<QueryRows> rows = runner.run(sql);
    if (!rows)
        return ResultError(rows.error());
    DBTableInfos tables;
    tables.reserve(rows->rows.size());
    for (int r = 0; r < rows->rows.size(); ++r) {
        DBTableInfo t;
        t.name = rows->text(r, QStringLiteral("TABLE_NAME"));
        t.description = readerfields::commentOrName(rows->text(r, QStringLiteral("COMMENTS")), t.name);
        tables.append(t);
    }
    return tables;
}

Result<DBFieldInfos> readSqlServerColumns(QueryRunner &runner, const QString &tableName)
{
    const QString sql = sqlServerVersion(runner) == kVersion2000 ? kColumnsSql2000 : kColumnsSql2005;
    const Result<QueryRows> rows = runner.run(sql, {tableName});
    if (!rows)
        return ResultError(rows.error());
    DBFieldInfos fields;
    fields.reserve(rows->rows.size());
    for (int r = 0; r < rows->rows.size(); ++r) {
        DBFieldInfo f;
        // The name is upper-cased before it serves as the description fallback and goes into
        // columnLength's message.
        f.name = rows->text(r, QStringLiteral("字段名")).toUpper();
        f.description = readerfields::commentOrName(rows->text(r, QStringLiteral("备注")), f.name);
        f.type = rows->text(r, QStringLiteral("数据类型"));
        // One failing length makes the whole read fail instead of returning a partial list.
        const Result<int> length = readerfields::columnLength(rows->value(r, QStringLiteral("长度")), tableName, f.name);
        if (!length)
            return ResultError(length.error());
        f.length = *length;
        f.isKey = rows->text(r, QStringLiteral("主键")) == QLatin1String("Y");
        // isnullable comes as 1 or 0, and only the text "1" allows nulls.
        f.canNull = rows->text(r, QStringLiteral("允许空值")) == QLatin1String("1");
        f.defaultValue = rows->text(r, QStringLiteral("缺省值"));
        // The order is the 1-based row position, which follows colorder in the later query.
        f.order = r + 1;
        fields.append(f);
    }
    return fields;
}

} // namespace livedb
