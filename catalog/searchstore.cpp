#include "catalog/searchstore.h"

#include "catalog/nativestmt.h"
#include "catalog/transaction.h"

#include <QFile>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <thread>

namespace {

// A LIKE pattern "%term%" in which the term's own % and _ (and the escape
// character) match literally; used with ESCAPE '\'.
QString containsPattern(const QString &term)
{
    QString escaped;
    escaped.reserve(term.size() + 10);
    for (const QChar c : term) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

const char *const kLike = " like ? ESCAPE '\\'";

} // namespace

namespace {

using Hit = QPair<QString, QString>; // model id, table name

// The tables that have a column matching the pattern, among the column rows
// from..to (by row id), read on the given native connection.
bool scanColumns(sqlite3 *conn, const QString &pattern, qint64 from, qint64 to, const QString &projectId, QSet<Hit> *hits)
{
    QByteArray sql = "SELECT DISTINCT PDM_ID, TABLE_NAME FROM TABLE_FIELDS B WHERE rowid BETWEEN ?1 AND ?2 AND "
                     "(B.FIELD_NAME like ?3 ESCAPE '\\' OR B.FILED_DESC like ?3 ESCAPE '\\' OR B.FILED_MEMO like ?3 ESCAPE '\\')";
    if (!projectId.isNull())
        sql += " AND B.PDM_ID IN (SELECT PDM_ID FROM PDM_INFO WHERE PROJECT_ID=?4)";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(conn, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    const QByteArray p = pattern.toUtf8(), project = projectId.toUtf8();
    sqlite3_bind_int64(st, 1, from);
    sqlite3_bind_int64(st, 2, to);
    sqlite3_bind_text(st, 3, p.constData(), int(p.size()), SQLITE_STATIC);
    if (!projectId.isNull())
        sqlite3_bind_text(st, 4, project.constData(), int(project.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto text = [&](int i) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        };
        hits->insert({text(0), text(1)});
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

sqlite3 *nativeHandle(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.data());
}

// A column search over many models reads every column row; the rows are split
// in two halves read at the same time, the second on a connection of its own.
bool parallelColumnHits(const QSqlDatabase &db, const QString &pattern, const QString &projectId, QSet<Hit> *hits)
{
    sqlite3 *main = nativeHandle(db);
    if (!main || db.databaseName().isEmpty() || db.databaseName() == QLatin1String(":memory:"))
        return false;
    QSqlQuery range(db);
    // An empty table, or any trouble, leaves the search to the plain statement.
    // Two selects: SQLite finds a lone min() or max() of the row id at once, both together only by a scan.
    if (!range.exec(QStringLiteral("SELECT (SELECT min(rowid) FROM TABLE_FIELDS), (SELECT max(rowid) FROM TABLE_FIELDS)"))
        || !range.next() || range.value(0).isNull())
        return false;
    const qint64 lo = range.value(0).toLongLong(), hi = range.value(1).toLongLong();
    range.finish();
    const qint64 mid = lo + (hi - lo) / 2;
    QSet<Hit> other;
    bool otherOk = false;
    std::thread second([&] {
        sqlite3 *conn = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(db.databaseName()).constData(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(conn, 10000);
            otherOk = scanColumns(conn, pattern, mid + 1, hi, projectId, &other);
        }
        sqlite3_close(conn);
    });
    const bool ok = scanColumns(main, pattern, lo, mid, projectId, hits);
    second.join();
    if (!ok || !otherOk)
        return false;
    hits->unite(other);
    return true;
}

// Collects the hits of a column search into a temporary table of this connection.
bool prepareHits(const QSqlDatabase &db, const QString &pattern, const QString &projectId)
{
    QSet<Hit> hits;
    if (!parallelColumnHits(db, pattern, projectId, &hits))
        return false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS SEARCH_HITS (PDM_ID TEXT, TABLE_NAME TEXT)"))
        || !q.exec(QStringLiteral("DELETE FROM temp.SEARCH_HITS")))
        return false;
    // Only this connection's temporary table is written: no lock on the catalog.
    catalog::Transaction t(db, catalog::Transaction::LocalOnly);
    if (!t.isActive())
        return false;
    NativeStatement ins(db, "INSERT INTO temp.SEARCH_HITS VALUES (?, ?)");
    for (const Hit &h : std::as_const(hits)) {
        ins.bindText(1, h.first);
        ins.bindText(2, h.second);
        if (!ins.step())
            return false; // rolled back by the transaction
    }
    return t.commit();
}

} // namespace

namespace catalog {

Result<QList<SearchRow>> SearchRepository::findTables(const QString &term, bool columns,
                                                      const SearchScope &scope) const
{
    const QSqlDatabase &db = m_db;
    QList<SearchRow> rows;

    const QString like = QString::fromLatin1(kLike);
    // Only the models of the scope; in a column search the clause stands on
    // the columns, where the key index serves it.
    const QString alias = columns ? QStringLiteral("B") : QStringLiteral("A");
    QString scopeClause;
    if (scope.kind == SearchScope::Model)
        scopeClause = QStringLiteral(" AND %1.PDM_ID =?").arg(alias);
    else if (scope.kind == SearchScope::Project)
        scopeClause = QStringLiteral(" AND %1.PDM_ID IN (SELECT PDM_ID FROM PDM_INFO WHERE PROJECT_ID=?)").arg(alias);

    // The project name and the model file come from the model's row and its
    // project's row (both keyed), so the names cost no query per table. Each
    // table row joins at most one of each, so DISTINCT A.* (column search)
    // keeps its meaning.
    bool usedHits = false;
    QString sql = QStringLiteral("select ") + (columns ? QStringLiteral("DISTINCT ") : QString())
        + QStringLiteral("A.*, P.PROJECT_NAME AS SEARCH_PROJECT_NAME, M.PDM_FILE AS SEARCH_PDM_FILE"
                                 " from TABLE_INFO A"
                                 " LEFT JOIN PDM_INFO M ON M.PDM_ID=A.PDM_ID"
                                 " LEFT JOIN PROJECT_INFO P ON P.PROJECT_ID=M.PROJECT_ID WHERE ");
    if (!columns) {
        sql += QStringLiteral(" (A.TABLE_NAME") + like + QStringLiteral(" OR A.TABLE_MEMO") + like
            + QStringLiteral(" OR A.TABLE_DESC") + like + QStringLiteral(")") + scopeClause;
    } else if (scope.kind != SearchScope::Model && prepareHits(db, containsPattern(term),
                                                                  scope.kind == SearchScope::Project ? scope.id : QString())) {
        sql += QStringLiteral(" (A.PDM_ID, A.TABLE_NAME) IN (SELECT PDM_ID, TABLE_NAME FROM temp.SEARCH_HITS)");
        usedHits = true;
    } else {
        // Tables joined with their matching columns on PDM_ID and TABLE_NAME.
        // The columns are scanned once and the tables found through their
        // key index; joining the other way round (every table probing its
        // columns) takes three times as long on a large catalog.
        sql += QStringLiteral(" (A.PDM_ID, A.TABLE_NAME) IN (SELECT B.PDM_ID, B.TABLE_NAME FROM TABLE_FIELDS B WHERE "
                              " (B.FIELD_NAME")
            + like + QStringLiteral(" OR B.FILED_DESC") + like + QStringLiteral(" OR B.FILED_MEMO") + like
            + QStringLiteral(")") + scopeClause + QStringLiteral(")");
    }
    sql += QStringLiteral(" ORDER BY A.TABLE_NAME COLLATE LISTNAME");

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return ResultError(q.lastError().text());
    const QString pattern = containsPattern(term);
    if (!usedHits) {
        for (int i = 0; i < 3; ++i)
            q.addBindValue(pattern);
        if (scope.kind != SearchScope::All)
            q.addBindValue(scope.id);
    }
    if (!q.exec())
        return ResultError(q.lastError().text());
    const QSqlRecord rec = q.record();
    const int iName = rec.indexOf(QStringLiteral("TABLE_NAME"));
    const int iDesc = rec.indexOf(QStringLiteral("TABLE_DESC"));
    const int iModel = rec.indexOf(QStringLiteral("PDM_ID"));
    const int iProject = rec.indexOf(QStringLiteral("SEARCH_PROJECT_NAME"));
    const int iFile = rec.indexOf(QStringLiteral("SEARCH_PDM_FILE"));
    while (q.next())
        rows.append({q.value(iName).toString(), q.value(iDesc).toString(), q.value(iProject).toString(),
                     q.value(iFile).toString(), q.value(iModel).toString()});
    const QString failure = q.lastError().isValid() ? q.lastError().text() : QString();
    if (usedHits) {
        q.finish();
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS temp.SEARCH_HITS"));
    }
    if (!failure.isEmpty())
        return ResultError(failure);
    return rows;
}

QStringList SearchRepository::tableNamesContaining(const QString &text) const
{
    QStringList names;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT DISTINCT(TABLE_NAME) FROM TABLE_INFO WHERE TABLE_NAME")
              + QString::fromLatin1(kLike));
    q.addBindValue(containsPattern(text));
    if (q.exec())
        while (q.next())
            names << q.value(0).toString();
    return names;
}

} // namespace catalog
