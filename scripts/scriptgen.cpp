/*
 * Turns table rows and their catalog columns into script lines. Every code written into a
 * statement passes through quoteIdentifier, and every description placed in a quoted literal
 * passes through literal, so names and texts stay inside their statement. The dialect is compared
 * upper-cased against the three constants; any other text, the empty one included, gets the
 * generic form with double quotes. createTablesScript and commentScript resolve each table's name
 * through the caller's prompt, read its columns, and pass both to createTableSql or
 * oracleCommentSql. pdmDbType and preselectedDialect serve the windows' dialect preselection.
 */
#include "scripts/scriptgen.h"

#include "catalog/catalogreader.h"
#include "common/PubUtils.h"
#include "import/pdmimport.h"
#include "import/pdmxml.h"


namespace {

// These are exactly the texts scriptDialects lists, so a dialect from the window compares equal
// after toUpper.
const QString kOracle = QStringLiteral("ORACLE");
const QString kMySql = QStringLiteral("MYSQL");
const QString kSqlServer = QStringLiteral("MICROSOFT SQL SERVER");

// The table's columns in their order in the model.
QList<ColumnInfo> readColumns(const catalog::CatalogReader &reader, const TableSQL &table)
{
    return reader.tables.columns(table.modelId, table.tableName, catalog::TableRepository::InOrder);
}

// A description inside a quoted SQL literal: apostrophes doubled, so that a
// description can neither break the statement nor add statements of its own.
QString literal(const QString &text)
{
    QString s = text;
    // Only apostrophes change, so "it's" becomes "it''s"; line breaks and all other characters
    // stay in the literal.
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return s;
}

// A code made only of letters (of any script), digits, '_', '$' and '#' is
// written as it is; any other code is quoted the dialect's way, so that a code
// can never end the statement or add one of its own.
bool isPlainIdentifier(const QString &name)
{
    // An empty code counts as not plain, so it is quoted; Oracle gets "" for it.
    if (name.isEmpty())
        return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('$') && c != QLatin1Char('#'))
            return false;
    return true;
}

// A comment line ends at the first line break: keep a name on its line.
QString oneLine(const QString &text)
{
    QString s = text;
    // CR and LF each become one space, so "a\r\nb" gives "a  b".
    for (QChar &c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return s;
}

// SQL Server names a variable after the table: only plain characters may go into it.
QString variableSuffix(const QString &name)
{
    if (isPlainIdentifier(name))
        return name;
    QString s = name;
    // Each disallowed character becomes '_', so a table "T 1" gives the variable "@CmtT_1" in
    // createTableSql.
    for (QChar &c : s)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('$') && c != QLatin1Char('#'))
            c = QLatin1Char('_');
    return s;
}

} // namespace

QString quoteIdentifier(const QString &dialect, const QString &name)
{
    // Plain codes are returned unquoted, whatever the dialect.
    if (isPlainIdentifier(name))
        return name;
    const QString d = dialect.toUpper();
    QString s = name;
    // Only the dialect's own closing quote is doubled: MySQL turns a`b into `a``b`, SQL Server
    // turns a]b into [a]]b], and the default turns a"b into "a""b".
    if (d == kMySql)
        return QLatin1Char('`') + s.replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
    if (d == kSqlServer)
        return QLatin1Char('[') + s.replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString pdmDbType(const catalog::CatalogReader &reader, const QString &modelId)
{
    return pdmDbType(reader.modelOrBlank(modelId));
}

QString pdmDbType(const ModelInfo &model)
{
    QString type = model.dbType;
    // The model file is read only when the catalog's type is empty.
    if (type.isEmpty())
        type = readTargetDbType(joinModelPath(model.localDir, model.file));
    // Only this exact spelling is mapped; other types pass through unchanged, in their own letter
    // case.
    if (type == QLatin1String("SQL SERVER"))
        type = kSqlServer;
    return type;
}

QStringList scriptDialects() { return {kOracle, kMySql, kSqlServer}; }

QString preselectedDialect(const catalog::CatalogReader &reader, const QString &modelId)
{
    return preselectedDialect(reader.modelOrBlank(modelId));
}

QString preselectedDialect(const ModelInfo &model)
{
    const QString type = pdmDbType(model);
    // The match is case-sensitive, so a type such as "Oracle" preselects nothing.
    return scriptDialects().contains(type, Qt::CaseSensitive) ? type : QString();
}

void applyDialectRules(const QString &dialect, CreateTableOptions &options)
{
    const QString d = dialect.toUpper();
    // Rules only ever clear flags; none is set here, and drop and the storage values are left as
    // they are.
    if (d == kMySql) {
        options.tableComments = false;
        options.columnComments = false;
        options.storage = false;
    } else if (d == kSqlServer) {
        options.storage = false;
    }
}

QString unitSuffix(const QString &unit)
{
    // "KB" gives "K" and "MB" gives "M", while "Bytes" and the empty text give nothing; only an
    // upper-case B counts as bytes.
    if (unit.isEmpty() || unit.at(0) == QLatin1Char('B'))
        return QString();
    return unit.left(1);
}

QStringList createTableSql(const TableSQL &table, const QList<ColumnInfo> &columns, const QString &nameUsed,
                           const CreateTableOptions &o)
{
    const QString d = o.dialect.toUpper();
    const QString t = quoteIdentifier(d, nameUsed);
    // The key constraint is named after the written name, so "ORDERS" gives PK_ORDERS, quoted as a
    // whole when the name is not plain.
    const QString pkName = quoteIdentifier(d, QStringLiteral("PK_") + nameUsed);
    // Only SQL Server's table comment block uses this variable.
    const QString cmt = QStringLiteral("@Cmt") + variableSuffix(nameUsed);
    QStringList lines;

    if (o.drop) {
        if (d == kMySql) {
            lines << QStringLiteral("DROP TABLE IF EXISTS ") + t + QStringLiteral(";");
        } else if (d == kOracle) {
            lines << QStringLiteral("DROP TABLE ") + t + QStringLiteral(" CASCADE CONSTRAINTS;");
        } else if (d == kSqlServer) {
            // The existence check puts the quoted table name, apostrophes doubled, into
            // OBJECT_ID's string, for example [my table] for a SQL Server name with a space.
            lines << QStringLiteral("IF EXISTS (SELECT 1") << QStringLiteral("            FROM  SYSOBJECTS")
                  << QStringLiteral("           WHERE  ID = OBJECT_ID('") + literal(t) + QStringLiteral("')")
                  << QStringLiteral("            AND   TYPE = 'U')") << QStringLiteral("   DROP TABLE ") + t
                  << QStringLiteral("GO");
        } else {
            lines << QStringLiteral("DROP TABLE ") + t + QStringLiteral(";");
        }
    }

    lines << QStringLiteral("CREATE TABLE ") + t + QStringLiteral("  (");
    QStringList keys, comments;
    for (const ColumnInfo &c : columns) {
        const QString column = quoteIdentifier(d, c.name);
        QString line = QStringLiteral("  ") + padRight(column, 20) + QStringLiteral(" ") + c.dataType;
        // Any canNull other than "0", the empty one included, writes NOT NULL; every column line
        // ends in a comma, which the key line or the chop below relies on.
        if (c.canNull != QLatin1String("0"))
            line += QStringLiteral(" NOT NULL ");
        lines << line + QStringLiteral(",");
        // Only "1" marks a key column, and the keys keep column order.
        if (c.isPkey == QLatin1String("1"))
            keys << column;
        // Column comments are collected for Oracle and SQL Server only, and are written after the
        // table only when columnComments is set.
        if (d == kOracle) {
            comments << QStringLiteral("COMMENT ON COLUMN ") + t + QStringLiteral(".") + column + QStringLiteral(" IS '")
                    + literal(c.desc) + QStringLiteral("';");
        } else if (d == kSqlServer) {
            comments << QStringLiteral("execute sp_addextendedproperty 'MS_Description',")
                     << QStringLiteral("'") + literal(c.desc) + QStringLiteral("',")
                     << QStringLiteral(" 'user', '', 'table', '") + literal(nameUsed) + QStringLiteral("', 'column', '")
                            + literal(c.name) + QStringLiteral("'")
                     << QStringLiteral("GO") << QString();
        }
    }

    if (!keys.isEmpty()) {
        // Key columns are joined with commas and no spaces, as in (ID,CODE).
        const QString k = keys.join(QLatin1Char(','));
        if (d == kMySql)
            lines << QStringLiteral("  PRIMARY KEY (") + k + QStringLiteral(")");
        else if (d == kSqlServer)
            lines << QStringLiteral("  CONSTRAINT ") + pkName + QStringLiteral(" PRIMARY KEY NONCLUSTERED(") + k
                         + QStringLiteral(")");
        else
            lines << QStringLiteral("  CONSTRAINT ") + pkName + QStringLiteral(" PRIMARY KEY (") + k + QStringLiteral(")");
    } else {
        // No key line: the last column line loses its comma (the head its "(" when there are no columns).
        lines.last().chop(1);
    }
    lines << QStringLiteral(")");

    // The storage clause is written for any dialect whose options have it set; only the window's
    // rules limit it to Oracle. With the defaults, initial is 64 with unit KB, giving "initial
    // 64K".
    if (o.storage) {
        lines << QStringLiteral("tablespace ") + o.tablespace << QStringLiteral("  pctfree ") + o.pctfree
              << QStringLiteral("  pctused ") + o.pctused << QStringLiteral("  initrans ") + o.initrans
              << QStringLiteral("  maxtrans ") + o.maxtrans << QStringLiteral("  storage") << QStringLiteral("  (")
              << QStringLiteral("    initial ") + o.initial + unitSuffix(o.initialUnit)
              << QStringLiteral("    next ") + o.next + unitSuffix(o.nextUnit)
              << QStringLiteral("    minextents ") + o.minextents
              << (o.unlimited ? QStringLiteral("    maxextents unlimited") : QStringLiteral("    maxextents ") + o.maxextents)
              << QStringLiteral("    pctincrease ") + o.pctincrease << QStringLiteral("  )");
    }

    // SQL Server ends the statement with GO on its own line and the others with a lone ';'; two
    // empty lines follow in every case.
    lines << (d == kSqlServer ? QStringLiteral("GO") : QStringLiteral(";")) << QString() << QString();

    // MySQL and an empty dialect get no comments here, whatever the flags say.
    if (d == kOracle) {
        if (o.tableComments)
            lines << QStringLiteral("COMMENT ON TABLE ") + t + QStringLiteral(" IS '") + literal(table.tableDesc)
                         + QStringLiteral("';");
        if (o.columnComments)
            lines << comments;
    } else if (d == kSqlServer) {
        if (o.tableComments)
            lines << QStringLiteral("declare ") + cmt + QStringLiteral(" varchar(128)")
                  << QStringLiteral("select ") + cmt + QStringLiteral(" = user_name()")
                  << QStringLiteral("execute sp_addextendedproperty 'MS_Description',")
                  << QStringLiteral("'") + literal(table.tableDesc) + QStringLiteral("',")
                  << QStringLiteral("'user', ") + cmt + QStringLiteral(", 'table', '") + literal(nameUsed) + QStringLiteral("'")
                  << QStringLiteral("GO");
        if (o.columnComments)
            lines << comments;
    }
    return lines;
}

QStringList createTablesScript(const catalog::CatalogReader &reader, const QList<TableSQL> &tables,
                               const CreateTableOptions &options, const AskTableName &askName)
{
    QStringList lines;
    for (const TableSQL &table : tables) {
        QString name = table.tableName;
        // The test ignores letter case, and the prompt gets the stored name; without a prompt, the
        // stored name is used as it is.
        if (name.contains(QLatin1String("_YYYY"), Qt::CaseInsensitive) && askName)
            name = askName(table.tableName);
        // An empty name skips the table's statements, but its two empty lines are still added, on
        // top of the two that createTableSql ends with.
        if (!name.isEmpty())
            lines << createTableSql(table, readColumns(reader, table), name, options);
        lines << QString() << QString();
    }
    return lines;
}

QStringList oracleCommentSql(const TableSQL &table, const QList<ColumnInfo> &columns, const QString &nameUsed,
                             CommentMode mode)
{
    const QString &tableName = table.tableName, &tableDesc = table.tableDesc;
    QStringList lines;
    // A mode other than the two values gives no lines.
    if (mode == ColumnComments) {
        // oneLine keeps a name or description that has line breaks from spilling out of the --
        // comment.
        lines << QStringLiteral("--表") + oneLine(tableName) + QStringLiteral(" ") + oneLine(tableDesc) + QStringLiteral(" 字段说明");
        for (const ColumnInfo &c : columns)
            lines << QStringLiteral("COMMENT ON COLUMN ") + quoteIdentifier(kOracle, nameUsed) + QStringLiteral(".")
                    + quoteIdentifier(kOracle, c.name) + QStringLiteral(" IS '")
                    + literal(c.desc) + QStringLiteral("';");
    } else if (mode == TableComments) {
        lines << QStringLiteral("COMMENT ON TABLE ") + quoteIdentifier(kOracle, nameUsed) + QStringLiteral(" IS '") + literal(tableDesc)
                + QStringLiteral("';");
    }
    return lines;
}

QStringList commentScript(const catalog::CatalogReader &reader, const QList<TableSQL> &rows, CommentMode mode,
                          const AskTableName &askName)
{
    QStringList lines;
    for (const TableSQL &row : rows) {
        QString name = row.tableName;
        // This test looks for "YYYYMM", not "_YYYY" as createTablesScript does: "T_LOG_YYYYMM"
        // prompts in both, while "T_LOG_YYYY" prompts only in the CREATE TABLE script.
        if (name.contains(QLatin1String("YYYYMM"), Qt::CaseInsensitive) && askName)
            name = askName(row.tableName);
        if (!name.isEmpty())
            lines << oracleCommentSql(row, mode == ColumnComments ? readColumns(reader, row) : QList<ColumnInfo>(), name, mode);
        lines << QString();
    }
    return lines;
}

Result<void> saveScript(const QString &path, const QStringList &lines)
{
    // Writing the file and producing its error text are left to saveTextFile.
    return saveTextFile(path, lines);
}
