/*
 * Writes query rows as an SQL script of INSERT statements, one per row. exportInsertScript drives
 * an InsertScriptSink through runExport, so the stop, progress and error handling are those of the
 * grid exports. Each value goes through cellText and then formatInsertValue, which writes null, a
 * quoted value or, for date columns of an "oracle" target, a to_date call. Table and column names
 * are quoted in the target's dialect by quoteIdentifier.
 */
#include "livedb/insertscript.h"

#include "common/PubUtils.h"
#include "livedb/gridsink.h"
#include "scripts/scriptgen.h"

#include <QFileInfo>

namespace livedb {

namespace {

// The dialect whose quoting a target's identifiers take.
QString identifierDialect(const QString &targetType)
{
    // The target named by kInsertForSqlServer takes the dialect name written below; any other
    // target uses its own name upper-cased.
    if (targetType.compare(QStringView(kInsertForSqlServer), Qt::CaseInsensitive) == 0)
        return QStringLiteral("MICROSOFT SQL SERVER");
    return targetType.toUpper();
}

QString quoted(QString text)
{
    // Apostrophes are doubled inside single quotes: it's becomes 'it''s'.
    text.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString statementHead(const QString &targetType, const QString &table, const QList<InsertColumn> &columns)
{
    const QString dialect = identifierDialect(targetType);
    // The head is built once per sink as INSERT INTO table(a,b) VALUES ( with quoted names; every
    // row starts from it.
    QString head = QStringLiteral("INSERT INTO ") + quoteIdentifier(dialect, table) + QLatin1Char('(');
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i)
            head += QLatin1Char(',');
        head += quoteIdentifier(dialect, columns.at(i).name);
    }
    return head + QStringLiteral(") VALUES (");
}

class InsertScriptSink : public TextFileSink {
public:
    InsertScriptSink(const QString &fileName, const QString &targetType, const QString &table,
                     const QList<InsertColumn> &columns)
        : TextFileSink(fileName), m_targetType(targetType), m_columns(columns),
          m_head(statementHead(targetType, table, columns))
    {
    }
    Result<void> begin(const QStringList &captions, const QList<QMetaType> &) override
    {
        // Row cell i is paired with column i, so the counts must match; on a mismatch begin()
        // fails before any file is opened.
        if (captions.size() != m_columns.size())
            return ResultError(QStringLiteral("查询结果有%1列，但给出了%2个字段。").arg(captions.size()).arg(m_columns.size()));
        return open();
    }
    Result<void> row(const QVariantList &cells) override
    {
        // Each line starts from the prepared head, gets one formatted value per cell and ends with
        // ");" and a newline.
        m_line = m_head;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (i)
                m_line += QLatin1Char(',');
            m_line += formatInsertValue(m_targetType, m_columns.at(i).dataType, cellText(cells.at(i)));
        }
        m_line += QLatin1String(");\n");
        return put(m_line);
    }
    // Nothing is added to the report; commit writes the rest of the buffer and puts the file in
    // place.
    Result<void> finish(ExportReport &) override { return commit(); }

private:
    QString m_targetType;
    QList<InsertColumn> m_columns;
    QString m_head;
    QString m_line;
};

} // namespace

QString formatInsertValue(const QString &targetType, const QString &dataType, const QString &valueText)
{
    // An empty text becomes null, whether cellText produced it from NULL or from an empty string.
    if (valueText.isEmpty())
        return QStringLiteral("null");
    const QString type = dataType.toUpper();
    // Only DATE and ADDATE types (any letter case) get date handling; all other types go to
    // sqlQuote.
    if (type != QLatin1String("DATE") && type != QLatin1String("ADDATE"))
        return sqlQuote(valueText);
    // A date whose text begins with the year 1899 is written as null.
    if (valueText.left(4) == QLatin1String("1899"))
        return QStringLiteral("null");
    // Targets other than "oracle" (any letter case) take the date as a quoted literal.
    if (targetType.compare(QLatin1String("oracle"), Qt::CaseInsensitive) != 0)
        return quoted(valueText);
    // A 19-character "yyyy-MM-dd hh:mm:ss" text keeps its time, a 10-character date gets "
    // 00:00:00" appended, and any other length is read with the date-only mask.
    if (valueText.size() == 19)
        return QStringLiteral("to_date(") + quoted(valueText) + QStringLiteral(",'YYYY-MM-DD HH24:MI:SS')");
    if (valueText.size() == 10)
        return QStringLiteral("to_date(") + quoted(valueText + QStringLiteral(" 00:00:00"))
            + QStringLiteral(",'YYYY-MM-DD HH24:MI:SS')");
    return QStringLiteral("to_date(") + quoted(valueText) + QStringLiteral(",'YYYY-MM-DD')");
}

QString insertStatement(const QString &targetType, const QString &table, const QList<InsertColumn> &columns,
                        const QStringList &values)
{
    // values are joined as given, already formatted; no newline follows, unlike the script's
    // lines.
    return statementHead(targetType, table, columns) + values.join(QLatin1Char(',')) + QStringLiteral(");");
}

QString insertScriptFileName(const QString &chosen)
{
    // Only the last path part is checked: "dir.a/data" gets ".sql", while "data.txt" is kept.
    if (QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        return chosen;
    return chosen + QStringLiteral(".sql");
}

QString insertScriptDoneText() { return QStringLiteral("生成导数据脚本成功！"); }

Result<ExportReport> exportInsertScript(const QString &fileName, const QString &targetType, const QString &table,
                                        const QList<InsertColumn> &columns, RowSource &source,
                                        const ExportControl &control)
{
    // The sink keeps the default takesCellTexts(), so runExport hands it rows as QVariants.
    InsertScriptSink sink(fileName, targetType, table, columns);
    return runExport(sink, source, control);
}

} // namespace livedb
