/*
 * Reads the tables and columns of the MySQL or MariaDB connection's current database from
 * information_schema into catalog records. One statement builder serves both a single table, whose
 * name is bound to a '?', and the whole database. ColumnFields finds the result's field positions
 * once, so that fieldFrom can turn each row into a DBFieldInfo. A column's order is its place
 * among its table's rows, which the statement sorts by table and ordinal position.
 */
#include "livedb/nativereaders.h"
#include "livedb/readerrows.h"

namespace livedb {

namespace {

// The connection's database; the primary key's columns come from its index
// named PRIMARY (COLUMN_KEY would also call a unique key PRI when there is no
// primary key).
QString columnsStatement(bool oneTable)
{
    // The LEFT JOIN keeps every column. A primary-key column matches exactly one STATISTICS row of
    // the PRIMARY index, so IS_KEY is 1 and no column is doubled.
    return QStringLiteral(
               "SELECT c.TABLE_NAME, c.COLUMN_NAME, c.COLUMN_COMMENT, c.DATA_TYPE, c.CHARACTER_MAXIMUM_LENGTH, "
               "c.NUMERIC_PRECISION, c.NUMERIC_SCALE, c.IS_NULLABLE, c.COLUMN_DEFAULT, "
               "CASE WHEN k.COLUMN_NAME IS NULL THEN 0 ELSE 1 END AS IS_KEY "
               "FROM information_schema.COLUMNS c "
               "LEFT JOIN information_schema.STATISTICS k ON k.TABLE_SCHEMA = c.TABLE_SCHEMA "
               "AND k.TABLE_NAME = c.TABLE_NAME AND k.COLUMN_NAME = c.COLUMN_NAME AND k.INDEX_NAME = 'PRIMARY' "
               "WHERE c.TABLE_SCHEMA = DATABASE()")
        + (oneTable ? QStringLiteral(" AND c.TABLE_NAME = ?") : QString())
        + QStringLiteral(" ORDER BY c.TABLE_NAME, c.ORDINAL_POSITION");
}

// Positions of the statement's fields, looked up once per result rather than once per row.
struct ColumnFields {
    explicit ColumnFields(const QueryRows &r)
        : name(r.fieldIndex(QStringLiteral("COLUMN_NAME")))
        , comment(r.fieldIndex(QStringLiteral("COLUMN_COMMENT")))
        , type(r.fieldIndex(QStringLiteral("DATA_TYPE")))
        , charLength(r.fieldIndex(QStringLiteral("CHARACTER_MAXIMUM_LENGTH")))
        , precision(r.fieldIndex(QStringLiteral("NUMERIC_PRECISION")))
        , scale(r.fieldIndex(QStringLiteral("NUMERIC_SCALE")))
        , nullable(r.fieldIndex(QStringLiteral("IS_NULLABLE")))
        , defaultValue(r.fieldIndex(QStringLiteral("COLUMN_DEFAULT")))
        , isKey(r.fieldIndex(QStringLiteral("IS_KEY")))
    {
    }
    int name, comment, type, charLength, precision, scale, nullable, defaultValue, isKey;
};

// MariaDB writes a default as SQL: a text in quotes, and "NULL" for none;
// MySQL gives the value itself. Both read as the value.
QString defaultText(const QVariant &v)
{
    // Example: MariaDB's "'it''s'" reads as "it's", its "NULL" reads as empty, and a null value
    // reads as empty.
    if (v.isNull())
        return QString();
    QString s = v.toString();
    if (s == QLatin1String("NULL"))
        return QString();
    // Only a text of at least two characters that both starts and ends with a quote is unwrapped,
    // so a lone "'" stays as it is.
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\'')))
        s = s.mid(1, s.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    return s;
}

DBFieldInfo fieldFrom(const QVariantList &row, const ColumnFields &c, int order)
{
    DBFieldInfo f;
    f.name = row.value(c.name).toString();
    f.description = rows::describe(row.value(c.comment).toString(), f.name);
    f.type = row.value(c.type).toString();
    const QVariant charLength = row.value(c.charLength);
    // A character column's length is its maximum length. A numeric column gives its precision as
    // both length and precision, plus its scale. A column with neither, such as a date, sets none
    // of these.
    if (!charLength.isNull()) {
        f.length = rows::toInt(charLength);
    } else if (!row.value(c.precision).isNull()) {
        f.length = f.precision = rows::toInt(row.value(c.precision));
        f.scale = rows::toInt(row.value(c.scale));
    }
    // IS_NULLABLE is "YES" or "NO", compared without regard to case.
    f.canNull = row.value(c.nullable).toString().compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    f.defaultValue = defaultText(row.value(c.defaultValue));
    f.isKey = rows::toInt(row.value(c.isKey)) != 0;
    f.order = order;
    return f;
}

} // namespace

Result<DBTableInfos> listMySqlTables(QueryRunner &runner)
{
    const Result<QueryRows> r = runner.run(
        QStringLiteral("SELECT TABLE_NAME, TABLE_COMMENT FROM information_schema.TABLES "
                       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"));
    if (!r)
        return ResultError(r.error());
    DBTableInfos out;
    out.reserve(r->rows.size());
    const int name = r->fieldIndex(QStringLiteral("TABLE_NAME")), comment = r->fieldIndex(QStringLiteral("TABLE_COMMENT"));
    for (const QVariantList &row : r->rows) {
        const QString n = row.value(name).toString();
        out.append({n, rows::describe(row.value(comment).toString(), n)});
    }
    // A list that has tables returns at once; only an empty list pays for the extra query.
    if (out.isEmpty()) {
        // No database chosen reads as an empty list otherwise.
        const Result<QueryRows> db = runner.run(QStringLiteral("SELECT DATABASE()"));
        // DATABASE() is NULL when the connection has no database, and then the empty list becomes
        // an error that tells how to write the connection string. If this query fails, the empty
        // list stands.
        if (db && !db->rows.isEmpty() && db->rows.first().value(0).isNull())
            return ResultError(QStringLiteral("连接串没有指定数据库：请写成 mysql://用户@主机:端口/数据库。"));
    }
    return out;
}

Result<DBFieldInfos> readMySqlColumns(QueryRunner &runner, const QString &table)
{
    const Result<QueryRows> r = runner.run(columnsStatement(true), {table});
    if (!r)
        return ResultError(r.error());
    DBFieldInfos out;
    out.reserve(r->rows.size());
    const ColumnFields fields(*r);
    // i + 1 numbers the columns from 1 in the order the statement sorts them.
    for (int i = 0; i < r->rows.size(); ++i)
        out.append(fieldFrom(r->rows.at(i), fields, i + 1));
    return out;
}

Result<ColumnsByTable> readMySqlSchemaColumns(QueryRunner &runner)
{
    const Result<QueryRows> r = runner.run(columnsStatement(false));
    if (!r)
        return ResultError(r.error());
    ColumnsByTable out;
    const int tableField = r->fieldIndex(QStringLiteral("TABLE_NAME"));
    const ColumnFields fields(*r);
    for (const QVariantList &row : r->rows) {
        // operator[] creates a table's list on its first row. Since rows come sorted by table and
        // position, the list's size plus 1 is the column's place: a table's third row gets order
        // 3.
        DBFieldInfos &cols = out[row.value(tableField).toString()];
        cols.append(fieldFrom(row, fields, int(cols.size()) + 1));
    }
    return out;
}

} // namespace livedb
