#include "catalog/PubAccess.h"

#include "catalog/dialect.h"
#include "common/PubUtils.h"
#include "common/prompter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

bool execSql(const QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']');
    return false;
}

QString quoteId(const QString &name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

struct PragmaColumn {
    QString name, type, defaultValue;
    bool notNull = false;
    int pk = 0;
};

QList<PragmaColumn> pragmaColumns(const QSqlDatabase &db, const QString &table)
{
    QList<PragmaColumn> cols;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(") + quoteId(table) + QLatin1Char(')')))
        return cols;
    while (q.next()) {
        PragmaColumn c;
        c.name = q.value(1).toString();
        c.type = q.value(2).toString();
        c.notNull = q.value(3).toInt() != 0;
        c.defaultValue = q.value(4).isNull() ? QString() : q.value(4).toString();
        c.pk = q.value(5).toInt();
        cols.append(c);
    }
    return cols;
}

} // namespace

TMDBTableStruct getTableColumns(const QSqlDatabase &db, const QString &table)
{
    TMDBTableStruct out;
    for (const PragmaColumn &c : pragmaColumns(db, table))
        out.append({c.name, dialect::typeCode(c.type), QString()});
    return out;
}

bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column)
{
    const QString want = column.toUpper();
    for (const auto &c : getTableColumns(db, table))
        if (c.name.toUpper() == want)
            return true;
    return false;
}

int getColumnType(const QSqlDatabase &db, const QString &table, const QString &column)
{
    const QString want = column.toUpper();
    for (const auto &c : getTableColumns(db, table))
        if (c.name.toUpper() == want)
            return c.typeCode;
    return 0;
}

bool createSysTable(const QSqlDatabase &db, const QString &name, QString *error)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("DB_SRC"))
        return execSql(db, dialect::translateDdl(QStringLiteral("CREATE TABLE ") + name
                               + QStringLiteral("(CONN_KEY VARCHAR(100) PRIMARY KEY,CONN_STR MEMO NOT NULL,DB_TYPE VARCHAR(50))")),
                       error);
    QString create, alter;
    if (n == QLatin1String("PDM_PHYSICALDIAGRAMS")) {
        create = QStringLiteral("CREATE TABLE ") + name + QStringLiteral("(PDM_ID VARCHAR(10) ,PDIAGRAM_ID VARCHAR(100),PDIAGRAMR_NAME VARCHAR(100))");
        alter = QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD CONSTRAINT PK_") + name
            + QStringLiteral(" PRIMARY KEY CLUSTERED (PDM_ID,PDIAGRAM_ID)");
    } else if (n == QLatin1String("PDM_PDIAGRAMS_TABLE")) {
        create = QStringLiteral("CREATE TABLE ") + name + QStringLiteral("(PDM_ID VARCHAR(10) ,PDIAGRAM_ID VARCHAR(100),TABLE_NAME VARCHAR(200))");
        alter = QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD CONSTRAINT PK_") + name
            + QStringLiteral(" PRIMARY KEY CLUSTERED (PDM_ID,PDIAGRAM_ID,TABLE_NAME)");
    } else {
        if (error)
            *error = QStringLiteral("unknown system table ") + name;
        return false;
    }
    return execSql(db, dialect::createWithPrimaryKey(create, alter), error);
}

bool addColumn(const QSqlDatabase &db, const QString &table, const QString &column, const QString &type, QString *error)
{
    return execSql(db, QStringLiteral("alter table ") + table + QStringLiteral(" add ") + column + QLatin1Char(' ')
                       + dialect::columnType(type),
                   error);
}

bool alterColumn(const QSqlDatabase &db, const QString &table, const QString &column, const QString &type, QString *error)
{
    const QList<PragmaColumn> cols = pragmaColumns(db, table);
    bool found = false;
    for (const auto &c : cols)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            found = true;
    if (!found) {
        if (error)
            *error = QStringLiteral("no column %1 in table %2").arg(column, table);
        return false;
    }

    // Keep the key constraint's name when the table has a named one.
    QString keyName;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"));
        q.addBindValue(table);
        if (q.exec() && q.next()) {
            static const QRegularExpression re(QStringLiteral("CONSTRAINT\\s+(\\w+)\\s+PRIMARY\\s+KEY"),
                                               QRegularExpression::CaseInsensitiveOption);
            const auto m = re.match(q.value(0).toString());
            if (m.hasMatch())
                keyName = m.captured(1);
        }
    }
    QStringList indexSql;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL"));
        q.addBindValue(table);
        if (q.exec())
            while (q.next())
                indexSql << q.value(0).toString();
    }

    const QString tmp = table + QStringLiteral("_REBUILD");
    QStringList defs, names;
    QList<QPair<int, QString>> keyCols;
    for (const auto &c : cols) {
        const bool target = c.name.compare(column, Qt::CaseInsensitive) == 0;
        QString def = quoteId(c.name) + QLatin1Char(' ') + (target ? dialect::columnType(type) : c.type);
        if (c.notNull)
            def += QStringLiteral(" NOT NULL");
        if (!c.defaultValue.isEmpty())
            def += QStringLiteral(" DEFAULT ") + c.defaultValue;
        defs << def;
        names << quoteId(c.name);
        if (c.pk > 0)
            keyCols.append({c.pk, quoteId(c.name)});
    }
    if (!keyCols.isEmpty()) {
        std::sort(keyCols.begin(), keyCols.end());
        QStringList k;
        for (const auto &p : keyCols)
            k << p.second;
        defs << (keyName.isEmpty() ? QString() : QStringLiteral("CONSTRAINT ") + keyName + QLatin1Char(' '))
                + QStringLiteral("PRIMARY KEY (") + k.join(QLatin1Char(',')) + QLatin1Char(')');
    }

    QSqlDatabase conn = db;
    if (!conn.transaction()) {
        if (error)
            *error = conn.lastError().text();
        return false;
    }
    const QString cols_ = names.join(QLatin1Char(','));
    const bool ok = execSql(db, QStringLiteral("CREATE TABLE ") + quoteId(tmp) + QStringLiteral(" (") + defs.join(QLatin1Char(',')) + QLatin1Char(')'), error)
        && execSql(db, QStringLiteral("INSERT INTO ") + quoteId(tmp) + QStringLiteral(" (") + cols_ + QStringLiteral(") SELECT ") + cols_
                           + QStringLiteral(" FROM ") + quoteId(table),
                   error)
        && execSql(db, QStringLiteral("DROP TABLE ") + quoteId(table), error)
        && execSql(db, QStringLiteral("ALTER TABLE ") + quoteId(tmp) + QStringLiteral(" RENAME TO ") + quoteId(table), error)
        && std::all_of(indexSql.begin(), indexSql.end(), [&](const QString &s) { return execSql(db, s, error); });
    if (!ok) {
        conn.rollback();
        return false;
    }
    if (!conn.commit()) {
        if (error)
            *error = conn.lastError().text();
        conn.rollback();
        return false;
    }
    return true;
}

bool upgradeSchema(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    if (!tableExists(db, QStringLiteral("DB_SRC")) && !createSysTable(db, QStringLiteral("DB_SRC")))
        return false;
    if (!tableExists(db, QStringLiteral("PDM_PHYSICALDIAGRAMS"))) {
        if (!createSysTable(db, QStringLiteral("PDM_PHYSICALDIAGRAMS")))
            return false;
        if (!tableExists(db, QStringLiteral("PDM_PDIAGRAMS_TABLE"))) {
            if (!createSysTable(db, QStringLiteral("PDM_PDIAGRAMS_TABLE")))
                return false;
            appMessageBox(QStringLiteral("系统增加了读取pdm数据字典的模块分支功能。请刷新您导入的每一个pdm文件即可看到字典的模块分支!"),
                          msgbox::IconInformation);
        }
        // Only a catalog that gets its diagram tables now is checked for DB_TYPE.
        if (!hasColumn(db, QStringLiteral("PDM_INFO"), QStringLiteral("DB_TYPE"))
            && !addColumn(db, QStringLiteral("PDM_INFO"), QStringLiteral("DB_TYPE"), QStringLiteral("VARCHAR(100)")))
            return false;
    }
    if (getColumnType(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("FILED_DESC")) != dialect::TypeLongText
        && !alterColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("FILED_DESC"), QStringLiteral("MEMO")))
        return false;
    if (!hasColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("INT_COUNT"))) {
        if (!addColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("INT_COUNT"), QStringLiteral("LONG")))
            return false;
        if (!addColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("DECIMAL_COUNT"), QStringLiteral("LONG")))
            return false;
    }
    return true;
}

bool replaceFileSafely(const QString &from, const QString &to)
{
    // Bring the new content beside the old file first (a copy when the two lie on
    // different file systems), then swap it in with one atomic rename.
    const QString sibling = to + QStringLiteral(".compact-new");
    QFile::remove(sibling);
    if (!QFile::copy(from, sibling)) {
        QFile::remove(sibling);
        return false;
    }
    if (std::rename(QFile::encodeName(sibling).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(sibling);
        return false;
    }
    return true;
}

bool compactDatabase(const QString &source, const QString &target, const ReplaceFileFn &replace)
{
    if (QFile::exists(target) && !QFile::remove(target))
        return false;
    if (!QFileInfo::exists(source))
        return false;
    bool ok = false;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray t = target.toUtf8();
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    if (ok)
        ok = replace(target, source);
    QFile::remove(target);
    return ok;
}

bool compactCatalog(const QString &catalogPath)
{
    return compactDatabase(catalogPath, tempDir() + QStringLiteral("1.mdb"));
}
