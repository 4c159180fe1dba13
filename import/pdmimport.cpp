#include "import/pdmimport.h"

#include "app/config.h"
#include "catalog/nativestmt.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/prompter.h"
#include "import/datatypes.h"
#include "import/pdmtext.h"
#include "import/pdmxml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString kZeroDate = QStringLiteral("1899-12-30 00:00:00");

// Upper-casing of the letters a to z only, as codes are stored.
QString upperAZ(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

// The key a stored code compares by: trimmed; empty (stored as NULL) never matches.
QString codeKey(const QString &code) { return storedText(code).toString(); }

bool begin(const QSqlDatabase &db)
{
    QSqlDatabase conn = db;
    return conn.transaction();
}
void commit(const QSqlDatabase &db)
{
    QSqlDatabase conn = db;
    if (!conn.commit())
        conn.rollback();
}
void rollback(const QSqlDatabase &db)
{
    QSqlDatabase conn = db;
    conn.rollback();
}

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

ModelRead readModel(const QString &path, ModelBuffer &buf, const XmlStream::Progress &progress)
{
    buf.clear();
    ModelRead r;
    const FormatInfo fi = detectFormat(path);
    buf.format = fi.format;
    buf.version = fi.version;
    if (!fi.ok) {
        r.status = ModelRead::Unreadable;
        return r;
    }
    if (fi.format == QLatin1String("txt")) {
        buf.targetDbType = QStringLiteral("ORACLE");
        if (!readTextTables(path, buf).ok || !readTextColumns(path, buf).ok)
            r.status = ModelRead::Unreadable;
        return r;
    }
    // Versions before 9 wrote another dialect: the file is only checked.
    const bool collect = versionNumber(fi.version) >= 9;
    const XmlModelRead x = readXmlModel(path, buf, collect, progress);
    buf.format = fi.format;
    buf.version = fi.version;
    if (x.fileUnreadable) {
        r.status = ModelRead::Unreadable;
    } else if (!x.error.isNull()) {
        r.status = ModelRead::NotWellFormed;
        r.xmlError = x.error;
    }
    return r;
}

namespace {
enum class Fault { None, Unreadable, Empty, NotXml, InvalidChar, Other };

Fault classify(const QString &path, const ModelRead &read)
{
    if (read.status == ModelRead::Ok)
        return Fault::None;
    if (read.status == ModelRead::Unreadable)
        return Fault::Unreadable;
    if (isBlankFile(path))
        return Fault::Empty;
    // A fault on the first line: the file is not XML at all (a binary model file).
    if (read.xmlError.line <= 1)
        return Fault::NotXml;
    if (read.xmlError.code == 9 /* invalid character */ || read.xmlError.code == 81 /* invalid encoding */)
        return Fault::InvalidChar;
    return Fault::Other;
}
} // namespace

void reportReadFailure(const QString &path, const ModelRead &read)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (classify(path, read)) {
    case Fault::None:
        return;
    case Fault::Unreadable:
        appMessageBox(QStringLiteral("读取pdm文件错误,可能文件丢失或者被占用!"), msgbox::IconQuestion);
        return;
    case Fault::Empty:
        appMessageBox(QStringLiteral("文件%1是空文件,没有可以导入的数据字典。").arg(file), msgbox::IconInformation);
        return;
    case Fault::NotXml:
        appMessageBox(QStringLiteral("文件%1不是XML格式的pdm文件(可能是PowerDesigner的二进制格式),无法读取。\n"
                                     "请在PowerDesigner中用“另存为”把它保存为XML格式后再导入。")
                          .arg(file),
                      msgbox::IconInformation);
        shellOpen(makerUrl() + QStringLiteral("saveas.html"));
        return;
    case Fault::InvalidChar:
        appMessageBox(QStringLiteral("该文件存在怪字符导致无法被XML解析器正确解析，详细见后面错误信息的Line行数。"
                                     "解决办法：使用文本编辑器打开该文件，找到错误行数，对该行数据进行修改，然后重新读取即可！"),
                      msgbox::IconInformation);
        appMessageBox(read.xmlError.toString(), msgbox::IconInformation);
        return;
    case Fault::Other:
        appMessageBox(QStringLiteral("文件%1不是完整有效的XML文件,无法读取:\n%2").arg(file, read.xmlError.toString()),
                      msgbox::IconInformation);
        return;
    }
}

QString readFailureText(const QString &path, const ModelRead &read)
{
    switch (classify(path, read)) {
    case Fault::None: return QString();
    case Fault::Unreadable: return QStringLiteral("cannot open or read the file");
    case Fault::Empty: return QStringLiteral("the file is empty");
    case Fault::NotXml: return QStringLiteral("not an XML model file (a binary model? save it as XML in PowerDesigner): ")
            + read.xmlError.toString();
    case Fault::InvalidChar: return QStringLiteral("invalid character: ") + read.xmlError.toString();
    case Fault::Other: return QStringLiteral("not well-formed XML: ") + read.xmlError.toString();
    }
    return QString();
}

// ---- registering ---------------------------------------------------------------------

QString storedFileTime(const QString &path)
{
    const QDateTime t = fileModifiedTime(path);
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : kZeroDate;
}

QString registerModel(const QSqlDatabase &db, const QString &source, const QString &projectId, int mode, QString *error)
{
    auto fail = [&](const QSqlQuery &q) {
        if (error)
            *error = q.lastError().text();
        return QString();
    };
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*)+1 as localcount FROM PDM_INFO WHERE PROJECT_ID=?"));
    q.addBindValue(projectId);
    if (!q.exec() || !q.next())
        return fail(q);
    int n = q.value(0).toInt();

    QString family;
    QString folder, file;
    if (mode == RegisterDatabase) {
        QSqlQuery s(db);
        s.prepare(QStringLiteral("SELECT * FROM DB_SRC WHERE CONN_KEY=?"));
        s.addBindValue(source);
        if (s.exec() && s.next())
            family = s.value(QStringLiteral("DB_TYPE")).toString();
        file = source;
    } else {
        const QFileInfo fi(source);
        folder = QDir::toNativeSeparators(fi.absolutePath());
        file = fi.fileName();
    }

    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT pdm_id FROM PDM_INFO WHERE PROJECT_ID=? and LOCAL_DIR=? AND  PDM_FILE=?"));
    find.addBindValue(projectId);
    find.addBindValue(storedText(folder));
    find.addBindValue(storedText(file));
    if (!find.exec())
        return fail(find);
    if (find.next()) {
        const QString id = find.value(0).toString();
        const int answer = prompter()->messageBox(
            QStringLiteral("提示"),
            QStringLiteral("文件'") + source + QStringLiteral("'已经被读取过,确认将该文件重新入库吗(重新入库就是将该PDM文件重新读入本地数据库中)?"),
            msgbox::OkCancel | msgbox::IconInformation);
        return answer == msgbox::IdOk ? id : QStringLiteral("-1");
    }

    QString id = QStringLiteral("LOCAL_%1").arg(n);
    for (;;) {
        QSqlQuery e(db);
        e.prepare(QStringLiteral("SELECT PDM_ID FROM PDM_INFO WHERE PDM_ID=?"));
        e.addBindValue(id);
        if (!e.exec())
            return fail(e);
        if (!e.next())
            break;
        id = QStringLiteral("LOCAL_%1").arg(++n);
    }
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PDM_DESC,PDM_VER,PDM_EDIT_DATE,PROJECT_ID,DB_TYPE,LOCAL_DIR)"
                               " VALUES (?,?,?,?,") + (mode == RegisterDatabase ? QStringLiteral("now()") : QStringLiteral("?"))
                + QStringLiteral(",?,?,?)"));
    ins.addBindValue(id);
    ins.addBindValue(storedText(file));
    ins.addBindValue(storedText(file));
    ins.addBindValue(QStringLiteral("1.0"));
    if (mode != RegisterDatabase)
        ins.addBindValue(storedFileTime(source));
    ins.addBindValue(storedText(projectId));
    ins.addBindValue(storedText(family));
    ins.addBindValue(storedText(folder));
    if (!ins.exec())
        return fail(ins);
    return id;
}

// ---- writing -------------------------------------------------------------------------

QString modelFilePath(const QSqlDatabase &db, const QString &modelId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM PDM_INFO WHERE PDM_ID =?"));
    q.addBindValue(modelId);
    QString file, dir;
    if (q.exec() && q.next()) {
        file = q.value(QStringLiteral("PDM_FILE")).toString();
        dir = q.value(QStringLiteral("LOCAL_DIR")).toString();
    }
    if (!dir.isEmpty())
        return dir + QDir::separator() + file;
    QSqlQuery p(db);
    p.prepare(QStringLiteral("SELECT LOCAL_DIR FROM  PROJECT_INFO  WHERE PROJECT_ID IN (SELECT PROJECT_ID FROM PDM_INFO WHERE PDM_ID=?)"));
    p.addBindValue(modelId);
    QString projectDir;
    if (p.exec() && p.next())
        projectDir = p.value(0).toString();
    return apppaths::programDir() + QStringLiteral("pdmfiles") + QDir::separator() + projectDir + QDir::separator() + file;
}

bool updateModelInfo(const QSqlDatabase &db, const QString &modelId, const QString &dbType, QString *error)
{
    const QString path = modelFilePath(db, modelId);
    if (!begin(db)) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE PDM_INFO SET PDM_EDIT_DATE=?,TABULORIX_READ_DATE=now(),DB_TYPE=? WHERE PDM_ID=?"));
    q.addBindValue(storedFileTime(path));
    q.addBindValue(dbType);
    q.addBindValue(storedText(modelId));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        rollback(db);
        return false;
    }
    commit(db);
    return true;
}

bool writeTables(const QSqlDatabase &db, const QString &modelId, const ModelBuffer &buf, int *written, QString *error)
{
    if (written)
        *written = 0;
    if (!begin(db))
        return false;
    NativeStatement del(db, "DELETE FROM TABLE_INFO WHERE PDM_ID=?");
    if (!del.exec({modelId})) {
        if (error)
            *error = del.errorText();
        rollback(db);
        return false;
    }
    // A table code met twice keeps only its last table.
    QHash<QString, int> last;
    QList<QString> codes;
    codes.reserve(buf.tables.size());
    for (int i = 0; i < buf.tables.size(); ++i) {
        codes.append(buf.tables[i].code.toUpper());
        const QString key = codeKey(codes.last());
        if (!key.isEmpty())
            last.insert(key, i);
    }
    NativeStatement ins(db, "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC,TABLE_MEMO) VALUES (?,?,?,?)");
    int n = 0;
    for (int i = 0; i < buf.tables.size(); ++i) {
        const QString key = codeKey(codes[i]);
        if (!key.isEmpty() && last.value(key) != i)
            continue;
        const tableRec &t = buf.tables[i];
        const QVariantList values{modelId, storedText(codes[i]), storedText(t.name), storedText(t.comment)};
        if (!ins.exec(values)) {
            const QString statement = ins.displayText(values);
            prompter()->messageBox(QStringLiteral("ERROR:"), statement, msgbox::IconWarning);
            if (error)
                *error = ins.errorText() + QStringLiteral(": ") + statement;
            rollback(db);
            return false;
        }
        ++n;
    }
    commit(db);
    if (written)
        *written = n;
    return true;
}

bool writeColumns(const QSqlDatabase &db, const QString &modelId, const ModelBuffer &buf, int *written, QString *error)
{
    if (written)
        *written = 0;
    if (!begin(db))
        return false;
    NativeStatement del(db, "DELETE FROM TABLE_FIELDS WHERE PDM_ID=?");
    if (!del.exec({modelId})) {
        if (error)
            *error = del.errorText();
        rollback(db);
        return false;
    }
    QHash<QString, QString> codeById; // the first table of an id gives the code
    for (int i = int(buf.tables.size()) - 1; i >= 0; --i)
        codeById.insert(buf.tables[i].id, buf.tables[i].code);

    struct Row {
        QString table, field;
        int order;
    };
    QList<Row> rows;
    rows.reserve(buf.columns.size());
    QHash<QString, int> last;
    QString previous;
    int counter = 0;
    for (int i = 0; i < buf.columns.size(); ++i) {
        const columnRec &c = buf.columns[i];
        const QString table = codeById.value(c.tableId);
        if (i == 0 || table != previous)
            counter = 0;
        ++counter;
        previous = table;
        Row r{upperAZ(table), upperAZ(c.code), counter};
        const QString tk = codeKey(r.table), fk = codeKey(r.field);
        if (!tk.isEmpty() && !fk.isEmpty())
            last.insert(tk + QChar(0) + fk, i);
        rows.append(r);
    }

    NativeStatement ins(db, "INSERT INTO TABLE_FIELDS(PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,DATA_TYPE,DATA_LENGTH,CAN_NULL,"
                            "FIELD_CHECK,FILED_MEMO,F_DEFAULT_VALUE,IS_PKEY,FIELD_ORDER,INT_COUNT,DECIMAL_COUNT) "
                            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    int n = 0;
    for (int i = 0; i < buf.columns.size(); ++i) {
        const Row &r = rows[i];
        const QString tk = codeKey(r.table), fk = codeKey(r.field);
        // Two columns of one table with the same code leave only the last one.
        if (!tk.isEmpty() && !fk.isEmpty() && last.value(tk + QChar(0) + fk) != i)
            continue;
        const columnRec &c = buf.columns[i];
        const QString type = upperAZ(c.dataType);
        const Precision p = numberPrecision(type);
        const QVariantList values{modelId, storedText(r.table), storedText(r.field), storedText(c.name), storedText(type),
                                  storedText(c.length), storedText(c.mandatory), storedText(c.listOfValues),
                                  storedText(c.comment), storedText(c.defaultValue),
                                  storedText(c.primaryKey.isEmpty() ? QStringLiteral("0") : c.primaryKey), r.order,
                                  p.precision, p.scale};
        if (!ins.exec(values)) {
            const QString statement = ins.displayText(values);
            appMessageBox(QStringLiteral("系统异常。请联系软件开发商!") + statement, msgbox::IconInformation);
            if (error)
                *error = ins.errorText() + QStringLiteral(": ") + statement;
            rollback(db);
            return false;
        }
        ++n;
    }
    commit(db);
    if (written)
        *written = n;
    return true;
}

bool writeDiagrams(const QSqlDatabase &db, const QString &modelId, const ModelBuffer &buf, QString *error)
{
    if (!begin(db))
        return false;
    auto failed = [&](const NativeStatement &s) {
        if (error)
            *error = s.errorText();
        rollback(db);
        return false;
    };
    NativeStatement delLinks(db, "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=?");
    NativeStatement delDiagrams(db, "DELETE FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID=?");
    if (!delLinks.exec({modelId}))
        return failed(delLinks);
    if (!delDiagrams.exec({modelId}))
        return failed(delDiagrams);
    QHash<QString, QString> codeById; // table ids compare without letter case; the first table wins
    for (int i = int(buf.tables.size()) - 1; i >= 0; --i)
        codeById.insert(buf.tables[i].id.toLower(), buf.tables[i].code);

    NativeStatement delDiagramLinks(db, "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=? and PDIAGRAM_ID=?");
    NativeStatement insDiagram(db, "INSERT INTO PDM_PHYSICALDIAGRAMS(PDM_ID,PDIAGRAM_ID,PDIAGRAMR_NAME) VALUES (?,?,?)");
    NativeStatement delLink(db, "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=? and TABLE_NAME=? and PDIAGRAM_ID=?");
    NativeStatement insLink(db, "INSERT INTO PDM_PDIAGRAMS_TABLE(PDM_ID,PDIAGRAM_ID,TABLE_NAME) VALUES (?,?,?)");
    for (const PhysicalDiagram &d : buf.diagrams) {
        const QString id = d.packageCode + QLatin1Char('-') + d.code;
        const QString name = d.packageName.isEmpty() ? d.name : d.packageName + QLatin1Char('-') + d.name;
        if (!delDiagramLinks.exec({modelId, storedText(id)}))
            return failed(delDiagramLinks);
        if (!insDiagram.exec({storedText(modelId), storedText(id), storedText(name)}))
            return failed(insDiagram);
        for (const QString &ref : d.tableRefs) {
            // A reference that names no table of the model is left out.
            const QString code = upperAZ(codeById.value(ref.toLower()));
            if (storedText(code).isNull())
                continue;
            // Shown twice on one diagram, a table is stored once.
            if (!delLink.exec({modelId, storedText(code), storedText(id)}))
                return failed(delLink);
            if (!insLink.exec({storedText(modelId), storedText(id), storedText(code)}))
                return failed(insLink);
        }
    }
    commit(db);
    return true;
}

bool deletePdm(const QSqlDatabase &db, const QString &modelId)
{
    if (!begin(db))
        return false;
    bool ok = true;
    for (const char *sql : {"DELETE FROM TABLE_INFO WHERE PDM_ID=?", "DELETE FROM TABLE_FIELDS WHERE PDM_ID=?",
                            "DELETE FROM PDM_INFO WHERE PDM_ID=?", "DELETE FROM PDM_PDIAGRAMS_TABLE WHERE PDM_ID=?",
                            "DELETE FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID=?"}) {
        NativeStatement s(db, sql);
        if (!s.exec({modelId})) {
            ok = false;
            break; // the rest is skipped; what was deleted stays deleted
        }
    }
    commit(db);
    return ok;
}

// ---- the job -------------------------------------------------------------------------

ImportResult writepdminfo(const QSqlDatabase &db, const ImportRequest &request)
{
    ImportResult result;
    result.modelId = request.modelId;
    auto status = [&](const QString &s) {
        if (request.statusFn)
            request.statusFn(s);
    };
    status(QStringLiteral("读取字典:") + QDir::toNativeSeparators(request.path) + QStringLiteral("... ..."));
    ModelBuffer buf;
    const ModelRead read = readModel(request.path, buf, request.progress);
    if (read.status != ModelRead::Ok) {
        // Nothing of the model in the catalog changes: a half-read file is never stored.
        reportReadFailure(request.path, read);
        result.error = readFailureText(request.path, read);
        return result;
    }
    if (result.modelId.isEmpty()) {
        result.modelId = request.registerFn ? request.registerFn(request.path) : QString();
        if (result.modelId == QLatin1String("-1")) {
            result.declined = true;
            result.modelId.clear();
            result.error = QStringLiteral("already imported; not read again");
            return result;
        }
        if (result.modelId.isEmpty()) {
            result.error = QStringLiteral("the model could not be registered in the catalog");
            return result;
        }
    }
    QString err;
    if (!updateModelInfo(db, result.modelId, buf.targetDbType, &err)) {
        result.error = QStringLiteral("cannot update the model row: ") + err;
        return result;
    }
    status(QStringLiteral("将字典信息入库... ..."));
    bool ok = true;
    QString stepError;
    if (!writeTables(db, result.modelId, buf, &result.tables, &err)) {
        ok = false;
        stepError = QStringLiteral("tables not written: ") + err;
    }
    if (!writeColumns(db, result.modelId, buf, &result.columns, &err)) {
        ok = false;
        if (stepError.isEmpty())
            stepError = QStringLiteral("columns not written: ") + err;
    }
    if (!writeDiagrams(db, result.modelId, buf, &err)) {
        ok = false;
        if (stepError.isEmpty())
            stepError = QStringLiteral("diagrams not written: ") + err;
    }
    status(QStringLiteral("入库结束"));
    result.ok = ok;
    result.error = stepError;
    return result;
}
