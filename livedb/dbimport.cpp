/*
 * Imports a live database's table and column definitions into the catalog as a new model under a
 * chosen project. importFromDatabase first checks the request, then reads every selected table's
 * columns from the session, either in one bulk call or table by table. Only after all reads does
 * it open one catalog transaction. Inside it, it creates the model, records its database type,
 * writes the TABLE_INFO and TABLE_FIELDS rows and rebuilds the model's search entries before
 * committing. A cancel or failure returns before the commit, with a message saying the catalog was
 * not changed.
 */
#include "livedb/dbimport.h"

#include "catalog/catalogstore.h"
#include "catalog/nativestmt.h"
#include "catalog/searchindex.h"
#include "catalog/transaction.h"
#include "common/PubUtils.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/livesession.h"

#include <QHash>
#include <QSet>

namespace livedb {

namespace {

// Longest name or description kept; longer texts are cut by cut before they are stored.
constexpr int kMaxText = 200;

// The first max characters, never splitting a surrogate pair.
QString cut(const QString &text, int max)
{
    // Example: a 201-character text with max 200 keeps 200 characters, or 199 when the 200th is
    // the high half of a surrogate pair.
    if (text.size() <= max)
        return text;
    QString s = text.left(max);
    if (s.at(s.size() - 1).isHighSurrogate())
        s.chop(1);
    return s;
}

// A text as the catalog stores an outside value: trimmed, NULL (a null
// QString) when empty.
QString catalogText(const QString &text)
{
    // An empty trimmed text becomes a null QString, so callers can tell it apart and store NULL.
    const QString t = trimControl(text);
    return t.isEmpty() ? QString() : t;
}

// A NULL is bound as a null QVariant typed QString, so the parameter still carries a string type.
QVariant stored(const QString &text)
{
    const QString t = catalogText(text);
    return t.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(t);
}

// Breaks are dropped, not replaced: "a\r\nb" becomes "ab".
QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// The cancel flag is optional; without one the import is never cancelled.
bool cancelled(const DbImportRequest &r) { return r.cancel && r.cancel->load(); }

} // namespace

// For example, k=3, n=10 and table T gives "3/10" followed by the text and T.
QString dbImportStatus(int k, int n, const QString &tableName)
{
    return QStringLiteral("%1/%2正在提取表%3结构信息").arg(k).arg(n).arg(tableName);
}

Result<DbImportResult> importFromDatabase(const QSqlDatabase &catalogDb, LiveSession &session, const DbImportRequest &request)
{
    const QString sourceKey = session.source().key;
    // The checks run in this order, so an empty table list is reported before the reader or
    // project is checked.
    const int n = int(request.tables.size());
    if (n == 0)
        return ResultError(QStringLiteral("请您选择表!"));
    if (!hasReader(session.dbType()))
        return ResultError(noReaderMessage());
    // A project lookup that yields an empty id means the project does not exist.
    if (catalog::ProjectRepository(catalogDb).project(request.projectId).id.isEmpty())
        return ResultError(QStringLiteral("请您选择项目目录!"));
    const QString stopped = QStringLiteral("从数据源“%1”导入数据字典已取消，目录数据库没有改动。").arg(sourceKey);
    auto failed = [&](const QString &why) {
        return ResultError(QStringLiteral("从数据源“%1”导入数据字典失败，目录数据库没有改动。\n%2").arg(sourceKey, why));
    };

    // Every table's columns, read under the table's own name, before the
    // catalog is locked for writing.
    QStringList names;
    names.reserve(n);
    for (const DBTableInfo &t : request.tables)
        names << t.name;
    QHash<QString, DBFieldInfos> columns;
    // Progress is reported here only for the table-by-table read; a bulk read reports it later,
    // during the write loop.
    if (readsAllColumnsAtOnce(session.dbType())) {
        Result<QHash<QString, DBFieldInfos>> all = readAllColumns(session, names);
        if (!all)
            return failed(all.error());
        columns = std::move(*all);
    } else {
        for (int k = 0; k < n; ++k) {
            if (cancelled(request))
                return ResultError(stopped);
            if (request.progress)
                request.progress(k + 1, n, names.at(k).toUpper());
            Result<DBFieldInfos> cols = readColumns(session, names.at(k));
            if (!cols)
                return failed(cols.error());
            // Columns are keyed by the table's name as given, which is how the write loop looks
            // them up.
            columns.insert(names.at(k), std::move(*cols));
        }
    }

    // The transaction begins only after every read, so the catalog is not held for writing during
    // the slow reads.
    catalog::Transaction transaction(catalogDb);
    if (!transaction.isActive())
        return failed(transaction.errorText());
    const Result<QString> model = catalog::ModelRepository(catalogDb).insert(sourceKey, request.projectId, true);
    if (!model)
        return failed(model.error());
    const QString modelId = *model;
    NativeStatement setType(catalogDb, "UPDATE PDM_INFO SET DB_TYPE=? WHERE PDM_ID=?");
    if (!setType.exec({stored(session.dbType()), modelId}))
        return failed(setType.errorText());

    // A name met twice (two tables or columns whose names differ only in
    // letter case) keeps its last row, as a delete before every insert would
    // make it; the model is new, so only a name met before has a row to delete.
    NativeStatement delTable(catalogDb, "DELETE FROM TABLE_INFO WHERE PDM_ID=? and table_name=?");
    NativeStatement insTable(catalogDb, "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC,TABLE_MEMO) VALUES (?,?,?,null)");
    NativeStatement delColumn(catalogDb, "DELETE FROM TABLE_FIELDS WHERE PDM_ID=? AND TABLE_NAME=? AND FIELD_NAME=?");
    NativeStatement insColumn(catalogDb,
                              "INSERT INTO TABLE_FIELDS(PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,DATA_TYPE,DATA_LENGTH,CAN_NULL,"
                              "FIELD_CHECK,FILED_MEMO,F_DEFAULT_VALUE,IS_PKEY,FIELD_ORDER,INT_COUNT,DECIMAL_COUNT) "
                              "VALUES(?,?,?,?,?,?,?,null,null,?,?,?,?,?)");
    catalog::SearchIndexWriter searchIndex(catalogDb);
    // Entries left by an earlier model of the same id go first.
    if (!searchIndex.forgetModel(modelId))
        return failed(searchIndex.errorText());
    const bool bulk = readsAllColumnsAtOnce(session.dbType());
    QSet<QString> tablesSeen;
    DbImportResult result;
    result.modelId = modelId;
    for (int k = 0; k < n; ++k) {
        if (cancelled(request))
            return ResultError(stopped);
        const DBTableInfo &table = request.tables.at(k);
        const QString code = table.name.toUpper();
        if (bulk && request.progress)
            request.progress(k + 1, n, code);
        // The seen set is keyed by the stored, cut, upper-case name, so names that differ only in
        // case, or only past the 200th character, count as the same table.
        const QVariant storedCode = stored(cut(code, kMaxText));
        const bool tableSeen = tablesSeen.contains(storedCode.toString());
        tablesSeen.insert(storedCode.toString());
        if (tableSeen && !delTable.exec({modelId, storedCode}))
            return failed(delTable.errorText());
        QSet<QString> fieldsSeen;
        const QVariant tableDesc = stored(cut(table.description, kMaxText));
        if (!insTable.exec({modelId, storedCode, tableDesc}))
            return failed(insTable.errorText());
        ++result.tables;
        for (const DBFieldInfo &c : columns.value(table.name)) {
            const QVariant field = stored(cut(c.name.toUpper(), kMaxText));
            const QString fieldKey = field.toString();
            // Deleting is needed only when the table or the column name was met before; otherwise
            // the insert would leave two rows.
            if ((tableSeen || fieldsSeen.contains(fieldKey)) && !delColumn.exec({modelId, storedCode, field}))
                return failed(delColumn.errorText());
            fieldsSeen.insert(fieldKey);
            QString defaultValue = c.defaultValue;
            // Double quotes are stripped from the default value before storing.
            defaultValue.remove(QLatin1Char('"'));
            // Bound one by one: the texts live until the step.
            const QString texts[] = {modelId,
                                     storedCode.toString(),
                                     fieldKey,
                                     catalogText(cut(withoutLineBreaks(c.description), kMaxText)),
                                     catalogText(c.type.toUpper()),
                                     QString::number(c.length),
                                     c.canNull ? QStringLiteral("0") : QStringLiteral("1"),
                                     catalogText(defaultValue),
                                     c.isKey ? QStringLiteral("1") : QStringLiteral("0")};
            // Parameters 1 to 9 take the texts in order; 10 to 12 take the column order, precision
            // and scale.
            for (int i = 0; i < 9; ++i)
                insColumn.bindText(i + 1, texts[i]);
            insColumn.bindInt(10, c.order);
            insColumn.bindInt(11, c.precision);
            insColumn.bindInt(12, c.scale);
            if (!insColumn.step())
                return failed(insColumn.errorText());
            ++result.columns;
        }
    }
    // The search documents, from the rows as stored.
    if (!searchIndex.addModelRows(modelId) || !searchIndex.markIndexed(modelId))
        return failed(searchIndex.errorText());
    if (!transaction.commit())
        return failed(transaction.errorText());
    return result;
}

} // namespace livedb
