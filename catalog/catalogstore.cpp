/*
 * Implements the repositories that read and write a catalog's projects, models (PDM_INFO rows),
 * tables, columns, diagrams and data sources over one QSqlDatabase, together with free helpers for
 * scalar queries, paths and counts. Reads use QSqlQuery with positional binds, where Columns maps
 * column names to positions once per query. Per-table reads instead use NativeStatement readers
 * that reuse one prepared statement across many tables. Writes run inside a Transaction, and
 * deleting a project or a model first drops its search-index entries through SearchIndexWriter
 * before deleting its rows. Ordering and concatenation SQL that differs between SQLite and
 * PostgreSQL is built by dialect functions.
 */
#include "catalog/catalogstore.h"

#include "catalog/dialect.h"
#include "catalog/nativestmt.h"
#include "catalog/pgcatalog.h"
#include "catalog/searchindex.h"
#include "catalog/projectrow.h"
#include "catalog/transaction.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDateTime>
#include <QVariant>

#include <algorithm>

namespace {

// The date text stored by storedFileTime when a file's modification time is not valid.
const QString kZeroDate = QStringLiteral("1899-12-30 00:00:00");

// Columns of a "SELECT *" read by name; the positions are looked up once per
// query, not once per row. A column the catalog lacks reads as an empty text.
class Columns {
public:
    explicit Columns(const QSqlQuery &q) : m_q(q), m_record(q.record()) {}
    // -1 when the query has no column of that name. text() turns that into an empty string.
    int index(const char *name) const { return m_record.indexOf(QLatin1String(name)); }
    QString text(int index) const
    {
        if (index < 0)
            return QString();
        const QVariant v = m_q.value(index);
        // Dates are kept as text; a value a driver hands back as a date reads the same way.
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return v.toString();
    }
    QString text(const char *name) const { return text(index(name)); }

private:
    // Held by reference: a Columns object must not outlive the query it was built from.
    const QSqlQuery &m_q;
    QSqlRecord m_record;
};

// Binds are added in order, so their count and order must match the statement's ? placeholders.
// Returns false on a failed prepare or exec, leaving the reason in q.lastError().
bool run(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : binds)
        q.addBindValue(v);
    return q.exec();
}

ModelInfo modelFrom(const Columns &c)
{
    ModelInfo m;
    m.id = c.text("PDM_ID");
    m.file = c.text("PDM_FILE");
    m.editDate = c.text("PDM_EDIT_DATE");
    m.projectId = c.text("PROJECT_ID");
    m.dbType = c.text("DB_TYPE");
    m.localDir = c.text("LOCAL_DIR");
    return m;
}

// Column positions are looked up once before the loop. Every row gets the given modelId rather
// than the row's own PDM_ID.
QList<TableInfo> readTables(QSqlQuery &q, const QString &modelId)
{
    QList<TableInfo> out;
    const Columns c(q);
    const int name = c.index("TABLE_NAME"), desc = c.index("TABLE_DESC"), memo = c.index("TABLE_MEMO");
    while (q.next())
        out.append({modelId, c.text(name), c.text(desc), c.text(memo)});
    return out;
}

// Runs statements with bound values in one transaction; the first failure
// rolls everything back and names the statement in *error.
struct Statement {
    QString sql;
    QVariantList binds;
};

// The transaction object rolls back when an early return leaves it uncommitted. The error text
// starts with the failing SQL, then the driver's message.
Result<void> runInTransaction(const QSqlDatabase &db, const QList<Statement> &statements)
{
    catalog::Transaction t(db);
    if (!t.isActive())
        return ResultError(t.errorText());
    for (const Statement &s : statements) {
        QSqlQuery q(db);
        if (!run(q, s.sql, s.binds))
            return ResultError(s.sql + QStringLiteral("\n") + q.lastError().text()); // rolled back by the transaction
    }
    if (!t.commit())
        return ResultError(t.errorText());
    return resultOk();
}

// A model's source split into the folder and the file name stored for it.
void splitSource(const QString &source, bool fromDatabase, QString *folder, QString *file)
{
    // A live-database source is stored with an empty folder and its key as the file name. A file
    // path such as "/data/pdm/a.pdm" is split into its absolute folder "/data/pdm" in native
    // separators and the name "a.pdm".
    if (fromDatabase) {
        folder->clear();
        *file = source;
    } else {
        const QFileInfo fi(source);
        *folder = QDir::toNativeSeparators(fi.absolutePath());
        *file = fi.fileName();
    }
}

// The row of one table, read through one prepared statement as often as needed.
class TableRowReader {
public:
    // Column positions are resolved once from the prepared statement and kept for every read.
    explicit TableRowReader(const QSqlDatabase &db)
        : m_st(db, "select * from TABLE_INFO WHERE PDM_ID=? AND TABLE_NAME=?"), m_name(m_st.columnIndex("TABLE_NAME")),
          m_desc(m_st.columnIndex("TABLE_DESC")), m_memo(m_st.columnIndex("TABLE_MEMO"))
    {
    }
    // The first row of that table; none when there is none or the catalog cannot be read.
    std::optional<TableInfo> read(const QString &modelId, const QString &tableName)
    {
        m_st.bindText(1, modelId);
        m_st.bindText(2, tableName);
        // Only the first matching row is taken, and the statement is reset before the next read.
        if (!m_st.next())
            return std::nullopt;
        TableInfo t{modelId, m_st.text(m_name), m_st.text(m_desc), m_st.text(m_memo)};
        m_st.reset();
        return t;
    }

private:
    NativeStatement m_st;
    const int m_name, m_desc, m_memo;
};

// The columns of one table in the order asked, read through one prepared statement as often as needed.
class ColumnReader {
public:
    // KeysFirst puts primary-key columns first (IS_PKEY descending), then orders by FIELD_ORDER.
    // The other order uses FIELD_ORDER alone.
    ColumnReader(const QSqlDatabase &db, catalog::TableRepository::ColumnOrder order)
        : m_st(db, order == catalog::TableRepository::KeysFirst
                       ? "select * from TABLE_FIELDS WHERE PDM_ID=? AND TABLE_NAME=? order by IS_PKEY DESC,FIELD_ORDER ASC"
                       : "select * from TABLE_FIELDS WHERE PDM_ID=? AND TABLE_NAME=? order by FIELD_ORDER"),
          m_name(m_st.columnIndex("FIELD_NAME")), m_desc(m_st.columnIndex("FILED_DESC")),
          m_type(m_st.columnIndex("DATA_TYPE")), m_length(m_st.columnIndex("DATA_LENGTH")),
          m_canNull(m_st.columnIndex("CAN_NULL")), m_check(m_st.columnIndex("FIELD_CHECK")),
          m_memo(m_st.columnIndex("FILED_MEMO")), m_default(m_st.columnIndex("F_DEFAULT_VALUE")),
          m_pkey(m_st.columnIndex("IS_PKEY"))
    {
    }
    // Empty when the table has no columns or the catalog cannot be read.
    QList<ColumnInfo> read(const QString &modelId, const QString &tableName)
    {
        QList<ColumnInfo> out;
        m_st.bindText(1, modelId);
        m_st.bindText(2, tableName);
        // Reads all matching rows, in the order chosen in the constructor.
        while (m_st.next())
            out.append({m_st.text(m_name), m_st.text(m_desc), m_st.text(m_type), m_st.text(m_length),
                        m_st.text(m_canNull), m_st.text(m_check), m_st.text(m_memo), m_st.text(m_default),
                        m_st.text(m_pkey)});
        return out;
    }

private:
    NativeStatement m_st;
    const int m_name, m_desc, m_type, m_length, m_canNull, m_check, m_memo, m_default, m_pkey;
};

} // namespace

namespace catalog {

// ---- projects ----------------------------------------------------------------------------

Result<QList<ProjectRow>> ProjectRepository::projects(Order order) const
{
    QList<ProjectRow> out;
    QSqlQuery q(m_db);
    // ById sorts on the id column. Any other order sorts on PROJECT_NAME, using the list ordering
    // the dialect gives for this connection.
    if (!q.exec(order == ById ? QStringLiteral("SELECT * FROM PROJECT_INFO ORDER BY PROJECT_ID")
                              : QStringLiteral("SELECT * FROM PROJECT_INFO ORDER BY ") + dialect::listOrder(m_db, QStringLiteral("PROJECT_NAME"))))
        return ResultError(q.lastError().text());
    const Columns c(q);
    const int id = c.index("PROJECT_ID"), name = c.index("PROJECT_NAME"), memo = c.index("PROJECT_MEMO");
    while (q.next())
        out.append({c.text(id), c.text(name), c.text(memo)});
    return out;
}

ProjectRow ProjectRepository::project(const QString &id) const
{
    ProjectRow row;
    QSqlQuery q(m_db);
    // An unknown id, or a failed query, returns a default ProjectRow.
    if (run(q, QStringLiteral("SELECT * FROM PROJECT_INFO WHERE PROJECT_ID=?"), {id}) && q.next()) {
        const Columns c(q);
        row = {c.text("PROJECT_ID"), c.text("PROJECT_NAME"), c.text("PROJECT_MEMO")};
    }
    return row;
}

Result<QString> ProjectRepository::findByName(const QString &name) const
{
    return findProjectByName(m_db, name);
}

Result<QStringList> ProjectRepository::idsByName(const QString &name) const
{
    QSqlQuery q(m_db);
    // The name is passed through storedText, as other writes store it, so the match compares
    // stored forms. Every matching id is returned, in id order.
    if (!run(q, QStringLiteral("SELECT PROJECT_ID FROM PROJECT_INFO WHERE PROJECT_NAME=? ORDER BY PROJECT_ID"), {storedText(name)}))
        return ResultError(q.lastError().text());
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

Result<QString> ProjectRepository::insert(const QString &name, const QString &memo) const
{
    return insertProjectRow(m_db, name, memo);
}

Result<void> ProjectRepository::update(const QString &id, const QString &name, const QString &memo) const
{
    return runInTransaction(m_db,
                            {{QStringLiteral("update PROJECT_INFO  SET PROJECT_NAME=?,PROJECT_MEMO=? WHERE PROJECT_ID=?"),
                              {storedText(name), storedText(memo), id}}});
}

// Search entries are forgotten first, inside the same outer transaction, and any failure returns
// before a commit so that nothing is committed. The deletes then run child rows first: columns,
// tables, diagram tables, diagrams, models, and finally the project row.
Result<void> ProjectRepository::remove(const QString &id) const
{
    // The models go last but one, so that the statements before them still
    // find the project's models.
    const QString models = QStringLiteral(" (select pdm_id from pdm_info where PROJECT_ID=?)");
    Transaction t(m_db);
    if (!t.isActive())
        return ResultError(t.errorText());
    {
        // The models' search entries go before their rows.
        SearchIndexWriter index(m_db);
        QSqlQuery q(m_db);
        // Each of the project's models is forgotten in the search index one by one. The first
        // failure stops the loop with the writer's error text.
        if (!run(q, QStringLiteral("select pdm_id from pdm_info where PROJECT_ID=?"), {id}))
            return ResultError(q.lastError().text());
        while (q.next())
            if (!index.forgetModel(q.value(0).toString()))
                return ResultError(index.errorText());
    }
    const Result<void> removed = runInTransaction(m_db,
                            {
                                {QStringLiteral("delete from TABLE_FIELDS WHERE pdm_id in") + models, {id}},
                                {QStringLiteral("delete from TABLE_INFO WHERE pdm_id in") + models, {id}},
                                {QStringLiteral("DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID IN") + models, {id}},
                                {QStringLiteral("DELETE FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID IN") + models, {id}},
                                {QStringLiteral("delete from pdm_info WHERE PROJECT_ID=?"), {id}},
                                {QStringLiteral("delete from PROJECT_INFO WHERE PROJECT_ID=?"), {id}},
                            });
    if (!removed)
        return removed;
    if (!t.commit())
        return ResultError(t.errorText());
    return resultOk();
}

// ---- models ------------------------------------------------------------------------------

std::optional<ModelInfo> ModelRepository::model(const QString &id) const
{
    // A closed connection yields none without running any query.
    if (!m_db.isOpen())
        return std::nullopt;
    QSqlQuery q(m_db);
    if (!run(q, QStringLiteral("SELECT * FROM PDM_INFO WHERE PDM_ID =?"), {id}) || !q.next())
        return std::nullopt;
    return modelFrom(Columns(q));
}

QList<ModelInfo> ModelRepository::modelsOfProject(const QString &projectId, Order order) const
{
    QList<ModelInfo> out;
    QSqlQuery q(m_db);
    // ByFile sorts by file name. The other order sorts by folder, then file name, each with the
    // dialect's list ordering. A failed query returns an empty list, the same as a project with no
    // models.
    if (!run(q,
             order == ByFile ? QStringLiteral("SELECT * FROM PDM_INFO WHERE  PROJECT_ID=? order by ") + dialect::listOrder(m_db, QStringLiteral("pdm_file"))
                             : QStringLiteral("SELECT * FROM PDM_INFO WHERE PROJECT_ID =? ORDER BY ") + dialect::listOrder(m_db, QStringLiteral("LOCAL_DIR")) + QLatin1Char(',') + dialect::listOrder(m_db, QStringLiteral("PDM_FILE")),
             {projectId}))
        return out;
    const Columns c(q);
    while (q.next())
        out.append(modelFrom(c));
    return out;
}

QString ModelRepository::projectName(const QString &modelId) const
{
    // Empty text when the model or its project is unknown, since queryScalar returns empty on no
    // row.
    return queryScalar(m_db,
                       QStringLiteral("SELECT PROJECT_NAME FROM PROJECT_INFO WHERE PROJECT_ID IN "
                                      "(SELECT PROJECT_ID FROM PDM_INFO WHERE PDM_ID=?)"),
                       {modelId});
}

Result<int> ModelRepository::tableCount(const QString &modelId) const
{
    QSqlQuery q(m_db);
    if (!run(q, QStringLiteral("SELECT count(1) as acount FROM TABLE_INFO WHERE PDM_ID =? "), {modelId}))
        return ResultError(q.lastError().text());
    // A count query always yields one row, so a missing row is treated as a failure.
    if (!q.next())
        return ResultError(q.lastError().text());
    return q.value(0).toInt();
}

Result<QString> ModelRepository::findBySource(const QString &source, const QString &projectId, bool fromDatabase) const
{
    QString folder, file;
    splitSource(source, fromDatabase, &folder, &file);
    QSqlQuery find(m_db);
    // Folder and file are split and stored in the same way insert writes them, so a source
    // registered earlier is found again. An empty text means no match.
    if (!run(find, QStringLiteral("SELECT pdm_id FROM PDM_INFO WHERE PROJECT_ID=? and LOCAL_DIR=? AND  PDM_FILE=?"),
             {projectId, storedText(folder), storedText(file)}))
        return ResultError(find.lastError().text());
    return find.next() ? find.value(0).toString() : QString();
}

Result<QString> ModelRepository::insert(const QString &source, const QString &projectId, bool fromDatabase) const
{
    auto fail = [](const QSqlQuery &q) { return Result<QString>(ResultError(q.lastError().text())); };
    // The free id is found and taken under the write lock: programs registering
    // models at the same moment get different ids.
    Transaction t(m_db);
    if (!t.isActive())
        return ResultError(t.errorText());
    QSqlQuery q(m_db);
    // Starts from the project's model count plus one: a project with 3 models tries LOCAL_4 first.
    if (!run(q, QStringLiteral("SELECT COUNT(*)+1 as localcount FROM PDM_INFO WHERE PROJECT_ID=?"), {projectId}) || !q.next())
        return fail(q);
    int n = q.value(0).toInt();
    const QString family = fromDatabase ? DataSourceRepository(m_db).dbType(source) : QString();
    QString folder, file;
    splitSource(source, fromDatabase, &folder, &file);
    QString id = QStringLiteral("LOCAL_%1").arg(n);
    // The existence check is on PDM_ID alone. If LOCAL_4 is already taken by any row, LOCAL_5 is
    // tried, and so on, until an unused id is found.
    for (;;) {
        QSqlQuery e(m_db);
        if (!run(e, QStringLiteral("SELECT PDM_ID FROM PDM_INFO WHERE PDM_ID=?"), {id}))
            return fail(e);
        if (!e.next())
            break;
        id = QStringLiteral("LOCAL_%1").arg(++n);
    }
    // The file name is stored as both PDM_FILE and PDM_DESC, with the version "1.0". The edit date
    // is the current time for a live-database source, or the file's modification time otherwise.
    QVariantList binds{id, storedText(file), storedText(file), QStringLiteral("1.0")};
    binds << (fromDatabase ? QVariant(dialect::nowText()) : storedFileTime(source));
    binds << storedText(projectId) << storedText(family) << storedText(folder);
    QSqlQuery ins(m_db);
    if (!run(ins,
             QStringLiteral("INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PDM_DESC,PDM_VER,PDM_EDIT_DATE,PROJECT_ID,DB_TYPE,LOCAL_DIR)"
                            " VALUES (?,?,?,?,")
                 + QStringLiteral("?,?,?,?)"),
             binds))
        return fail(ins);
    if (!t.commit())
        return ResultError(t.errorText());
    return id;
}

bool ModelRepository::remove(const QString &modelId) const
{
    Transaction t(m_db);
    if (!t.isActive())
        return false;
    // A failed index update sets ok to false, so the loop below stops before its first delete. The
    // transaction is still committed.
    bool ok = SearchIndexWriter(m_db).forgetModel(modelId);
    for (const char *sql : {"DELETE FROM TABLE_INFO WHERE PDM_ID=?", "DELETE FROM TABLE_FIELDS WHERE PDM_ID=?",
                            "DELETE FROM PDM_INFO WHERE PDM_ID=?", "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=?",
                            "DELETE FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID=?"}) {
        NativeStatement s(m_db, sql);
        if (!ok || !s.exec({modelId})) {
            ok = false;
            break; // the rest is skipped; what was deleted stays deleted
        }
    }
    return t.commit() && ok;
}

QString ModelRepository::filePath(const QString &modelId) const
{
    QString file, dir;
    // An unknown model leaves both the file and the folder empty, and the fallback path below is
    // used.
    if (const auto m = model(modelId)) {
        file = m->file;
        dir = m->localDir;
    }
    // A stored folder wins. Otherwise the file is looked for under the program folder's "pdmfiles"
    // subfolder, in the project's LOCAL_DIR.
    if (!dir.isEmpty())
        return joinModelPath(dir, file);
    QSqlQuery p(m_db);
    QString projectDir;
    if (run(p, QStringLiteral("SELECT LOCAL_DIR FROM  PROJECT_INFO  WHERE PROJECT_ID IN (SELECT PROJECT_ID FROM PDM_INFO WHERE PDM_ID=?)"),
            {modelId})
        && p.next())
        projectDir = p.value(0).toString();
    return apppaths::programDir() + QStringLiteral("pdmfiles") + QDir::separator() + projectDir + QDir::separator() + file;
}

Result<QList<ModelFileRow>> ModelRepository::modelFiles() const
{
    QList<ModelFileRow> out;
    QSqlQuery q(m_db);
    // A model read from a live database has no folder, so its file name is NULL.
    const QString sql = QStringLiteral("SELECT A.PROJECT_ID AS PROJECT_ID, B.PROJECT_NAME AS PROJECT_NAME,A.PDM_FILE AS PDM_FILE, "
                                       "A.PDM_EDIT_DATE AS PDM_EDIT_DATE,A.PDM_ID AS PDM_ID, ")
        + dialect::concat({QStringLiteral("A.LOCAL_DIR"), QStringLiteral("'") + QString(QDir::separator()) + QStringLiteral("'"),
                           QStringLiteral("A.PDM_FILE")})
        + QStringLiteral(" AS FILENAME FROM PDM_INFO AS a, PROJECT_INFO AS B WHERE A.PROJECT_ID=B.PROJECT_ID");
    if (!q.exec(sql))
        return ResultError(q.lastError().text());
    const Columns c(q);
    const int fileName = c.index("FILENAME");
    while (q.next()) {
        ModelFileRow r;
        r.projectId = c.text("PROJECT_ID");
        r.projectName = c.text("PROJECT_NAME");
        r.modelId = c.text("PDM_ID");
        r.pdmFile = c.text("PDM_FILE");
        r.editDate = c.text("PDM_EDIT_DATE");
        // A NULL FILENAME leaves fullFileName at its default, which is how a live-database model
        // is told apart from a model read from a file.
        if (!q.value(fileName).isNull())
            r.fullFileName = q.value(fileName).toString();
        out.append(r);
    }
    return out;
}

// ---- tables, columns and diagrams --------------------------------------------------------

std::optional<TableInfo> TableRepository::table(const QString &modelId, const QString &tableName) const
{
    // A fresh reader is prepared for each call. forEachTableWithColumns reuses one reader instead
    // when it walks many tables.
    TableRowReader rows(m_db);
    return rows.read(modelId, tableName);
}

Result<QList<TableInfo>> TableRepository::tables(const QString &modelId) const
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("SELECT * FROM TABLE_INFO WHERE PDM_ID =? ORDER BY ") + dialect::listOrder(m_db, QStringLiteral("TABLE_NAME")), {modelId}))
        return ResultError(q.lastError().text());
    return readTables(q, modelId);
}

QList<TableInfo> TableRepository::diagramTables(const QString &modelId, const QString &diagramId) const
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!run(q,
             QStringLiteral("SELECT * FROM TABLE_INFO WHERE PDM_ID =? and TABLE_NAME IN (SELECT TABLE_NAME FROM "
                            "PDM_PDIAGRAMS_TABLE WHERE PDM_ID=? and PDIAGRAM_ID=?) ORDER BY ")
                 + dialect::listOrder(m_db, QStringLiteral("TABLE_NAME")),
             {modelId, modelId,
              diagramId.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(diagramId.trimmed())}))
        return {};
    return readTables(q, modelId);
}

QList<DiagramInfo> TableRepository::diagrams(const QString &modelId) const
{
    QList<DiagramInfo> out;
    QSqlQuery q(m_db);
    // A failed query leaves the list empty instead of reporting an error.
    if (run(q, QStringLiteral("SELECT PDIAGRAM_ID, PDIAGRAMR_NAME FROM PDM_PHYSICALDIAGRAMS WHERE  pdm_id=? order by ")
                       + dialect::listOrder(m_db, QStringLiteral("PDIAGRAMR_NAME")),
            {modelId}))
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

QList<ColumnInfo> TableRepository::columns(const QString &modelId, const QString &tableName, ColumnOrder order) const
{
    ColumnReader columns(m_db, order);
    return columns.read(modelId, tableName);
}

Result<void> TableRepository::forEachTableWithColumns(
    const QString &modelId, ColumnOrder order,
    const std::function<bool(const TableInfo &, const QList<ColumnInfo> &)> &visit) const
{
    // Only the table names from this listing are used. Each table's row is then read again through
    // the shared reader.
    const Result<QList<TableInfo>> listed = tables(modelId);
    if (!listed)
        return ResultError(listed.error());
    // One statement of each kind serves every table.
    TableRowReader rows(m_db);
    ColumnReader columns(m_db, order);
    for (const TableInfo &t : *listed) {
        // A table whose row cannot be re-read is passed on as a row with only its model and name.
        const TableInfo table = rows.read(modelId, t.name).value_or(TableInfo{modelId, t.name, {}, {}});
        // visit returning false stops the walk. The result is still a success, as it is when every
        // table is visited.
        if (!visit(table, columns.read(modelId, t.name)))
            break;
    }
    return resultOk();
}

int TableRepository::columnCount(const QString &modelId, const QString &tableName) const
{
    return queryScalar(m_db, QStringLiteral("select count(*) as CCOUNT from TABLE_FIELDS WHERE PDM_ID=? AND TABLE_NAME=?"),
                       {modelId, tableName})
        .toInt();
}

qint64 TableRepository::allColumnCount() const
{
    return queryScalar(m_db, QStringLiteral("SELECT count(*) FROM TABLE_FIELDS")).toLongLong();
}

Result<CatalogCounts> catalogCounts(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // All six counts come from one query, in the order of the CatalogCounts fields: projects,
    // models, tables, columns, diagrams and data sources.
    if (!q.exec(QStringLiteral("SELECT (SELECT count(*) FROM PROJECT_INFO), (SELECT count(*) FROM PDM_INFO), "
                               "(SELECT count(*) FROM TABLE_INFO), (SELECT count(*) FROM TABLE_FIELDS), "
                               "(SELECT count(*) FROM PDM_PHYSICALDIAGRAMS), (SELECT count(*) FROM DB_SRC)"))
        || !q.next())
        return ResultError(q.lastError().text());
    return CatalogCounts{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                         q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toLongLong()};
}

QString catalogEngine(const QSqlDatabase &db)
{
    // The version text comes from the server or the SQLite library. It is empty after the prefix
    // when the query fails.
    if (isPostgres(db))
        return QStringLiteral("PostgreSQL ") + queryScalar(db, QStringLiteral("SELECT current_setting('server_version')"));
    return QStringLiteral("SQLite ") + queryScalar(db, QStringLiteral("SELECT sqlite_version()"));
}

// ---- data sources ------------------------------------------------------------------------

QStringList DataSourceRepository::names() const
{
    QStringList out;
    QSqlQuery q(m_db);
    // A failed query returns an empty list.
    if (q.exec(QStringLiteral("SELECT * FROM DB_SRC order by CONN_KEY"))) {
        const Columns c(q);
        const int key = c.index("CONN_KEY");
        while (q.next())
            out << c.text(key);
    }
    return out;
}

QString DataSourceRepository::dbType(const QString &key) const
{
    QSqlQuery q(m_db);
    // Empty text when the key is unknown or the query fails. insert then stores an empty DB_TYPE.
    if (run(q, QStringLiteral("SELECT * FROM DB_SRC WHERE CONN_KEY=?"), {key}) && q.next())
        return Columns(q).text("DB_TYPE");
    return QString();
}

} // namespace catalog

// ---- helpers -----------------------------------------------------------------------------

bool tableExists(const QSqlDatabase &db, const QString &name)
{
    // PostgreSQL's driver lists the tables of every schema, as "schema.table"
    // outside "public": the catalog's own are those of its schema, the first
    // of the connection's search path.
    if (catalog::isPostgres(db))
        return queryScalar(db, QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                                              "AND table_type = 'BASE TABLE' AND lower(table_name) = lower(?)"),
                           {name})
                   .toInt()
            > 0;
    // For SQLite, the driver's own table list is searched without regard to case.
    return db.tables(QSql::Tables).contains(name, Qt::CaseInsensitive);
}

QString queryScalar(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    // Checked first so that a closed connection or an empty statement does not
    // make Qt log a warning: every failure here is silent.
    if (!db.isOpen() || std::all_of(sql.cbegin(), sql.cend(), [](QChar c) { return c.unicode() <= 32; }))
        return {};
    QSqlQuery q(db);
    if (!run(q, sql, binds) || !q.next())
        return {};
    const QString value = q.value(0).toString();
    // finish releases the statement's result set before the value is returned.
    q.finish();
    return value;
}

QString joinModelPath(const QString &localDir, const QString &fileName)
{
    QString dir = localDir;
    // Backslashes are turned into the native separator, so on a system that uses "/" the folder
    // "C:\pdm" with "a.pdm" gives "C:/pdm/a.pdm".
    dir.replace(QLatin1Char('\\'), QDir::separator());
    return dir + QDir::separator() + fileName;
}

QString storedFileTime(const QString &path)
{
    const QDateTime t = fileModifiedTime(path);
    // The same "yyyy-MM-dd hh:mm:ss" form that Columns produces for date values. kZeroDate is used
    // when the file's time is not valid.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : kZeroDate;
}

// Builds a repository just for this call, so it shares ModelRepository::remove's behaviour of
// committing whatever was deleted before a failure.
bool deletePdm(const QSqlDatabase &db, const QString &modelId) { return catalog::ModelRepository(db).remove(modelId); }

QString modelFilePath(const QSqlDatabase &db, const QString &modelId) { return catalog::ModelRepository(db).filePath(modelId); }
