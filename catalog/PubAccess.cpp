#include "catalog/PubAccess.h"

#include "catalog/catalogstore.h"
#include "catalog/dialect.h"
#include "catalog/searchindex.h"
#include "catalog/pgcatalog.h"
#include "catalog/searchtokens.h"
#include "catalog/transaction.h"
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

namespace {

// Busy timeout of the compaction connection, in milliseconds. A lock held longer than this makes
// compactCatalog return false.
constexpr int kCompactBusyTimeoutMs = 500;

Result<void> execSql(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return resultOk();
    // The error text is the driver's message followed by the failing statement in square brackets.
    return ResultError(q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']'));
}

// Wraps a name in double quotes and doubles any quote inside it, so a"b becomes "a""b" and stays a
// single identifier.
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
    // Both names are upper-cased, so "filed_desc" finds FILED_DESC.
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
    // Also 0 when the table does not exist, because getTableColumns then gives an empty list.
    return 0;
}

Result<void> createSysTable(const QSqlDatabase &db, const QString &name)
{
    const QString n = name.toUpper();
    // DB_SRC declares its key inline, so a single statement does. The name keeps the caller's
    // letter case, and only the comparison is upper-cased.
    if (n == QLatin1String("DB_SRC"))
        return execSql(db, dialect::translateDdl(QStringLiteral("CREATE TABLE ") + name
                               + QStringLiteral("(CONN_KEY VARCHAR(100) PRIMARY KEY,CONN_STR MEMO NOT NULL,DB_TYPE VARCHAR(50))")));
    QString create, alter;
    // The two diagram tables have composite keys. Each is given as a CREATE and an ALTER ... ADD
    // CONSTRAINT, and dialect::createWithPrimaryKey turns the pair into the one statement that is
    // run.
    if (n == QLatin1String("PDM_PHYSICALDIAGRAMS")) {
        create = QStringLiteral("CREATE TABLE ") + name + QStringLiteral("(PDM_ID VARCHAR(10) ,PDIAGRAM_ID VARCHAR(100),PDIAGRAMR_NAME VARCHAR(100))");
        alter = QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD CONSTRAINT PK_") + name
            + QStringLiteral(" PRIMARY KEY CLUSTERED (PDM_ID,PDIAGRAM_ID)");
    } else if (n == QLatin1String("PDM_PDIAGRAMS_TABLE")) {
        create = QStringLiteral("CREATE TABLE ") + name + QStringLiteral("(PDM_ID VARCHAR(10) ,PDIAGRAM_ID VARCHAR(100),TABLE_NAME VARCHAR(200))");
        alter = QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD CONSTRAINT PK_") + name
            + QStringLiteral(" PRIMARY KEY CLUSTERED (PDM_ID,PDIAGRAM_ID,TABLE_NAME)");
    } else {
        // Any other name fails without touching the database.
        return ResultError(QStringLiteral("unknown system table ") + name);
    }
    return execSql(db, dialect::createWithPrimaryKey(create, alter));
}

Result<void> addColumn(const QSqlDatabase &db, const QString &table, const QString &column, const QString &type)
{
    // Table and column names go in unquoted. The type text, such as "LONG" or "VARCHAR(100)" as
    // upgradeSteps passes it, is mapped by dialect::columnType.
    return execSql(db, QStringLiteral("alter table ") + table + QStringLiteral(" add ") + column + QLatin1Char(' ')
                           + dialect::columnType(type));
}

Result<void> alterColumn(const QSqlDatabase &db, const QString &table, const QString &column, const QString &type)
{
    const QList<PragmaColumn> cols = pragmaColumns(db, table);
    bool found = false;
    for (const auto &c : cols)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            found = true;
    // An unknown column fails before anything is changed.
    if (!found)
        return ResultError(QStringLiteral("no column %1 in table %2").arg(column, table));

    // Keep the key constraint's name when the table has a named one.
    QString keyName;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"));
        q.addBindValue(table);
        if (q.exec() && q.next()) {
            // Takes the name from the first "CONSTRAINT name PRIMARY KEY" in the table's CREATE
            // text: "CONSTRAINT PK_T PRIMARY KEY (A,B)" gives PK_T.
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
        // The index definitions are read before the table is dropped, because dropping a table
        // drops its indexes. Automatic key indexes have no sql and are left out; the rebuilt key
        // creates them again.
        q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name=? AND sql IS NOT NULL"));
        q.addBindValue(table);
        if (q.exec())
            while (q.next())
                indexSql << q.value(0).toString();
    }

    // The copy is built under the old name plus _REBUILD. If a table of that name already exists,
    // the CREATE fails and the rebuild stops.
    const QString tmp = table + QStringLiteral("_REBUILD");
    QStringList defs, names;
    QList<QPair<int, QString>> keyCols;
    for (const auto &c : cols) {
        const bool target = c.name.compare(column, Qt::CaseInsensitive) == 0;
        // Only the matching column gets the new type. Every column keeps its declared NOT NULL and
        // default text.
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
        // Sorting by key position rebuilds the key in its original order: with B at pk 2 and A at
        // pk 1, the key becomes PRIMARY KEY ("A","B").
        std::sort(keyCols.begin(), keyCols.end());
        QStringList k;
        for (const auto &p : keyCols)
            k << p.second;
        defs << (keyName.isEmpty() ? QString() : QStringLiteral("CONSTRAINT ") + keyName + QLatin1Char(' '))
                + QStringLiteral("PRIMARY KEY (") + k.join(QLatin1Char(',')) + QLatin1Char(')');
    }

    catalog::Transaction t(db);
    if (!t.isActive())
        return ResultError(t.errorText());
    const QString cols_ = names.join(QLatin1Char(','));
    // The order is required. The rows are copied before the original is dropped, and the copy is
    // renamed before the saved index statements run, since those statements name the original
    // table.
    const QStringList rebuild = QStringList{
        QStringLiteral("CREATE TABLE ") + quoteId(tmp) + QStringLiteral(" (") + defs.join(QLatin1Char(',')) + QLatin1Char(')'),
        QStringLiteral("INSERT INTO ") + quoteId(tmp) + QStringLiteral(" (") + cols_ + QStringLiteral(") SELECT ") + cols_
            + QStringLiteral(" FROM ") + quoteId(table),
        QStringLiteral("DROP TABLE ") + quoteId(table),
        QStringLiteral("ALTER TABLE ") + quoteId(tmp) + QStringLiteral(" RENAME TO ") + quoteId(table),
    } + indexSql;
    for (const QString &sql : rebuild) {
        const Result<void> done = execSql(db, sql);
        if (!done)
            return done; // rolled back by the transaction
    }
    if (!t.commit())
        return ResultError(t.errorText());
    return resultOk();
}

namespace {

// True when some step of the upgrade has something to do.
bool upgradeNeeded(const QSqlDatabase &db)
{
    // Makes the same tests as upgradeSteps, so a catalog that is already current returns before
    // any write transaction is opened.
    return !tableExists(db, QStringLiteral("DB_SRC")) || !tableExists(db, QStringLiteral("PDM_PHYSICALDIAGRAMS"))
        || getColumnType(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("FILED_DESC")) != dialect::TypeLongText
        || !hasColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("INT_COUNT")) || !catalog::hasSearchIndex(db);
}

// The steps in their order; the first failing one ends the upgrade.
bool upgradeSteps(const QSqlDatabase &db, bool *linkTableAdded)
{
    // Each step tests again what it finds inside the transaction, so a step another program has
    // already done is skipped.
    if (!tableExists(db, QStringLiteral("DB_SRC")) && !createSysTable(db, QStringLiteral("DB_SRC")))
        return false;
    if (!tableExists(db, QStringLiteral("PDM_PHYSICALDIAGRAMS"))) {
        if (!createSysTable(db, QStringLiteral("PDM_PHYSICALDIAGRAMS")))
            return false;
        if (!tableExists(db, QStringLiteral("PDM_PDIAGRAMS_TABLE"))) {
            if (!createSysTable(db, QStringLiteral("PDM_PDIAGRAMS_TABLE")))
                return false;
            *linkTableAdded = true;
        }
        // Only a catalog that gets its diagram tables now is checked for DB_TYPE.
        if (!hasColumn(db, QStringLiteral("PDM_INFO"), QStringLiteral("DB_TYPE"))
            && !addColumn(db, QStringLiteral("PDM_INFO"), QStringLiteral("DB_TYPE"), QStringLiteral("VARCHAR(100)")))
            return false;
    }
    // A missing FILED_DESC also gives type code 0. alterColumn then fails with "no column", and
    // the upgrade stops here.
    if (getColumnType(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("FILED_DESC")) != dialect::TypeLongText
        && !alterColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("FILED_DESC"), QStringLiteral("MEMO")))
        return false;
    // A missing INT_COUNT is taken to mean DECIMAL_COUNT is missing too, so both are added
    // together.
    if (!hasColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("INT_COUNT"))) {
        if (!addColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("INT_COUNT"), QStringLiteral("LONG")))
            return false;
        if (!addColumn(db, QStringLiteral("TABLE_FIELDS"), QStringLiteral("DECIMAL_COUNT"), QStringLiteral("LONG")))
            return false;
    }
    // Last: the search index stands on the tables as the steps above leave them.
    // The models already there are indexed later (buildSearchIndex) and
    // searched by a scan meanwhile.
    if (!catalog::hasSearchIndex(db) && !catalog::createSearchIndex(db))
        return false;
    return true;
}

} // namespace

SchemaUpgrade upgradeSchema(const QSqlDatabase &db)
{
    SchemaUpgrade upgrade;
    // A closed database reports the upgrade as incomplete, with no tables added.
    if (!db.isOpen())
        return upgrade;
    // A catalog in PostgreSQL gets its tables whole when it is first used.
    if (catalog::isPostgres(db) || !upgradeNeeded(db)) {
        upgrade.complete = true;
        return upgrade;
    }
    // Another program may upgrade the same catalog at the same moment: the steps
    // run under the write lock, each one deciding on what it finds then. The
    // steps done before a failing one are kept, as if each stood alone.
    catalog::Transaction t(db);
    if (!t.isActive())
        return upgrade;
    bool linkTableAdded = false;
    const bool ok = upgradeSteps(db, &linkTableAdded);
    // Commit does not depend on ok, so steps that succeeded are kept. If the commit itself fails,
    // the result reports incomplete and no tables added, even when every step succeeded.
    if (!t.commit())
        return upgrade;
    upgrade.complete = ok;
    upgrade.diagramTablesAdded = linkTableAdded;
    return upgrade;
}

bool compactCatalog(const QString &catalogPath)
{
    // VACUUM rebuilds the file in place under the catalog's exclusive lock, in a
    // transaction of its own: a commit of another program lands either before it
    // (and is in the rebuilt file) or after it. Nothing is copied over the file.
    sqlite3 *db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(QFile::encodeName(catalogPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // While another program reads or writes the catalog, compaction waits
        // only briefly and is then left for a later exit.
        sqlite3_busy_timeout(db, kCompactBusyTimeoutMs);
        catalog::registerSearchTokenizer(db);
        sqlite3_stmt *st = nullptr;
        int freePages = -1;
        if (sqlite3_prepare_v2(db, "PRAGMA freelist_count", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            freePages = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (freePages == 0)
            ok = true; // nothing to give back
        else if (freePages > 0)
            ok = sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Called even when the open fails, since sqlite3_open_v2 can still return a handle that must
    // be closed, and closing a null handle is a no-op.
    sqlite3_close(db);
    return ok;
}
