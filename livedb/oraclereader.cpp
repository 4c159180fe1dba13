// Oracle: tables and columns from the connected user's data-dictionary views.
// The table name goes into the statements as a bound value, so a name with a
// quote in it, or one in lower case, is read under exactly that name.
#include "livedb/readerfields.h"
#include "livedb/windbreaders.h"

#include <QStringList>

namespace livedb {

namespace {

const QString kTablesSql = QStringLiteral(
    "select DISTINCT(TABLE_NAME) AS TABLE_NAME,COMMENTS from user_tab_comments where TABLE_TYPE='TABLE'");

const QString kColumnsSql =
    QStringLiteral("select    A.column_name 字段名,A.data_type 数据类型,A.data_length 长度,A.data_precision ")
    + QStringLiteral(" 整数位,    A.Data_Scale 小数位,A.nullable 允许空值,A.Data_default 缺省值,B.comments ")
    + QStringLiteral(" 备注 from  user_tab_columns A,user_col_comments B where a.COLUMN_NAME=b.column_name and    "
                     "A.Table_Name = B.Table_Name and A.Table_Name=?");

const QString kKeyColumnsSql = QStringLiteral(
    "SELECT DISTINCT(A.COLUMN_NAME) as COLUMN_NAME FROM DBA_IND_COLUMNS A,user_constraints B WHERE "
    "a.index_name=b.CONSTRAINT_NAME and b.table_name=? and b.CONSTRAINT_TYPE='P' and a.INDEX_OWNER=b.OWNER");

// Whether Oracle reads the name unquoted as this very name: a letter A-Z, then
// A-Z, digits, '_', '$' or '#'. Any other name (lower case, blanks, quotes,
// letters of other scripts) only means itself between double quotes.
bool isPlainOracleName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = c >= u'A' && c <= u'Z';
        const bool other = (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

// A table or view name as the statement writes it; an owner-qualified name
// ("OWNER.TABLE") keeps its dot and each part is quoted on its own.
QString oracleObjectName(const QString &name)
{
    QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() > 2)
        parts = {name};
    for (QString &part : parts)
        if (!isPlainOracleName(part))
            part = QLatin1Char('"') + part.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return parts.join(QLatin1Char('.'));
}

} // namespace

Result<DBTableInfos> listOracleTables(QueryRunner &runner)
{
    const Result<QueryRows> rows = runner.run(kTablesSql);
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

Result<DBFieldInfos> readOracleColumns(QueryRunner &runner, const QString &tableName)
{
    const Result<QueryRows> rows = runner.run(kColumnsSql, {tableName});
    if (!rows)
        return ResultError(rows.error());
    DBFieldInfos fields;
    fields.reserve(rows->rows.size());
    for (int r = 0; r < rows->rows.size(); ++r) {
        DBFieldInfo f;
        f.name = rows->text(r, QStringLiteral("字段名"));
        f.description = readerfields::commentOrName(rows->text(r, QStringLiteral("备注")), f.name);
        f.type = rows->text(r, QStringLiteral("数据类型"));
        const Result<int> length = readerfields::columnLength(rows->value(r, QStringLiteral("长度")), tableName, f.name);
        if (!length)
            return ResultError(length.error());
        f.length = *length;
        f.canNull = rows->text(r, QStringLiteral("允许空值")) == QLatin1String("Y");
        f.defaultValue = rows->text(r, QStringLiteral("缺省值"));
        f.precision = readerfields::intOrZero(rows->value(r, QStringLiteral("整数位")));
        f.scale = readerfields::intOrZero(rows->value(r, QStringLiteral("小数位")));
        f.order = r + 1;
        fields.append(f);
    }

    // Primary-key membership; the null flag stays as the dictionary says.
    const Result<QueryRows> keys = runner.run(kKeyColumnsSql, {tableName});
    if (!keys)
        return ResultError(keys.error());
    for (int r = 0; r < keys->rows.size(); ++r) {
        const QString keyColumn = keys->text(r, QStringLiteral("COLUMN_NAME")).toUpper();
        for (DBFieldInfo &f : fields)
            if (f.name.toUpper() == keyColumn)
                f.isKey = true;
    }
    return fields;
}

bool canSelectFrom(QueryRunner &runner, const QString &name)
{
    const Result<QueryRows> rows =
        runner.run(QStringLiteral("select 1 as a from ") + oracleObjectName(name) + QStringLiteral(" where rownum<=1"));
    if (!rows)
        return false;
    if (rows->rows.isEmpty())
        return true;
    return rows->text(0, QStringLiteral("a")).trimmed() == QLatin1String("1");
}

} // namespace livedb
