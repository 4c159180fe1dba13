#include "catalog/searchstore.h"

#include "catalog/nativestmt.h"
#include "catalog/searchindex.h"
#include "catalog/transaction.h"
#include "common/listorder.h"

#include <QFile>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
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

// ---- the trigram index ---------------------------------------------------------------

// The index answers terms of three characters or more; shorter ones (two
// Chinese characters are a common term) have no three-character piece to look
// up and go to the scan, as do terms holding the character that separates an
// entry's texts.
bool indexServes(const QString &term)
{
    if (term.contains(QChar(1)) || term.contains(QChar(0)))
        return false;
    return term.toUcs4().size() >= 3;
}

// The distinct three-character pieces of the term as the index holds them
// (ASCII letters lower-cased), each quoted as an FTS5 string.
QList<QByteArray> termPieces(const QString &term)
{
    QList<uint> chars = term.toUcs4();
    for (uint &c : chars)
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i + 3 <= chars.size(); ++i) {
        QByteArray piece = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + i), 3).toUtf8();
        piece.replace('"', "\"\"");
        piece = '"' + piece + '"';
        if (!pieces.contains(piece))
            pieces << piece;
    }
    return pieces;
}

// The index query for a term: the rarest two or three of its pieces, all of
// which a matching row holds. Each piece is looked up for its first few
// hundred rows: a piece with fewer is counted exactly, a piece with more is
// judged by how far apart its rows lie (the wider, the rarer). At most a dozen
// and a half pieces spread over the term are looked up. Empty when some piece
// is in no entry.
QByteArray indexQuery(sqlite3 *conn, const char *index, const QString &term)
{
    constexpr int kBound = 256, kMaxProbes = 16;
    QList<QByteArray> pieces = termPieces(term);
    if (pieces.size() > kMaxProbes) {
        QList<QByteArray> spread;
        for (int i = 0; i < kMaxProbes; ++i)
            spread << pieces.at(i * (pieces.size() - 1) / (kMaxProbes - 1));
        pieces = spread;
    }
    const QByteArray sql = QByteArray("SELECT count(*), min(rowid), max(rowid) FROM (SELECT rowid FROM ") + index + " WHERE "
        + index + " MATCH ? LIMIT " + QByteArray::number(kBound) + ")";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(conn, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QByteArray();
    struct Probe {
        double rows; // exact below the bound, else the bound over the share of rows holding the piece
        QByteArray piece;
    };
    QList<Probe> probes;
    bool common = true;
    for (const QByteArray &p : std::as_const(pieces)) {
        sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_STATIC);
        int n = kBound;
        double spanned = kBound;
        if (sqlite3_step(st) == SQLITE_ROW) {
            n = sqlite3_column_int(st, 0);
            spanned = double(sqlite3_column_int64(st, 2)) - double(sqlite3_column_int64(st, 1)) + 1;
        }
        sqlite3_reset(st);
        if (n == 0) {
            sqlite3_finalize(st);
            return QByteArray();
        }
        common = common && n >= kBound;
        probes.append({n < kBound ? double(n) : kBound + 1e12 * kBound / spanned, p});
    }
    sqlite3_finalize(st);
    std::stable_sort(probes.begin(), probes.end(), [](const Probe &a, const Probe &b) { return a.rows < b.rows; });
    QByteArray query;
    for (int i = 0; i < probes.size() && i < (common ? 3 : 2); ++i)
        query += (i ? " AND " : "") + probes.at(i).piece;
    return query;
}

// The models off the index's list, as a JSON array for json_each().
QString jsonList(const QStringList &items)
{
    QString out = QStringLiteral("[");
    for (const QString &s : items) {
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar c : s) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
        out += QLatin1Char('"');
    }
    return out + QLatin1Char(']');
}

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

namespace {

// The found tables with their project's name and model file. The project name
// and the model file come from the model's row and its project's row (both
// keyed), so the names cost no query per table. Each table row joins at most
// one of each, so DISTINCT A.* (column search) keeps its meaning.
QString selectTables(bool columns)
{
    return QStringLiteral("select ") + (columns ? QStringLiteral("DISTINCT ") : QString())
        + QStringLiteral("A.*, P.PROJECT_NAME AS SEARCH_PROJECT_NAME, M.PDM_FILE AS SEARCH_PDM_FILE"
                         " from TABLE_INFO A"
                         " LEFT JOIN PDM_INFO M ON M.PDM_ID=A.PDM_ID"
                         " LEFT JOIN PROJECT_INFO P ON P.PROJECT_ID=M.PROJECT_ID WHERE ");
}

QList<SearchRow> readRows(QSqlQuery &q)
{
    QList<SearchRow> rows;
    const QSqlRecord rec = q.record();
    const int iName = rec.indexOf(QStringLiteral("TABLE_NAME"));
    const int iDesc = rec.indexOf(QStringLiteral("TABLE_DESC"));
    const int iModel = rec.indexOf(QStringLiteral("PDM_ID"));
    const int iProject = rec.indexOf(QStringLiteral("SEARCH_PROJECT_NAME"));
    const int iFile = rec.indexOf(QStringLiteral("SEARCH_PDM_FILE"));
    while (q.next())
        rows.append({q.value(iName).toString(), q.value(iDesc).toString(), q.value(iProject).toString(),
                     q.value(iFile).toString(), q.value(iModel).toString()});
    return rows;
}

// A table found by a search, as the catalog holds it.
struct FoundTable {
    qint64 rowid;
    QByteArray name, desc, model, memo; // null: NULL in the catalog
    QByteArray key;                     // the name's sort key
};

// Runs a statement giving found tables (rowid, name, description, model, memo)
// and adds its rows to *out; false with the reason on an error.
bool readTables(sqlite3 *conn, const QByteArray &sql, const QList<QByteArray> &binds, std::vector<FoundTable> *out,
                QString *error)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(conn, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(conn));
        return false;
    }
    for (int i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st, i + 1, binds.at(i).constData(), int(binds.at(i).size()), SQLITE_STATIC);
    const auto bytes = [st](int i) {
        const char *v = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return v ? QByteArray(v, sqlite3_column_bytes(st, i)) : QByteArray();
    };
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out->push_back({sqlite3_column_int64(st, 0), bytes(1), bytes(2), bytes(3), bytes(4)});
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(conn));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

bool sameField(const QByteArray &a, const QByteArray &b) { return a.isNull() == b.isNull() && a == b; }

// Whether an earlier table among those of the same name (sorted next to each
// other) is alike in every field: a column search gives such rows once, as
// its DISTINCT does on the scan.
bool isTwin(const std::vector<FoundTable> &tables, size_t i)
{
    const FoundTable &f = tables[i];
    for (size_t j = i; j-- > 0 && sameField(tables[j].name, f.name);) {
        const FoundTable &g = tables[j];
        if (sameField(g.model, f.model) && sameField(g.desc, f.desc) && sameField(g.memo, f.memo) && g.rowid != f.rowid)
            return true;
    }
    return false;
}

// A search through the trigram index: the rows of indexed models whose entries
// hold the term's rarest pieces, confirmed by the same LIKE as the scan, and
// the rows of models not indexed yet, scanned model by model through the key
// index. Both are read in one transaction, so the list of indexed models and
// the rows agree. The found tables are read on the native handle and put in
// order here, and each model's file and project are looked up once: a large
// result costs little more than its text.
Result<QList<SearchRow>> indexedSearch(const QSqlDatabase &db, sqlite3 *conn, const QString &term, bool columns,
                                       const SearchScope &scope)
{
    catalog::Transaction read(db, catalog::Transaction::LocalOnly);
    if (!read.isActive())
        return ResultError(read.errorText());
    const char *index = columns ? "SEARCH_FIELDS" : "SEARCH_TABLES";
    const QByteArray match = indexQuery(conn, index, term);
    const QStringList unindexed = catalog::unindexedModels(db);
    const QByteArray like = kLike;
    // R: the rows searched; T: their tables.
    const QByteArray texts = columns ? "(R.FIELD_NAME" + like + " OR R.FILED_DESC" + like + " OR R.FILED_MEMO" + like + ")"
                                     : "(R.TABLE_NAME" + like + " OR R.TABLE_MEMO" + like + " OR R.TABLE_DESC" + like + ")";
    const QByteArray rowTable = columns ? "TABLE_FIELDS R" : "TABLE_INFO R";
    const QByteArray tableJoin = columns ? " JOIN TABLE_INFO T ON T.PDM_ID=R.PDM_ID AND T.TABLE_NAME=R.TABLE_NAME" : "";
    const QByteArray t = columns ? "T." : "R.";
    QByteArray scopeClause;
    if (scope.kind == SearchScope::Model)
        scopeClause = " AND R.PDM_ID=?";
    else if (scope.kind == SearchScope::Project)
        scopeClause = " AND R.PDM_ID IN (SELECT PDM_ID FROM PDM_INFO WHERE PROJECT_ID=?)";
    const QByteArray pattern = containsPattern(term).toUtf8(), scopeId = scope.id.toUtf8(),
                     unindexedList = jsonList(unindexed).toUtf8();
    // One statement per source of rows: the tables (rowid and fields) of the rows that match.
    auto part = [&](const QByteArray &from, const QByteArray &which) {
        return "SELECT " + t + "rowid, " + t + "TABLE_NAME, " + t + "TABLE_DESC, " + t + "PDM_ID, " + t + "TABLE_MEMO FROM " + from
            + tableJoin + " WHERE " + which + " AND " + texts + scopeClause;
    };
    auto partBinds = [&](const QByteArray &value) { // value: the bound value of `which`, if it has one
        QList<QByteArray> binds;
        if (!value.isNull())
            binds << value;
        binds << pattern << pattern << pattern;
        if (scope.kind != SearchScope::All)
            binds << scopeId;
        return binds;
    };
    std::vector<FoundTable> tables;
    QString failure;
    if (!match.isEmpty())
        readTables(conn, part(QByteArray(index) + " F JOIN " + rowTable + " ON R.rowid=F.rowid",
                              "F." + QByteArray(index) + " MATCH ? AND R.PDM_ID IN (SELECT PDM_ID FROM SEARCH_MODELS)"),
                   partBinds(match), &tables, &failure);
    if (!unindexed.isEmpty() && failure.isEmpty())
        readTables(conn, part(rowTable, "R.PDM_ID IN (SELECT value FROM json_each(?))"), partBinds(unindexedList), &tables,
                   &failure);
    // Table rows without a model are in no model's entries; a table search
    // finds them by a scan through the key index, as the plain search does.
    if (!columns && scope.kind == SearchScope::All && failure.isEmpty())
        readTables(conn, part(rowTable, "R.PDM_ID IS NULL"), partBinds(QByteArray()), &tables, &failure);
    if (!failure.isEmpty())
        return ResultError(failure);
    // By table name in list order (an empty name last), a table without a
    // name first (as ORDER BY puts NULL), tables of the same name in the order
    // they were stored. Each name is turned into its sort key once.
    for (FoundTable &f : tables)
        f.key = listSortKeyUtf8(f.name);
    std::sort(tables.begin(), tables.end(), [](const FoundTable &a, const FoundTable &b) {
        if (a.name.isNull() != b.name.isNull())
            return a.name.isNull();
        if (a.name.isEmpty() != b.name.isEmpty())
            return b.name.isEmpty();
        const int c = QByteArrayView(a.key).compare(QByteArrayView(b.key));
        return c != 0 ? c < 0 : a.rowid < b.rowid;
    });

    // Each model's file and project name, read once.
    QHash<QByteArray, QPair<QString, QString>> models;
    {
        sqlite3_stmt *st = nullptr;
        const char *sql = "SELECT M.PDM_ID, M.PDM_FILE, P.PROJECT_NAME FROM PDM_INFO M LEFT JOIN PROJECT_INFO P ON P.PROJECT_ID=M.PROJECT_ID";
        if (sqlite3_prepare_v2(conn, sql, -1, &st, nullptr) != SQLITE_OK)
            return ResultError(QString::fromUtf8(sqlite3_errmsg(conn)));
        const auto text = [st](int i) {
            const char *v = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            return v ? QString::fromUtf8(v, sqlite3_column_bytes(st, i)) : QString();
        };
        while (sqlite3_step(st) == SQLITE_ROW)
            models.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0)),
                          {text(1), text(2)});
        sqlite3_finalize(st);
    }

    QList<SearchRow> found;
    found.reserve(qsizetype(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i) {
        const FoundTable &f = tables[i];
        if (i > 0 && tables[i - 1].rowid == f.rowid)
            continue; // a table with several matching columns comes once
        if (columns && isTwin(tables, i))
            continue;
        const QPair<QString, QString> names = models.value(f.model);
        found.append({QString::fromUtf8(f.name), QString::fromUtf8(f.desc), names.second, names.first, QString::fromUtf8(f.model)});
    }
    read.commit();
    return found;
}

} // namespace

namespace catalog {

Result<QList<SearchRow>> SearchRepository::findTables(const QString &term, bool columns,
                                                      const SearchScope &scope) const
{
    const QSqlDatabase &db = m_db;
    if (indexServes(term) && hasSearchIndex(db))
        if (sqlite3 *conn = nativeHandle(db))
            return indexedSearch(db, conn, term, columns, scope);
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

    bool usedHits = false;
    QString sql = selectTables(columns);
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
    rows = readRows(q);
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
