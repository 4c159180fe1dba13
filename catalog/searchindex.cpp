#include "catalog/searchindex.h"

#include "catalog/dialect.h"
#include "catalog/nativestmt.h"
#include "catalog/pgcatalog.h"
#include "catalog/pgsearchindex.h"
#include "catalog/searchindexddl.h"
#include "catalog/transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace catalog {

namespace {

Result<void> execScript(const QSqlDatabase &db, const std::string &script)
{
    // Statements one by one: Qt's driver runs one statement per exec.
    for (const QString &sql : QString::fromStdString(script).split(QLatin1String(";\n"), Qt::SkipEmptyParts)) {
        if (sql.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(sql))
            return ResultError(q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']'));
    }
    return resultOk();
}

// The document texts of the SEARCH_DOCS rows D: the table's own texts (as
// copied into D), and its column rows' texts (NULL when it has none).
std::string tableText() { return searchddl::documentText("D", searchddl::kTableTexts); }
std::string columnsText()
{
    return "(SELECT group_concat(" + searchddl::documentText("R", searchddl::kFieldTexts)
        + ", char(1)) FROM TABLE_FIELDS R WHERE R.PDM_ID=D.PDM_ID AND R.TABLE_NAME=D.TABLE_NAME)";
}

// Statements writing (or, with "delete", taking out) documents in one index:
// those of the SEARCH_DOCS rows of a model (or of one number), only those with a text.
std::string documentsOf(const char *index, const std::string &text, bool remove, const char *which = "D.PDM_ID")
{
    return std::string("INSERT INTO ") + index + "(" + (remove ? std::string(index) + ", " : std::string()) + "rowid, X) SELECT "
        + (remove ? "'delete', " : "") + "id, x FROM (SELECT D.DOC_ID AS id, " + text
        + " AS x FROM SEARCH_DOCS D WHERE " + which + "=?1) WHERE x <> ''";
}

} // namespace

bool hasSearchIndex(const QSqlDatabase &db)
{
    if (isPostgres(db))
        return pgsearch::present(db);
    QStringList names;
    for (const char *t : searchddl::kTables)
        names << QLatin1Char('\'') + QLatin1String(t) + QLatin1Char('\'');
    for (const char *t : searchddl::kTriggers)
        names << QLatin1Char('\'') + QLatin1String(t) + QLatin1Char('\'');
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table','trigger') AND name IN (")
                  + names.join(QLatin1Char(',')) + QLatin1Char(')'))
        && q.next() && q.value(0).toInt() == int(names.size());
}

Result<void> createSearchIndex(const QSqlDatabase &db)
{
    std::string drop;
    for (const char *t : searchddl::kTriggers)
        drop += std::string("DROP TRIGGER IF EXISTS ") + t + ";\n";
    for (const char *t : searchddl::kRetiredTriggers)
        drop += std::string("DROP TRIGGER IF EXISTS ") + t + ";\n";
    for (const char *t : searchddl::kTables)
        drop += std::string("DROP TABLE IF EXISTS ") + t + ";\n";
    for (const char *t : searchddl::kRetiredTables)
        drop += std::string("DROP TABLE IF EXISTS ") + t + ";\n";
    if (const Result<void> dropped = execScript(db, drop); !dropped)
        return dropped;
    return execScript(db, searchddl::createSql());
}

void appendSearchTexts(std::string &doc, QByteArrayView a, QByteArrayView b, QByteArrayView c)
{
    if (!doc.empty())
        doc += '\x01';
    doc.append(a.data(), size_t(a.size()));
    doc += '\x01';
    doc.append(b.data(), size_t(b.size()));
    doc += '\x01';
    doc.append(c.data(), size_t(c.size()));
}

// ---- writer ------------------------------------------------------------------------

SearchIndexWriter::SearchIndexWriter(const QSqlDatabase &db)
    : m_db(db), m_enabled(!isPostgres(db) && hasSearchIndex(db)), m_pgIndex(isPostgres(db) && pgsearch::present(db))
{
}

SearchIndexWriter::~SearchIndexWriter() = default;

bool SearchIndexWriter::fail(const NativeStatement &s)
{
    m_error = s.errorText();
    return false;
}

bool SearchIndexWriter::isIndexed(const QString &model)
{
    if (!m_enabled && !m_pgIndex)
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT 1 FROM SEARCH_MODELS WHERE PDM_ID=?"));
    q.addBindValue(model);
    return q.exec() && q.next();
}

bool SearchIndexWriter::forgetModel(const QString &model)
{
    if (m_pgIndex) {
        const Result<void> gone = pgsearch::forgetModel(m_db, model);
        m_error = gone ? QString() : gone.error();
        return bool(gone);
    }
    if (!m_enabled)
        return true;
    // The documents of a model on the list agree with its rows: made again
    // from them, they take the index's entries out. Those of a model off the
    // list may not; their entries stay behind, found by no search once their
    // numbers are gone.
    std::vector<std::string> statements;
    if (isIndexed(model)) {
        statements.push_back(documentsOf("SEARCH_TABLES", tableText(), true));
        statements.push_back(documentsOf("SEARCH_COLUMNS", columnsText(), true));
    }
    statements.push_back("DELETE FROM SEARCH_DOCS WHERE PDM_ID=?1");
    statements.push_back("DELETE FROM SEARCH_MODELS WHERE PDM_ID=?1");
    for (const std::string &sql : statements) {
        NativeStatement s(m_db, sql.c_str());
        if (!s.exec({model}))
            return fail(s);
    }
    return true;
}

qint64 SearchIndexWriter::addTable(qint64 rowid, const QByteArray &model, QByteArrayView name, QByteArrayView memo,
                                   QByteArrayView desc)
{
    if (!m_enabled)
        return 0;
    if (!m_addDoc) {
        m_addDoc = std::make_unique<NativeStatement>(
            m_db, "INSERT INTO SEARCH_DOCS (TABLE_ROW, PDM_ID, TABLE_NAME, TABLE_MEMO, TABLE_DESC) VALUES (?, ?, ?, ?, ?)");
        m_addTable = std::make_unique<NativeStatement>(m_db, "INSERT INTO SEARCH_TABLES (rowid, X) VALUES (?, ?)");
    }
    m_addDoc->bindInt(1, rowid);
    m_addDoc->bindUtf8(2, model);
    m_addDoc->bindUtf8(3, name);
    m_addDoc->bindUtf8(4, memo);
    m_addDoc->bindUtf8(5, desc);
    if (!m_addDoc->step()) {
        fail(*m_addDoc);
        return -1;
    }
    const qint64 doc = m_addDoc->lastInsertRowId();
    m_text.clear();
    appendSearchTexts(m_text, name, memo, desc);
    m_addTable->bindInt(1, doc);
    m_addTable->bindUtf8(2, QByteArrayView(m_text.data(), qsizetype(m_text.size())));
    if (!m_addTable->step()) {
        fail(*m_addTable);
        return -1;
    }
    return doc;
}

bool SearchIndexWriter::addColumns(qint64 doc, QByteArrayView text)
{
    if (!m_enabled || text.isEmpty())
        return true;
    if (!m_addColumns)
        m_addColumns = std::make_unique<NativeStatement>(m_db, "INSERT INTO SEARCH_COLUMNS (rowid, X) VALUES (?, ?)");
    m_addColumns->bindInt(1, doc);
    m_addColumns->bindUtf8(2, text);
    return m_addColumns->step() || fail(*m_addColumns);
}

bool SearchIndexWriter::dropTable(qint64 doc)
{
    if (!m_enabled)
        return true;
    NativeStatement s(m_db, "DELETE FROM SEARCH_DOCS WHERE DOC_ID=?");
    return s.exec({doc}) || fail(s);
}

qint64 SearchIndexWriter::remakeTable(qint64 doc, qint64 rowid)
{
    if (!m_enabled)
        return 0;
    if (!dropTable(doc))
        return -1;
    NativeStatement add(m_db, "INSERT INTO SEARCH_DOCS (TABLE_ROW, PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO) SELECT "
                              "rowid, PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO FROM TABLE_INFO WHERE rowid=?");
    if (!add.exec({rowid})) {
        fail(add);
        return -1;
    }
    const qint64 remade = add.lastInsertRowId();
    for (const std::string &sql : {documentsOf("SEARCH_TABLES", tableText(), false, "D.DOC_ID"),
                                   documentsOf("SEARCH_COLUMNS", columnsText(), false, "D.DOC_ID")}) {
        NativeStatement s(m_db, sql.c_str());
        if (!s.exec({remade})) {
            fail(s);
            return -1;
        }
    }
    return remade;
}

bool SearchIndexWriter::addModelRows(const QString &model)
{
    if (!m_enabled)
        return true;
    // Numbered in the order the table rows were stored.
    for (const std::string &sql : {std::string("DELETE FROM SEARCH_DOCS WHERE PDM_ID=?1"),
                                   std::string("INSERT INTO SEARCH_DOCS (TABLE_ROW, PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO) SELECT "
                                               "rowid, PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO FROM TABLE_INFO WHERE "
                                               "PDM_ID=?1 ORDER BY rowid"),
                                   documentsOf("SEARCH_TABLES", tableText(), false),
                                   documentsOf("SEARCH_COLUMNS", columnsText(), false)}) {
        NativeStatement s(m_db, sql.c_str());
        if (!s.exec({model}))
            return fail(s);
    }
    return true;
}

bool SearchIndexWriter::markIndexed(const QString &model)
{
    if (!m_enabled)
        return true;
    NativeStatement s(m_db, "INSERT OR IGNORE INTO SEARCH_MODELS (PDM_ID) VALUES (?)");
    return s.exec({model}) || fail(s);
}

// ---- builder -----------------------------------------------------------------------

QStringList unindexedModels(const QSqlDatabase &db)
{
    if (isPostgres(db)) // a failing statement there would end the caller's transaction
        return pgsearch::present(db) ? pgsearch::unindexedModels(db) : QStringList();
    // Without the index the statement fails and no model is listed.
    QStringList models;
    // The distinct models of each table, stepping through its key index from
    // one model to the next; rows without a model are no model's.
    const QString models_of = QStringLiteral(
        "SELECT id FROM (WITH RECURSIVE m(id) AS (SELECT min(PDM_ID) FROM %1 UNION ALL "
        "SELECT (SELECT min(PDM_ID) FROM %1 WHERE PDM_ID > m.id) FROM m WHERE m.id IS NOT NULL) SELECT id FROM m) "
        "WHERE id IS NOT NULL AND id NOT IN (SELECT PDM_ID FROM SEARCH_MODELS)");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.exec(models_of.arg(QStringLiteral("TABLE_FIELDS")) + QStringLiteral(" UNION ")
               + models_of.arg(QStringLiteral("TABLE_INFO")) + QStringLiteral(" ORDER BY 1")))
        while (q.next())
            models << q.value(0).toString();
    return models;
}

Result<void> indexModel(const QSqlDatabase &db, const QString &model)
{
    if (isPostgres(db)) {
        // Entries are no news to other users: the transaction tells no one.
        Transaction t(db, Transaction::WriteUnannounced);
        if (!t.isActive())
            return ResultError(t.errorText());
        // Writers that do not take the catalog's write lock wait until the
        // entries agree with the rows read (their triggers then take the
        // model off the list again). Another user may have indexed the model
        // meanwhile.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("LOCK TABLE table_info, table_fields IN SHARE MODE")))
            return ResultError(q.lastError().text());
        if (SearchIndexWriter(db).isIndexed(model))
            return t.commit() ? resultOk() : Result<void>(ResultError(t.errorText()));
        pgsearch::Entries entries;
        Result<void> done = entries.readModel(db, model);
        if (done)
            done = entries.write(db, model);
        if (!done)
            return done;
        if (!t.commit())
            return ResultError(t.errorText());
        return resultOk();
    }
    Transaction t(db);
    if (!t.isActive())
        return ResultError(t.errorText());
    SearchIndexWriter index(db);
    if (!index.addModelRows(model) || !index.markIndexed(model))
        return ResultError(index.errorText());
    if (!t.commit())
        return ResultError(t.errorText());
    return resultOk();
}

Result<void> buildSearchIndex(const QSqlDatabase &db, const std::function<void(int, int)> &progress,
                              const std::atomic_bool *cancel)
{
    const QStringList models = unindexedModels(db);
    for (int i = 0; i < models.size(); ++i) {
        if (progress)
            progress(i, int(models.size()));
        if (cancel && cancel->load())
            return resultOk();
        if (const Result<void> done = indexModel(db, models[i]); !done)
            return done;
    }
    if (progress && !models.isEmpty())
        progress(int(models.size()), int(models.size()));
    // The server plans the searches from its figures of the index's tables,
    // which it would otherwise bring up to date only some time later, and its
    // trigram indexes take new entries into a list that every search reads
    // until it is merged into them.
    if (isPostgres(db) && !models.isEmpty()) {
        QSqlQuery(db).exec(QStringLiteral("ANALYZE search_models, search_texts, search_tables"));
        QSqlQuery(db).exec(QStringLiteral("SELECT gin_clean_pending_list('search_texts_t'::regclass), "
                                          "gin_clean_pending_list('search_tables_t'::regclass)"));
    }
    return resultOk();
}

} // namespace catalog
