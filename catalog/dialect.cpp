/*
 * Implements the dialect helpers. On SQLite, the custom pieces (now(), the LISTNAME collation, the
 * search tokenizer, the busy timeout and the memory mapping) are registered on each connection by
 * prepareConnection(). On PostgreSQL, the same behaviour is spelt out in SQL text. Each function
 * taking a connection tests pgConnection() first, so the PostgreSQL form is used only when a libpq
 * handle stands behind the connection. prepareConnection() has to run on a new SQLite connection
 * before any statement using now() or COLLATE LISTNAME is prepared.
 */
#include "catalog/dialect.h"
#include "catalog/nativestmt.h"
#include "catalog/searchtokens.h"
#include "common/listorder.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlError>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace dialect {

QString columnType(const QString &classicType)
{
    // Matching is done on the trimmed, upper-cased text, but an unmapped type comes back trimmed
    // with its case kept: " memo " gives "TEXT", while " varchar(50) " gives "varchar(50)".
    const QString t = classicType.trimmed().toUpper();
    if (t == QLatin1String("MEMO") || t == QLatin1String("LONGTEXT"))
        return QStringLiteral("TEXT");
    if (t == QLatin1String("LONG") || t == QLatin1String("COUNTER"))
        return QStringLiteral("INTEGER");
    return classicType.trimmed();
}

QString translateDdl(const QString &ddl)
{
    QString out = ddl;
    // The word boundaries stop LONGTEXT or LONG_ID from being rewritten, since a letter or
    // underscore follows LONG there.
    static const QRegularExpression memo(QStringLiteral("\\bMEMO\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lng(QStringLiteral("\\bLONG\\b"), QRegularExpression::CaseInsensitiveOption);
    out.replace(memo, QStringLiteral("TEXT"));
    out.replace(lng, QStringLiteral("INTEGER"));
    return out;
}

QString createWithPrimaryKey(const QString &createSql, const QString &alterSql)
{
    // Captures the constraint name and the column list. For example, "CREATE TABLE T (A INT, B
    // INT)" with "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY CLUSTERED (A, B )" becomes "CREATE
    // TABLE T (A INT, B INT,CONSTRAINT PK_T PRIMARY KEY (A, B))".
    static const QRegularExpression re(
        QStringLiteral("ADD\\s+CONSTRAINT\\s+(\\w+)\\s+PRIMARY\\s+KEY(?:\\s+CLUSTERED)?\\s*\\(([^)]*)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(alterSql);
    QString create = translateDdl(createSql).trimmed();
    // When there is no key clause, or the CREATE does not end in ')', the translated CREATE comes
    // back without a key.
    if (!m.hasMatch() || !create.endsWith(QLatin1Char(')')))
        return create;
    // Dropping the closing parenthesis makes the constraint the last item of the column list.
    create.chop(1);
    return create + QStringLiteral(",CONSTRAINT ") + m.captured(1) + QStringLiteral(" PRIMARY KEY (")
        + m.captured(2).trimmed() + QStringLiteral("))");
}

int typeCode(const QString &declaredType)
{
    // The tests run in order on substrings, and the first match wins. "LONGTEXT" hits TEXT before
    // anything else, "NVARCHAR(20)" hits CHAR, and "DATETIME" hits DATE. An empty type gives
    // TypeBinary, while "DECIMAL(10,2)" matches nothing and gives TypeNumeric.
    const QString t = declaredType.toUpper();
    if (t.isEmpty())
        return TypeBinary;
    if (t.contains(QLatin1String("MEMO")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")))
        return TypeLongText;
    if (t.contains(QLatin1String("CHAR")))
        return TypeVarChar;
    if (t.contains(QLatin1String("INT")) || t == QLatin1String("LONG") || t == QLatin1String("COUNTER"))
        return TypeInteger;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return TypeDate;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("FLOA")))
        return TypeDouble;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")))
        return TypeBinary;
    return TypeNumeric;
}

QString concat(const QStringList &parts) { return parts.join(QStringLiteral(" || ")); }

QString nowText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

namespace {
// Body of SQL now(), which is registered with no arguments. SQLITE_TRANSIENT makes SQLite copy the
// text, because the QByteArray is destroyed when the function returns.
void sqlNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    const QByteArray now = nowText().toUtf8();
    sqlite3_result_text(ctx, now.constData(), int(now.size()), SQLITE_TRANSIENT);
}

constexpr qint64 kMapBytes = qint64(1) << 32;

// SQLite passes UTF-8 texts as byte counts without a terminator. Both are handed to the comparison
// of common/listorder.h, so ORDER BY ... COLLATE LISTNAME gives that order.
int listNameCollation(void *, int aSize, const void *a, int bSize, const void *b)
{
    return compareListTextsUtf8(static_cast<const char *>(a), aSize, static_cast<const char *>(b), bSize);
}
} // namespace

// For column NAME on PostgreSQL: "NAME IS NOT NULL" puts NULL first (false sorts before true), and
// "NAME = ''" puts the empty text last. Next come the GB18030 bytes with only a–z upper-cased, and
// with byBytes the C collation breaks ties by raw bytes.
QString listOrder(const QSqlDatabase &db, const QString &column, bool byBytes)
{
    if (!pgConnection(db))
        return column + QStringLiteral(" COLLATE LISTNAME");
    return QStringLiteral("%1 IS NOT NULL, %1 = '', convert_to(translate(%1, 'abcdefghijklmnopqrstuvwxyz', "
                          "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'), 'GB18030')")
               .arg(column)
        + (byBytes ? QStringLiteral(", %1 COLLATE \"C\"").arg(column) : QString());
}

QString likeOperand(const QSqlDatabase &db, const QString &expression)
{
    if (!pgConnection(db))
        return expression;
    // translate() lowers only A–Z, matching SQLite's LIKE, which folds ASCII letters only; lower()
    // would also fold other letters.
    return QStringLiteral("translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')").arg(expression);
}

QString beginTransactionSql(const QSqlDatabase &db, TransactionKind kind)
{
    // On SQLite, BEGIN IMMEDIATE takes the write lock at once, so a wait for another writer falls
    // under busy_timeout.
    if (!pgConnection(db))
        return kind == WriteTransaction ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    // A reading in PostgreSQL sees one snapshot in all its statements, as a
    // reading transaction of SQLite does.
    return kind == WriteTransaction ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ");
}

QString writeLockSql(const QSqlDatabase &db)
{
    // The advisory lock is released when the transaction ends. Every writer hashes the same text,
    // so all of them contend for one lock key.
    return pgConnection(db) ? QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('tabulorix catalog writer'))") : QString();
}

QString changeNoticeSql(const QSqlDatabase &db)
{
    // PostgreSQL delivers a NOTIFY only when the transaction commits; a rolled-back transaction
    // announces nothing.
    return pgConnection(db) ? QStringLiteral("NOTIFY ") + QLatin1String(kCatalogChannel) : QString();
}

QString returningRowid(const QSqlDatabase &db) { return pgConnection(db) ? QStringLiteral(" RETURNING rowid") : QString(); }

bool inTransaction(const QSqlDatabase &db)
{
    // Any status other than idle counts as open, including a failed transaction that still awaits
    // its rollback.
    if (PGconn *pg = pgConnection(db))
        return PQtransactionStatus(pg) != PQTRANS_IDLE;
    sqlite3 *handle = sqliteHandle(db);
    // Autocommit is off only while a BEGIN is open. A connection with neither kind of handle gives
    // false.
    return handle && sqlite3_get_autocommit(handle) == 0;
}

Result<void> prepareConnection(const QSqlDatabase &db)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        return ResultError(QStringLiteral("not an SQLite connection"));
    if (sqlite3_create_function(handle, "now", 0, SQLITE_UTF8, nullptr, sqlNow, nullptr, nullptr) != SQLITE_OK)
        return ResultError(QStringLiteral("cannot register now()"));
    if (sqlite3_create_collation(handle, "LISTNAME", SQLITE_UTF8, nullptr, listNameCollation) != SQLITE_OK)
        return ResultError(QStringLiteral("cannot register the LISTNAME collation"));
    if (catalog::registerSearchTokenizer(handle) != SQLITE_OK)
        return ResultError(QStringLiteral("cannot register the search index's tokenizer"));
    QSqlQuery q(db);
    // A failure to set busy_timeout aborts the preparation, because without it a locked catalog
    // fails at once instead of waiting.
    if (!q.exec(QStringLiteral("PRAGMA busy_timeout=") + QString::number(kBusyTimeoutMs)))
        return ResultError(q.lastError().text());
    // Reads come straight from the mapped file instead of being copied into
    // the page cache: a search touches thousands of pages once each. SQLite
    // maps the file anew when another program has changed its size.
    q.exec(QStringLiteral("PRAGMA mmap_size=") + QString::number(kMapBytes));
    return resultOk();
}

} // namespace dialect
