#include "import/pdmimport.h"

#include "catalog/catalogstore.h"
#include "catalog/modelsession.h"
#include "catalog/nativestmt.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"
#include "import/importmessages.h"
#include "import/datatypes.h"
#include "import/pdmtext.h"
#include "import/pdmxml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Table and column codes are stored upper-cased by one rule in every catalog
// table that holds them (TABLE_INFO, TABLE_FIELDS, PDM_PDIAGRAMS_TABLE): full
// Unicode case mapping, the rule by which the search box and the table finder
// upper-case what is typed. A table coded café or straße is then CAFÉ or
// STRASSE everywhere, and its columns and diagram links are found by its name.
QString upperCode(const QString &s) { return s.toUpper(); }

// Upper-casing of the letters a to z only, as data type texts are stored.
QString upperAZ(const QString &s)
{
    const QChar *d = s.constData();
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && !(d[i].unicode() >= 'a' && d[i].unicode() <= 'z'))
        ++i;
    if (i == n)
        return s; // nothing to change: no copy
    QString out = s;
    QChar *o = out.data();
    for (; i < n; ++i)
        if (o[i].unicode() >= 'a' && o[i].unicode() <= 'z')
            o[i] = QChar(o[i].unicode() - 32);
    return out;
}

// The key a stored code compares by: trimmed; empty (stored as NULL) never matches.
QString codeKey(const QString &code) { return storedString(code); }

bool isBlankFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(64 * 1024);
        for (char c : chunk)
            if (static_cast<unsigned char>(c) > 32)
                return false;
    }
    return true;
}

} // namespace

// ---- reading -------------------------------------------------------------------------

namespace {

ModelRead refused(const QString &why)
{
    ModelRead r;
    r.status = ModelRead::Refused;
    r.refusal = why;
    return r;
}

ModelRead formatFailure(const FormatInfo &fi)
{
    if (!fi.refusal.isEmpty())
        return refused(fi.refusal);
    ModelRead r;
    r.status = ModelRead::Unreadable;
    return r;
}

// What an XML read means for the import: its fault, or an old model of which
// nothing could be read.
ModelRead xmlOutcome(const QString &path, const FormatInfo &fi, const XmlModelRead &x, const ModelBuffer &buf)
{
    ModelRead r;
    if (x.fileUnreadable) {
        r.status = ModelRead::Unreadable;
    } else if (x.error.isRefusal()) {
        r = refused(x.error.line > 0 ? QStringLiteral("%1\n(%2)").arg(x.error.message, QDir::toNativeSeparators(path))
                                     : x.error.message);
    } else if (!x.error.isNull()) {
        r.status = ModelRead::NotWellFormed;
        r.xmlError = x.error;
    } else if (versionNumber(fi.version) < 9 && buf.tables.isEmpty()) {
        // Older files that this reader does not know would otherwise pass as empty models.
        r = refused(QStringLiteral("文件%1是PowerDesigner %2版本的模型文件,程序没有从中读到任何表,无法导入。"
                                   "请用新版本的PowerDesigner打开该文件并另存后再导入。")
                        .arg(QDir::toNativeSeparators(path), fi.version));
    }
    return r;
}

} // namespace

ModelRead readModel(const QString &path, ModelBuffer &buf, const XmlStream::Progress &progress)
{
    buf.clear();
    const FormatInfo fi = detectFormat(path);
    buf.format = fi.format;
    buf.version = fi.version;
    if (!fi.ok)
        return formatFailure(fi);
    if (fi.format == QLatin1String("txt")) {
        buf.targetDbType = QStringLiteral("ORACLE");
        ModelRead r;
        TextReadResult t = readTextTables(path, buf);
        if (t.ok)
            t = readTextColumns(path, buf);
        if (!t.refusal.isEmpty())
            r = refused(t.refusal);
        else if (!t.ok)
            r.status = ModelRead::Unreadable;
        return r;
    }
    const XmlModelRead x = readXmlModel(path, buf, true, progress);
    buf.format = fi.format;
    buf.version = fi.version;
    return xmlOutcome(path, fi, x, buf);
}

namespace {
// PowerDesigner's binary model files name their format near the start.
bool isBinaryModel(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(64).contains("PDM_DATA-MODEL_BIN");
}

ImportFailure failure(ImportFailure::Kind kind, const QString &path, const QString &detail = QString())
{
    return ImportFailure{kind, path, detail};
}
} // namespace

ImportFailure readFailure(const QString &path, const ModelRead &read)
{
    switch (read.status) {
    case ModelRead::Ok: return failure(ImportFailure::None, path);
    case ModelRead::Refused: return failure(ImportFailure::Refused, path, read.refusal);
    case ModelRead::Unreadable: return failure(ImportFailure::Unreadable, path);
    case ModelRead::NotWellFormed: break;
    }
    const QString detail = read.xmlError.toString();
    if (isBlankFile(path))
        return failure(ImportFailure::Empty, path);
    // A fault on the first line: the file is not XML at all (a binary model file).
    if (read.xmlError.line <= 1)
        return failure(isBinaryModel(path) ? ImportFailure::BinaryModel : ImportFailure::NotXml, path, detail);
    if (read.xmlError.code == 9 /* invalid character */ || read.xmlError.code == 81 /* invalid encoding */)
        return failure(ImportFailure::InvalidChar, path, detail);
    return failure(ImportFailure::NotWellFormed, path, detail);
}

// ---- registering ---------------------------------------------------------------------

namespace {
bool confirmReread(const QString &source)
{
    return prompter()->messageBox(
               QStringLiteral("提示"),
               QStringLiteral("文件'") + source + QStringLiteral("'已经被读取过,确认将该文件重新入库吗(重新入库就是将该PDM文件重新读入本地数据库中)?"),
               msgbox::OkCancel | msgbox::IconInformation)
        == msgbox::IdOk;
}
} // namespace

QString insertModelRow(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode, QString *error)
{
    return catalog::ModelRepository(db).insert(source, projectId, mode == RegisterDatabase, error);
}

QString registerModel(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode, QString *error)
{
    bool failed = false;
    const QString found = catalog::ModelRepository(db).findBySource(source, projectId, mode == RegisterDatabase, &failed);
    if (failed) {
        if (error)
            *error = QStringLiteral("cannot read the catalog");
        return QString();
    }
    if (!found.isEmpty())
        return confirmReread(source) ? found : QStringLiteral("-1");
    return insertModelRow(db, source, projectId, mode, error);
}

QString findModelForImport(const QSqlDatabase &db, const QString &path, const QString &projectId)
{
    bool failed = false;
    const QString found = catalog::ModelRepository(db).findBySource(path, projectId, false, &failed);
    if (found.isEmpty())
        return QString();
    return confirmReread(path) ? found : QStringLiteral("-1");
}

ModelLookup lookupModelForImport(const QSqlDatabase &db, const QString &path, const QString &projectId)
{
    const QString id = findModelForImport(db, path, projectId);
    if (id.isEmpty())
        return {ModelLookup::New, QString()};
    if (id == QLatin1String("-1"))
        return {ModelLookup::Declined, QString()};
    return {ModelLookup::Known, id};
}

namespace {

// A table with its columns made ready for the catalog. Preparing needs no
// catalog, so it runs on the reading thread while the writing thread stores
// what came before.
struct PreparedBatch {
    PreparedTable table;
    QList<PreparedColumn> columns;
    QList<keyColumnRec> keyColumns;
    QStringList primaryKeyRefs;
};

QString lowerIfNeeded(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            return s.toLower();
    return s;
}

// Object ids are nearly always "o" and a number; those are looked up as
// numbers, which is much cheaper than hashing text. Returns -1 for other ids.
qint64 numericId(const QString &id)
{
    const qsizetype n = id.size();
    if (n < 2 || n > 18 || (id.at(0) != QLatin1Char('o') && id.at(0) != QLatin1Char('O')))
        return -1;
    qint64 v = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const char16_t c = id.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    // "o007" and "o7" are different ids: keep them apart.
    return id.at(1) == QLatin1Char('0') && n > 2 ? -1 : v;
}

// Index of the first column of each id; ids compare without letter case.
class ColumnIdIndex {
public:
    void add(const QString &id, int index)
    {
        if (id.isEmpty())
            return;
        const qint64 num = numericId(id);
        if (num >= 0) {
            if (!m_numeric.contains(num))
                m_numeric.insert(num, index);
        } else {
            const QString key = lowerIfNeeded(id);
            if (!m_text.contains(key))
                m_text.insert(key, index);
        }
    }
    int first(const QString &id) const
    {
        const qint64 num = numericId(id);
        return num >= 0 ? m_numeric.value(num, -1) : m_text.value(id.toLower(), -1);
    }

private:
    QHash<qint64, int> m_numeric;
    QHash<QString, int> m_text;
};

// Texts trimmed as they are stored and codes upper-cased, in place. Needs no
// state, so it can run on the reading thread.
void normalizeTexts(TableBatch &b)
{
    for (columnRec &c : b.columns) {
        c.code = storedString(upperCode(c.code));
        c.dataType = storedString(upperAZ(c.dataType));
        c.name = storedString(c.name);
        c.length = storedString(c.length);
        c.mandatory = storedString(c.mandatory);
        c.listOfValues = storedString(c.listOfValues);
        c.comment = storedString(c.comment);
        c.defaultValue = storedString(c.defaultValue);
    }
}

// Tables and columns are numbered in the order they are written; everything
// that needs a look-up by code or id is decided here, so that the writer only
// stores rows.
class Preparer {
public:
    // Lower-cased table id -> code, the first table of an id winning (diagrams).
    QHash<QString, QString> codeByLowerId;
    // The first column of each id (keys refer to it).
    ColumnIdIndex firstColumnById;

    PreparedTable table(const tableRec &t)
    {
        if (!m_codeById.contains(t.id))
            m_codeById.insert(t.id, t.code);
        const QString lowerId = lowerIfNeeded(t.id);
        if (!codeByLowerId.contains(lowerId))
            codeByLowerId.insert(lowerId, t.code);
        PreparedTable p;
        const QString code = storedString(upperCode(t.code));
        p.code = code;
        p.name = storedString(t.name);
        p.memo = storedString(t.comment);
        const int index = m_tables++;
        if (!code.isNull()) {
            auto it = m_tableByCode.find(code);
            if (it != m_tableByCode.end()) {
                p.replaces = it.value();
                it.value() = index;
            } else {
                m_tableByCode.insert(code, index);
            }
        }
        return p;
    }

    PreparedColumn column(const columnRec &c)
    {
        // The first table of an id gives the code; the order counts from 1 in
        // each run of columns of one table.
        const QString tableCode = (m_haveColumn && c.tableId == m_previousTableId) ? m_previousCode : m_codeById.value(c.tableId);
        if (!m_haveColumn || tableCode != m_previousCode)
            m_counter = 0;
        ++m_counter;
        m_haveColumn = true;
        m_previousTableId = c.tableId;
        m_previousCode = tableCode;

        PreparedColumn p;
        const QString table = storedString(upperCode(tableCode)), field = storedString(upperCode(c.code));
        const QString type = storedString(upperAZ(c.dataType));
        const Precision pr = numberPrecision(type);
        static const QString zero = QStringLiteral("0");
        p.texts[0] = table;
        p.texts[1] = field;
        p.texts[2] = storedString(c.name);
        p.texts[3] = type;
        p.texts[4] = storedString(c.length);
        p.texts[5] = storedString(c.mandatory);
        p.texts[6] = storedString(c.listOfValues);
        p.texts[7] = storedString(c.comment);
        p.texts[8] = storedString(c.defaultValue);
        p.texts[9] = c.primaryKey.isEmpty() ? zero : storedString(c.primaryKey);
        p.order = m_counter;
        p.precision = pr.precision;
        p.scale = pr.scale;
        const int index = m_columns++;
        if (!table.isNull() && !field.isNull()) {
            // Columns come table by table: the look-up of the table's own columns is kept at hand.
            if (!m_fields || table != m_fieldsTable) {
                m_fields = &m_columnsByTable[table];
                m_fieldsTable = table;
            }
            auto it = m_fields->find(field);
            if (it != m_fields->end()) {
                p.replaces = it.value();
                it.value() = index;
            } else {
                m_fields->insert(field, index);
            }
        }
        firstColumnById.add(c.id, index);
        return p;
    }

    PreparedBatch batch(const TableBatch &b)
    {
        PreparedBatch p;
        p.table = table(b.table);
        p.columns.reserve(b.columns.size());
        for (const columnRec &c : b.columns)
            p.columns.append(column(c));
        p.keyColumns = b.keyColumns;
        p.primaryKeyRefs = b.primaryKeyRefs;
        return p;
    }

private:
    QHash<QString, QString> m_codeById;
    QHash<QString, int> m_tableByCode;
    QHash<QString, QHash<QString, int>> m_columnsByTable; // table code -> column code -> index
    QHash<QString, int> *m_fields = nullptr;
    QString m_fieldsTable;
    int m_tables = 0, m_columns = 0;
    bool m_haveColumn = false;
    QString m_previousTableId, m_previousCode;
    int m_counter = 0;
};

// Hands one model's prepared rows to the catalog's write session, table by
// table as they come, and resolves the primary keys and the diagrams' tables
// once the whole model is known. The rows end as they would if every table and
// column were written with a delete of its code followed by an insert: a code
// met twice keeps its last row.
class ModelWriter {
public:
    explicit ModelWriter(const QSqlDatabase &db) : m_session(db) {}

    QString error;
    int tables() const { return m_session.tables(); }
    int columns() const { return m_session.columns(); }

    bool begin(QString *modelId, const QString &path, QString *projectId, const QString &projectName)
    {
        return check(m_session.begin(modelId, path, projectId, projectName));
    }

    bool addTable(const PreparedTable &t) { return check(m_session.addTable(t)); }
    bool addColumn(const PreparedColumn &c) { return check(m_session.addColumn(c)); }

    bool addBatch(const PreparedBatch &b)
    {
        if (!addTable(b.table))
            return false;
        for (const PreparedColumn &c : b.columns)
            if (!addColumn(c))
                return false;
        addKeys(b.keyColumns, b.primaryKeyRefs);
        return true;
    }

    void addKeys(const QList<keyColumnRec> &keyColumns, const QStringList &primaryKeyRefs)
    {
        m_keyColumns.append(keyColumns);
        m_primaryKeyRefs.append(primaryKeyRefs);
    }

    // Key columns of primary keys become mandatory key columns; then the
    // diagrams, the model row, and the commit.
    bool finish(const QList<PhysicalDiagram> &diagrams, const Preparer &prep, const QString &path, const QString &dbType)
    {
        return check(m_session.markKeyColumns(keyColumnIndexes(prep.firstColumnById))
                     && m_session.finish(preparedDiagrams(diagrams, prep.codeByLowerId), path, dbType));
    }

    // Rolls the model's rows back, then shows the row the catalog refused, if
    // that stopped the writing: no box waits while the catalog is locked.
    // True when a box was shown.
    void rollback() { m_session.rollback(); }

    // The row the catalog refused, with its statement; a failure of kind None when none was.
    ImportFailure refusedRow(const QString &path) const
    {
        switch (m_session.refusedRow()) {
        case catalog::ModelWriteSession::TableRow:
            return ImportFailure{ImportFailure::RefusedTableRow, path, m_session.refusedStatement()};
        case catalog::ModelWriteSession::ColumnRow:
            return ImportFailure{ImportFailure::RefusedColumnRow, path, m_session.refusedStatement()};
        case catalog::ModelWriteSession::NoRow:
            break;
        }
        return ImportFailure{ImportFailure::None, path, QString()};
    }

private:
    bool check(bool ok)
    {
        if (!ok)
            error = m_session.errorText();
        return ok;
    }

    // The columns of the primary keys, by the number the preparing gave them.
    QList<int> keyColumnIndexes(const ColumnIdIndex &firstColumnById) const
    {
        QList<int> out;
        if (m_primaryKeyRefs.isEmpty())
            return out;
        QHash<QString, QList<int>> byKey;
        for (int k = 0; k < m_keyColumns.size(); ++k)
            byKey[m_keyColumns[k].keyId.toLower()].append(k);
        for (const QString &ref : std::as_const(m_primaryKeyRefs)) {
            const auto group = byKey.constFind(ref.toLower());
            if (group == byKey.constEnd())
                continue;
            for (int k : group.value())
                out.append(firstColumnById.first(m_keyColumns[k].columnId));
        }
        return out;
    }

    static QList<PreparedDiagram> preparedDiagrams(const QList<PhysicalDiagram> &diagrams,
                                                   const QHash<QString, QString> &codeByLowerId)
    {
        QList<PreparedDiagram> out;
        out.reserve(diagrams.size());
        for (const PhysicalDiagram &d : diagrams) {
            PreparedDiagram p;
            p.id = d.packageCode + QLatin1Char('-') + d.code;
            p.name = d.packageName.isEmpty() ? d.name : d.packageName + QLatin1Char('-') + d.name;
            for (const QString &ref : d.tableRefs) {
                // A reference that names no table of the model is left out.
                const QString code = upperCode(codeByLowerId.value(ref.toLower()));
                if (!storedText(code).isNull())
                    p.tableCodes.append(code);
            }
            out.append(p);
        }
        return out;
    }

    catalog::ModelWriteSession m_session; // rolled back unless finish() commits
    QList<keyColumnRec> m_keyColumns;
    QStringList m_primaryKeyRefs;
};

// Tables handed from the reading thread to the writing one.
// Tables are handed over a few at a time, so that waking the writer costs little.
class BatchQueue {
public:
    void push(TableBatch &&b)
    {
        m_pending.push_back(std::move(b));
        if (m_pending.size() >= 32)
            flush();
    }
    void close()
    {
        flush();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_cv.notify_one();
    }
    // Waits for the next tables; false once the queue is closed and empty.
    // The tables handed out before are given back (in `out`) to be freed by
    // the reading thread, which made them: freeing memory of another thread
    // is slow and makes the two threads wait for each other.
    bool popAll(std::deque<TableBatch> &out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (auto &b : out)
            m_done.push_back(std::move(b));
        out.clear();
        m_cv.wait(lock, [&] { return !m_items.empty() || m_closed; });
        if (m_items.empty())
            return false;
        out.swap(m_items);
        m_room.notify_one();
        return true;
    }

private:
    void flush()
    {
        if (m_pending.empty())
            return;
        std::deque<TableBatch> done;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The reader waits when the writer falls far behind, so memory stays bounded.
            m_room.wait(lock, [&] { return m_items.size() < kMaxWaiting; });
            const bool wasEmpty = m_items.empty();
            for (auto &b : m_pending)
                m_items.push_back(std::move(b));
            m_pending.clear();
            done.swap(m_done);
            if (wasEmpty)
                m_cv.notify_one();
        }
        // `done` is freed here, on the reading thread.
    }

    static constexpr size_t kMaxWaiting = 512; // tables
    std::deque<TableBatch> m_pending; // the reading thread's own, not yet handed over
    std::mutex m_mutex;
    std::condition_variable m_cv, m_room;
    std::deque<TableBatch> m_items;
    std::deque<TableBatch> m_done; // written, waiting to be freed by the reading thread
    bool m_closed = false;
};

} // namespace

// ---- the job -------------------------------------------------------------------------

namespace {
ImportResult importFile(const QSqlDatabase &db, const ImportRequest &request);
}

ImportResult writepdminfo(const QSqlDatabase &db, const ImportRequest &request)
{
    const ImportResult r = importFile(db, request);
    // A read that stopped leaves no "reading" text behind in the status bar.
    if (!r.ok && request.statusFn)
        request.statusFn(QString());
    return r;
}

namespace {
bool cancelled(const ImportRequest &request) { return request.cancel && request.cancel->load(); }

ImportResult failed(const ImportRequest &request, const ImportFailure &failure)
{
    ImportResult result;
    result.modelId = request.modelId;
    result.failure = failure;
    result.cancelled = failure.kind == ImportFailure::Cancelled;
    result.error = failureWords(failure).line;
    return result;
}

ImportResult importFile(const QSqlDatabase &db, const ImportRequest &request)
{
    ImportResult result;
    result.modelId = request.modelId;
    auto status = [&](const QString &s) {
        if (request.statusFn)
            request.statusFn(s);
    };
    status(QStringLiteral("读取字典:") + QDir::toNativeSeparators(request.path) + QStringLiteral("... ..."));

    const FormatInfo fi = detectFormat(request.path);
    if (!fi.ok)
        return failed(request, readFailure(request.path, formatFailure(fi)));
    if (result.modelId.isEmpty() && request.lookupFn) {
        const ModelLookup found = request.lookupFn(request.path);
        if (found.kind == ModelLookup::Declined) {
            result.declined = true;
            result.error = QStringLiteral("already imported; not read again");
            return result;
        }
        result.modelId = found.modelId;
    }
    if (cancelled(request))
        return failed(request, failure(ImportFailure::Cancelled, request.path));

    ModelWriter writer(db);
    Preparer prep;
    QString modelId = result.modelId;
    QString projectId = request.projectId;
    bool writing = writer.begin(&modelId, request.path, &projectId, request.newProjectName);
    ModelBuffer buf;
    ModelRead read;
    if (fi.format == QLatin1String("txt")) {
        read = readModel(request.path, buf, request.progress);
    } else if (versionNumber(fi.version) < 9) {
        read = readModel(request.path, buf, request.progress); // the older dialect, read whole
    } else {
        // Read on a thread of its own; the tables are written here as they come.
        // A cancel stops the reading; what was written is rolled back.
        BatchQueue queue;
        XmlModelRead x;
        std::thread reader([&] {
            x = readXmlModelStreaming(request.path, buf,
                                      [&](TableBatch &&b) {
                                          normalizeTexts(b); // the half of the preparing that needs no order
                                          queue.push(std::move(b));
                                      },
                                      request.progress, request.cancel);
            queue.close();
        });
        std::deque<TableBatch> batches;
        while (queue.popAll(batches)) {
            // Once writing has stopped the queue is still drained, so the reader never waits for room.
            for (const TableBatch &b : batches)
                if (writing && !cancelled(request))
                    writing = writer.addBatch(prep.batch(b));
        }
        reader.join();
        buf.format = fi.format;
        buf.version = fi.version;
        read = xmlOutcome(request.path, fi, x, buf);
    }
    // The transaction is rolled back when the writer goes: a cancelled or
    // half-read file is never stored.
    if (cancelled(request))
        return failed(request, failure(ImportFailure::Cancelled, request.path));
    if (read.status != ModelRead::Ok)
        return failed(request, readFailure(request.path, read));
    status(QStringLiteral("将字典信息入库... ..."));
    // What the reader kept: tables found outside "tables" elements, the text form, the diagrams.
    {
        QList<PreparedTable> tables;
        for (const tableRec &t : buf.tables)
            tables.append(prep.table(t));
        for (int i = 0; writing && i < tables.size(); ++i)
            writing = writer.addTable(tables[i]);
    }
    for (int i = 0; writing && i < buf.columns.size(); ++i)
        writing = writer.addColumn(prep.column(buf.columns[i]));
    if (writing && cancelled(request))
        return failed(request, failure(ImportFailure::Cancelled, request.path));
    if (writing) {
        writer.addKeys(buf.keyColumns, buf.primaryKeyRefs);
        writing = writer.finish(buf.diagrams, prep, request.path, buf.targetDbType);
    }
    if (!writing) {
        // A row the catalog refused is shown with its statement; any other
        // failure of the catalog with its reason.
        writer.rollback();
        const ImportFailure refused = writer.refusedRow(request.path);
        if (refused.kind != ImportFailure::None) {
            ImportResult r = failed(request, refused);
            r.error = QStringLiteral("the catalog could not be written: ") + writer.error; // the reason too
            return r;
        }
        return failed(request, failure(ImportFailure::Catalog, request.path,
                                       QStringLiteral("the catalog could not be written: ") + writer.error));
    }
    status(QStringLiteral("入库结束"));
    result.ok = true;
    result.modelId = modelId;
    result.projectId = projectId;
    result.tables = writer.tables();
    result.columns = writer.columns();
    return result;
}
} // namespace
