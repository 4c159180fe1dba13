/*
 * Copies a catalog between two connections, from either engine to either engine. catalogTables()
 * fixes the table order. copyTable() streams each table's rows into a RowSink, which is a prepared
 * INSERT on SQLite or a COPY on PostgreSQL. copyCatalog() runs everything in one transaction of
 * the target and compares each table's row counts before it commits. Only columns present on both
 * sides are copied, and the numbered tables carry their rowid along. On PostgreSQL, the rowid
 * sequences are moved past the copied numbers, and the tables are analyzed after the commit.
 */
#include "catalog/migrate.h"

#include "catalog/nativestmt.h"
#include "catalog/pgcatalog.h"
#include "catalog/transaction.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace catalog {

namespace {

// Names are upper-cased and rowid is left out, so the two engines' lists compare as plain strings;
// copyTable adds rowid back for numbered tables only.
QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    // PostgreSQL gives the names in lower case.
    const QSqlRecord rec = db.record(isPostgres(db) ? table.toLower() : table);
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(QLatin1String("rowid"), Qt::CaseInsensitive) != 0)
            names << rec.fieldName(i).toUpper();
    return names;
}

// Fails with the driver's text when the table is missing or unreadable; catalogIsEmpty and the
// final count check pass that text on.
Result<qint64> rowCount(const QSqlDatabase &db, const QString &table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !q.next())
        return ResultError(q.lastError().text());
    return q.value(0).toLongLong();
}

// Where the rows of one table go: a prepared insert (SQLite) or COPY (PostgreSQL).
class RowSink {
public:
    // On SQLite, one INSERT is prepared and re-run for each row. For example, columns A,B give
    // "INSERT INTO T (A,B) VALUES (?,?)".
    RowSink(const QSqlDatabase &db, const QString &table, const QStringList &columns)
    {
        if (isPostgres(db)) {
            m_copy = std::make_unique<PgCopy>(db, table, columns);
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            const QByteArray sql = (QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                                    + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'))
                                       .toUtf8();
            m_insert = std::make_unique<NativeStatement>(db, sql.constData());
        }
    }
    // A row's values must follow the order of the columns given to the constructor.
    bool add(const QVariantList &row) { return m_copy ? m_copy->add(row) : m_insert->exec(row); }
    // Only the COPY path has a closing step; each SQLite insert has already run in add().
    bool finish() { return m_copy ? m_copy->finish() : true; }
    QString errorText() const { return m_copy ? m_copy->errorText() : m_insert->errorText(); }

private:
    std::unique_ptr<PgCopy> m_copy;
    std::unique_ptr<NativeStatement> m_insert;
};

Result<void> copyTable(const QSqlDatabase &from, const QSqlDatabase &to, const QString &table,
                       const std::function<void(const QString &, qint64)> &progress)
{
    // Only source columns that the target also has are read, in the source's order; a column
    // present on one side only is skipped instead of failing the copy.
    const QStringList target = columnsOf(to, table);
    QStringList columns;
    for (const QString &c : columnsOf(from, table))
        if (target.contains(c))
            columns << c;
    // The numbers of table and column rows are copied: the copy lists them in the same order.
    if (isNumberedTable(table))
        columns.prepend(QStringLiteral("rowid"));
    QSqlQuery read(from);
    read.setForwardOnly(true);
    // Numbered tables, and every table of an SQLite source, are read in rowid order. The other
    // tables of a PostgreSQL source come in the server's order.
    const QString order = isNumberedTable(table) || !isPostgres(from) ? QStringLiteral(" ORDER BY rowid") : QString();
    if (!read.exec(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + table + order))
        return ResultError(table + QStringLiteral(": ") + read.lastError().text());
    RowSink sink(to, table, columns);
    QVariantList row;
    qint64 copied = 0;
    while (read.next()) {
        row.clear();
        for (qsizetype i = 0; i < columns.size(); ++i)
            row << read.value(int(i));
        if (!sink.add(row))
            return ResultError(table + QStringLiteral(": ") + sink.errorText());
        // Progress is reported every 10000 rows, and once more after the loop with the final
        // count, so an empty table still reports 0.
        if (++copied % 10000 == 0 && progress)
            progress(table, copied);
    }
    // A read that stops on an error ends the loop just as the last row would; this check keeps a
    // partial table from passing as complete.
    if (read.lastError().isValid())
        return ResultError(table + QStringLiteral(": ") + read.lastError().text());
    if (!sink.finish())
        return ResultError(table + QStringLiteral(": ") + sink.errorText());
    if (isNumberedTable(table) && isPostgres(to)) {
        // Rows written later are numbered after the copied ones.
        QSqlQuery q(to);
        // For example, with max rowid 250, setval(..., 251, false) makes the next generated rowid
        // 251; an empty table starts at 1.
        if (!q.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'rowid'), coalesce(max(rowid), 0) + 1, false) FROM %1")
                        .arg(table.toLower())))
            return ResultError(table + QStringLiteral(": ") + q.lastError().text());
    }
    if (progress)
        progress(table, copied);
    return resultOk();
}

} // namespace

// Projects come first, then models, tables, columns, diagrams, diagram links and data sources;
// both the copy and the count check follow this order.
const QStringList &catalogTables()
{
    static const QStringList t = {QStringLiteral("PROJECT_INFO"),         QStringLiteral("PDM_INFO"),
                                  QStringLiteral("TABLE_INFO"),           QStringLiteral("TABLE_FIELDS"),
                                  QStringLiteral("PDM_PHYSICALDIAGRAMS"), QStringLiteral("PDM_PDIAGRAMS_TABLE"),
                                  QStringLiteral("DB_SRC")};
    return t;
}

// Stops at the first table holding a row, or at the first count that fails.
Result<bool> catalogIsEmpty(const QSqlDatabase &db)
{
    for (const QString &table : catalogTables()) {
        const Result<qint64> n = rowCount(db, table);
        if (!n)
            return ResultError(n.error());
        if (*n > 0)
            return false;
    }
    return true;
}

Result<CatalogCounts> copyCatalog(const QSqlDatabase &from, const QSqlDatabase &to,
                                  const std::function<void(const QString &, qint64)> &progress)
{
    // The transaction is opened before the emptiness check, so the check and every insert happen
    // in the same transaction of the target.
    Transaction t(to);
    if (!t.isActive())
        return ResultError(t.errorText());
    const Result<bool> empty = catalogIsEmpty(to);
    if (!empty)
        return ResultError(empty.error());
    if (!*empty)
        return ResultError(QStringLiteral("the target catalog is not empty"));
    for (const QString &table : catalogTables())
        if (const Result<void> copied = copyTable(from, to, table, progress); !copied)
            return ResultError(copied.error());
    // The target's counts include its own uncommitted rows. If the source has 12 PDM_INFO rows and
    // the copy has 11, the error returns before commit.
    for (const QString &table : catalogTables()) {
        const Result<qint64> a = rowCount(from, table), b = rowCount(to, table);
        if (!a || !b)
            return ResultError(!a ? a.error() : b.error());
        if (*a != *b)
            return ResultError(QStringLiteral("%1: %2 rows in the catalog, %3 in the copy").arg(table).arg(*a).arg(*b));
    }
    if (!t.commit())
        return ResultError(t.errorText());
    // PostgreSQL plans its statements from figures of each table, which it
    // would otherwise gather only some time after so many rows came in.
    if (isPostgres(to))
        for (const QString &table : catalogTables())
            QSqlQuery(to).exec(QStringLiteral("ANALYZE ") + table);
    return catalogCounts(to);
}

} // namespace catalog
