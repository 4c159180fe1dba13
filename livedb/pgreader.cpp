/*
 * Reads the tables and columns of one PostgreSQL schema straight from pg_catalog. The schema comes
 * from the caller or from current_schema(). The column statement depends on the server version,
 * which is read first. That statement has no ORDER BY, so rows are gathered per table with their
 * attnum, and putInOrder sorts them and numbers each table's columns from 1. fieldFrom turns a
 * column's base type and type modifier into length, precision and scale as information_schema
 * would report them.
 */
#include "livedb/nativereaders.h"
#include "livedb/readerrows.h"

#include <QPair>

#include <algorithm>

namespace livedb {

namespace {

// A table of the schema: ordinary and partitioned tables, not the partitions
// themselves (their columns are the parent's).
const QString kTableFilter = QStringLiteral(
    "n.nspname = ? AND c.relkind IN ('r', 'p') AND NOT c.relispartition");

// One row per column, with the type's base (a domain's underlying type) and
// modifier, from which the length, precision and scale come as
// information_schema computes them. The comment is col_description()'s, read
// by a join, and a default is deparsed without opening its table (which is
// what makes deparsing slow) except for a generated column's expression,
// which names other columns; servers before 12 have no generated columns.
QString columnsStatement(bool oneTable, int serverVersion)
{
    // Only servers from 12 (version 120000) have attgenerated, so the older statement passes 0 for
    // every default.
    const QString defaultRelation = serverVersion >= 120000
        ? QStringLiteral("CASE WHEN a.attgenerated <> '' THEN d.adrelid ELSE 0 END")
        : QStringLiteral("0");
    // The '?' of kTableFilter takes the schema, and for one table the next '?' takes the table
    // name, in that order.
    return QStringLiteral(
               "SELECT c.relname AS table_name, a.attnum AS position, a.attname AS column_name, "
               "ds.description AS comments, "
               "format_type(a.atttypid, NULL) AS data_type, "
               "CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END AS base_type, "
               "CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END AS type_mod, "
               "a.attnotnull AS not_null, "
               "pg_get_expr(d.adbin, %1) AS default_value, "
               "COALESCE(a.attnum = ANY (pk.conkey), false) AS is_key "
               "FROM pg_catalog.pg_attribute a "
               "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
               "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
               "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
               "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
               "LEFT JOIN pg_catalog.pg_constraint pk ON pk.conrelid = c.oid AND pk.contype = 'p' "
               "LEFT JOIN pg_catalog.pg_description ds ON ds.objoid = a.attrelid "
               "AND ds.classoid = 'pg_catalog.pg_class'::regclass AND ds.objsubid = a.attnum "
               "WHERE ")
               .arg(defaultRelation)
        + kTableFilter
        + (oneTable ? QStringLiteral(" AND c.relname = ?") : QString())
        + QStringLiteral(" AND a.attnum > 0 AND NOT a.attisdropped");
}

// The server's version number (150004 for 15.4).
Result<int> serverVersion(QueryRunner &runner)
{
    const Result<QueryRows> r = runner.run(QStringLiteral("SELECT current_setting('server_version_num')"));
    if (!r)
        return ResultError(r.error());
    // An empty result reads as 0, which picks the statement for servers before 12. The text
    // "150004" converts with toInt.
    return r->rows.isEmpty() ? 0 : r->rows.first().value(0).toInt();
}

// The columns of each table in their order in the table (the statement has
// no ORDER BY: sorting here is cheaper than on the server).
void putInOrder(QHash<QString, QList<QPair<int, DBFieldInfo>>> &byTable, ColumnsByTable *out)
{
    for (auto it = byTable.begin(); it != byTable.end(); ++it) {
        auto &cols = it.value();
        // Columns sort by attnum, and the numbering then closes the gaps that dropped columns
        // leave: attnums 1, 3 and 4 give orders 1, 2 and 3.
        std::sort(cols.begin(), cols.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        DBFieldInfos &fields = (*out)[it.key()];
        fields.reserve(cols.size());
        for (auto &c : cols) {
            c.second.order = int(fields.size()) + 1;
            fields.append(std::move(c.second));
        }
    }
}

// Type oids of the built-in types whose length or precision information_schema reports.
enum : int { Int8 = 20, Int2 = 21, Int4 = 23, Float4 = 700, Float8 = 701, BpChar = 1042, VarChar = 1043,
             Bit = 1560, VarBit = 1562, Numeric = 1700 };

// Positions of the statement's fields, found once per result.
struct ColumnFields {
    explicit ColumnFields(const QueryRows &r)
        : name(r.fieldIndex(QStringLiteral("column_name")))
        , comments(r.fieldIndex(QStringLiteral("comments")))
        , type(r.fieldIndex(QStringLiteral("data_type")))
        , base(r.fieldIndex(QStringLiteral("base_type")))
        , mod(r.fieldIndex(QStringLiteral("type_mod")))
        , notNull(r.fieldIndex(QStringLiteral("not_null")))
        , defaultValue(r.fieldIndex(QStringLiteral("default_value")))
        , isKey(r.fieldIndex(QStringLiteral("is_key")))
        , position(r.fieldIndex(QStringLiteral("position")))
        , table(r.fieldIndex(QStringLiteral("table_name")))
    {
    }
    int name, comments, type, base, mod, notNull, defaultValue, isKey, position, table;
};

DBFieldInfo fieldFrom(const QVariantList &row, const ColumnFields &c, int order)
{
    DBFieldInfo f;
    f.name = row.value(c.name).toString();
    f.description = rows::describe(row.value(c.comments).toString(), f.name);
    f.type = row.value(c.type).toString();
    const int base = rows::toInt(row.value(c.base));
    const int mod = rows::toInt(row.value(c.mod));
    // For a domain, base is its underlying type with the domain's modifier, so a domain over
    // VARCHAR(20) reads like VARCHAR(20). Any type not listed leaves length, precision and scale
    // unset.
    switch (base) {
    case BpChar:
    case VarChar:
        // A character modifier is the length plus 4: VARCHAR(20) has 24 and reads as 20, and -1
        // (no length given) reads as 0.
        f.length = mod >= 0 ? mod - 4 : 0;
        break;
    case Bit:
    case VarBit:
        f.length = mod >= 0 ? mod : 0;
        break;
    case Int2:
        // Integer and float sizes are counted in bits, like information_schema's binary precision:
        // SMALLINT is 16, REAL 24 and DOUBLE PRECISION 53.
        f.length = f.precision = 16;
        break;
    case Int4:
        f.length = f.precision = 32;
        break;
    case Int8:
        f.length = f.precision = 64;
        break;
    case Float4:
        f.length = f.precision = 24;
        break;
    case Float8:
        f.length = f.precision = 53;
        break;
    case Numeric:
        if (mod >= 0) {
            // The modifier packs precision and scale above 4. NUMERIC(10,2) has (10 << 16 | 2) + 4
            // = 655366, so 655362 >> 16 gives 10 and 655362 & 0xffff gives 2. A NUMERIC without
            // precision (-1) leaves both unset.
            f.length = f.precision = ((mod - 4) >> 16) & 0xffff;
            f.scale = (mod - 4) & 0xffff;
        }
        break;
    default:
        break;
    }
    // not_null is true when the column refuses nulls.
    f.canNull = !row.value(c.notNull).toBool();
    f.defaultValue = row.value(c.defaultValue).toString();
    // is_key is false when the table has no primary key, because COALESCE turns the null
    // comparison into false.
    f.isKey = row.value(c.isKey).toBool();
    f.order = order;
    return f;
}

} // namespace

Result<QString> postgresSchema(QueryRunner &runner, const QString &schema)
{
    // A schema given by the caller is used as it is, without a check that it exists. A missing
    // schema then reads as no tables.
    if (!schema.isEmpty())
        return schema;
    // The first schema of the search path that exists.
    const Result<QueryRows> r = runner.run(QStringLiteral("SELECT current_schema() AS schema_name"));
    if (!r)
        return ResultError(r.error());
    const QString name = r->rows.isEmpty() ? QString() : r->rows.first().value(0).toString();
    // current_schema() is null when no schema of the search path exists, and that reads as an
    // empty text here.
    if (name.isEmpty())
        return ResultError(QStringLiteral("搜索路径(search_path)中没有存在的模式：请在连接串中用 ?schema=… 指定模式。"));
    return name;
}

Result<DBTableInfos> listPostgresTables(QueryRunner &runner, const QString &schema)
{
    const Result<QString> s = postgresSchema(runner, schema);
    if (!s)
        return ResultError(s.error());
    const Result<QueryRows> r = runner.run(
        QStringLiteral("SELECT c.relname AS table_name, obj_description(c.oid, 'pg_class') AS comments "
                       "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE ")
            + kTableFilter + QStringLiteral(" ORDER BY c.relname"),
        {*s});
    if (!r)
        return ResultError(r.error());
    DBTableInfos out;
    out.reserve(r->rows.size());
    const int name = r->fieldIndex(QStringLiteral("table_name")), comments = r->fieldIndex(QStringLiteral("comments"));
    for (const QVariantList &row : r->rows) {
        const QString n = row.value(name).toString();
        out.append({n, rows::describe(row.value(comments).toString(), n)});
    }
    return out;
}

Result<DBFieldInfos> readPostgresColumns(QueryRunner &runner, const QString &schema, const QString &table)
{
    const Result<QString> s = postgresSchema(runner, schema);
    if (!s)
        return ResultError(s.error());
    const Result<int> version = serverVersion(runner);
    if (!version)
        return ResultError(version.error());
    // The bound values follow the statement's placeholders: the schema first, then the table.
    const Result<QueryRows> r = runner.run(columnsStatement(true, *version), {*s, table});
    if (!r)
        return ResultError(r.error());
    QHash<QString, QList<QPair<int, DBFieldInfo>>> byTable;
    const ColumnFields fields(*r);
    for (const QVariantList &row : r->rows)
        byTable[table].append({row.value(fields.position).toInt(), fieldFrom(row, fields, 0)});
    ColumnsByTable out;
    putInOrder(byTable, &out);
    // A table that is not found, or that has no columns, gives an empty list rather than an error.
    return out.value(table);
}

Result<ColumnsByTable> readPostgresSchemaColumns(QueryRunner &runner, const QString &schema)
{
    const Result<QString> s = postgresSchema(runner, schema);
    if (!s)
        return ResultError(s.error());
    const Result<int> version = serverVersion(runner);
    if (!version)
        return ResultError(version.error());
    const Result<QueryRows> r = runner.run(columnsStatement(false, *version), {*s});
    if (!r)
        return ResultError(r.error());
    QHash<QString, QList<QPair<int, DBFieldInfo>>> byTable;
    const ColumnFields fields(*r);
    // A table's rows mostly come together: its list is looked up again only when the table changes.
    QString table;
    QList<QPair<int, DBFieldInfo>> *columns = nullptr;
    for (const QVariantList &row : r->rows) {
        QString name = row.value(fields.table).toString();
        // A pointer into byTable stays usable while no new key is inserted. Each insert reassigns
        // the pointer at once, so it never points at a list that moved.
        if (!columns || name != table) {
            columns = &byTable[name];
            table = std::move(name);
        }
        columns->append({row.value(fields.position).toInt(), fieldFrom(row, fields, 0)});
    }
    ColumnsByTable out;
    out.reserve(byTable.size());
    putInOrder(byTable, &out);
    return out;
}

} // namespace livedb
