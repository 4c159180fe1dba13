#include "catalog/searchindex.h"

#include "catalog/dialect.h"
#include "catalog/nativestmt.h"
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

std::string fieldsEntry(const char *alias) { return searchddl::entryText(alias, searchddl::kFieldTexts); }
std::string tablesEntry(const char *alias) { return searchddl::entryText(alias, searchddl::kTableTexts); }

} // namespace

bool hasSearchIndex(const QSqlDatabase &db)
{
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
    for (const char *t : searchddl::kTables)
        drop += std::string("DROP TABLE IF EXISTS ") + t + ";\n";
    if (const Result<void> dropped = execScript(db, drop); !dropped)
        return dropped;
    return execScript(db, searchddl::createSql());
}

void appendSearchEntry(std::string &out, QByteArrayView a, QByteArrayView b, QByteArrayView c)
{
    const size_t start = out.size();
    out.resize(start + size_t(a.size() + b.size() + c.size()) + 2);
    char *to = out.data() + start;
    // Copied with the letters A to Z lower-cased.
    const auto put = [&to](QByteArrayView text) {
        for (const char ch : text)
            *to++ = (ch >= 'A' && ch <= 'Z') ? char(ch + ('a' - 'A')) : ch;
    };
    put(a);
    *to++ = '\x01';
    put(b);
    *to++ = '\x01';
    put(c);
}

// ---- writer ------------------------------------------------------------------------

SearchIndexWriter::SearchIndexWriter(const QSqlDatabase &db) : m_db(db), m_enabled(hasSearchIndex(db)) {}

SearchIndexWriter::~SearchIndexWriter() = default;

bool SearchIndexWriter::fail(const NativeStatement &s)
{
    m_error = s.errorText();
    return false;
}

bool SearchIndexWriter::isIndexed(const QString &model)
{
    if (!m_enabled)
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT 1 FROM SEARCH_MODELS WHERE PDM_ID=?"));
    q.addBindValue(model);
    return q.exec() && q.next();
}

bool SearchIndexWriter::forgetModel(const QString &model)
{
    if (!m_enabled || !isIndexed(model))
        return true; // nothing known to match: leftovers only cost time
    const std::string fields = "INSERT INTO SEARCH_FIELDS(SEARCH_FIELDS, rowid, X) SELECT 'delete', B.rowid, " + fieldsEntry("B")
        + " FROM TABLE_FIELDS B WHERE B.PDM_ID=?";
    const std::string tables = "INSERT INTO SEARCH_TABLES(SEARCH_TABLES, rowid, X) SELECT 'delete', A.rowid, " + tablesEntry("A")
        + " FROM TABLE_INFO A WHERE A.PDM_ID=?";
    for (const std::string &sql : {fields, tables}) {
        NativeStatement s(m_db, sql.c_str());
        if (!s.exec({model}))
            return fail(s);
    }
    return true;
}

bool SearchIndexWriter::add(std::unique_ptr<NativeStatement> &statement, const char *sql, qint64 rowid,
                            QByteArrayView a, QByteArrayView b, QByteArrayView c)
{
    if (!m_enabled)
        return true;
    if (!statement)
        statement = std::make_unique<NativeStatement>(m_db, sql);
    m_entry.clear();
    appendSearchEntry(m_entry, a, b, c);
    statement->bindInt(1, rowid);
    statement->bindUtf8(2, QByteArrayView(m_entry.data(), qsizetype(m_entry.size())));
    return statement->step() || fail(*statement);
}

bool SearchIndexWriter::addColumn(qint64 rowid, QByteArrayView name, QByteArrayView desc, QByteArrayView memo)
{
    return add(m_addColumn, "INSERT INTO SEARCH_FIELDS(rowid, X) VALUES (?, ?)", rowid, name, desc, memo);
}

bool SearchIndexWriter::addTable(qint64 rowid, QByteArrayView name, QByteArrayView memo, QByteArrayView desc)
{
    return add(m_addTable, "INSERT INTO SEARCH_TABLES(rowid, X) VALUES (?, ?)", rowid, name, memo, desc);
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
    Transaction t(db);
    if (!t.isActive())
        return ResultError(t.errorText());
    const std::string fields = "INSERT INTO SEARCH_FIELDS(rowid, X) SELECT B.rowid, " + fieldsEntry("B")
        + " FROM TABLE_FIELDS B WHERE B.PDM_ID=?";
    const std::string tables = "INSERT INTO SEARCH_TABLES(rowid, X) SELECT A.rowid, " + tablesEntry("A")
        + " FROM TABLE_INFO A WHERE A.PDM_ID=?";
    for (const std::string &sql : {fields, tables, std::string("INSERT OR IGNORE INTO SEARCH_MODELS (PDM_ID) VALUES (?)")}) {
        NativeStatement s(db, sql.c_str());
        if (!s.exec({model}))
            return ResultError(s.errorText());
    }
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
    return resultOk();
}

} // namespace catalog
