/*
 * Builds and maintains the PostgreSQL trigram search index of the catalog. create lays down the
 * three entry tables, their indexes and the statement triggers inside a savepoint. unindexedModels
 * lists models that have rows but are not on search_models. Entries::readModel gathers one model's
 * table and column texts into memory, folded. Entries::write replaces that model's entries through
 * forgetModel, two bulk copies and a final insert on search_models. The list on search_models is
 * shared state: the triggers clear it on other writes, and forgetModel sets a transaction-local
 * flag that holds them off for this program's own writes.
 */
#include "catalog/pgsearchindex.h"

#include "catalog/pgcatalog.h"
#include "catalog/pgstatement.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace catalog::pgsearch {

namespace {

// Runs one statement whose rows are not read, turning a failure into the driver's error text.
Result<void> exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        return ResultError(q.lastError().text());
    return resultOk();
}

// The schema pg_trgm is installed in, or a null text.
QString trigramSchema(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // Looks the extension up by name in the system catalogs, so it is found whatever schema it was
    // installed in; no row and a failed query both give the null text that create reads as not
    // installed.
    if (q.exec(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid=e.extnamespace "
                              "WHERE e.extname='pg_trgm'"))
        && q.next())
        return q.value(0).toString();
    return QString();
}

// The statements making the index, its trigram classes taken from the schema
// pg_trgm is in. The triggers' program runs with the catalog's schema as its
// search path whoever writes the rows; a transaction of this program that
// took a model's entries out (forgetModel) keeps the list itself and sets
// tabulorix.entries_kept, so that its statements cost no more than one call
// each. Any other write takes every model off the list.
QStringList indexDdl(const QString &trgm)
{
    // The schema arrives already quoted as an identifier, so the operator class is qualified even
    // when pg_trgm's schema is not on the search path.
    const QString ops = trgm + QStringLiteral(".gin_trgm_ops");
    QStringList ddl{
        QStringLiteral("CREATE TABLE IF NOT EXISTS search_models (pdm_id TEXT PRIMARY KEY)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS search_texts (pdm_id TEXT NOT NULL, t TEXT NOT NULL, table_rows BIGINT[] NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS search_texts_model ON search_texts (pdm_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS search_texts_t ON search_texts USING gin (t %1)").arg(ops),
        QStringLiteral("CREATE TABLE IF NOT EXISTS search_tables (pdm_id TEXT NOT NULL, table_row BIGINT NOT NULL, t TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS search_tables_model ON search_tables (pdm_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS search_tables_t ON search_tables USING gin (t %1)").arg(ops),
        QStringLiteral("CREATE OR REPLACE FUNCTION search_models_off() RETURNS trigger LANGUAGE plpgsql "
                       "SET search_path FROM CURRENT AS $body$\n"
                       "BEGIN\n"
                       "  IF current_setting('tabulorix.entries_kept', true) IS DISTINCT FROM 'on' THEN\n"
                       "    DELETE FROM search_models;\n"
                       "  END IF;\n"
                       "  RETURN NULL;\n"
                       "END\n"
                       "$body$"),
    };
    // Dropping before creating lets the whole list run again on a schema that already has the
    // triggers, where a plain CREATE TRIGGER would fail on the existing one.
    for (const char *table : {"table_info", "table_fields"}) {
        ddl << QStringLiteral("DROP TRIGGER IF EXISTS search_off ON %1").arg(QLatin1String(table));
        ddl << QStringLiteral("CREATE TRIGGER search_off AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 "
                              "FOR EACH STATEMENT EXECUTE FUNCTION search_models_off()")
                   .arg(QLatin1String(table));
    }
    return ddl;
}

// A text folded as the search folds it: A to Z lower-cased (bytes of UTF-8
// below 0x80 are always whole characters).
void fold(std::string &s)
{
    // Only ASCII letters change: every byte of a multibyte UTF-8 character is at or above 0x80 and
    // passes untouched. Example: Table_A becomes table_a.
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
}

void appendArrayItem(QByteArray &out, QByteArrayView item)
{
    // A size above one means an item already follows the opening brace, so a comma is needed; the
    // first item, even an empty one, gets none.
    if (out.size() > 1)
        out += ',';
    out += '"';
    // Backslash-escapes the double quote and the backslash, the two characters a quoted array
    // element cannot hold bare.
    for (const char c : item) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Views the string's bytes without copying, so the view is valid only while the string lives and
// is unchanged.
QByteArrayView view(const std::string &s) { return QByteArrayView(s.data(), qsizetype(s.size())); }

} // namespace

bool present(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // True only when all three entry tables exist and exactly two user triggers named search_off
    // sit on table_info and table_fields; a failed query counts as absent.
    return q.exec(QStringLiteral(
               "SELECT to_regclass('search_models') IS NOT NULL AND to_regclass('search_texts') IS NOT NULL "
               "AND to_regclass('search_tables') IS NOT NULL AND (SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal "
               "AND tgname = 'search_off' AND tgrelid IN (to_regclass('table_info'), to_regclass('table_fields'))) = 2"))
        && q.next() && q.value(0).toBool();
}

Result<void> create(const QSqlDatabase &db)
{
    // All or nothing, the caller's transaction kept usable either way.
    if (const Result<void> sp = exec(db, QStringLiteral("SAVEPOINT tabulorix_search_index")); !sp)
        return sp;
    Result<void> done = resultOk();
    // A null schema means pg_trgm is missing. Installing it is tried once, then the schema is
    // looked up again to learn where it went; an install that reports success but leaves it
    // missing becomes an error.
    QString trgm = trigramSchema(db);
    if (trgm.isNull()) {
        done = exec(db, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
        trgm = trigramSchema(db);
        if (done && trgm.isNull())
            done = ResultError(QStringLiteral("pg_trgm is not installed"));
    }
    if (done) {
        const QString schema = db.driver()->escapeIdentifier(trgm, QSqlDriver::TableName);
        // Stops at the first failing statement, leaving done holding its error.
        for (const QString &sql : indexDdl(schema))
            if (!(done = exec(db, sql)))
                break;
    }
    // Rolling back to the savepoint undoes every statement already run, and releasing it leaves
    // the caller's transaction as it was. Their own results are ignored so that the first error is
    // the one returned.
    if (!done) {
        (void)exec(db, QStringLiteral("ROLLBACK TO SAVEPOINT tabulorix_search_index"));
        (void)exec(db, QStringLiteral("RELEASE SAVEPOINT tabulorix_search_index"));
        return done;
    }
    return exec(db, QStringLiteral("RELEASE SAVEPOINT tabulorix_search_index"));
}

QStringList unindexedModels(const QSqlDatabase &db)
{
    QStringList models;
    // The distinct models of each table, stepping through its key index from
    // one model to the next.
    const QString modelsOf = QStringLiteral(
        "SELECT id FROM (WITH RECURSIVE m(id) AS (SELECT min(pdm_id) FROM %1 UNION ALL "
        "SELECT (SELECT min(pdm_id) FROM %1 WHERE pdm_id > m.id) FROM m WHERE m.id IS NOT NULL) SELECT id FROM m) AS ids "
        "WHERE id IS NOT NULL AND id NOT IN (SELECT pdm_id FROM search_models)");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // UNION merges models found in both tables into one entry each, and ORDER BY 1 sorts them by
    // id; a failed query gives an empty list.
    if (q.exec(modelsOf.arg(QStringLiteral("table_fields")) + QStringLiteral(" UNION ") + modelsOf.arg(QStringLiteral("table_info"))
               + QStringLiteral(" ORDER BY 1")))
        while (q.next())
            models << q.value(0).toString();
    return models;
}

Result<void> forgetModel(const QSqlDatabase &db, const QString &model)
{
    // This transaction keeps the list itself for the models it writes.
    if (const Result<void> kept = exec(db, QStringLiteral("SELECT set_config('tabulorix.entries_kept', 'on', true)")); !kept)
        return kept;
    // Each deletion binds the model as a parameter. The first failure returns at once, leaving the
    // deletions already made to the caller's transaction.
    for (const char *sql : {"DELETE FROM search_models WHERE pdm_id=?", "DELETE FROM search_texts WHERE pdm_id=?",
                            "DELETE FROM search_tables WHERE pdm_id=?"}) {
        QSqlQuery q(db);
        q.prepare(QLatin1String(sql));
        q.addBindValue(model);
        if (!q.exec())
            return ResultError(q.lastError().text());
    }
    return resultOk();
}

// ---- entries -----------------------------------------------------------------------

void Entries::clear()
{
    m_tables.clear();
    m_names.clear();
    m_nameIds.clear();
    m_texts.clear();
}

quint32 Entries::nameId(QByteArrayView name)
{
    const std::string key(name.data(), size_t(name.size()));
    // try_emplace inserts only an unseen name, giving it the next index of m_names. Ids therefore
    // count up from 0 in order of first use, and m_names[id] gives the name back. Example: names
    // B, A, B get ids 0, 1, 0.
    const auto [it, added] = m_nameIds.try_emplace(key, quint32(m_names.size()));
    if (added)
        m_names.push_back(key);
    return it->second;
}

void Entries::addTable(qint64 rowid, QByteArrayView name, QByteArrayView memo, QByteArrayView desc)
{
    // hasName follows NULL, not emptiness: an empty but non-null name still gets an id, while a
    // NULL name gets none, so no column text can ever be tied to that row.
    Table t{rowid, {}, 0, !name.isNull()};
    if (t.hasName)
        t.name = nameId(name);
    // With all three empty the text stays empty and write stores no search_tables row, yet the row
    // still counts for its name. Example: name ORDERS, empty memo and desc Orders give orders,
    // U+0001, U+0001, orders.
    if (!name.isEmpty() || !memo.isEmpty() || !desc.isEmpty()) {
        t.text.append(name.data(), size_t(name.size()));
        t.text += '\x01';
        t.text.append(memo.data(), size_t(memo.size()));
        t.text += '\x01';
        t.text.append(desc.data(), size_t(desc.size()));
        fold(t.text);
    }
    m_tables.push_back(std::move(t));
}

void Entries::addColumnText(QByteArrayView table, QByteArrayView text)
{
    // NULL table names and empty texts add nothing.
    if (table.isNull() || text.isEmpty())
        return;
    const quint32 name = nameId(table);
    std::string key(text.data(), size_t(text.size()));
    fold(key);
    // operator[] creates an empty list the first time a folded text is seen.
    std::vector<quint32> &tables = m_texts[key];
    if (tables.empty() || tables.back() != name)
        tables.push_back(name);
}

namespace {

// The rows of a statement about one model (its id bound to the one ?).
Result<std::unique_ptr<PgStatement>> modelRows(const QSqlDatabase &db, const char *sql, const QByteArray &model)
{
    // A null statement means the connection is not PostgreSQL; an invalid one failed to prepare
    // and carries the server's message.
    std::unique_ptr<PgStatement> st(PgStatement::create(db, sql));
    if (!st || !st->isValid())
        return ResultError(st ? st->errorText() : QStringLiteral("not a PostgreSQL connection"));
    st->bind(1, model);
    if (!st->run())
        return ResultError(st->errorText());
    return st;
}

} // namespace

Result<void> Entries::readModel(const QSqlDatabase &db, const QString &model)
{
    // Clearing first means nothing gathered for an earlier model survives, whether the read
    // succeeds or fails.
    clear();
    const QByteArray id = model.toUtf8();
    {
        // The inner block destroys this statement, freeing its result and server-side statement,
        // before the second runs; addTable copies what it keeps, so the views need not outlive it.
        const Result<std::unique_ptr<PgStatement>> tables =
            modelRows(db, "SELECT rowid, table_name, table_memo, table_desc FROM table_info WHERE pdm_id=? ORDER BY rowid", id);
        if (!tables)
            return ResultError(tables.error());
        const PgStatement &t = **tables;
        for (int r = 0; r < t.rows(); ++r)
            addTable(t.bytes(r, 0).toLongLong(), t.bytes(r, 1), t.bytes(r, 2), t.bytes(r, 3));
    }
    const Result<std::unique_ptr<PgStatement>> columns = modelRows(
        db, "SELECT table_name, field_name, filed_desc, filed_memo FROM table_fields WHERE pdm_id=? AND table_name IS NOT NULL", id);
    if (!columns)
        return ResultError(columns.error());
    const PgStatement &c = **columns;
    // Each column row gives three texts, its field_name, filed_desc and filed_memo, all tied to
    // the table named in column 0.
    for (int r = 0; r < c.rows(); ++r)
        for (int i = 1; i <= 3; ++i)
            addColumnText(c.bytes(r, 0), c.bytes(r, i));
    return resultOk();
}

Result<void> Entries::write(const QSqlDatabase &db, const QString &model)
{
    // forgetModel first removes the model's old entries and sets the flag, so the copies below
    // never add to entries of an earlier write.
    if (const Result<void> gone = forgetModel(db, model); !gone)
        return gone;
    const QByteArray id = model.toUtf8();
    {
        PgCopy rows(db, QStringLiteral("search_tables"), {QStringLiteral("pdm_id"), QStringLiteral("table_row"), QStringLiteral("t")});
        for (const Table &t : m_tables) {
            // A table row with no text has nothing a search could match.
            if (t.text.empty())
                continue;
            const QByteArray row = QByteArray::number(t.rowid);
            if (!rows.addFields({id, row, view(t.text)}))
                return ResultError(rows.errorText());
        }
        if (!rows.finish())
            return ResultError(rows.errorText());
    }
    {
        // The table rows of each name, in the order they were written.
        std::vector<std::vector<qint64>> rowsOfName(m_names.size());
        for (const Table &t : m_tables)
            if (t.hasName)
                rowsOfName[t.name].push_back(t.rowid);
        PgCopy rows(db, QStringLiteral("search_texts"), {QStringLiteral("pdm_id"), QStringLiteral("t"), QStringLiteral("table_rows")});
        QByteArray list;
        std::vector<qint64> tableRows;
        // Example: table rows 5 and 9 are named A (id 0) and row 7 is named B (id 1). A text held
        // by columns of A, then B, then A again has names 0, 1, 0, giving rows 5, 9, 7, 5, 9.
        // Sorting and dropping repeats leaves 5, 7, 9, written as {5,7,9}.
        for (const auto &[text, names] : m_texts) {
            tableRows.clear();
            for (const quint32 n : names)
                tableRows.insert(tableRows.end(), rowsOfName[n].begin(), rowsOfName[n].end());
            if (tableRows.empty())
                continue; // the column rows of no table row: no search finds them
            std::sort(tableRows.begin(), tableRows.end());
            tableRows.erase(std::unique(tableRows.begin(), tableRows.end()), tableRows.end());
            list = "{";
            for (const qint64 r : tableRows) {
                if (list.size() > 1)
                    list += ',';
                list += QByteArray::number(r);
            }
            list += '}';
            if (!rows.addFields({id, view(text), list}))
                return ResultError(rows.errorText());
        }
        if (!rows.finish())
            return ResultError(rows.errorText());
    }
    // The model goes on the list only after both copies finished; ON CONFLICT DO NOTHING keeps a
    // repeated insert from failing.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO search_models (pdm_id) VALUES (?) ON CONFLICT DO NOTHING"));
    q.addBindValue(model);
    if (!q.exec())
        return ResultError(q.lastError().text());
    return resultOk();
}

QByteArray arrayLiteral(const QStringList &items)
{
    // Example: the items a"b and c give {"a\"b","c"}; an empty list gives {}.
    QByteArray out = "{";
    for (const QString &s : items)
        appendArrayItem(out, s.toUtf8());
    return out + '}';
}

} // namespace catalog::pgsearch
