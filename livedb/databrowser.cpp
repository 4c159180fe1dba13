/*
 * Turns catalog column records and a database type string into what the table data browser needs
 * without a window. loadObjFields reads a table's TABLE_FIELDS rows once, and findField and
 * columnWidth then work on that list. The type string picks the identifier quoting through
 * quotingDialect, which folds SQL Server, Sybase and Access into one dialect. It also picks the
 * row limit of the opening statement. Editor text goes through statementToRun, then statementKind,
 * then isChangeKind, and fieldQuery builds a bound statement together with a readable copy of it.
 */
#include "livedb/databrowser.h"

#include "common/PubUtils.h"
#include "scripts/scriptgen.h"

#include <QSqlError>
#include <QSqlQuery>

namespace livedb {

namespace {

// The type and memo of the record that findField makes up when no column matches.
const QString kUnknown = QStringLiteral("未知");

// An exact, case-sensitive compare, unlike quotingDialect, so initialSql gives an "Oracle" or
// "mysql" type the unlimited plain SELECT.
bool isType(const QString &dbType, const char *name) { return dbType == QLatin1String(name); }

// The dialect whose identifier quoting a database type takes.
QString quotingDialect(const QString &dbType)
{
    // The type is upper-cased first, so "Sql Server" folds like "SQL SERVER". Any other type goes
    // on upper-cased, so "mysql" becomes "MYSQL".
    const QString t = dbType.toUpper();
    if (t == QLatin1String("SQL SERVER") || t == QLatin1String("SYBASE") || t == QLatin1String("ACCESS"))
        return QStringLiteral("MICROSOFT SQL SERVER");
    return t;
}

} // namespace

Result<ObjFieldDtls> loadObjFields(const QSqlDatabase &catalog, const QString &pdmId, const QString &tableName)
{
    QSqlQuery q(catalog);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select FIELD_NAME, DATA_TYPE, FILED_DESC, FILED_MEMO, DATA_LENGTH from TABLE_FIELDS "
                                  "WHERE PDM_ID=? AND TABLE_NAME=? order by FIELD_ORDER")))
        return ResultError(q.lastError().text());
    // Positional binds follow the order of the ? marks: the model id, then the table name.
    q.addBindValue(pdmId);
    q.addBindValue(tableName);
    if (!q.exec())
        return ResultError(q.lastError().text());
    ObjFieldDtls fields;
    while (q.next()) {
        ObjFieldDtl f;
        f.name = q.value(0).toString();
        f.dataType = q.value(1).toString();
        f.desc = q.value(2).toString();
        f.memo = q.value(3).toString();
        // DATA_LENGTH is read as trimmed text, so a blank or null length falls back to the default
        // 0.
        f.length = toIntDefault(q.value(4).toString().trimmed(), 0);
        fields << f;
    }
    return fields;
}

ObjFieldDtl findField(const ObjFieldDtls &fields, const QString &text, FindBy by)
{
    for (const ObjFieldDtl &f : fields) {
        const QString &key = by == FindBy::Name ? f.name : f.desc;
        if (key.compare(text, Qt::CaseInsensitive) == 0)
            return f;
    }
    // The braces follow the struct's member order, so the text fills both name and desc, "未知"
    // fills dataType and memo, and length is 0.
    return {text, kUnknown, text, kUnknown, 0};
}

int columnWidth(const ObjFieldDtl &field)
{
    // The length test comes before the DATE test, so a DATE of length 45 gets 150, and a DATE of
    // length 10 gets 120. Length 30 gets 100, and length exactly 20 gets 70 because the test is
    // strictly over 20.
    if (field.length >= 40)
        return 150;
    if (field.dataType.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
        return 120;
    if (field.length > 20)
        return 100;
    return 70;
}

// A substring test, so "T_yyyymm" asks too. A name holding both "_YYYY" and "_XXX" answers true to
// both questions.
bool asksYearMonth(const QString &tableName) { return tableName.contains(QLatin1String("_YYYY"), Qt::CaseInsensitive); }
bool asksTableName(const QString &tableName) { return tableName.contains(QLatin1String("_XXX"), Qt::CaseInsensitive); }
QString yearMonthPrompt() { return QStringLiteral("设置您的表名年月"); }
QString tableNamePrompt() { return QStringLiteral("设置您的表名"); }
QString tableNameTitle() { return QStringLiteral("表名设置"); }

QString sqlTableName(const QString &dbType, const QString &name)
{
    const QString dialect = quotingDialect(dbType);
    // schema.table: each part on its own, so that a qualified name stays qualified.
    const QStringList parts = name.split(QLatin1Char('.'));
    // Three or more parts, as in "a.b.c", are never left as written. A one- or two-part name stays
    // plain only if quoteIdentifier returns every part unchanged. Otherwise the whole name, dots
    // included, is quoted as one identifier.
    bool allPlain = parts.size() <= 2;
    for (const QString &p : parts)
        allPlain = allPlain && quoteIdentifier(dialect, p) == p;
    if (allPlain)
        return name;
    return quoteIdentifier(dialect, name);
}

QString initialSql(const QString &dbType, const QString &tableName)
{
    const QString table = sqlTableName(dbType, tableName);
    if (isType(dbType, "ORACLE"))
        return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ROWNUM<=200");
    if (isType(dbType, "SQL SERVER"))
        return QStringLiteral("SELECT top 200 * FROM ") + table;
    if (isType(dbType, "POSTGRESQL") || isType(dbType, "MYSQL") || isType(dbType, "SQLITE"))
        return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 200");
    return QStringLiteral("SELECT * FROM ") + table;
}

QString statementToRun(const QString &editorText, const QString &selectedText)
{
    // Any non-empty selection wins, even one of blanks. The ';' goes only when it is the very last
    // character, so "select 1; " keeps it.
    QString s = selectedText.isEmpty() ? editorText : selectedText;
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return s;
}

QString statementKind(const QString &statement)
{
    const QString s = trimControl(statement);
    // The length is counted after trimming. "DROP t" has exactly six characters and so counts as
    // "SELECT", while "update t set" gives "UPDATE".
    if (s.size() > 6)
        return s.left(6).toUpper();
    return QStringLiteral("SELECT");
}

bool isChangeKind(const QString &kind)
{
    // Compares against the upper-cased six-character kinds that statementKind returns.
    return kind == QLatin1String("UPDATE") || kind == QLatin1String("DELETE") || kind == QLatin1String("INSERT");
}

QStringList fieldQueryOperators()
{
    return {QStringLiteral("="), QStringLiteral("like"), QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<"),
            QStringLiteral("<=")};
}

Result<BoundStatement> fieldQuery(const QString &dbType, const QString &tableName, const QString &column,
                                  const QString &op, const QString &key)
{
    // Membership is exact, so "LIKE" in capitals is refused.
    if (!fieldQueryOperators().contains(op))
        return ResultError(QStringLiteral("不认识的运算符“%1”。").arg(op));
    // Only "like" wraps the key, so key "ab" becomes "%ab%".
    const QString value = op == QLatin1String("like") ? QLatin1Char('%') + key + QLatin1Char('%') : key;
    // head is shared by sql and displayText, so the two differ only in their final value.
    const QString head = QStringLiteral("SELECT * FROM ") + sqlTableName(dbType, tableName) + QStringLiteral(" WHERE ")
                       + quoteIdentifier(quotingDialect(dbType), column) + QLatin1Char(' ') + op + QLatin1Char(' ');
    BoundStatement s;
    s.sql = head + QLatin1Char('?');
    const QString literal = sqlQuote(value);
    // sqlQuote's blank value is SQL's null; bound, it is a null too.
    s.binds << (literal == QLatin1String("null") ? QVariant(QMetaType(QMetaType::QString)) : QVariant(trimControl(value)));
    s.displayText = head + literal;
    return s;
}

// 'g' with 15 significant digits drops trailing zeros: 250 ms gives "0.25" and 3000 ms gives "3".
QString secondsText(qint64 elapsedMs) { return QString::number(double(elapsedMs) / 1000.0, 'g', 15); }

QString selectStatusText(qint64 rows, bool complete, qint64 elapsedMs)
{
    // With 200 rows fetched and more pending, the text reads "总计200+条记录,执行时间…秒".
    return QStringLiteral("总计") + QString::number(rows) + (complete ? QString() : QStringLiteral("+"))
         + QStringLiteral("条记录,执行时间") + secondsText(elapsedMs) + QStringLiteral("秒");
}

QString changeStatusText(const QString &kind, qint64 rows, qint64 elapsedMs)
{
    // The kind comes straight before the count, as in "总计UPDATE3条记录,执行时间0.5秒".
    return QStringLiteral("总计") + kind + QString::number(rows) + QStringLiteral("条记录,执行时间")
         + secondsText(elapsedMs) + QStringLiteral("秒");
}

QString browserCaption(const QString &tableName) { return QStringLiteral("浏览") + tableName; }

} // namespace livedb
