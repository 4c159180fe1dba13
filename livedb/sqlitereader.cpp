#include "livedb/nativereaders.h"
#include "livedb/readerrows.h"

#include <QRegularExpression>

namespace livedb {

namespace {

// The underscore is escaped because in LIKE a bare _ matches any one character; with ESCAPE, only
// names that begin with the literal "sqlite_" are left out.
const QString kTables = QStringLiteral("type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");

struct ColumnFields {
    // Positions are looked up by name, so rows from the single-table query and from the joined
    // query, whose columns are laid out differently, decode the same way.
    explicit ColumnFields(const QueryRows &r)
        : name(r.fieldIndex(QStringLiteral("name")))
        , type(r.fieldIndex(QStringLiteral("type")))
        , notNull(r.fieldIndex(QStringLiteral("notnull")))
        , defaultValue(r.fieldIndex(QStringLiteral("dflt_value")))
        , pk(r.fieldIndex(QStringLiteral("pk")))
    {
    }
    int name, type, notNull, defaultValue, pk;
};

DBFieldInfo fieldFrom(const QVariantList &row, const ColumnFields &c, int order)
{
    DBFieldInfo f;
    f.name = row.value(c.name).toString();
    f.description = f.name;
    // Example: "NUMERIC(10,2)" gives type NUMERIC, length and precision 10 and scale 2; "TEXT"
    // keeps the defaults.
    const DeclaredType t = parseDeclaredType(row.value(c.type).toString());
    f.type = t.name;
    f.length = t.length;
    if (t.hasScale) {
        f.precision = t.length;
        f.scale = t.scale;
    }
    // notnull is 1 for a NOT NULL column. pk is 0 outside the key and the column's 1-based place
    // in the key otherwise.
    f.canNull = rows::toInt(row.value(c.notNull)) == 0;
    f.defaultValue = row.value(c.defaultValue).toString();
    f.isKey = rows::toInt(row.value(c.pk)) > 0;
    f.order = order;
    return f;
}

} // namespace

DeclaredType parseDeclaredType(const QString &declared)
{
    // Group 1 takes the name lazily, so blanks before the parenthesis stay out of it. Group 2 is
    // the length and group 3 the optional scale, both signed.
    static const QRegularExpression re(QStringLiteral("^\\s*(.*?)\\s*\\(\\s*([+-]?\\d+)\\s*(?:,\\s*([+-]?\\d+)\\s*)?\\)\\s*$"));
    DeclaredType t;
    const QRegularExpressionMatch m = re.match(declared);
    if (!m.hasMatch()) {
        t.name = declared.trimmed();
        return t;
    }
    t.name = m.captured(1);
    t.length = m.captured(2).toInt();
    t.hasLength = true;
    if (m.capturedLength(3) > 0) {
        t.scale = m.captured(3).toInt();
        t.hasScale = true;
    }
    return t;
}

Result<DBTableInfos> listSqliteTables(QueryRunner &runner)
{
    const Result<QueryRows> r = runner.run(QStringLiteral("SELECT name FROM sqlite_master WHERE ") + kTables
                                           + QStringLiteral(" ORDER BY name"));
    if (!r)
        return ResultError(r.error());
    DBTableInfos out;
    out.reserve(r->rows.size());
    for (const QVariantList &row : r->rows)
        out.append({row.value(0).toString(), row.value(0).toString()});
    return out;
}

Result<DBFieldInfos> readSqliteColumns(QueryRunner &runner, const QString &table)
{
    const Result<QueryRows> r = runner.run(
        QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"), {table});
    if (!r)
        return ResultError(r.error());
    DBFieldInfos out;
    const ColumnFields fields(*r);
    for (int i = 0; i < r->rows.size(); ++i)
        out.append(fieldFrom(r->rows.at(i), fields, i + 1));
    return out;
}

Result<ColumnsByTable> readSqliteSchemaColumns(QueryRunner &runner)
{
    // kTables is reused with m. in front of its name, because both sides of the join have a name
    // column.
    const Result<QueryRows> r = runner.run(
        QStringLiteral("SELECT m.name AS table_name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk "
                       "FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.")
        + QString(kTables).replace(QLatin1String("name NOT LIKE"), QLatin1String("m.name NOT LIKE"))
        + QStringLiteral(" ORDER BY m.name, p.cid"));
    if (!r)
        return ResultError(r.error());
    ColumnsByTable out;
    const int tableField = r->fieldIndex(QStringLiteral("table_name"));
    const ColumnFields fields(*r);
    for (const QVariantList &row : r->rows) {
        // operator[] creates an empty list for a new table. Since rows arrive sorted by table and
        // cid, the order restarts at 1 for each table.
        DBFieldInfos &cols = out[row.value(tableField).toString()];
        cols.append(fieldFrom(row, fields, int(cols.size()) + 1));
    }
    return out;
}

} // namespace livedb
