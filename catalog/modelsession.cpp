#include "catalog/modelsession.h"

#include "catalog/catalogstore.h"
#include "catalog/dialect.h"
#include "catalog/nativestmt.h"
#include "catalog/pgcatalog.h"
#include "catalog/searchindex.h"
#include "catalog/transaction.h"

#include <QHash>
#include <QSet>
#include <QSqlError>

#include <sqlite3.h>
#include <string_view>
#include <unordered_map>
#include <QSqlQuery>
#include <QVariant>

namespace {
QVariant shownText(QByteArrayView utf8)
{
    return utf8.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString::fromUtf8(utf8));
}
} // namespace

namespace catalog {

namespace {
constexpr const char *kInsertColumn =
    "INSERT INTO TABLE_FIELDS(PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,DATA_TYPE,DATA_LENGTH,CAN_NULL,"
    "FIELD_CHECK,FILED_MEMO,F_DEFAULT_VALUE,IS_PKEY,FIELD_ORDER,INT_COUNT,DECIMAL_COUNT) VALUES";
constexpr int kColumnValues = 14;
constexpr const char *kColumnRow = "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
} // namespace

ModelWriteSession::ModelWriteSession(const QSqlDatabase &db)
    : m_db(db)
    , m_insTable(std::make_unique<NativeStatement>(
          db, ("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC,TABLE_MEMO) VALUES (?,?,?,?)" + dialect::returningRowid(db))
                  .toUtf8()
                  .constData()))
    , m_delTable(std::make_unique<NativeStatement>(db, "DELETE FROM TABLE_INFO WHERE rowid=?"))
    , m_insColumn(std::make_unique<NativeStatement>(
          db, (QByteArray(kInsertColumn) + kColumnRow + dialect::returningRowid(db).toUtf8()).constData()))
    , m_delColumn(std::make_unique<NativeStatement>(db, "DELETE FROM TABLE_FIELDS WHERE rowid=?"))
{
}

ModelWriteSession::~ModelWriteSession()
{
    switchTriggers(true);
    // The statements go before the transaction they ran in is rolled back.
    m_insTable.reset();
    m_delTable.reset();
    m_insColumn.reset();
    for (auto &s : m_insColumns)
        s.reset();
    m_delColumn.reset();
    m_index.reset();
    m_bulk.reset();
    m_transaction.reset();
}

bool ModelWriteSession::begin(QString *modelId, const QString &path, QString *projectId, const QString &projectName)
{
    m_transaction = std::make_unique<Transaction>(m_db);
    if (!m_transaction->isActive()) {
        m_error = m_transaction->errorText();
        return false;
    }
    if (projectId->isEmpty()) {
        const ProjectRepository projects(m_db);
        Result<QString> project = projects.findByName(projectName);
        if (project && project->isEmpty())
            project = projects.insert(projectName, QString());
        if (!project) {
            m_error = project.error();
            return false;
        }
        *projectId = *project;
    }
    if (modelId->isEmpty()) {
        const Result<QString> model = ModelRepository(m_db).insert(path, *projectId, false);
        if (!model) {
            m_error = model.error();
            return false;
        }
        *modelId = *model;
    }
    m_model = *modelId;
    m_modelUtf8 = m_model.toUtf8();
    {
        // A row the catalog numbers itself gets the largest rowid so far plus
        // one, as long as that is below SQLite's largest; several rows
        // inserted by one statement are then numbered one after another.
        // A catalog whose rowids come near the largest is written a row at a time.
        QSqlQuery q(m_db);
        m_severalRowsPerInsert = q.exec(QStringLiteral("SELECT max(rowid) FROM TABLE_FIELDS")) && q.next()
            && q.value(0).toLongLong() < (qint64(1) << 62);
        sqlite3 *handle = sqliteHandle(m_db);
        m_rowBytesLimit = handle ? sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, -1) : 0;
    }
    // A catalog in PostgreSQL takes the rows by COPY.
    if (isPostgres(m_db))
        m_bulk = std::make_unique<PgBulkRows>(m_db);
    m_index = std::make_unique<SearchIndexWriter>(m_db);
    if (!m_index->forgetModel(m_model)) {
        m_error = m_index->errorText();
        return false;
    }
    for (const char *sql : {"DELETE FROM TABLE_INFO WHERE PDM_ID=?", "DELETE FROM TABLE_FIELDS WHERE PDM_ID=?",
                            "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=?", "DELETE FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID=?"}) {
        NativeStatement del(m_db, sql);
        if (!del.exec({m_model})) {
            m_error = del.errorText();
            return false;
        }
    }
    // The catalog's triggers take a model off the search index's list when one
    // of its rows is written without its entry. This session writes every
    // entry itself and puts the model on the list when it commits, so the
    // triggers stay off while it writes the rows: each row then costs no
    // trigger program.
    switchTriggers(false);
    return m_insTable->isValid() && m_insColumn->isValid() && m_delTable->isValid() && m_delColumn->isValid();
}

void ModelWriteSession::switchTriggers(bool on)
{
    sqlite3 *handle = sqliteHandle(m_db);
    if (!handle || on != m_triggersOff)
        return;
    if (!on) {
        int enabled = 0;
        sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &enabled);
        if (!enabled)
            return; // off already, and to stay so
    }
    // Changing the setting makes SQLite prepare the statements again when they next run.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, on ? 1 : 0, nullptr);
    m_triggersOff = !on;
}

bool ModelWriteSession::addRows(const PreparedRows &rows)
{
    for (const PreparedTable &t : rows.tables)
        if (!addTable(rows, t))
            return false;
    // Columns go in several rows per statement; one that replaces an earlier
    // row goes alone, after that row is deleted, and so does one big enough
    // to reach the catalog's length limit: a statement of several rows then
    // fails only before it writes anything (a value it cannot bind) or with
    // the whole transaction.
    const auto goesWithOthers = [this](const PreparedColumn &c) {
        qint64 bytes = 256; // the row's header and numbers, at most
        for (const TextSlice &t : c.texts)
            bytes += t.size;
        return c.replaces < 0 && bytes <= m_rowBytesLimit;
    };
    const qsizetype n = rows.columns.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype end = i + 1;
        if (m_severalRowsPerInsert && goesWithOthers(rows.columns[i]))
            while (end < n && end - i < kRowsPerInsert && goesWithOthers(rows.columns[end]))
                ++end;
        if (!(end - i == 1 ? addColumn(rows, rows.columns[i]) : addColumns(rows, i, end)))
            return false;
        i = end;
    }
    return addColumnDocuments();
}

void ModelWriteSession::bindColumn(NativeStatement &s, int first, const PreparedRows &rows, const PreparedColumn &c)
{
    s.bindUtf8(first, m_modelUtf8);
    for (int i = 0; i < 10; ++i)
        s.bindUtf8(first + 1 + i, rows.text(c.texts[i]));
    s.bindInt(first + 11, c.order);
    s.bindInt(first + 12, c.precision);
    s.bindInt(first + 13, c.scale);
}

bool ModelWriteSession::addColumns(const PreparedRows &rows, qsizetype from, qsizetype to)
{
    const int count = int(to - from);
    std::unique_ptr<NativeStatement> &ins = m_insColumns[count];
    if (!ins) {
        std::string sql = kInsertColumn;
        for (int i = 0; i < count; ++i)
            sql += i ? std::string(",") + kColumnRow : std::string(kColumnRow);
        ins = std::make_unique<NativeStatement>(m_db, sql.c_str());
    }
    for (int i = 0; i < count; ++i)
        bindColumn(*ins, i * kColumnValues + 1, rows, rows.columns[from + i]);
    if (!ins->step()) {
        // Nothing of the statement was written: a row at a time, the refused
        // row is found and shown. A failure that ended the transaction is not
        // repeated.
        if (dialect::inTransaction(m_db)) {
            for (qsizetype i = from; i < to; ++i)
                if (!addColumn(rows, rows.columns[i]))
                    return false;
            return true;
        }
        return refuseColumn(ins->errorText(), rows, rows.columns[from]);
    }
    const qint64 last = ins->lastInsertRowId();
    for (int i = 0; i < count; ++i) {
        const qint64 row = last - count + 1 + i;
        m_columnRows.append(row);
        ++m_columnCount;
        noteColumnTexts(rows, rows.columns[from + i]);
    }
    return true;
}

bool ModelWriteSession::addTable(const PreparedRows &rows, const PreparedTable &t)
{
    if (t.replaces >= 0) {
        if (!deleteRow(*m_delTable, m_tableRows[t.replaces]))
            return false;
        if (!m_index->dropTable(m_tableDocs[t.replaces])) {
            m_error = m_index->errorText();
            return false;
        }
        m_tableRows[t.replaces] = -1;
        --m_tableCount;
    }
    if (m_bulk) {
        const qint64 row = m_bulk->addTable(m_modelUtf8, rows.text(t.code), rows.text(t.name), rows.text(t.memo));
        if (row < 0) {
            m_error = m_bulk->errorText();
            return false;
        }
        m_tableRows.append(row);
    } else {
        m_insTable->bindUtf8(1, m_modelUtf8);
        m_insTable->bindUtf8(2, rows.text(t.code));
        m_insTable->bindUtf8(3, rows.text(t.name));
        m_insTable->bindUtf8(4, rows.text(t.memo));
        if (!m_insTable->step()) {
            m_refusedRow = TableRow;
            m_refusedStatement = m_insTable->displayText(
                {m_model, shownText(rows.text(t.code)), shownText(rows.text(t.name)), shownText(rows.text(t.memo))});
            m_error = m_insTable->errorText() + QStringLiteral(": ") + m_refusedStatement;
            return false;
        }
        m_tableRows.append(m_insTable->lastInsertRowId());
    }
    ++m_tableCount;
    const qint64 doc = m_index->addTable(m_tableRows.last(), m_modelUtf8, rows.text(t.code), rows.text(t.memo), rows.text(t.name));
    if (doc < 0) {
        m_error = m_index->errorText();
        return false;
    }
    const QByteArrayView code = rows.text(t.code);
    if (!code.isNull()) {
        NameDocs &n = m_names[std::string(code.data(), size_t(code.size()))];
        n.tables.append(m_tableDocs.size());
        n.remake = n.remake || n.columnsWritten;
    }
    m_tableDocs.append(doc);
    return true;
}

bool ModelWriteSession::addColumn(const PreparedRows &rows, const PreparedColumn &c)
{
    if (c.replaces >= 0) {
        if (!deleteRow(*m_delColumn, m_columnRows[c.replaces]))
            return false;
        m_columnRows[c.replaces] = -1; // a key column replaced so keeps nothing
        --m_columnCount;
    }
    if (m_bulk) {
        QByteArrayView texts[10];
        for (int i = 0; i < 10; ++i)
            texts[i] = rows.text(c.texts[i]);
        const qint64 row = m_bulk->addColumn(m_modelUtf8, texts, c.order, c.precision, c.scale);
        if (row < 0) {
            m_error = m_bulk->errorText();
            return false;
        }
        m_columnRows.append(row);
    } else {
        bindColumn(*m_insColumn, 1, rows, c);
        if (!m_insColumn->step())
            return refuseColumn(m_insColumn->errorText(), rows, c);
        m_columnRows.append(m_insColumn->lastInsertRowId());
    }
    ++m_columnCount;
    noteColumnTexts(rows, c);
    return true;
}

void ModelWriteSession::noteColumnTexts(const PreparedRows &rows, const PreparedColumn &c)
{
    // TABLE_NAME, then FIELD_NAME, FILED_DESC, FILED_MEMO
    const QByteArrayView table = rows.text(c.texts[0]);
    if (table.isNull() || !m_index->isEnabled())
        return; // joined to no table, or no index to write
    if (c.replaces >= 0)
        m_names[std::string(table.data(), size_t(table.size()))].remake = true;
    ColumnDoc d{m_columnRows.size() - 1, {qint32(m_docTexts.size()), qint32(table.size())}, {}};
    m_docTexts.append(table.data(), size_t(table.size()));
    const size_t start = m_docTexts.size();
    appendSearchTexts(m_docTexts, rows.text(c.texts[1]), rows.text(c.texts[2]), rows.text(c.texts[7]));
    d.texts = {qint32(start), qint32(m_docTexts.size() - start)};
    m_columnDocs.append(d);
}

bool ModelWriteSession::addColumnDocuments()
{
    const auto view = [this](TextSlice s) { return std::string_view(m_docTexts.data() + s.offset, size_t(s.size)); };
    // Each table name's text from these rows: the texts of the column rows
    // kept, in their order.
    std::unordered_map<std::string_view, std::string> texts;
    for (const ColumnDoc &c : std::as_const(m_columnDocs)) {
        if (m_columnRows[c.column] < 0)
            continue; // replaced
        std::string &text = texts[view(c.table)];
        if (!text.empty())
            text += '\x01';
        text += view(c.texts);
    }
    bool ok = true;
    for (const auto &[name, text] : texts) {
        NameDocs &n = m_names[std::string(name)];
        n.remake = n.remake || n.columnsWritten;
        n.columnsWritten = true;
        if (n.remake)
            continue;
        for (const qsizetype t : std::as_const(n.tables))
            if (ok && m_tableRows[t] >= 0)
                ok = m_index->addColumns(m_tableDocs[t], QByteArrayView(text.data(), qsizetype(text.size())));
    }
    m_columnDocs.clear();
    m_docTexts.clear();
    if (!ok)
        m_error = m_index->errorText();
    return ok;
}

bool ModelWriteSession::remakeDocuments()
{
    for (const auto &[name, n] : m_names) {
        if (!n.remake)
            continue;
        for (const qsizetype t : n.tables) {
            if (m_tableRows[t] < 0)
                continue;
            const qint64 doc = m_index->remakeTable(m_tableDocs[t], m_tableRows[t]);
            if (doc < 0) {
                m_error = m_index->errorText();
                return false;
            }
            m_tableDocs[t] = doc;
        }
    }
    return true;
}

bool ModelWriteSession::refuseColumn(const QString &why, const PreparedRows &rows, const PreparedColumn &c)
{
    QVariantList shown{m_model};
    for (const TextSlice &t : c.texts)
        shown << shownText(rows.text(t));
    shown << c.order << c.precision << c.scale;
    m_refusedRow = ColumnRow;
    m_refusedStatement = m_insColumn->displayText(shown);
    m_error = why + QStringLiteral(": ") + m_refusedStatement;
    return false;
}

bool ModelWriteSession::markKeyColumns(const QList<int> &columnIndexes)
{
    if (!flushBulk())
        return false;
    QList<qint64> rows;
    for (const int index : columnIndexes) {
        const qint64 row = index >= 0 ? m_columnRows.value(index, -1) : -1;
        if (row >= 0)
            rows.append(row);
    }
    if (rows.isEmpty())
        return true;
    // The same values for every row: many rows per statement, the last one
    // repeated to fill the statement's list (one per statement where the
    // catalog allows fewer values per statement).
    std::string sql = "UPDATE TABLE_FIELDS SET IS_PKEY='1', CAN_NULL='1' WHERE rowid IN (?";
    for (int i = 1; i < kRowsPerInsert; ++i)
        sql += ",?";
    auto mark = std::make_unique<NativeStatement>(m_db, (sql + ")").c_str());
    int perStatement = kRowsPerInsert;
    if (!mark->isValid()) {
        mark = std::make_unique<NativeStatement>(m_db, "UPDATE TABLE_FIELDS SET IS_PKEY='1', CAN_NULL='1' WHERE rowid=?");
        perStatement = 1;
    }
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        for (int i = 0; i < perStatement; ++i)
            mark->bindInt(i + 1, rows[qMin(from + i, rows.size() - 1)]);
        if (!mark->step()) {
            m_error = mark->errorText();
            return false;
        }
    }
    return true;
}

bool ModelWriteSession::finish(const QList<PreparedDiagram> &diagrams, const QString &path, const QString &dbType)
{
    switchTriggers(true);
    if (!flushBulk())
        return false;
    {
        NativeStatement delDiagramLinks(m_db, "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=? and PDIAGRAM_ID=?");
        NativeStatement insDiagram(m_db, "INSERT INTO PDM_PHYSICALDIAGRAMS(PDM_ID,PDIAGRAM_ID,PDIAGRAMR_NAME) VALUES (?,?,?)");
        NativeStatement delLink(m_db, "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=? and TABLE_NAME=? and PDIAGRAM_ID=?");
        NativeStatement insLink(m_db, "INSERT INTO PDM_PDIAGRAMS_TABLE(PDM_ID,PDIAGRAM_ID,TABLE_NAME) VALUES (?,?,?)");
        auto failed = [&](const NativeStatement &st) {
            m_error = st.errorText();
            return false;
        };
        // The links written so far, by stored diagram id: the model had none
        // left after begin(), so deleting a link not among them deletes
        // nothing and is left out (unless the model's id is not stored as it
        // is, which the deletes then never find anyway).
        const bool idAsStored = storedString(m_model) == m_model;
        QHash<QString, QSet<QString>> written;
        for (const PreparedDiagram &d : diagrams) {
            const QVariant id = storedText(d.id);
            if (!delDiagramLinks.exec({m_model, id}))
                return failed(delDiagramLinks);
            QSet<QString> &links = written[id.toString()];
            links.clear();
            if (!insDiagram.exec({storedText(m_model), id, storedText(d.name)}))
                return failed(insDiagram);
            for (const QString &code : d.tableCodes) {
                // Shown twice on one diagram, a table is stored once.
                const QVariant table = storedText(code);
                if (m_bulk && idAsStored) {
                    if (!links.contains(table.toString()) && !m_bulk->addLink(m_model, id.toString(), table.toString())) {
                        m_error = m_bulk->errorText();
                        return false;
                    }
                    links.insert(table.toString());
                    continue;
                }
                if ((!idAsStored || links.contains(table.toString())) && !delLink.exec({m_model, table, id}))
                    return failed(delLink);
                if (!insLink.exec({storedText(m_model), id, table}))
                    return failed(insLink);
                links.insert(table.toString());
            }
        }
        if (!flushBulk())
            return false;
    }
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE PDM_INFO SET PDM_EDIT_DATE=?,TABULORIX_READ_DATE=?,DB_TYPE=? WHERE PDM_ID=?"));
    q.addBindValue(storedFileTime(path));
    q.addBindValue(dialect::nowText());
    q.addBindValue(dbType);
    q.addBindValue(storedText(m_model));
    if (!q.exec()) {
        m_error = q.lastError().text();
        return false;
    }
    // Every row of the model now has its search document.
    if (!remakeDocuments() || !m_index->markIndexed(m_model)) {
        m_error = m_index->errorText();
        return false;
    }
    if (!m_transaction->commit()) {
        m_error = m_transaction->errorText();
        return false;
    }
    return true;
}

void ModelWriteSession::rollback()
{
    switchTriggers(true);
    m_bulk.reset();
    if (m_transaction)
        m_transaction->rollback();
}

bool ModelWriteSession::deleteRow(NativeStatement &del, qint64 row)
{
    if (!flushBulk())
        return false;
    del.bindInt(1, row);
    if (!del.step()) {
        m_error = del.errorText();
        return false;
    }
    return true;
}

bool ModelWriteSession::flushBulk()
{
    if (m_bulk && !m_bulk->flush()) {
        m_error = m_bulk->errorText();
        return false;
    }
    return true;
}

} // namespace catalog
