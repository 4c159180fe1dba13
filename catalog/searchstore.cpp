#include "catalog/searchstore.h"

#include "catalog/dialect.h"
#include "catalog/nativestmt.h"
#include "catalog/pgsearchindex.h"
#include "catalog/pgstatement.h"
#include "catalog/searchindex.h"
#include "catalog/searchtokens.h"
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
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <thread>

namespace {

// A LIKE pattern "%term%" in which the term's own % and _ (and the escape
// character) match literally; used with ESCAPE '\'. Letters A to Z are
// lower-cased: LIKE ignores their case on SQLite, and PostgreSQL compares
// them lower-cased (dialect::likeOperand).
QString containsPattern(const QString &term)
{
    QString escaped;
    escaped.reserve(term.size() + 10);
    for (const QChar c : term) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        // Lower-cased as the texts it is compared with (see dialect::likeOperand).
        escaped += c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + ('a' - 'A')) : c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

const char *const kLike = " like ? ESCAPE '\\'";

} // namespace

namespace {

// ---- the index ---------------------------------------------------------------------

// The index answers terms of three characters or more. Shorter ones (two
// Chinese characters are a common term) would be a prefix of a great many
// pieces and go to the scan, as do terms holding the character that
// separates a document's texts or a NUL.
bool indexServes(const QString &term)
{
    if (term.contains(QChar(1)) || term.contains(QChar(0)))
        return false;
    return term.toUcs4().size() >= catalog::kSearchTokenMinChars;
}

// The index query for a term: the pieces starting with it (the tokenizer
// keeps its first characters and folds A to Z as it folds the documents).
QByteArray indexQuery(const QString &term)
{
    QByteArray quoted = term.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + "\" *";
}

// Whether the index holds the whole term: longer terms find the documents
// holding their beginning, each then confirmed on its rows.
bool indexHoldsWhole(const QString &term) { return term.toUcs4().size() <= catalog::kSearchTokenChars; }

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

// A column search over many models reads every column row; the rows are split
// in two halves read at the same time, the second on a connection of its own.
bool parallelColumnHits(const QSqlDatabase &db, const QString &pattern, const QString &projectId, QSet<Hit> *hits)
{
    sqlite3 *main = sqliteHandle(db);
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
// one of each. A column search gives tables alike in every field once, the
// first stored standing for them (SEARCH_ROW), as the grouping in
// tablesGrouped() says.
QString selectTables(bool columns)
{
    return QStringLiteral("select ") + (columns ? QStringLiteral("A.PDM_ID, A.TABLE_NAME, A.TABLE_DESC, A.TABLE_MEMO, min(A.rowid)")
                                                : QStringLiteral("A.*, A.rowid"))
        + QStringLiteral(" AS SEARCH_ROW, P.PROJECT_NAME AS SEARCH_PROJECT_NAME, M.PDM_FILE AS SEARCH_PDM_FILE"
                         " from TABLE_INFO A"
                         " LEFT JOIN PDM_INFO M ON M.PDM_ID=A.PDM_ID"
                         " LEFT JOIN PROJECT_INFO P ON P.PROJECT_ID=M.PROJECT_ID WHERE ");
}
const char *const kTablesGrouped = " GROUP BY A.PDM_ID, A.TABLE_NAME, A.TABLE_DESC, A.TABLE_MEMO, P.PROJECT_NAME, M.PDM_FILE";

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

// Where a text of found tables lies in their block of bytes; NULL has no place.
struct FoundText {
    qint32 at = -1, size = 0;
    bool isNull() const { return at < 0; }
};

// A table found by a search, as the catalog holds it.
struct FoundTable {
    qint64 rowid;
    FoundText name, desc, model, memo;
    FoundText key; // the name's sort key
};

// The tables found, their texts in one block of bytes: a large result costs
// no allocation per table.
struct FoundTables {
    std::string bytes;
    std::vector<FoundTable> tables;

    FoundText add(const char *text, int size)
    {
        if (!text)
            return {};
        const FoundText t{qint32(bytes.size()), qint32(size)};
        bytes.append(text, size_t(size));
        return t;
    }
    QByteArrayView view(FoundText t) const { return t.isNull() ? QByteArrayView() : QByteArrayView(bytes.data() + t.at, t.size); }
    QString text(FoundText t) const { return t.isNull() ? QString() : QString::fromUtf8(bytes.data() + t.at, t.size); }
    bool same(FoundText a, FoundText b) const { return a.isNull() == b.isNull() && view(a) == view(b); }
};

// Runs a statement giving found tables (rowid, name, description, model, memo)
// and adds its rows to *out; false with the reason on an error.
bool readTables(sqlite3 *conn, const QByteArray &sql, const QList<QByteArray> &binds, FoundTables *out, QString *error)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(conn, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(conn));
        return false;
    }
    for (int i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(st, i + 1, binds.at(i).constData(), int(binds.at(i).size()), SQLITE_STATIC);
    const auto text = [st, out](int i) {
        const char *v = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        return out->add(v, v ? sqlite3_column_bytes(st, i) : 0);
    };
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        FoundTable f{sqlite3_column_int64(st, 0), {}, {}, {}, {}, {}};
        f.name = text(1);
        f.desc = text(2);
        f.model = text(3);
        f.memo = text(4);
        out->tables.push_back(f);
    }
    if (rc != SQLITE_DONE)
        *error = QString::fromUtf8(sqlite3_errmsg(conn));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// Whether an earlier table among those whose names sort alike (next to each
// other, names differing in letter case among them) is alike in every field:
// a column search gives such rows once, as its grouping does on the scan.
bool isTwin(const FoundTables &found, size_t i)
{
    const std::vector<FoundTable> &tables = found.tables;
    const FoundTable &f = tables[i];
    for (size_t j = i; j-- > 0 && found.same(tables[j].key, f.key) && tables[j].name.isNull() == f.name.isNull();) {
        const FoundTable &g = tables[j];
        if (found.same(g.name, f.name) && found.same(g.model, f.model) && found.same(g.desc, f.desc) && found.same(g.memo, f.memo)
            && g.rowid != f.rowid)
            return true;
    }
    return false;
}

// Names of a model for the found tables, looked up by the model's id as stored.
struct ModelNames {
    QString id, file, project;
};
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The found tables in order, each once, with their models' files and
// projects, read in the search's transaction, which ends here; or the
// failure of a reading before.
Result<QList<SearchRow>> orderedRows(const QSqlDatabase &db, catalog::Transaction &read, FoundTables &found, bool columns,
                                     const QString &failure)
{
    if (!failure.isEmpty())
        return ResultError(failure);
    // The order: by table name in list order (an empty name last), a table
    // without a name first (as ORDER BY puts NULL), tables of the same name in
    // the order they were stored. Each name is turned into its sort key once,
    // and the first eight bytes of the key settle most comparisons.
    struct Place {
        int kind; // 0 no name, 1 a name, 2 an empty name
        quint64 head;
        qint64 rowid;
        quint32 index;
    };
    std::vector<Place> order;
    order.reserve(found.tables.size());
    for (size_t i = 0; i < found.tables.size(); ++i) {
        FoundTable &f = found.tables[i];
        const QByteArray key = listSortKeyUtf8(found.view(f.name));
        f.key = found.add(key.constData(), int(key.size()));
        quint64 head = 0;
        for (int b = 0; b < 8; ++b)
            head = (head << 8) | (b < key.size() ? quint8(key[b]) : 0);
        order.push_back({f.name.isNull() ? 0 : f.name.size == 0 ? 2 : 1, head, f.rowid, quint32(i)});
    }
    std::sort(order.begin(), order.end(), [&found](const Place &a, const Place &b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.head != b.head)
            return a.head < b.head;
        const int c = found.view(found.tables[a.index].key).compare(found.view(found.tables[b.index].key));
        return c != 0 ? c < 0 : a.rowid < b.rowid;
    });
    std::vector<FoundTable> tables;
    tables.reserve(order.size());
    for (const Place &p : order)
        tables.push_back(found.tables[p.index]);
    found.tables.swap(tables);
    const std::vector<FoundTable> &sorted = found.tables;

    // Each model's id, file and project name, read once (on SQLite by the
    // id's bytes as stored, which need not be UTF-8).
    std::unordered_map<std::string, ModelNames, TextHash, std::equal_to<>> models;
    const char *modelsSql = "SELECT M.PDM_ID, M.PDM_FILE, P.PROJECT_NAME FROM PDM_INFO M LEFT JOIN PROJECT_INFO P ON P.PROJECT_ID=M.PROJECT_ID";
    if (sqlite3 *conn = sqliteHandle(db)) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(conn, modelsSql, -1, &st, nullptr) != SQLITE_OK)
            return ResultError(QString::fromUtf8(sqlite3_errmsg(conn)));
        const auto text = [st](int i) {
            const char *v = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            return v ? QString::fromUtf8(v, sqlite3_column_bytes(st, i)) : QString();
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char *id = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            if (id)
                models.try_emplace(std::string(id, size_t(sqlite3_column_bytes(st, 0))), ModelNames{text(0), text(1), text(2)});
        }
        sqlite3_finalize(st);
    } else {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QLatin1String(modelsSql)))
            return ResultError(q.lastError().text());
        while (q.next()) {
            const QString id = q.value(0).toString();
            if (!id.isNull())
                models.try_emplace(id.toStdString(), ModelNames{id, q.value(1).toString(), q.value(2).toString()});
        }
    }

    QList<SearchRow> rows;
    rows.reserve(qsizetype(sorted.size()));
    for (size_t i = 0; i < sorted.size(); ++i) {
        const FoundTable &f = sorted[i];
        if (i > 0 && sorted[i - 1].rowid == f.rowid)
            continue; // a table with several matching columns comes once
        if (columns && isTwin(found, i))
            continue;
        const QByteArrayView model = found.view(f.model);
        const auto names = f.model.isNull() ? models.end() : models.find(std::string_view(model.data(), size_t(model.size())));
        if (names != models.end())
            rows.append({found.text(f.name), found.text(f.desc), names->second.project, names->second.file, names->second.id});
        else
            rows.append({found.text(f.name), found.text(f.desc), QString(), QString(), found.text(f.model)});
    }
    read.commit();
    return rows;
}

// A search through the index: the table rows whose documents hold the term
// (documents of models on the index's list only), and the rows of models not
// indexed yet, scanned model by model through the key index with the same
// LIKE as the plain search. Both are read in one transaction, so the list of
// indexed models and the rows agree. The found tables are read on the native
// handle and put in order here, and each model's file and project are looked
// up once: a large result costs little more than its text.
Result<QList<SearchRow>> indexedSearch(const QSqlDatabase &db, sqlite3 *conn, const QString &term, bool columns,
                                       const SearchScope &scope)
{
    catalog::Transaction read(db, catalog::Transaction::LocalOnly);
    if (!read.isActive())
        return ResultError(read.errorText());
    const QStringList unindexed = catalog::unindexedModels(db);
    // Parameters: ?1 what the rows are chosen by, ?2 the LIKE pattern, ?3 the scope's id.
    const QByteArray like = " like ?2 ESCAPE '\\'";
    const QByteArray fieldsLike = "(R.FIELD_NAME" + like + " OR R.FILED_DESC" + like + " OR R.FILED_MEMO" + like + ")";
    const QByteArray tableLike = "(T.TABLE_NAME" + like + " OR T.TABLE_MEMO" + like + " OR T.TABLE_DESC" + like + ")";
    QByteArray scopeClause;
    if (scope.kind == SearchScope::Model)
        scopeClause = " AND T.PDM_ID=?3";
    else if (scope.kind == SearchScope::Project)
        scopeClause = " AND T.PDM_ID IN (SELECT PDM_ID FROM PDM_INFO WHERE PROJECT_ID=?3)";
    const QByteArray select = "SELECT T.rowid, T.TABLE_NAME, T.TABLE_DESC, T.PDM_ID, T.TABLE_MEMO FROM ";
    // The table rows whose column rows (R) match, or which match themselves.
    const QByteArray matching = columns ? "EXISTS (SELECT 1 FROM TABLE_FIELDS R WHERE R.PDM_ID=T.PDM_ID AND "
                                          "R.TABLE_NAME=T.TABLE_NAME AND " + fieldsLike + ")"
                                        : tableLike;
    const QList<QByteArray> binds{indexQuery(term), containsPattern(term).toUtf8(), scope.id.toUtf8()};
    const char *index = columns ? "SEARCH_COLUMNS" : "SEARCH_TABLES";
    FoundTables found;
    found.tables.reserve(1024);
    QString failure;
    // The documents (T) hold their table rows' texts: a model on the list has
    // its rows as they were copied.
    readTables(conn,
               "SELECT T.TABLE_ROW, T.TABLE_NAME, T.TABLE_DESC, T.PDM_ID, T.TABLE_MEMO FROM " + QByteArray(index)
                   + " F JOIN SEARCH_DOCS T ON T.DOC_ID=F.rowid WHERE F." + index
                   + " MATCH ?1 AND T.PDM_ID IN (SELECT PDM_ID FROM SEARCH_MODELS)"
                   + (indexHoldsWhole(term) ? QByteArray() : " AND " + matching) + scopeClause,
               binds, &found, &failure);
    if (!unindexed.isEmpty() && failure.isEmpty()) {
        // Column search: the matching column rows of those models, then their tables.
        const QByteArray sql = columns
            ? select + "(SELECT DISTINCT R.PDM_ID, R.TABLE_NAME FROM TABLE_FIELDS R WHERE R.PDM_ID IN (SELECT value FROM json_each(?1)) AND "
                + fieldsLike + ") H JOIN TABLE_INFO T ON T.PDM_ID=H.PDM_ID AND T.TABLE_NAME=H.TABLE_NAME WHERE 1" + scopeClause
            : select + "TABLE_INFO T WHERE T.PDM_ID IN (SELECT value FROM json_each(?1)) AND " + tableLike + scopeClause;
        readTables(conn, sql, {jsonList(unindexed).toUtf8(), binds[1], binds[2]}, &found, &failure);
    }
    // Table rows without a model are in no model's documents; a table search
    // finds them by a scan through the key index, as the plain search does.
    if (!columns && scope.kind == SearchScope::All && failure.isEmpty())
        readTables(conn, select + "TABLE_INFO T WHERE T.PDM_ID IS NULL AND " + tableLike, {QByteArray(), binds[1]}, &found,
                   &failure);
    return orderedRows(db, read, found, columns, failure);
}

// Runs a statement giving found tables (rowid, name, description, model,
// memo) on a catalog in PostgreSQL and adds its rows to *out; false with the
// reason on an error.
bool readPgTables(const QSqlDatabase &db, const QByteArray &sql, const QList<QByteArray> &binds, FoundTables *out, QString *error)
{
    const std::unique_ptr<PgStatement> st(PgStatement::create(db, sql.constData()));
    if (!st || !st->isValid()) {
        *error = st ? st->errorText() : QStringLiteral("not a PostgreSQL connection");
        return false;
    }
    for (int i = 0; i < binds.size(); ++i)
        st->bind(i + 1, binds.at(i));
    if (!st->run()) {
        *error = st->errorText();
        return false;
    }
    const auto text = [&st, out](int row, int column) {
        const QByteArrayView v = st->bytes(row, column);
        return out->add(v.isNull() ? nullptr : v.data(), int(v.size()));
    };
    for (int r = 0; r < st->rows(); ++r) {
        FoundTable f{st->bytes(r, 0).toLongLong(), {}, {}, {}, {}, {}};
        f.name = text(r, 1);
        f.desc = text(r, 2);
        f.model = text(r, 3);
        f.memo = text(r, 4);
        out->tables.push_back(f);
    }
    return true;
}

// The search through the index of a catalog in PostgreSQL (pgsearchindex.h):
// the texts holding the term among those of models on the list, by their
// trigram index, and the rows of models not on the list scanned with the same
// LIKE as the plain search, all read in one snapshot.
Result<QList<SearchRow>> pgIndexedSearch(const QSqlDatabase &db, const QString &term, bool columns, const SearchScope &scope)
{
    catalog::Transaction read(db, catalog::Transaction::LocalOnly);
    if (!read.isActive())
        return ResultError(read.errorText());
    // The index's readings are short: workers of a parallel plan would cost
    // more to start than they save.
    QSqlQuery(db).exec(QStringLiteral("SET LOCAL max_parallel_workers_per_gather = 0"));
    const QStringList unindexed = catalog::pgsearch::unindexedModels(db); // findTables found the index
    const QByteArray pattern = containsPattern(term).toUtf8(), scopeId = scope.id.toUtf8();
    const auto like = [&db](const char *column) {
        return dialect::likeOperand(db, QLatin1String(column)).toUtf8() + " like ? ESCAPE '\\'";
    };
    // The scope's clause on the model id given, and its value.
    const auto inScope = [&scope](const char *model) -> QByteArray {
        if (scope.kind == SearchScope::Model)
            return QByteArray(" AND ") + model + "=?";
        if (scope.kind == SearchScope::Project)
            return QByteArray(" AND ") + model + " IN (SELECT PDM_ID FROM PDM_INFO WHERE PROJECT_ID=?)";
        return QByteArray();
    };
    QList<QByteArray> scoped;
    if (scope.kind != SearchScope::All)
        scoped << scopeId;
    const QByteArray select = "SELECT T.rowid, T.TABLE_NAME, T.TABLE_DESC, T.PDM_ID, T.TABLE_MEMO FROM ";
    FoundTables found;
    found.tables.reserve(1024);
    QString failure;
    if (columns)
        readPgTables(db,
                     select + "(SELECT S.pdm_id, unnest(S.table_rows) AS table_row FROM search_texts S "
                              "WHERE S.t like ? ESCAPE '\\' AND S.pdm_id IN (SELECT pdm_id FROM search_models)"
                         + inScope("S.pdm_id") + ") H JOIN TABLE_INFO T ON T.rowid=H.table_row AND T.PDM_ID=H.pdm_id",
                     QList<QByteArray>{pattern} + scoped, &found, &failure);
    else
        readPgTables(db,
                     select + "search_tables S JOIN TABLE_INFO T ON T.rowid=S.table_row WHERE S.t like ? ESCAPE '\\' "
                              "AND S.pdm_id IN (SELECT pdm_id FROM search_models) AND T.PDM_ID=S.pdm_id"
                         + inScope("S.pdm_id"),
                     QList<QByteArray>{pattern} + scoped, &found, &failure);
    const QByteArray tableLike = "(" + like("T.TABLE_NAME") + " OR " + like("T.TABLE_MEMO") + " OR " + like("T.TABLE_DESC") + ")";
    if (!unindexed.isEmpty() && failure.isEmpty()) {
        const QList<QByteArray> binds = QList<QByteArray>{catalog::pgsearch::arrayLiteral(unindexed), pattern, pattern, pattern} + scoped;
        if (columns)
            readPgTables(db,
                         select + "(SELECT DISTINCT R.PDM_ID, R.TABLE_NAME FROM TABLE_FIELDS R WHERE R.PDM_ID = ANY(?::text[]) AND ("
                             + like("R.FIELD_NAME") + " OR " + like("R.FILED_DESC") + " OR " + like("R.FILED_MEMO")
                             + ")) H JOIN TABLE_INFO T ON T.PDM_ID=H.PDM_ID AND T.TABLE_NAME=H.TABLE_NAME WHERE true"
                             + inScope("T.PDM_ID"),
                         binds, &found, &failure);
        else
            readPgTables(db, select + "TABLE_INFO T WHERE T.PDM_ID = ANY(?::text[]) AND " + tableLike + inScope("T.PDM_ID"), binds,
                         &found, &failure);
    }
    // Table rows without a model are in no model's entries.
    if (!columns && scope.kind == SearchScope::All && failure.isEmpty())
        readPgTables(db, select + "TABLE_INFO T WHERE T.PDM_ID IS NULL AND " + tableLike, {pattern, pattern, pattern}, &found,
                     &failure);
    return orderedRows(db, read, found, columns, failure);
}

} // namespace

namespace catalog {

Result<QList<SearchRow>> SearchRepository::findTables(const QString &term, bool columns,
                                                      const SearchScope &scope) const
{
    const QSqlDatabase &db = m_db;
    if (indexServes(term) && hasSearchIndex(db)) {
        if (sqlite3 *conn = sqliteHandle(db))
            return indexedSearch(db, conn, term, columns, scope);
        return pgIndexedSearch(db, term, columns, scope);
    }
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
    const auto matches = [&](const char *column) { return dialect::likeOperand(db, QLatin1String(column)) + like; };
    if (!columns) {
        sql += QStringLiteral(" (") + matches("A.TABLE_NAME") + QStringLiteral(" OR ") + matches("A.TABLE_MEMO")
            + QStringLiteral(" OR ") + matches("A.TABLE_DESC") + QStringLiteral(")") + scopeClause;
    } else if (scope.kind != SearchScope::Model && prepareHits(db, containsPattern(term),
                                                                  scope.kind == SearchScope::Project ? scope.id : QString())) {
        sql += QStringLiteral(" (A.PDM_ID, A.TABLE_NAME) IN (SELECT PDM_ID, TABLE_NAME FROM temp.SEARCH_HITS)");
        usedHits = true;
    } else {
        // Tables joined with their matching columns on PDM_ID and TABLE_NAME.
        // The columns are scanned once and the tables found through their
        // key index; joining the other way round (every table probing its
        // columns) takes three times as long on a large catalog.
        sql += QStringLiteral(" (A.PDM_ID, A.TABLE_NAME) IN (SELECT B.PDM_ID, B.TABLE_NAME FROM TABLE_FIELDS B WHERE  (")
            + matches("B.FIELD_NAME") + QStringLiteral(" OR ") + matches("B.FILED_DESC") + QStringLiteral(" OR ")
            + matches("B.FILED_MEMO") + QStringLiteral(")") + scopeClause + QStringLiteral(")");
    }
    // By name in list order, tables of the same name in the order they were stored.
    sql += (columns ? QLatin1String(kTablesGrouped) : QLatin1String()) + QStringLiteral(" ORDER BY ")
        + dialect::listOrder(db, QStringLiteral("A.TABLE_NAME"), false) + QStringLiteral(", SEARCH_ROW");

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
    q.prepare(QStringLiteral("SELECT DISTINCT(TABLE_NAME) FROM TABLE_INFO WHERE ") + dialect::likeOperand(m_db, QStringLiteral("TABLE_NAME"))
              + QString::fromLatin1(kLike));
    q.addBindValue(containsPattern(text));
    if (q.exec())
        while (q.next())
            names << q.value(0).toString();
    return names;
}

} // namespace catalog
