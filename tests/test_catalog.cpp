/*
 * Runs the catalog layer against real SQLite files and checks schema upgrade, name ordering,
 * native statement reading, batch table reads, refusal of files that are not catalogs, compaction
 * and transactions. Each slot gets its catalog from freshCatalog, on a new numbered file and
 * connection, copied either from the shipped template or built in the older four-table shape. init
 * installs a ScriptedPrompter before every slot, so messages from the code under test are recorded
 * instead of shown, and cleanup removes it afterwards. schemaText snapshots sqlite_master so a
 * test can prove that an upgrade changed nothing.
 */
#include "testenv.h"

#include "app/Unit_app.h"
#include "catalog/catalogstore.h"
#include "catalog/searchstore.h"

#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "catalog/dialect.h"
#include "catalog/nativestmt.h"
#include "catalog/transaction.h"
#include "common/PubUtils.h"
#include "common/listorder.h"
#include "common/prompter.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {
using testenv::readAll;
using testenv::writeFile;
// The one message a full upgrade of an older catalog is expected to show; the tests compare the
// recorded prompt text with it exactly.
const QString kModuleMessage = QStringLiteral("系统增加了读取pdm数据字典的模块分支功能。请刷新您导入的每一个pdm文件即可看到字典的模块分支!");


// Joins type, name and SQL of every sqlite_master entry, one per line in name order, so two
// snapshots are equal only if no table, index or definition changed. If the query fails, nothing
// is read and the result is an empty string.
QString schemaText(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    QStringList out;
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') + q.value(2).toString();
    return out.join(QLatin1Char('\n'));
}

} // namespace

// Qt Test class whose private slots each run on a fresh catalog, with the recording prompter
// installed around every slot.
class TestCatalog : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    // Shared by file names and connection names, and raised by each freshCatalog call. Tests that
    // close their connection later rebuild "c%1" from the current value, so no other freshCatalog
    // call may come in between.
    int m_seq = 0;

    // A fresh catalog copied from the shipped template, or made as the first
    // releases made it (the four base tables), opened on its own connection.
    enum Shape { Shipped, Older };
    // Open failures are only warned about: the caller gets a closed or invalid database and relies
    // on its own later checks. pathOut is set even when the open fails.
    QSqlDatabase freshCatalog(QString *pathOut = nullptr, Shape shape = Shipped)
    {
        const QString path = testenv::root() + QStringLiteral("/cat%1.mdb").arg(++m_seq);
        // QFile::copy does not overwrite an existing file, so a leftover from an earlier run must
        // go first or the test would open stale data.
        QFile::remove(path);
        if (shape == Older) {
            if (!testenv::makeOlderCatalog(path))
                qWarning("cannot make an older catalog");
        } else {
            QFile::copy(testenv::buildBinDir() + QStringLiteral("/db1.txt"), path);
            // Gives the copy owner read and write, so the catalog is writable even when the
            // template in the build directory is not.
            QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        if (pathOut)
            *pathOut = path;
        // A new connection name per call keeps these connections from replacing one another in
        // Qt's named connection registry.
        const Result<QSqlDatabase> opened = catalog::openConnectionTo(path, QStringLiteral("c%1").arg(m_seq));
        const QString err = opened.error();
        // On failure value_or yields a default, invalid QSqlDatabase whose isOpen is false, so the
        // warning below covers every failing open.
        const QSqlDatabase db = opened.value_or(QSqlDatabase());
        if (!db.isOpen())
            qWarning() << err;
        return db;
    }

private slots:
    void init()
    {
        // Replacing the recorder clears messages from earlier slots, so each slot's message counts
        // start at zero.
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
    }
    // Unhooks the recorder so no prompt after the slot is routed to it.
    void cleanup() { setPrompter(nullptr); }

    // The shipped template is current: the upgrade has nothing to do and says
    // nothing, and its tables and columns are those the upgrade gives an older catalog.
    void shippedTemplateIsCurrent()
    {
        QSqlDatabase shipped = freshCatalog();
        const QString before = schemaText(shipped);
        const SchemaUpgrade none = upgradeSchema(shipped);
        // The announcement is made even though nothing changed, to prove it stays silent when the
        // upgrade had nothing to do.
        startup::tellSchemaUpgrade(none);
        QVERIFY(none.complete);
        QCOMPARE(schemaText(shipped), before);
        QVERIFY(m_prompts.messages().isEmpty());

        // An older catalog is upgraded and then compared with the template, table by table and
        // column by column.
        QSqlDatabase older = freshCatalog(nullptr, Older);
        QVERIFY(upgradeSchema(older).complete);
        QStringList tables = shipped.tables(QSql::Tables);
        tables.sort();
        QStringList olderTables = older.tables(QSql::Tables);
        olderTables.sort();
        QCOMPARE(tables, olderTables);
        for (const QString &t : tables) {
            QStringList columns, olderColumns;
            for (const TMDBColumnStruct &c : getTableColumns(shipped, t))
                columns << c.name.toUpper() + QLatin1Char(' ') + QString::number(c.typeCode);
            for (const TMDBColumnStruct &c : getTableColumns(older, t))
                olderColumns << c.name.toUpper() + QLatin1Char(' ') + QString::number(c.typeCode);
            QCOMPARE(columns, olderColumns);
        }
    }

    void olderCatalogHasOnlyTheBaseTables()
    {
        QSqlDatabase db = freshCatalog(nullptr, Older);
        QVERIFY(db.isOpen());
        QStringList tables = db.tables(QSql::Tables);
        tables.sort();
        // Only the four base tables exist here. The later lookups show that table and column names
        // are matched without regard to case and that getColumnType gives 0 for an unknown column.
        QCOMPARE(tables, QStringList({"PDM_INFO", "PROJECT_INFO", "TABLE_FIELDS", "TABLE_INFO"}));
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "FILED_DESC"), int(dialect::TypeVarChar));
        QCOMPARE(getColumnType(db, "table_fields", "no_such_column"), 0);
        QVERIFY(!hasColumn(db, "PDM_INFO", "DB_TYPE"));
        QVERIFY(hasColumn(db, "pdm_info", "pdm_file"));
        QVERIFY(getTableColumns(db, "NO_SUCH_TABLE").isEmpty());
    }

    void upgradeOfOlderCatalogAddsEverythingAndTellsOnce()
    {
        QSqlDatabase db = freshCatalog(nullptr, Older);
        // The description starts with digits. The read-back after the upgrade proves the rebuilt
        // column still keeps it as the same text and does not turn it into a number.
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME, FILED_DESC, FIELD_ORDER) "
                         "VALUES ('LOCAL_1','T','C','0012 说明',1)"));
        const SchemaUpgrade upgrade = upgradeSchema(db);
        startup::tellSchemaUpgrade(upgrade); // as the program does once the upgrade has ended
        QVERIFY(upgrade.complete);
        for (const char *t : {"DB_SRC", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"})
            QVERIFY2(tableExists(db, QString::fromLatin1(t)), t);
        QVERIFY(hasColumn(db, "PDM_INFO", "DB_TYPE"));
        // After the upgrade both counts are integer columns and the description is long text,
        // where the older shape had it as VARCHAR.
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "INT_COUNT"), int(dialect::TypeInteger));
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "DECIMAL_COUNT"), int(dialect::TypeInteger));
        QCOMPARE(getColumnType(db, "TABLE_FIELDS", "FILED_DESC"), int(dialect::TypeLongText));
        QCOMPARE(m_prompts.messages(), QStringList{kModuleMessage});
        // The title of the first recorded prompt is checked as well as its text.
        QCOMPARE(m_prompts.shown.first().title, QStringLiteral("Tabulorix数据字典阅读器"));

        // The rebuilt column table kept its rows (text stays text) and its index.
        QCOMPARE(queryScalar(db, "SELECT FILED_DESC FROM TABLE_FIELDS WHERE FIELD_NAME='C'"), QStringLiteral("0012 说明"));
        // The column table is rebuilt, and its index must be created again, so exactly one entry
        // of that name is expected.
        QCOMPARE(queryScalar(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='IX_TABLE_FIELDS'"),
                 QStringLiteral("1"));

        // The diagram tables carry their named keys.
        QVERIFY(testenv::execSql(db, "INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1','P-D','n')"));
        QSqlQuery dup(db);
        // Same PDM_ID and PDIAGRAM_ID as the row above, so the primary key must reject it even
        // though the name differs.
        QVERIFY(!dup.exec("INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1','P-D','other')"));
        // Matches the stored CREATE text literally, so the constraint name, column order and
        // spacing must be exactly as the upgrade writes them.
        QVERIFY(queryScalar(db, "SELECT sql FROM sqlite_master WHERE name='PDM_PDIAGRAMS_TABLE'")
                    .contains("CONSTRAINT PK_PDM_PDIAGRAMS_TABLE PRIMARY KEY (PDM_ID,PDIAGRAM_ID,TABLE_NAME)"));

        // A current catalog is left untouched and nothing more is said.
        const QString before = schemaText(db);
        // A second run on the now-current catalog must change no schema text and add no message.
        QVERIFY(upgradeSchema(db).complete);
        QCOMPARE(schemaText(db), before);
        QCOMPARE(m_prompts.messages().size(), 1);
    }

    // Each row gives the statements that put the older catalog in a partial state, the expected
    // completion flag, which added columns must exist afterwards, and how many messages are shown.
    void upgradeStepsFollowTheirConditions_data()
    {
        QTest::addColumn<QStringList>("prepare");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("hasDbType");
        QTest::addColumn<bool>("hasIntCount");
        QTest::addColumn<bool>("hasDecimalCount");
        QTest::addColumn<int>("messages");

        // Diagram tables exist already: the DB_TYPE column is not looked at.
        QTest::newRow("diagrams present, DB_TYPE missing stays missing")
            << QStringList{"CREATE TABLE PDM_PHYSICALDIAGRAMS (PDM_ID VARCHAR(10), PDIAGRAM_ID VARCHAR(100), PDIAGRAMR_NAME VARCHAR(100))"}
            << true << false << true << true << 0;
        QTest::newRow("link table present: no message")
            << QStringList{"CREATE TABLE PDM_PDIAGRAMS_TABLE (PDM_ID VARCHAR(10), PDIAGRAM_ID VARCHAR(100), TABLE_NAME VARCHAR(200))"}
            << true << true << true << true << 0;
        // Because int_count already exists in any case, the whole step that adds the counts is
        // skipped. INT_COUNT is therefore found but DECIMAL_COUNT is never added, and the
        // completion flag stays true.
        QTest::newRow("lower-case int_count counts as present")
            << QStringList{"alter table TABLE_FIELDS add int_count INTEGER"} << true << true << true << false << 1;
        // Without FILED_DESC the type change fails and ends the upgrade before the counts.
        QTest::newRow("failing step ends the upgrade")
            << QStringList{"DROP TABLE TABLE_FIELDS", "CREATE TABLE TABLE_FIELDS (PDM_ID VARCHAR(50), TABLE_NAME VARCHAR(200))"}
            << false << true << false << false << 1;
    }

    // Each row starts from the older four-table shape, applies its prepare statements, then runs
    // the upgrade and its announcement once.
    void upgradeStepsFollowTheirConditions()
    {
        QFETCH(QStringList, prepare);
        QFETCH(bool, complete);
        QFETCH(bool, hasDbType);
        QFETCH(bool, hasIntCount);
        QFETCH(bool, hasDecimalCount);
        QFETCH(int, messages);
        QSqlDatabase db = freshCatalog(nullptr, Older);
        for (const QString &sql : prepare)
            QVERIFY(testenv::execSql(db, sql));
        const SchemaUpgrade upgrade = upgradeSchema(db);
        startup::tellSchemaUpgrade(upgrade);
        QCOMPARE(upgrade.complete, complete);
        QCOMPARE(hasColumn(db, "PDM_INFO", "DB_TYPE"), hasDbType);
        QCOMPARE(hasColumn(db, "TABLE_FIELDS", "INT_COUNT"), hasIntCount);
        QCOMPARE(hasColumn(db, "TABLE_FIELDS", "DECIMAL_COUNT"), hasDecimalCount);
        QCOMPARE(int(m_prompts.messages().size()), messages);
        // DB_SRC exists in every row, the failing one included, so creating it comes before the
        // step that can fail.
        QVERIFY(tableExists(db, "DB_SRC"));
    }

    void dialectPieces()
    {
        QSqlDatabase db = freshCatalog();
        // SQLite has no built-in now(), so this works only if the catalog connection registers one
        // that gives local time as yyyy-MM-dd HH:mm:ss.
        const QString now = queryScalar(db, "SELECT now()");
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(now).hasMatch(), qPrintable(now));
        QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'Sales')"));
        // The upper-case pattern matches "Sales", so LIKE on this connection ignores ASCII letter
        // case.
        QCOMPARE(queryScalar(db, "SELECT PROJECT_NAME FROM PROJECT_INFO WHERE PROJECT_NAME LIKE '%ALE%'"), QStringLiteral("Sales"));
        // concat must build an expression that joins a text column, a literal and an integer
        // column into "Sales-1".
        QCOMPARE(queryScalar(db, "SELECT " + dialect::concat({"PROJECT_NAME", "'-'", "PROJECT_ID"}) + " FROM PROJECT_INFO"),
                 QStringLiteral("Sales-1"));
        // columnType maps MEMO to TEXT and LONG to INTEGER, and passes a type it does not map
        // through unchanged.
        QCOMPARE(dialect::columnType("MEMO"), QStringLiteral("TEXT"));
        QCOMPARE(dialect::columnType("LONG"), QStringLiteral("INTEGER"));
        QCOMPARE(dialect::columnType("VARCHAR(100)"), QStringLiteral("VARCHAR(100)"));
    }

    // One rule orders names in the lists and in the catalog: GB18030 bytes
    // (pinyin order for common Chinese), ASCII letters without case, empty last.
    void namesCompareInListOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("pinyin a before bei") << "啊" << "北" << -1;
        QTest::newRow("pinyin bei before yi") << "北" << "一" << -1;
        QTest::newRow("pinyin yi before zhong") << "一" << "中" << -1;
        QTest::newRow("pinyin zhong after a") << "中" << "啊" << 1;
        QTest::newRow("letter case ignored") << "orders" << "ORDERS" << 0;
        QTest::newRow("alpha before Zeta") << "alpha" << "Zeta" << -1;
        // After folding, the second letters compare as 'B' (0x42) against '_' (0x5F), so "AB"
        // comes first although plain code-unit order would put "a_b"'s lowercase letters after the
        // underscore.
        QTest::newRow("letters fold to upper case, before underscore") << "AB" << "a_b" << -1;
        // The Chinese prefix is equal, then 'a' folds to 'A', which is less than 'B'.
        QTest::newRow("letter case ignored after Chinese") << "表a" << "表B" << -1;
        QTest::newRow("ASCII before Chinese") << "ZZZ" << "啊" << -1;
        QTest::newRow("empty after text") << "" << "ZZZ" << 1;
        QTest::newRow("empty after Chinese") << "" << "啊" << 1;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("prefix first") << "ORDER" << "ORDERS" << -1;
        // "T_" and "t_" are equal without case, then the Chinese character meets 'a', and ASCII
        // comes first, so "t_a" sorts before "T_表".
        QTest::newRow("ASCII prefix, then Chinese") << "T_表" << "t_a" << 1;
    }
    // The sign must agree across the QString comparison in both directions, the UTF-8 byte
    // comparison, the byte order of both kinds of sort key, and the LISTNAME collation inside
    // SQLite.
    void namesCompareInListOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // Turns any magnitude into -1, 0 or 1, since the comparers only promise a sign.
        auto signOf = [](int c) { return (c > 0) - (c < 0); };
        QCOMPARE(signOf(compareListTexts(a, b)), sign);
        QCOMPARE(signOf(compareListTexts(b, a)), -sign);
        const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
        QCOMPARE(signOf(compareListTextsUtf8(ua.constData(), ua.size(), ub.constData(), ub.size())), sign);
        // Sort keys of texts (empty texts are placed by whoever sorts) order them the same way.
        if (!a.isEmpty() && !b.isEmpty()) {
            QCOMPARE(signOf(QByteArrayView(listSortKeyUtf8(ua)).compare(QByteArrayView(listSortKeyUtf8(ub)))), sign);
            QCOMPARE(signOf(QByteArrayView(listSortKey(a)).compare(QByteArrayView(listSortKey(b)))), sign);
        }

        // The catalog's collation gives the same answer.
        QSqlDatabase db = freshCatalog();
        QSqlQuery q(db);
        // The explicit COLLATE on one operand governs the whole comparison. Each named parameter
        // appears twice, and one binding fills both places.
        QVERIFY(q.prepare(QStringLiteral("SELECT CASE WHEN :a = :b COLLATE LISTNAME THEN 0"
                                         " WHEN :a < :b COLLATE LISTNAME THEN -1 ELSE 1 END")));
        q.bindValue(QStringLiteral(":a"), a);
        q.bindValue(QStringLiteral(":b"), b);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), sign);
    }

    // One row for each list the catalog produces, all of which must use the same ordering.
    void catalogListsNamesInListOrder_data()
    {
        QTest::addColumn<QString>("list");
        for (const char *list : {"projects", "models by file", "models by folder", "tables", "diagram tables",
                                 "diagrams", "search results"})
            QTest::newRow(list) << QString::fromLatin1(list);
    }
    void catalogListsNamesInListOrder()
    {
        QFETCH(QString, list);
        QSqlDatabase db = freshCatalog();
        // Inserted out of order, so that neither insertion nor code-unit order passes.
        const QStringList names = {"中", "Zeta", "一", "alpha", "北", "啊"};
        QVERIFY(upgradeSchema(db).complete);
        // Project "P" and diagram "D" are fixtures that the looped rows refer to. Their names are
        // filtered out of the lists read back below.
        QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P')"));
        QVERIFY(testenv::execSql(db, "INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1', '-D', 'D')"));
        for (int i = 0; i < names.size(); ++i) {
            // Ids start at 2 so they never clash with fixture project 1, model LOCAL_1 or diagram
            // "-D".
            const QString n = names.at(i), id = QString::number(i + 2);
            QSqlQuery q(db);
            // Five inserts per name put the same six names into every list that is read back.
            for (const auto &[sql, values] : std::initializer_list<std::pair<const char *, QVariantList>>{
                     {"INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (?, ?)", {id, n}},
                     {"INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, LOCAL_DIR) VALUES (?, ?, 1, '/m')",
                      {"LOCAL_" + id, n}},
                     {"INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME) VALUES ('LOCAL_1', ?)", {n}},
                     {"INSERT INTO PDM_PDIAGRAMS_TABLE VALUES ('LOCAL_1', '-D', ?)", {n}},
                     {"INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1', ?, ?)", {"-D" + id, n}}}) {
                QVERIFY(q.prepare(QString::fromUtf8(sql)));
                for (const QVariant &v : values)
                    q.addBindValue(v);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }

        QStringList got;
        if (list == "projects") {
            // value_or({}) makes a failed read give an empty list, which then fails the final
            // comparison instead of aborting.
            for (const ProjectRow &p : catalog::ProjectRepository(db).projects(catalog::ProjectRepository::ByName).value_or({}))
                if (p.name != "P")
                    got << p.name;
        } else if (list.startsWith("models")) {
            const auto order = list.endsWith("file") ? catalog::ModelRepository::ByFile
                                                     : catalog::ModelRepository::ByFolderAndFile;
            for (const ModelInfo &m : catalog::ModelRepository(db).modelsOfProject("1", order))
                got << m.file;
        } else if (list == "tables") {
            for (const TableInfo &t : catalog::TableRepository(db).tables("LOCAL_1").value_or({}))
                got << t.name;
        } else if (list == "diagram tables") {
            for (const TableInfo &t : catalog::TableRepository(db).diagramTables("LOCAL_1", "-D"))
                got << t.name;
        } else if (list == "diagrams") {
            for (const DiagramInfo &d : catalog::TableRepository(db).diagrams("LOCAL_1"))
                if (d.name != "D")
                    got << d.name;
        } else {
            // An empty text with the default scope must return exactly the six inserted tables, in
            // list order.
            const auto found = catalog::SearchRepository(db).findTables(QString(), false, SearchScope{});
            QVERIFY2(found.has_value(), qPrintable(found.error()));
            for (const SearchRow &r : *found)
                got << r.tableName;
        }
        // ASCII names first, ignoring case, then the Chinese names by pinyin: a, bei, yi, zhong.
        QCOMPARE(got, (QStringList{"alpha", "Zeta", "啊", "北", "一", "中"}));
    }

    // A native reading gives each value as the Qt driver does when it is read
    // as text, whatever the column holds, and a statement reads again after
    // its end and after a reset.
    void nativeReadingGivesWhatTheQtDriverGives()
    {
        QSqlDatabase db = freshCatalog();
        // V has no declared type, so every value keeps the storage class it is bound with: null,
        // text, integer, real or blob.
        QVERIFY(testenv::execSql(db, "CREATE TABLE T (K INTEGER, V)"));
        // Null and empty strings, text with a character outside the BMP, an integer, an inexact
        // double, a large double, an exact double, and a non-empty and an empty byte array.
        const QVariantList values{QString(), QString(""), QStringLiteral("表名 𠀀"), qlonglong(-42), 0.1 + 0.2, 1e20, 2.5,
                                  QByteArray("\xe8\xa1\xa8\xff"), QByteArray()};
        for (int i = 0; i < values.size(); ++i)
            QVERIFY(testenv::execSql(db, "INSERT INTO T VALUES (?, ?)", {i, values.at(i)}));
        // Text that is not well-formed UTF-8, and the characters SQLite reads as U+FFFD.
        for (const char *bytes : {"E8A1A8FF80", "C0AF41", "EDA080", "EFBFBF", "EFBFBE", "F4908080", "E8A1", "41E8"})
            QVERIFY(testenv::execSql(db, QStringLiteral("INSERT INTO T VALUES (100, CAST(X'%1' AS TEXT))").arg(QLatin1String(bytes))));
        QSqlQuery q(db);
        // The reference reading goes through the Qt driver, with nulls marked so that they differ
        // from empty text.
        QVERIFY(q.exec("SELECT V, K FROM T ORDER BY K, rowid"));
        QStringList viaQt;
        while (q.next())
            viaQt << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());

        // Column names are written in lower case here, yet columnIndex("V") finds column 0, so the
        // lookup ignores case. An unknown name gives -1.
        NativeStatement st(db, "SELECT v, k FROM T WHERE K >= ? ORDER BY K, rowid");
        QCOMPARE(st.columnIndex("V"), 0);
        QCOMPARE(st.columnIndex("missing"), -1);
        // Round two reuses the statement after next() has returned false, which proves it starts
        // again after the end. Parameters are 1-based as in SQLite.
        for (int round = 0; round < 2; ++round) {
            st.bindInt(1, 0);
            QStringList native;
            while (st.next())
                native << (st.text(0).isNull() ? QStringLiteral("<null>") : st.text(0));
            QCOMPARE(native, viaQt);
            QVERIFY(st.errorText().isEmpty());
        }
        // Rebinding after the loop ends without a reset: with K >= 2 the first row is the third
        // value.
        st.bindInt(1, 2);
        QVERIFY(st.next());
        QCOMPARE(st.text(0), QStringLiteral("表名 𠀀"));
        // A reset in the middle of reading, then K >= 3, whose first row has K read back as the
        // text "3".
        st.reset();
        st.bindInt(1, 3);
        QVERIFY(st.next());
        QCOMPARE(st.text(1), QStringLiteral("3"));
        // A column past the end gives a null QString instead of failing.
        QCOMPARE(st.text(5), QString());
    }

    // The tables of a model with their columns, read with one statement of
    // each kind, are what reading them one by one gives: a name listed twice
    // takes the first row and every column of that name, a table without
    // columns has none, and the reading stops when asked to.
    void tablesWithColumnsAsReadOneByOne()
    {
        QSqlDatabase db = freshCatalog();
        QVERIFY(upgradeSchema(db).complete);
        // DUP appears twice in TABLE_INFO with different descriptions, ITEMS has a null
        // description, and EMPTY gets no columns.
        for (const auto &[name, desc] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"ORDERS", "订单"}, {"DUP", "first"}, {"EMPTY", "无列"}, {"DUP", "second"}, {"ITEMS", nullptr}})
            QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES ('LOCAL_1', ?, ?)",
                                     {QString::fromUtf8(name), desc ? QVariant(QString::fromUtf8(desc)) : QVariant()}));
        // A table of the same name in another model, which must not leak into LOCAL_1's results.
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME) VALUES ('LOCAL_2', 'ORDERS')"));
        int order = 0;
        // Builds 15 columns, C1 to C15, three per listed table, with key flags 0, 1, 0.
        // FIELD_ORDER is order % 4: ORDERS gets 1, 2, 3 and DUP gets 0, 1, 2. Orders repeat and
        // differ from insertion order, so both column orders are really tested. DUP and ORDERS
        // each get six columns.
        for (const char *table : {"ORDERS", "DUP", "ITEMS", "DUP", "ORDERS"})
            for (const char *key : {"0", "1", "0"})
                QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME, FILED_DESC, IS_PKEY, "
                                             "FIELD_ORDER) VALUES ('LOCAL_1', ?, ?, ?, ?, ?)",
                                         {QString::fromUtf8(table), QStringLiteral("C%1").arg(++order),
                                          QStringLiteral("描述%1").arg(order), QString::fromUtf8(key), order % 4}));
        const catalog::CatalogReader reader(db);
        for (const auto order : {catalog::TableRepository::KeysFirst, catalog::TableRepository::InOrder}) {
            QStringList oneByOne;
            // The table list holds DUP twice. Each time tableOrBlank gives the first DUP row, and
            // columns gives all six DUP columns.
            for (const TableInfo &t : reader.tables.tables("LOCAL_1").value_or({})) {
                const TableInfo row = reader.tableOrBlank("LOCAL_1", t.name);
                oneByOne << row.name + '|' + row.desc;
                for (const ColumnInfo &c : reader.tables.columns("LOCAL_1", t.name, order))
                    oneByOne << c.name + '|' + c.desc + '|' + c.isPkey;
            }
            QStringList batch;
            const Result<void> read = reader.tables.forEachTableWithColumns(
                "LOCAL_1", order, [&](const TableInfo &t, const QList<ColumnInfo> &columns) {
                    batch << t.name + '|' + t.desc;
                    for (const ColumnInfo &c : columns)
                        batch << c.name + '|' + c.desc + '|' + c.isPkey;
                    return true;
                });
            QVERIFY2(read.has_value(), qPrintable(read.error()));
            QCOMPARE(batch, oneByOne);
            // Both readings keep the first DUP row's description and never the second.
            QVERIFY(batch.contains("DUP|first") && !batch.contains("DUP|second"));
        }
        // The callback returns true after its first call and false after its second, so the
        // reading must stop after two tables and still report success.
        QStringList visited;
        QVERIFY(reader.tables.forEachTableWithColumns("LOCAL_1", catalog::TableRepository::KeysFirst,
                                                      [&](const TableInfo &t, const QList<ColumnInfo> &) {
                                                          visited << t.name;
                                                          return visited.size() < 2;
                                                      }).has_value());
        // DUP sorts first by name and is listed twice, so the two visits are both DUP.
        QCOMPARE(visited, (QStringList{"DUP", "DUP"}));
    }

    void filesThatAreNotCatalogs_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expectWord");
        // A 512-byte zero buffer whose first 19 bytes are set to the older format's header. The
        // explicit length is needed because the literal begins with NUL bytes.
        QByteArray jet(512, '\0');
        jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        QTest::newRow("access file of an older installation") << jet << QStringLiteral("Access");
        QTest::newRow("damaged file") << QByteArray("this is not a database at all") << QStringLiteral("已损坏");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("已损坏");
    }

    // Opening must fail with the row's expected word and the file's native path in the message,
    // and it must leave the file byte for byte as it was.
    void filesThatAreNotCatalogs()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expectWord);
        const QString path = testenv::root() + QStringLiteral("/bad.mdb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        const Result<QSqlDatabase> opened = catalog::openConnectionTo(path, "bad");
        const QString err = opened.error();
        QSqlDatabase db = opened.value_or(QSqlDatabase());
        QVERIFY(!db.isValid() || !db.isOpen());
        QVERIFY2(err.contains(expectWord), qPrintable(err));
        QVERIFY2(err.contains(QDir::toNativeSeparators(path)), qPrintable(err));
        QCOMPARE(readAll(path), content);
    }

    // A valid SQLite file lacking the base tables must be refused as damaged and left unchanged.
    void sqliteFileWithoutBaseTablesIsRefused()
    {
        const QString path = testenv::root() + QStringLiteral("/other.db");
        {
            QSqlDatabase o = QSqlDatabase::addDatabase("QSQLITE", "other");
            o.setDatabaseName(path);
            QVERIFY(o.open());
            QVERIFY(testenv::execSql(o, "CREATE TABLE SOMETHING (A INTEGER)"));
            o.close();
        }
        QSqlDatabase::removeDatabase("other");
        const QByteArray before = readAll(path);
        const Result<QSqlDatabase> opened = catalog::openConnectionTo(path, "other2");
        const QString err = opened.error();
        QVERIFY(!opened.value_or(QSqlDatabase()).isValid());
        QVERIFY2(err.contains("已损坏"), qPrintable(err));
        QCOMPARE(readAll(path), before);
    }

    void compactionShrinksTheFileAndKeepsEveryRow()
    {
        QString path;
        {
            QSqlDatabase db = freshCatalog(&path);
            QVERIFY(upgradeSchema(db).complete);
            QSqlQuery q(db);
            QVERIFY(q.prepare("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_MEMO) VALUES (?, ?, ?)"));
            // 2000 rows with 400-character memos. Every tenth is KEEP, so 200 remain after the
            // delete, and the 1800 deleted rows leave free pages.
            for (int i = 0; i < 2000; ++i) {
                q.addBindValue(i % 10 == 0 ? QStringLiteral("KEEP") : QStringLiteral("GONE"));
                q.addBindValue(QStringLiteral("T%1").arg(i));
                q.addBindValue(QString(400, QLatin1Char('x')));
                QVERIFY(q.exec());
            }
            QVERIFY(testenv::execSql(db, "DELETE FROM TABLE_INFO WHERE PDM_ID='GONE'"));
        }
        // The handle went out of scope above, and the named connection is closed here, so
        // compaction gets the file to itself.
        catalog::closeConnection(QStringLiteral("c%1").arg(m_seq));
        const qint64 sizeBefore = QFileInfo(path).size();
        QVERIFY(compactCatalog(path));
        // Compaction must at least halve the file. The message shows both sizes when it does not.
        QVERIFY2(QFileInfo(path).size() < sizeBefore / 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(sizeBefore).arg(QFileInfo(path).size())));
        {
            const Result<QSqlDatabase> opened = catalog::openConnectionTo(path, "again");
            QSqlDatabase again = opened.value_or(QSqlDatabase());
            QVERIFY2(again.isOpen(), qPrintable(opened.error()));
            QCOMPARE(queryScalar(again, "SELECT count(*) FROM TABLE_INFO WHERE PDM_ID='KEEP' AND length(TABLE_MEMO)=400"),
                     QStringLiteral("200"));
            // The compacted file must still pass SQLite's own integrity check.
            QCOMPARE(queryScalar(again, "PRAGMA integrity_check"), QStringLiteral("ok"));
        }
        catalog::closeConnection("again");
    }

    void compactionLeavesABusyOrForeignFileAlone()
    {
        QString path;
        {
            QSqlDatabase db = freshCatalog(&path);
            // Free pages to give back.
            QVERIFY(testenv::execSql(db, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<500) "
                                         "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_MEMO) "
                                         "SELECT 'GONE', 'T' || x, hex(zeroblob(500)) FROM n"));
            QVERIFY(testenv::execSql(db, "DELETE FROM TABLE_INFO"));
            // Another program is in the middle of a write.
            QVERIFY(testenv::execSql(db, "BEGIN IMMEDIATE"));
            QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'during')"));
            QVERIFY(!compactCatalog(path));
            QVERIFY(testenv::execSql(db, "COMMIT"));
            QCOMPARE(queryScalar(db, "SELECT PROJECT_NAME FROM PROJECT_INFO"), QStringLiteral("during"));
        }
        catalog::closeConnection(QStringLiteral("c%1").arg(m_seq));

        // A file that is not a database is not touched.
        const QString junk = testenv::root() + "/junk.mdb";
        writeFile(junk, "junk junk junk");
        // Compaction refuses a file that is not a database and does not rewrite it.
        QVERIFY(!compactCatalog(junk));
        QCOMPARE(readAll(junk), QByteArray("junk junk junk"));
    }

    // A writer that begins while another program writes waits for it (up to the
    // busy timeout) instead of failing with "database is locked".
    void writeTransactionWaitsForAnotherWriter_data()
    {
        QTest::addColumn<bool>("readFirst");
        QTest::newRow("writes at once") << false;
        QTest::newRow("reads before it writes") << true;
    }
    // A raw sqlite3 connection takes the write lock and inserts project 1, and a thread commits it
    // after 400 ms. The catalog Transaction must wait for the lock instead of failing.
    void writeTransactionWaitsForAnotherWriter()
    {
        QFETCH(bool, readFirst);
        QString path;
        QSqlDatabase db = freshCatalog(&path);
        sqlite3 *other = nullptr;
        // READWRITE without CREATE, so this opens only the catalog file that already exists.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'other')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        // The raw handle is used by this thread alone until the join below, which comes before it
        // is closed.
        std::thread finisher([other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
        bool ok = false;
        QString error;
        {
            catalog::Transaction t(db);
            QSqlQuery q(db);
            ok = t.isActive();
            if (ok && readFirst)
                ok = q.exec("SELECT MAX(PROJECT_ID)+1 FROM PROJECT_INFO") && q.next() && q.value(0).toInt() == 2;
            // Finishes the read statement before the insert, so the open read does not hold the
            // same query object.
            q.finish();
            if (ok)
                ok = q.exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'mine')");
            if (ok)
                ok = t.commit();
            // Both error texts are kept, since either the transaction or the query may have
            // failed.
            error = t.errorText() + q.lastError().text();
        }
        // The other writer must have committed and be joined before its handle is closed.
        finisher.join();
        sqlite3_close(other);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(queryScalar(db, "SELECT group_concat(PROJECT_NAME, ',') FROM (SELECT PROJECT_NAME FROM PROJECT_INFO ORDER BY PROJECT_ID)"),
                 QStringLiteral("other,mine"));
    }

    void nestedTransactionUndoesOnlyItsOwnWork()
    {
        QSqlDatabase db = freshCatalog();
        {
            catalog::Transaction outer(db);
            QVERIFY(outer.isActive());
            QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'outer')"));
            {
                // This inner transaction is never committed, so leaving its scope must undo
                // project 2 alone and keep the outer work.
                catalog::Transaction inner(db);
                QVERIFY(inner.isActive());
                QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'undone')"));
            } // not committed: rolled back
            {
                // The committed inner work becomes permanent only when the outer transaction
                // commits as well.
                catalog::Transaction inner(db);
                QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (3, 'kept')"));
                QVERIFY(inner.commit());
            }
            QVERIFY(outer.commit());
        }
        {
            // A top-level transaction left without commit undoes its insert.
            catalog::Transaction dropped(db);
            QVERIFY(testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (4, 'dropped')"));
        }
        QCOMPARE(queryScalar(db, "SELECT group_concat(PROJECT_NAME, ',') FROM (SELECT PROJECT_NAME FROM PROJECT_INFO ORDER BY PROJECT_ID)"),
                 QStringLiteral("outer,kept"));
        // No transaction may stay open after all the scopes have ended.
        QVERIFY(!dialect::inTransaction(db));
    }
};

// Test main for the class. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
TABULORIX_TEST_MAIN(TestCatalog)
#include "test_catalog.moc"
