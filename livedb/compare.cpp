/*
 * Compares the column definitions a data dictionary keeps in its TABLE_FIELDS catalog with those
 * of a live database, table by table, and describes each difference as a comment line, optionally
 * followed by ALTER statements in the database's own dialect. compareTables drives the job: a
 * DatabaseSide reads the database's columns (a whole schema at once where the family allows), the
 * dictionary's columns come either per table or for the whole model in one query, and compareTable
 * turns each pair into a TableComparison. Which side is the standard comes from the options, and
 * statements are only produced when the dictionary is the standard. The collected CompareOutcome
 * is then rendered as an HTML page by comparisonReport, encoded and saved by
 * writeComparisonReport, or flattened into tab-separated lines by comparisonText.
 */
#include "livedb/compare.h"

#include "app/Unit_app.h"
#include "common/PubUtils.h"
#include "common/htmlsanitize.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/livesession.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

#include <sqlite3.h>

namespace livedb {

namespace {

// compareTable ends every result line with this and comparisonText splits results on it, so the
// two must stay the same.
const QString kCrLf = QStringLiteral("\r\n");

// The families whose statements differ.
enum class Dialect { None, Oracle, SqlServer, Access, MySql, Postgres, Sqlite };

// Surrounding blanks and letter case are ignored, so " sql server " gives SqlServer; any other
// name gives None, which compareTables rejects and addSql and modifySql answer with empty text.
Dialect dialectOf(const QString &dbType)
{
    const QString t = dbType.trimmed().toUpper();
    if (t == QLatin1String("ORACLE"))
        return Dialect::Oracle;
    if (t == QLatin1String("SQL SERVER"))
        return Dialect::SqlServer;
    if (t == QLatin1String("ACCESS"))
        return Dialect::Access;
    if (t == QLatin1String("MYSQL"))
        return Dialect::MySql;
    if (t == QLatin1String("POSTGRESQL"))
        return Dialect::Postgres;
    if (t == QLatin1String("SQLITE"))
        return Dialect::Sqlite;
    return Dialect::None;
}

// Oracle and SQL Server compare lengths by the rules their readers were made
// for: every type but NUMBER, DATE and MONEY by its length. The other
// families report a length for types whose name already says it (an integer's
// bits or digits), so there only the types sized by a length are compared by
// it, and only when the standard gives one.
bool comparesEveryLength(Dialect d) { return d == Dialect::Oracle || d == Dialect::SqlServer; }

// Callers pass the type already upper-cased; "numeric" in lower case would not match.
bool isNumericType(const QString &upperType)
{
    return upperType == QLatin1String("NUMBER") || upperType == QLatin1String("NUMERIC")
        || upperType == QLatin1String("DECIMAL") || upperType == QLatin1String("DEC");
}

// Types whose declaration carries a length in parentheses.
bool isSizedType(const QString &upperType)
{
    // Names are matched whole, so a type must be stripped of any "(n)" first, as
    // DictionaryColumns::build does for the dictionary side.
    static const QSet<QString> sized{
        QStringLiteral("CHAR"),      QStringLiteral("VARCHAR"),           QStringLiteral("VARCHAR2"),
        QStringLiteral("NCHAR"),     QStringLiteral("NVARCHAR"),          QStringLiteral("NVARCHAR2"),
        QStringLiteral("CHARACTER"), QStringLiteral("CHARACTER VARYING"), QStringLiteral("BPCHAR"),
        QStringLiteral("BINARY"),    QStringLiteral("VARBINARY"),         QStringLiteral("BIT"),
        QStringLiteral("BIT VARYING"), QStringLiteral("VARBIT"),          QStringLiteral("RAW"),
    };
    return sized.contains(upperType);
}

// Text types without a length limit a sized text fits in.
bool isUnboundedText(const QString &upperType)
{
    // narrows treats a change into one of these from any character or unbounded text type as
    // losing nothing.
    static const QSet<QString> unbounded{QStringLiteral("TEXT"),     QStringLiteral("CLOB"),  QStringLiteral("NCLOB"),
                                         QStringLiteral("LONGTEXT"), QStringLiteral("MEDIUMTEXT"), QStringLiteral("NTEXT"),
                                         QStringLiteral("MEMO")};
    return unbounded.contains(upperType);
}

// The width rank of an integer type; 0 for any other type.
int integerRank(const QString &upperType)
{
    // Names of the same width share a rank: INT, INTEGER and INT4 are all 4, so narrows finds INT4
    // to INTEGER not narrowing, while BIGINT (5) to INT (4) is.
    static const QHash<QString, int> ranks{
        {QStringLiteral("TINYINT"), 1}, {QStringLiteral("SMALLINT"), 2}, {QStringLiteral("INT2"), 2},
        {QStringLiteral("MEDIUMINT"), 3}, {QStringLiteral("INT"), 4}, {QStringLiteral("INTEGER"), 4},
        {QStringLiteral("INT4"), 4}, {QStringLiteral("BIGINT"), 5}, {QStringLiteral("INT8"), 5},
    };
    return ranks.value(upperType, 0);
}

bool isCharType(const QString &upperType)
{
    // A substring test, so VARCHAR2, NCHAR, BPCHAR and CHARACTER VARYING all count as character
    // types.
    return upperType.contains(QLatin1String("CHAR")) || upperType == QLatin1String("CHARACTER");
}

// Reserved words that name a column often enough to matter; quoting them is
// always right, leaving one unquoted breaks the statement.
bool isReservedWord(const QString &name)
{
    // The set holds upper-case words and the lookup upper-cases the name, so "Order" and "order"
    // both count as reserved.
    static const QSet<QString> words{
        QStringLiteral("ALL"),     QStringLiteral("AND"),     QStringLiteral("AS"),       QStringLiteral("ASC"),
        QStringLiteral("BETWEEN"), QStringLiteral("BY"),      QStringLiteral("CASE"),     QStringLiteral("CHECK"),
        QStringLiteral("COLUMN"),  QStringLiteral("CONSTRAINT"), QStringLiteral("CREATE"), QStringLiteral("DEFAULT"),
        QStringLiteral("DELETE"),  QStringLiteral("DESC"),    QStringLiteral("DISTINCT"), QStringLiteral("DROP"),
        QStringLiteral("ELSE"),    QStringLiteral("END"),     QStringLiteral("FOR"),      QStringLiteral("FOREIGN"),
        QStringLiteral("FROM"),    QStringLiteral("GROUP"),   QStringLiteral("HAVING"),   QStringLiteral("IN"),
        QStringLiteral("INDEX"),   QStringLiteral("INSERT"),  QStringLiteral("INTO"),     QStringLiteral("IS"),
        QStringLiteral("JOIN"),    QStringLiteral("KEY"),     QStringLiteral("LIKE"),     QStringLiteral("LIMIT"),
        QStringLiteral("NOT"),     QStringLiteral("NULL"),    QStringLiteral("OFFSET"),   QStringLiteral("ON"),
        QStringLiteral("OR"),      QStringLiteral("ORDER"),   QStringLiteral("PRIMARY"),  QStringLiteral("REFERENCES"),
        QStringLiteral("SELECT"),  QStringLiteral("SET"),     QStringLiteral("TABLE"),    QStringLiteral("THEN"),
        QStringLiteral("TO"),      QStringLiteral("UNION"),   QStringLiteral("UNIQUE"),   QStringLiteral("UPDATE"),
        QStringLiteral("USER"),    QStringLiteral("USING"),   QStringLiteral("VALUES"),   QStringLiteral("WHEN"),
        QStringLiteral("WHERE"),   QStringLiteral("WITH"),
    };
    return words.contains(name.toUpper());
}

// Every pattern used with this is anchored at both ends, so the whole name must fit it.
bool matchesPattern(const QString &name, const QRegularExpression &re) { return re.match(name).hasMatch(); }

// The closing character inside the name is doubled before wrapping: with brackets, a]b becomes
// [a]]b]; with double quotes, a"b becomes "a""b".
QString quoted(const QString &name, QChar open, QChar close)
{
    QString s = name;
    s.replace(close, QString(close) + close);
    return open + s + close;
}

// A text as an SQL literal.
QString literal(const QString &text)
{
    // Single quotes are doubled, so O'Neil becomes 'O''Neil'.
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The type as a statement declares it: the length of a sized type, the
// precision and scale of a numeric one.
QString declaredType(const DBFieldInfo &c)
{
    // The type keeps its stored letter case; the name is only upper-cased for the tests.
    const QString upper = c.type.toUpper();
    // Example: VARCHAR with length 40 gives VARCHAR(40); with length 0 it stays a bare VARCHAR.
    if (isSizedType(upper) && c.length > 0)
        return c.type + QLatin1Char('(') + QString::number(c.length) + QLatin1Char(')');
    // NUMERIC with precision 10 and scale 2 gives NUMERIC(10,2); with both zero the bare name is
    // left to mean an unbounded number.
    if (isNumericType(upper) && (c.precision != 0 || c.scale != 0))
        return c.type + QLatin1Char('(') + QString::number(c.precision) + QLatin1Char(',') + QString::number(c.scale)
            + QLatin1Char(')');
    return c.type;
}

// Oracle's statement as the original program writes it: the length of the
// three character types, the precision and scale of NUMBER, and a blank before
// the semicolon after any other type.
QString oracleColumnSql(const DBFieldInfo &s, const QString &table, const QString &keyword)
{
    // Table and column are upper-cased before ddlName, so names of letters, digits, _, $ and #
    // stay unquoted; the keyword carries its own blanks, e.g. "alter table T modify NAME
    // VARCHAR2(30);".
    const QString head = QStringLiteral("alter table ") + ddlName(QStringLiteral("ORACLE"), table.toUpper()) + keyword
        + ddlName(QStringLiteral("ORACLE"), s.name.toUpper()) + QLatin1Char(' ') + s.type;
    const QString t = s.type.toUpper();
    // The length is written as it stands for these three types, whatever its value.
    if (t == QLatin1String("VARCHAR2") || t == QLatin1String("VARCHAR") || t == QLatin1String("CHAR"))
        return head + QLatin1Char('(') + QString::number(s.length) + QStringLiteral(");");
    if (t == QLatin1String("NUMBER")) {
        if (s.precision != 0 || s.scale != 0)
            return head + QLatin1Char('(') + QString::number(s.precision) + QLatin1Char(',') + QString::number(s.scale)
                + QStringLiteral(");");
        return head + QLatin1Char(';');
    }
    // Any other type ends with a blank before the semicolon, e.g. "alter table T add D DATE ;".
    return head + QStringLiteral(" ;");
}

// A MySQL default as a statement writes it: numbers, NULL and expressions as
// they are, any other text as a literal.
QString mysqlDefault(const QString &value)
{
    // Only a sign, digits and an optional fraction count as a number: "1e5" and ".5" fail the test
    // and are written as quoted text.
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
    const QString upper = value.toUpper();
    // A trailing ')' passes function calls such as now() through, and a value already in single
    // quotes is kept so it is not quoted twice.
    if (matchesPattern(value, number) || upper == QLatin1String("NULL") || upper.startsWith(QLatin1String("CURRENT_TIMESTAMP"))
        || value.endsWith(QLatin1Char(')')) || (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))
        return value;
    return literal(value);
}

// The statements that drop the table's primary key and add the standard's.
QStringList keySql(Dialect d, const QString &dbType, const QString &table, const QStringList &keyColumns, bool hasKey)
{
    // Table and key columns go through ddlName once here, so every statement below uses the same
    // quoted forms.
    const QString t = ddlName(dbType, table);
    QStringList cols;
    for (const QString &c : keyColumns)
        cols << ddlName(dbType, c);
    QStringList out;
    switch (d) {
    case Dialect::Postgres:
        // Without an existing key nothing is dropped and only the ADD below is written.
        if (hasKey)
            // The key's constraint has a name of its own; look it up where the statement runs.
            out << QStringLiteral("DO $$DECLARE k name; BEGIN SELECT conname INTO k FROM pg_constraint WHERE conrelid = ")
                       + literal(t) + QStringLiteral("::regclass AND contype = 'p'; IF k IS NOT NULL THEN EXECUTE format("
                                                     "'ALTER TABLE %s DROP CONSTRAINT %I', ")
                       + literal(t) + QStringLiteral("::regclass, k); END IF; END$$;");
        break;
    case Dialect::MySql:
        if (hasKey)
            out << QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" DROP PRIMARY KEY;");
        break;
    case Dialect::SqlServer:
        if (hasKey)
            out << QStringLiteral("DECLARE @pk sysname = (SELECT name FROM sys.key_constraints WHERE type = 'PK' AND "
                                  "parent_object_id = OBJECT_ID(N")
                       + literal(t) + QStringLiteral(")); IF @pk IS NOT NULL EXEC(N'ALTER TABLE ")
                       + QString(t).replace(QLatin1Char('\''), QLatin1String("''"))
                       + QStringLiteral(" DROP CONSTRAINT ' + QUOTENAME(@pk));");
        break;
    case Dialect::Access:
    case Dialect::Sqlite:
        // These families get only a comment line: the return skips the ADD PRIMARY KEY step below.
        return {QStringLiteral("--主键只能在重建表时修改")};
    default:
        return {};
    }
    // An empty key list, when the standard has no key, leaves only the drop statement.
    if (!cols.isEmpty())
        out << QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" ADD PRIMARY KEY (") + cols.join(QStringLiteral(", "))
                + QStringLiteral(");");
    return out;
}

// The catalog's fields the comparison reads, not the descriptions and checks it has no use for.
const QString kDictionaryFields = QStringLiteral(
    "select TABLE_NAME,FIELD_NAME,DATA_TYPE,DATA_LENGTH,IS_PKEY,CAN_NULL,F_DEFAULT_VALUE,FILED_MEMO,FIELD_ORDER,"
    "INT_COUNT,DECIMAL_COUNT from TABLE_FIELDS ");

// The dictionary side's column from a catalog row.
struct DictionaryColumns {
    // Positions are looked up by field name in the executed query's record, so the select list's
    // order does not matter on this path.
    explicit DictionaryColumns(const QSqlRecord &r)
        : table(r.indexOf(QStringLiteral("TABLE_NAME"))), name(r.indexOf(QStringLiteral("FIELD_NAME"))),
          type(r.indexOf(QStringLiteral("DATA_TYPE"))), length(r.indexOf(QStringLiteral("DATA_LENGTH"))),
          key(r.indexOf(QStringLiteral("IS_PKEY"))), canNull(r.indexOf(QStringLiteral("CAN_NULL"))),
          defaultValue(r.indexOf(QStringLiteral("F_DEFAULT_VALUE"))), memo(r.indexOf(QStringLiteral("FILED_MEMO"))),
          order(r.indexOf(QStringLiteral("FIELD_ORDER"))), precision(r.indexOf(QStringLiteral("INT_COUNT"))),
          scale(r.indexOf(QStringLiteral("DECIMAL_COUNT")))
    {
    }

    // The fields at their places in kDictionaryFields.
    DictionaryColumns()
        : table(0), name(1), type(2), length(3), key(4), canNull(5), defaultValue(6), memo(7), order(8), precision(9),
          scale(10)
    {
    }
    // Field positions in a row, not values; each is handed to the text callable in build.
    int table, name, type, length, key, canNull, defaultValue, memo, order, precision, scale;

    // The QSqlQuery path: each field is read through its QVariant and turned into text.
    DBFieldInfo read(const QSqlQuery &q) const
    {
        return build([&q](int i) { return q.value(i).toString(); });
    }

    // A row from a field's text by its place.
    template <typename Text>
    DBFieldInfo build(const Text &text) const
    {
        // Text is any callable from a field position to that field's text, so the QSqlQuery and
        // native SQLite readers share this one conversion.
        DBFieldInfo f;
        f.name = text(name);
        // The description equals the name here, so a dictionary column never counts as carrying a
        // description of its own.
        f.description = f.name;
        QString t = text(type).toUpper();
        // A type stored as "varchar2(30)" becomes "VARCHAR2"; the length comes from DATA_LENGTH
        // instead of the parentheses.
        const qsizetype paren = t.indexOf(QLatin1Char('('));
        if (paren >= 0)
            t.truncate(paren);
        f.type = t;
        f.length = toIntDefault(text(length), 0);
        // Only a value read as exactly 1 sets isKey or canNull; any other value leaves them false.
        f.isKey = toIntDefault(text(key), 0) == 1;
        f.canNull = toIntDefault(text(canNull), 0) == 1;
        f.defaultValue = text(defaultValue);
        f.memo = text(memo);
        f.order = toIntDefault(text(order), 0);
        f.precision = toIntDefault(text(precision), 0);
        f.scale = toIntDefault(text(scale), 0);
        return f;
    }
};

// The message carries the driver's own error text after the fixed prefix.
ResultError catalogFailure(const QSqlQuery &q)
{
    return ResultError(QStringLiteral("读取数据字典失败：") + q.lastError().text());
}

// The data source is named by its key in the message, followed by the reason.
ResultError sourceFailure(LiveSession &session, const QString &why)
{
    return ResultError(QStringLiteral("数据源“%1”校对失败：%2").arg(session.source().key, why));
}

// A name looked up among the database's: the very name first, then one that
// differs in letter case only (the dictionary keeps names upper-cased).
template <typename Map>
typename Map::const_iterator findName(const Map &map, const QHash<QString, QString> &byUpper, const QString &name)
{
    // The exact name wins first, so a database holding both "orders" and "ORDERS" gives the exact
    // one; otherwise "ORDERS" from the dictionary finds "orders" through byUpper.
    auto it = map.constFind(name);
    if (it != map.constEnd())
        return it;
    const QString real = byUpper.value(name.toUpper());
    // QHash::value gives a null string for a missing key, which tells "not found" apart from any
    // real name.
    return real.isNull() ? map.constEnd() : map.constFind(real);
}

} // namespace

// A name stays bare only when it fits the family's unquoted form and is not reserved: PostgreSQL
// wants lower case, so "OrderId" becomes "\"OrderId\""; Oracle wants upper case, and the reserved
// "ORDER" is quoted too.
QString ddlName(const QString &dbType, const QString &name)
{
    static const QRegularExpression oracle(QStringLiteral("^[A-Z][A-Z0-9_$#]*$"));
    static const QRegularExpression postgres(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    switch (dialectOf(dbType)) {
    case Dialect::Oracle:
        // Oracle and PostgreSQL quote with double quotes, MySQL with backquotes, SQL Server and
        // Access with brackets.
        return matchesPattern(name, oracle) && !isReservedWord(name) ? name : quoted(name, u'"', u'"');
    case Dialect::Postgres:
        return matchesPattern(name, postgres) && !isReservedWord(name) ? name : quoted(name, u'"', u'"');
    case Dialect::MySql:
        return matchesPattern(name, plain) && !isReservedWord(name) ? name : quoted(name, u'`', u'`');
    case Dialect::SqlServer:
    case Dialect::Access:
        return matchesPattern(name, plain) && !isReservedWord(name) ? name : quoted(name, u'[', u']');
    case Dialect::Sqlite:
    case Dialect::None:
        break;
    }
    // SQLite and unknown families share the mixed-case pattern and double quotes.
    return matchesPattern(name, plain) && !isReservedWord(name) ? name : quoted(name, u'"', u'"');
}

// Tells whether changing current into column may lose data; compareTable uses it to move a
// statement into the group written last under a warning.
bool narrows(const DBFieldInfo &column, const DBFieldInfo &current)
{
    const QString to = column.type.toUpper(), from = current.type.toUpper();
    if (to != from) {
        const int toRank = integerRank(to), fromRank = integerRank(from);
        // Two integer types compare by rank only, e.g. BIGINT to SMALLINT narrows, SMALLINT to INT
        // does not.
        if (toRank > 0 && fromRank > 0)
            return toRank < fromRank;
        // Any character or unbounded text going into unbounded text keeps every value.
        if (isUnboundedText(to) && (isCharType(from) || isUnboundedText(from)))
            return false;
        // Between two numeric names a target precision of 0 means unbounded and never narrows; a
        // bounded target narrows an unbounded current, or one with more digits or scale, e.g.
        // NUMERIC(10,2) to DECIMAL(8,2).
        if (isNumericType(to) && isNumericType(from))
            return column.precision != 0
                && (column.precision < current.precision || column.scale < current.scale || current.precision == 0);
        // Any other change of type counts as possibly losing data.
        return true;
    }
    if (isNumericType(to)) {
        if (column.precision == 0 && column.scale == 0)
            return false; // unbounded
        // Integer digits are checked too: current (10,2) to target (10,4) keeps precision but
        // leaves 6 integer digits instead of 8, so it narrows.
        return current.precision == 0 || column.precision < current.precision || column.scale < current.scale
            || column.precision - column.scale < current.precision - current.scale;
    }
    // A target length of 0 never narrows; a positive one narrows an unsized current or a longer
    // one, e.g. VARCHAR 50 to 30.
    return column.length > 0 && (current.length == 0 || column.length < current.length);
}

// s is the standard's column and current the database's; the column name comes from current, so
// the database's letter case is kept.
QString modifySql(const DBFieldInfo &s, const DBFieldInfo &current, const QString &table, const QString &dbType)
{
    const Dialect d = dialectOf(dbType);
    const QString t = ddlName(dbType, table);
    const QString c = ddlName(dbType, current.name);
    // Only the PostgreSQL statement uses this, to add a USING cast.
    const bool typeChanged = s.type.compare(current.type, Qt::CaseInsensitive) != 0;
    switch (d) {
    case Dialect::Oracle:
        // Oracle writes s's and the given table's names upper-cased, not the database's own
        // spelling.
        return oracleColumnSql(s, table, QStringLiteral(" modify "));
    case Dialect::Postgres:
        // With a changed type the USING cast converts values without an implicit cast, e.g. "ALTER
        // TABLE t ALTER COLUMN c TYPE INTEGER USING c::INTEGER;".
        return QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" ALTER COLUMN ") + c + QStringLiteral(" TYPE ")
            + declaredType(s) + (typeChanged ? QStringLiteral(" USING ") + c + QStringLiteral("::") + declaredType(s) : QString())
            + QLatin1Char(';');
    case Dialect::MySql: {
        // MODIFY redefines the whole column: what the database has besides
        // the type (nullability, default, comment) is written again.
        QString sql = QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" MODIFY COLUMN ") + c + QLatin1Char(' ')
            + declaredType(s);
        // A column the database keeps NOT NULL would otherwise become nullable.
        if (!current.canNull)
            sql += QStringLiteral(" NOT NULL");
        // The database's default is kept, written through mysqlDefault so text gets quoted and
        // expressions do not.
        if (!current.defaultValue.isEmpty())
            sql += QStringLiteral(" DEFAULT ") + mysqlDefault(current.defaultValue);
        // A description differing from the name is kept as the column's COMMENT.
        if (current.description != current.name && !current.description.isEmpty())
            sql += QStringLiteral(" COMMENT ") + literal(current.description);
        return sql + QLatin1Char(';');
    }
    case Dialect::SqlServer:
        // ALTER COLUMN makes a column nullable unless it says otherwise.
        return QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" ALTER COLUMN ") + c + QLatin1Char(' ') + declaredType(s)
            + (current.canNull ? QStringLiteral(" NULL;") : QStringLiteral(" NOT NULL;"));
    case Dialect::Access:
        // Access gets the type only, with no nullability clause.
        return QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" ALTER COLUMN ") + c + QLatin1Char(' ') + declaredType(s)
            + QLatin1Char(';');
    case Dialect::Sqlite:
        // Starts with "--", so it reaches the output as a comment line naming the table and the
        // wanted declaration, never as a runnable statement.
        return QStringLiteral("--SQLite不能修改已有字段的类型,请重建表") + t + QStringLiteral("后改为 ") + c + QLatin1Char(' ')
            + declaredType(s);
    case Dialect::None:
        break;
    }
    return QString();
}

// lowerCaseNames lower-cases only the column, not the table; no nullability, default or key is
// written for the new column.
QString addSql(const DBFieldInfo &s, const QString &table, const QString &dbType, bool lowerCaseNames)
{
    const Dialect d = dialectOf(dbType);
    if (d == Dialect::Oracle)
        return oracleColumnSql(s, table, QStringLiteral(" add "));
    if (d == Dialect::None)
        return QString();
    const QString t = ddlName(dbType, table);
    const QString c = ddlName(dbType, lowerCaseNames ? s.name.toLower() : s.name);
    // SQL Server takes ADD without COLUMN, e.g. "ALTER TABLE t ADD c INT;"; the others, "ALTER
    // TABLE t ADD COLUMN c INT;".
    const QString keyword = d == Dialect::SqlServer ? QStringLiteral(" ADD ") : QStringLiteral(" ADD COLUMN ");
    return QStringLiteral("ALTER TABLE ") + t + keyword + c + QLatin1Char(' ') + declaredType(s) + QLatin1Char(';');
}

// S is the standard and C the compared side; the result is a block of comment lines describing how
// C differs, with statements changing C to match S when the dictionary is the standard.
TableComparison compareTable(const DBFieldInfos &S, const DBFieldInfos &C, const QString &table,
                             const CompareOptions &options, const QString &databaseTable)
{
    const Dialect d = dialectOf(options.dbType);
    const bool dictionaryStandard = options.standard == CompareStandard::Dictionary;
    // Statements and drops both change the database, so they are only produced when the dictionary
    // is the standard.
    const bool sql = options.fixSql && dictionaryStandard;
    const bool drop = options.dropColumns && dictionaryStandard;
    // The name the database uses, which may differ in letter case from the dictionary's; empty
    // falls back to the dictionary's name.
    const QString dbTable = databaseTable.isEmpty() ? table : databaseTable;
    // A new column follows the database's habit: lower-case names where every
    // column it has is in lower case.
    const bool lowerCase = d != Dialect::Oracle && !C.isEmpty()
        && std::all_of(C.begin(), C.end(), [](const DBFieldInfo &c) { return c.name == c.name.toLower(); });

    QStringList lines;
    // Kept apart from lines and appended after a warning line at the end, so risky statements come
    // last.
    QStringList losing; // statements that can lose data, written last
    // Becomes ColumnDifferences on any column difference, KeyOnly when only the key differs,
    // TableMissing at the end when one side is empty and nothing else was reported.
    int diffClass = NoDifference;
    bool pkSame = true;
    QStringList pkList;          // the standard's key, as the report names it
    QStringList pkDatabaseNames; // the same columns as the database names them
    // A statement goes to losing when narrows says so, otherwise into lines right after its note.
    auto addStatement = [&](const QString &statement, bool losesData) {
        if (losesData)
            losing << statement;
        else
            lines << statement;
    };

    // Names are matched without regard to letter case; each side's names are
    // upper-cased once here rather than for every pair compared.
    QStringList upperC;
    upperC.reserve(C.size());
    for (const DBFieldInfo &c : C)
        upperC << c.name.toUpper();

    for (const DBFieldInfo &s : S) {
        const QString N = s.name;
        const QString upperN = N.toUpper();
        bool matched = false;
        QString databaseName;
        // Every C column with the same upper-cased name is compared, so two such columns each give
        // their own notes.
        for (qsizetype ci = 0; ci < C.size(); ++ci) {
            if (upperC.at(ci) != upperN)
                continue;
            const DBFieldInfo &c = C.at(ci);
            matched = true;
            databaseName = c.name;
            const QString typeS = s.type.toUpper();
            const bool typesDiffer = typeS != c.type.toUpper();
            if (typesDiffer) {
                // The note reads database type, then the standard's type; it is written whether or
                // not statements are produced.
                lines << QStringLiteral("--") + N + QStringLiteral("字段类型不一致:") + c.type + QStringLiteral("->") + s.type;
                if (sql)
                    addStatement(modifySql(s, c, dbTable, options.dbType), narrows(s, c));
                diffClass = ColumnDifferences;
            } else if (isNumericType(typeS) && (typeS == QLatin1String("NUMBER") || !comparesEveryLength(d))) {
                if (s.precision != c.precision || s.scale != c.scale) {
                    lines << QStringLiteral("--") + N + QStringLiteral("字段长度不一致:") + QString::number(c.precision)
                            + QLatin1Char(',') + QString::number(c.scale) + QStringLiteral("->") + QString::number(s.precision)
                            + QLatin1Char(',') + QString::number(s.scale);
                    if (sql)
                        addStatement(modifySql(s, c, dbTable, options.dbType), narrows(s, c));
                    diffClass = ColumnDifferences;
                }
            } else if (comparesEveryLength(d)) {
                if (typeS != QLatin1String("NUMBER") && typeS != QLatin1String("DATE") && typeS != QLatin1String("MONEY")
                    && s.length != c.length) {
                    // With SQL Server and a standard length of 0 the note is left out, but the
                    // statement and the difference class still follow.
                    if (!(d == Dialect::SqlServer && s.length == 0))
                        lines << QStringLiteral("--") + N + QStringLiteral("字段长度不一致:") + QString::number(c.length)
                                + QStringLiteral("->") + QString::number(s.length);
                    if (sql)
                        addStatement(modifySql(s, c, dbTable, options.dbType), narrows(s, c));
                    diffClass = ColumnDifferences;
                }
            } else if (isSizedType(typeS) && s.length > 0 && s.length != c.length) {
                lines << QStringLiteral("--") + N + QStringLiteral("字段长度不一致:") + QString::number(c.length)
                        + QStringLiteral("->") + QString::number(s.length);
                if (sql)
                    addStatement(modifySql(s, c, dbTable, options.dbType), narrows(s, c));
                diffClass = ColumnDifferences;
            }
            // Any column in both sides that is key on only one of them makes the keys differ.
            if (s.isKey != c.isKey)
                pkSame = false;
        }
        // With C empty the whole table is missing; that is reported at the end instead of column
        // by column.
        if (!matched && !C.isEmpty()) {
            lines << QStringLiteral("--缺少字段") + N;
            if (sql)
                lines << addSql(s, dbTable, options.dbType, lowerCase);
            diffClass = ColumnDifferences;
            // The key needs a column the other side lacks.
            if (s.isKey)
                pkSame = false;
            // The name addSql gives the new column, so a key statement below refers to it as it
            // will exist.
            databaseName = lowerCase ? N.toLower() : N;
        }
        // Keys are gathered in S's order, which gives the column order of the ADD PRIMARY KEY.
        if (s.isKey) {
            pkList << N;
            pkDatabaseNames << databaseName;
        }
    }

    // Surplus columns of the compared side.
    QList<const DBFieldInfo *> surplus;
    // With S empty the standard has no such table; that is left to the missing-table note, not
    // listed column by column.
    if (!S.isEmpty()) {
        QSet<QString> standardNames;
        standardNames.reserve(S.size());
        for (const DBFieldInfo &s : S)
            standardNames.insert(s.name.toUpper());
        for (qsizetype ci = 0; ci < C.size(); ++ci) {
            const DBFieldInfo &c = C.at(ci);
            if (standardNames.contains(upperC.at(ci)))
                continue;
            surplus << &c;
            if (c.isKey)
                pkSame = false; // a key column the standard does not have
        }
    }

    // Nothing is said about the key when the compared side has no columns at all.
    if (!pkSame && !C.isEmpty()) {
        lines << QStringLiteral("--主键不一致,主键应该为:")
                + (pkList.isEmpty() ? QStringLiteral("没有主键") : pkList.join(QLatin1Char(',')));
        if (diffClass == NoDifference)
            diffClass = KeyOnly;
        // Oracle's result keeps the original program's form, which has no key statements.
        if (sql && d != Dialect::Oracle) {
            // Whether the database has any key decides if a drop statement is written before the
            // new key.
            const bool hasKey = std::any_of(C.begin(), C.end(), [](const DBFieldInfo &c) { return c.isKey; });
            lines << keySql(d, options.dbType, dbTable, pkDatabaseNames, hasKey);
        }
    }

    // Surplus notes come after the key note; their drop statements only go into the data-losing
    // group.
    for (const DBFieldInfo *c : surplus) {
        lines << QStringLiteral("--需要删除字段") + c->name;
        if (drop) {
            // Oracle uses the dictionary's table name upper-cased, not dbTable, and upper-cases
            // the column.
            if (d == Dialect::Oracle)
                losing << QStringLiteral("alter table ") + ddlName(options.dbType, table.toUpper()) + QStringLiteral(" drop column ")
                        + ddlName(options.dbType, c->name.toUpper()) + QLatin1Char(';');
            else if (d != Dialect::None)
                losing << QStringLiteral("ALTER TABLE ") + ddlName(options.dbType, dbTable) + QStringLiteral(" DROP COLUMN ")
                        + ddlName(options.dbType, c->name) + QLatin1Char(';');
        }
        diffClass = ColumnDifferences;
    }

    // The warning line is only written when there is something after it.
    if (!losing.isEmpty()) {
        lines << QStringLiteral("--以下语句可能丢失数据(删除字段或缩小类型、长度),请确认后再执行:");
        lines << losing;
    }

    TableComparison out;
    // An empty side only marks the table missing when nothing else was reported.
    if (lines.isEmpty()) {
        if (S.isEmpty()) {
            lines << QStringLiteral("--表不存在");
            diffClass = TableMissing;
        }
        if (C.isEmpty()) {
            lines << QStringLiteral("--表不存在");
            diffClass = TableMissing;
        }
    }
    // Every line, the last included, ends with CRLF.
    for (const QString &line : std::as_const(lines))
        out.result += line + kCrLf;
    out.diffClass = diffClass;
    return out;
}

// ---- the dictionary side -------------------------------------------------------------------

Result<DBFieldInfos> loadDictionaryColumns(const QSqlDatabase &catalog, const QString &modelId, const QString &tableName)
{
    // Forward-only, as rows are read once; key columns come first, then FIELD_ORDER, and
    // compareTable reports in this order when the dictionary is the standard.
    QSqlQuery q(catalog);
    q.setForwardOnly(true);
    q.prepare(kDictionaryFields + QStringLiteral("WHERE PDM_ID=? AND TABLE_NAME=? order by IS_PKEY DESC,FIELD_ORDER ASC"));
    q.addBindValue(modelId);
    q.addBindValue(tableName);
    if (!q.exec())
        return catalogFailure(q);
    // The record is taken after exec, so the field positions are known before the first row is
    // read.
    const DictionaryColumns fields(q.record());
    DBFieldInfos out;
    while (q.next())
        out.append(fields.read(q));
    return out;
}

namespace {

// A model's columns gathered table by table: the rows come ordered by table,
// so each table's columns are collected and then filed under its name once.
class ModelColumnsByTable {
public:
    // A new group starts when the table name changes or none is open; the first row has no open
    // group, so it always starts one.
    void add(QString table, DBFieldInfo column)
    {
        if (table != m_table || m_columns.isEmpty()) {
            file();
            m_table = std::move(table);
        }
        m_columns.append(std::move(column));
    }
    // Files the last open group; call it once, since the result is moved out.
    QHash<QString, DBFieldInfos> take()
    {
        file();
        return std::move(m_out);
    }

private:
    // Appending to the table's entry means rows of a table that arrive apart still end under one
    // name, in their order.
    void file()
    {
        if (!m_columns.isEmpty())
            m_out[m_table].append(std::move(m_columns));
        // Reset explicitly so the next group starts empty whatever the move left behind.
        m_columns = DBFieldInfos();
    }
    QHash<QString, DBFieldInfos> m_out;
    QString m_table;
    DBFieldInfos m_columns;
};

// A field of the current row as the Qt SQLite driver gives it as text: NULL
// as a null string, numbers written out, text and blobs as UTF-8.
QString nativeText(sqlite3_stmt *stmt, int i)
{
    // Mirrors what the QSqlQuery path would produce, so both readers give the same text to
    // DictionaryColumns::build.
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i)).toString();
    default: {
        // The text is fetched before the byte count, so the count is that of the UTF-8 form just
        // read.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
    }
    }
}

// The model's columns read on the catalog connection's own SQLite handle: a
// model has tens of thousands of them, and the driver's conversion of every
// field to a variant is most of the reading's cost. No value when the
// connection is not SQLite's.
std::optional<Result<QHash<QString, DBFieldInfos>>> loadModelColumnsNative(const QSqlDatabase &catalog,
                                                                           const QString &modelId)
{
    // Only Qt's SQLite driver hands out a "sqlite3*" handle; any other driver returns no value and
    // loadModelColumns falls back to QSqlQuery.
    const QVariant h = catalog.driver() ? catalog.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return std::nullopt;
    // The variant holds the pointer itself, so its data is read as a pointer to a pointer.
    sqlite3 *db = *static_cast<sqlite3 *const *>(h.data());
    if (!db)
        return std::nullopt;
    const QByteArray sql =
        (kDictionaryFields + QStringLiteral("WHERE PDM_ID=? order by TABLE_NAME,IS_PKEY DESC,FIELD_ORDER ASC")).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    auto failure = [&] {
        return ResultError(QStringLiteral("读取数据字典失败：") + QString::fromUtf8(sqlite3_errmsg(db)));
    };
    // A failed prepare may leave stmt null; finalizing null does nothing.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return failure();
    }
    // From here on the statement is finalized on every return, the error returns included.
    struct Finalize {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    const QByteArray id = modelId.toUtf8();
    // SQLITE_STATIC does not copy the bytes, so id must stay alive while the steps run below.
    if (sqlite3_bind_text(stmt, 1, id.constData(), int(id.size()), SQLITE_STATIC) != SQLITE_OK)
        return failure();
    // The default positions follow the select list's order, since no QSqlRecord is at hand on this
    // path.
    const DictionaryColumns fields;
    ModelColumnsByTable out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out.add(nativeText(stmt, fields.table), fields.build([stmt](int i) { return nativeText(stmt, i); }));
    // Any end but SQLITE_DONE counts as failure, reported with SQLite's message for the
    // connection.
    if (rc != SQLITE_DONE)
        return failure();
    return out.take();
}

} // namespace

// Both paths group the rows under TABLE_NAME exactly as the catalog spells it, and compareTables
// looks tables up by that exact name.
Result<QHash<QString, DBFieldInfos>> loadModelColumns(const QSqlDatabase &catalog, const QString &modelId)
{
    // The native reader's own error, when it ran and failed, is returned as it is, without trying
    // the driver path.
    if (auto native = loadModelColumnsNative(catalog, modelId))
        return std::move(*native);
    QSqlQuery q(catalog);
    q.setForwardOnly(true);
    q.prepare(kDictionaryFields + QStringLiteral("WHERE PDM_ID=? order by TABLE_NAME,IS_PKEY DESC,FIELD_ORDER ASC"));
    q.addBindValue(modelId);
    if (!q.exec())
        return catalogFailure(q);
    const DictionaryColumns fields(q.record());
    ModelColumnsByTable out;
    while (q.next())
        out.add(q.value(fields.table).toString(), fields.read(q));
    return out.take();
}

// ---- the job -------------------------------------------------------------------------------

QString compareStatus(int k, int n, const QString &table)
{
    // For example k 3, n 40 and ORDERS give "3/40", a fixed word, then the table name.
    return QString::number(k) + QLatin1Char('/') + QString::number(n) + QStringLiteral(" 校对 ") + table;
}

namespace {

// The database side of the tables, read once: a whole schema in one statement
// where the family can, the table list once for Access, and table by table
// (under the dictionary's own name, as the original program reads them) for
// Oracle and SQL Server.
class DatabaseSide {
public:
    // Keeps a reference to the session, which must outlive this object.
    DatabaseSide(LiveSession &session, Dialect dialect) : m_session(session), m_dialect(dialect) {}

    // Must be called before columns; for Oracle and SQL Server it reads nothing and each table is
    // read later on its own.
    Result<void> prepare()
    {
        if (readsAllColumnsAtOnce(m_session.dbType())) {
            Result<QHash<QString, DBFieldInfos>> all = readSchemaColumns(m_session);
            if (!all)
                return ResultError(all.error());
            m_schema = std::move(*all);
            for (auto it = m_schema.constBegin(); it != m_schema.constEnd(); ++it)
                m_byUpper.insert(it.key().toUpper(), it.key());
            m_bulk = true;
        } else if (m_dialect == Dialect::Access) {
            const Result<DBTableInfos> tables = listTables(m_session);
            if (!tables)
                return ResultError(tables.error());
            for (const DBTableInfo &t : *tables) {
                m_tables.insert(t.name, t.name);
                m_byUpper.insert(t.name.toUpper(), t.name);
            }
        }
        return resultOk();
    }

    // The table's columns and its name in the database; no columns when it is not there.
    Result<QPair<DBFieldInfos, QString>> columns(const QString &table)
    {
        // A table absent from the schema gives an empty column list, which compareTable reports as
        // a missing table.
        if (m_bulk) {
            const auto it = findName(m_schema, m_byUpper, table);
            if (it == m_schema.constEnd())
                return QPair<DBFieldInfos, QString>{};
            return QPair<DBFieldInfos, QString>{it.value(), it.key()};
        }
        // Outside Access the table is read under the requested name unchanged.
        QString name = table;
        if (m_dialect == Dialect::Access) {
            const auto it = findName(m_tables, m_byUpper, table);
            if (it == m_tables.constEnd())
                return QPair<DBFieldInfos, QString>{};
            name = it.value();
        }
        // One database read per table in this path, errors passed through as they are.
        Result<DBFieldInfos> cols = readColumns(m_session, name);
        if (!cols)
            return ResultError(cols.error());
        return QPair<DBFieldInfos, QString>{std::move(*cols), name};
    }

private:
    LiveSession &m_session;
    Dialect m_dialect;
    bool m_bulk = false;
    QHash<QString, DBFieldInfos> m_schema;
    QHash<QString, QString> m_tables;
    QHash<QString, QString> m_byUpper;
};

// The database's tables that no caption names, in name order.
Result<QStringList> missingTables(LiveSession &session, Dialect dialect, const QStringList &captions)
{
    // Oracle's list comes sorted by the database; the others are sorted here without regard to
    // letter case.
    QStringList names;
    if (dialect == Dialect::Oracle) {
        const Result<QueryRows> rows = session.runner().run(
            QStringLiteral("select distinct(table_name) from tabs order by table_name"));
        if (!rows)
            return ResultError(rows.error());
        for (const QVariantList &row : rows->rows)
            names << row.value(0).toString();
    } else {
        const Result<DBTableInfos> tables = listTables(session);
        if (!tables)
            return ResultError(tables.error());
        for (const DBTableInfo &t : *tables)
            names << t.name;
        std::sort(names.begin(), names.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    }
    // Captions are compared upper-cased, so a table named "orders" counts as known when a caption
    // says ORDERS.
    QSet<QString> known;
    for (const QString &c : captions)
        known.insert(c.toUpper());
    QStringList out;
    for (const QString &n : std::as_const(names))
        if (!known.contains(n.toUpper()))
            out << n;
    return out;
}

} // namespace

// Fails outright on an unsupported family, on cancellation or on any read error; differences
// already gathered are then dropped.
Result<CompareOutcome> compareTables(const QSqlDatabase &catalog, LiveSession &session, const CompareRequest &request)
{
    const Dialect dialect = dialectOf(session.dbType());
    if (dialect == Dialect::None)
        return ResultError(QStringLiteral("目前只支持Access,SQL SERVER,Oracle,MySQL,PostgreSQL和SQLite数据库的字典校对!"));
    const QString stopped = QStringLiteral("校对已取消。");
    // No cancel flag means the job cannot be cancelled.
    auto cancelled = [&] { return request.cancel && request.cancel->load(); };

    DatabaseSide database(session, dialect);
    if (const Result<void> ready = database.prepare(); !ready)
        return sourceFailure(session, ready.error());

    // The dictionary side: a model's worth of columns in one query when many tables are compared.
    const int n = int(request.tables.size());
    // At 20 or more tables the whole model's columns are read in one query; below it each table is
    // read on its own.
    constexpr int kManyTables = 20;
    QHash<QString, DBFieldInfos> modelColumns;
    if (n >= kManyTables) {
        Result<QHash<QString, DBFieldInfos>> all = loadModelColumns(catalog, request.modelId);
        if (!all)
            return ResultError(all.error());
        modelColumns = std::move(*all);
    }

    CompareOutcome outcome;
    for (int k = 0; k < n; ++k) {
        if (cancelled())
            return ResultError(stopped);
        const QString &table = request.tables.at(k);
        if (request.progress)
            request.progress(k + 1, n, table);
        const Result<QPair<DBFieldInfos, QString>> databaseColumns = database.columns(table);
        if (!databaseColumns)
            return sourceFailure(session, databaseColumns.error());
        DBFieldInfos dictionaryColumns;
        if (n >= kManyTables) {
            // The lookup is by exact name; a table the model lacks gives an empty list.
            dictionaryColumns = modelColumns.value(table);
        } else {
            Result<DBFieldInfos> cols = loadDictionaryColumns(catalog, request.modelId, table);
            if (!cols)
                return ResultError(cols.error());
            dictionaryColumns = std::move(*cols);
        }
        const bool dictionaryStandard = request.options.standard == CompareStandard::Dictionary;
        // The standard goes first: the dictionary's columns or the database's, as the options
        // choose.
        const TableComparison c = compareTable(dictionaryStandard ? dictionaryColumns : databaseColumns->first,
                                               dictionaryStandard ? databaseColumns->first : dictionaryColumns, table,
                                               request.options, databaseColumns->second);
        // Only differing tables are kept in the outcome.
        if (c.differs())
            outcome.differences.append({table, c.result, c.diffClass});
    }
    if (request.listMissingTables) {
        if (cancelled())
            return ResultError(stopped);
        const Result<QStringList> missing = missingTables(session, dialect, request.listCaptions);
        if (!missing)
            return sourceFailure(session, missing.error());
        outcome.listedMissing = true;
        outcome.missingTables = *missing;
    }
    return outcome;
}

// ---- the report ----------------------------------------------------------------------------

QString comparisonReport(const CompareOutcome &outcome, const CompareRequest &request)
{
    // Lines of the page end with a bare CR.
    const QString cr = QStringLiteral("\r");
    const QString &cellStyle = startup::cellStyle;
    const QString &rowStyle = startup::rowStyle;
    const bool dictionaryStandard = request.options.standard == CompareStandard::Dictionary;
    auto cell = [&](const QString &v) {
        return QStringLiteral("  <td width=\"\" style=\"") + cellStyle + QStringLiteral("\" >") + v + QStringLiteral("</td>") + cr;
    };

    QString body = QStringLiteral("<table border=\"1\" width=\"100%\" style=\"") + startup::tableStyle
        + QStringLiteral("\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" height=\"1\" "
                         "bordercolordark=\"#000000\" bordercolorlight=\"#000000\">")
        + cr + QStringLiteral("</tr>") + cr;
    // Both titles are escaped before going into the page.
    const QString dictionary = QStringLiteral("PDM:") + escapeHtml(request.dictionaryTitle);
    const QString database = escapeHtml(request.databaseTitle);
    body += QStringLiteral("<tr bgcolor=\"#C0C0C0\" style=\"") + cellStyle + QStringLiteral("\">") + cr
        + QStringLiteral("  <td width=\"25%\" align=\"center\" style=\"") + cellStyle + QStringLiteral("\" ><b>")
        + (dictionaryStandard ? dictionary : database) + QStringLiteral("</b></td>") + cr
        + QStringLiteral("  <td width=\"75%\" style=\"") + cellStyle + QStringLiteral("\" ><b>")
        + (dictionaryStandard ? database : dictionary) + QStringLiteral("</b></td>") + cr + QStringLiteral("</tr>") + cr;

    int rows = 0;
    // Rows are grouped by class, missing tables first, then key-only, then column differences,
    // each group in the outcome's order.
    for (const int wanted : {int(TableMissing), int(KeyOnly), int(ColumnDifferences)}) {
        for (const TableDifference &t : outcome.differences) {
            if (t.diffClass != wanted)
                continue;
            QString x = escapeHtml(t.table.toUpper());
            QString y = textToHtml(t.result);
            // When the database is the standard a missing table's cells change places: the result
            // text, upper-cased, in the first cell and the table in the second.
            if (wanted == TableMissing && !dictionaryStandard) {
                x = escapeHtml(t.result.toUpper());
                y = textToHtml(t.table);
            }
            body += QStringLiteral("<tr valign=\"top\" style=\"") + rowStyle + QStringLiteral("\">") + cr + cell(x) + cell(y)
                + QStringLiteral("</tr>") + cr;
            ++rows;
        }
    }
    // Without any row a single row spanning both cells is written.
    if (rows == 0)
        body += QStringLiteral("<tr valign=\"top\" style=\"") + rowStyle + QStringLiteral("\">") + cr
            + QStringLiteral("  <td width=\"\" style=\"") + cellStyle
            + QStringLiteral("\" colspan=\"2\" align=\"center\">没有差异</td>") + cr + QStringLiteral("</tr>") + cr;
    body += QStringLiteral("</table>");
    // The missing-table paragraph is only written when the outcome listed them.
    if (outcome.listedMissing) {
        body += QStringLiteral("<p style=\"font-size:9pt\">数据库有而选择的PDM字典没有的表<br>") + cr;
        for (const QString &t : outcome.missingTables)
            body += escapeHtml(t) + QStringLiteral("<br>") + cr;
    }
    body += QStringLiteral("</p>");
    // The page declares gb2312, which writeComparisonReport's encoding matches.
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                          "<title>Tabulorix数据字典阅读器-</title></head><body>")
        + body + QStringLiteral("</body></html>");
}

Result<void> writeComparisonReport(const QString &path, const QString &html)
{
    // The page declares gb2312; GB18030 writes every character a browser reading it so can show.
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(html);
    // A failure names the path before the reason given by writeWholeFile.
    const Result<void> written = writeWholeFile(path, bytes);
    if (!written)
        return ResultError(QStringLiteral("不能写入校对结果%1：%2").arg(path, written.error()));
    return resultOk();
}

// Each non-blank line of each table's result becomes "table, tab, line"; e.g. ORDERS with
// "--a\r\n--b\r\n" gives two lines starting "ORDERS\t".
QString comparisonText(const CompareOutcome &outcome)
{
    QString out;
    for (const TableDifference &t : outcome.differences) {
        // SkipEmptyParts drops the empty piece after the last CRLF, and the trim test drops lines
        // of blanks only.
        const QStringList lines = t.result.split(kCrLf, Qt::SkipEmptyParts);
        for (const QString &line : lines)
            if (!line.trimmed().isEmpty())
                out += t.table + QLatin1Char('\t') + line + QLatin1Char('\n');
    }
    // Missing tables follow all differences, each with a fixed note after the tab.
    for (const QString &t : outcome.missingTables)
        out += t + QStringLiteral("\t数据库有而选择的PDM字典没有的表\n");
    return out;
}

} // namespace livedb
