/*
 * Checks the browser's search and its helpers against a small catalog fixture that every slot
 * shares. initTestCase installs a scripted prompter, copies a template database into the test
 * root, and opens it as the connection "search", on PostgreSQL when the environment asks for it.
 * It then upgrades the schema and writes the fixture, which leaves m_db ready for the data-driven
 * slots. Those slots call runSearch, searchTerm, gbByteLength, suggestTables and locateRow and
 * compare the results with hand-computed answers. cleanupTestCase releases the handle before
 * closing the connection by name and removing the prompter.
 */
#include "testenv.h"

#include "browser/search.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/prompter.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {


// "TABLE_NAME@PDM_ID" of each row, for comparing result sets.
QStringList keys(const QList<SearchRow> &rows)
{
    QStringList out;
    for (const SearchRow &r : rows)
        out << r.tableName + QLatin1Char('@') + r.modelId;
    return out;
}

} // namespace

// Data-driven Qt test whose slots all read the one fixture written in initTestCase, so no slot may
// change m_db's rows.
class TestSearch : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    // Handle to the "search" connection, opened once in initTestCase and used by every slot
    // afterwards.
    QSqlDatabase m_db;

    // Two projects: "项目甲" (1) with models M1 and M2, "Other" (2) with M3.
    // Texts chosen so that a wildcard, a case-sensitive or a pasted term
    // would find something different from a literal, case-blind one.
    bool fillFixture()
    {
        const QSqlDatabase &db = m_db;
        bool ok = testenv::execSql(db, "INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME) VALUES (1,'项目甲'),(2,'Other')")
            && testenv::execSql(db, "INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PROJECT_ID) VALUES ('M1','a.pdm',1),('M2','b.pdm',1),"
                        "('M3','c.pdm',2)");
        const QList<QVariantList> tables = {
            {"M1", "CUSTOMER", "客户信息", "main customer table"},
            {"M1", "ORDERS", "订单", QVariant()},
            {"M1", "ABC_LOG", "log", QVariant()},
            {"M2", "BOOK", "it's here", QVariant()},
            {"M2", "RATE_100", "100% rate", QVariant()},
            {"M2", "RATEX100", "1000 rate", QVariant()},
            {"M2", "XABCY", QVariant(), QVariant()},
            {"M2", "客户表", QVariant(), QVariant()},
            {"M3", "CUSTOMER", "客户", QVariant()},
            {"M3", "ABC_LOG", QVariant(), QVariant()},
        };
        // `ok && ...` short-circuits, so after the first failed insert the remaining rows are
        // skipped and the function returns false.
        for (const QVariantList &t : tables)
            ok = ok && testenv::execSql(db, "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC,TABLE_MEMO) VALUES (?,?,?,?)", t);
        // RATE_100 and RATEX100 differ only where a `_` wildcard would match any character, and
        // "rate in %" is the only text holding a literal percent sign.
        const QList<QVariantList> fields = {
            {"M1", "CUSTOMER", "CUST_ID", "客户编号", QVariant()},
            {"M1", "CUSTOMER", "CUST_NAME", "客户名称", QVariant()},
            {"M1", "ORDERS", "ORDER_ID", "订单编号", QVariant()},
            {"M1", "ORDERS", "CUST_ID", "客户编号", QVariant()},
            {"M2", "BOOK", "TITLE", "title", "the author's title"},
            {"M2", "RATE_100", "PCT", "rate in %", QVariant()},
            {"M2", "RATEX100", "PCTX", "rate", QVariant()},
            {"M3", "CUSTOMER", "CUST_ID", "id", "Customer Key"},
        };
        for (const QVariantList &f : fields)
            ok = ok
                && testenv::execSql(db, "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,FILED_MEMO) VALUES (?,?,?,?,?)",
                        f);
        return ok;
    }

private slots:
    void initTestCase()
    {
        setPrompter(&m_prompts);
        const QString path = testenv::root() + QStringLiteral("/search.mdb");
        // QFile::copy does not overwrite, so a search.mdb left in the root from an earlier run
        // fails this check.
        QVERIFY(QFile::copy(testenv::buildBinDir() + QStringLiteral("/db1.txt"), path));
        // Sets owner read and write on the copy so it can be written whatever permissions it came
        // with.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const Result<QSqlDatabase> opened = testenv::catalogOnPostgres()
            ? catalog::openCatalogAt(testenv::postgresCatalog(), QStringLiteral("search"))
            : catalog::openConnectionTo(path, QStringLiteral("search"));
        // On failure this falls back to an unopened QSqlDatabase, so the next check fails and
        // shows the open error.
        m_db = opened.value_or(QSqlDatabase());
        QVERIFY2(m_db.isOpen(), qPrintable(opened.error()));
        // Runs before fillFixture, so the inserts go into the tables in their upgraded form.
        QVERIFY(upgradeSchema(m_db).complete);
        QVERIFY(fillFixture());
    }
    void cleanupTestCase()
    {
        // Drops this handle first so no copy of the connection is still held when it is closed by
        // name.
        m_db = QSqlDatabase();
        catalog::closeConnection(QStringLiteral("search"));
        setPrompter(nullptr);
    }

    void findsTables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("columns");
        QTest::addColumn<int>("scopeKind");
        QTest::addColumn<QString>("scopeId");
        QTest::addColumn<QStringList>("expected"); // in any order; ties of one name have no order

        // The data column holds the scope kind as an int, and findsTables casts it back to
        // SearchScope::Kind.
        const int all = SearchScope::All, project = SearchScope::Project, model = SearchScope::Model;
        QTest::newRow("table name, every model") << "CUSTOMER" << false << all << "" << QStringList{"CUSTOMER@M1", "CUSTOMER@M3"};
        QTest::newRow("table memo, lower-case term") << "main customer" << false << all << "" << QStringList{"CUSTOMER@M1"};
        QTest::newRow("table name, lower-case term") << "customer" << false << all << "" << QStringList{"CUSTOMER@M1", "CUSTOMER@M3"};
        QTest::newRow("two Chinese characters in a description") << "订单" << false << all << "" << QStringList{"ORDERS@M1"};
        // The term is in the descriptions of both CUSTOMER rows ("客户信息", "客户") and in the name
        // 客户表.
        QTest::newRow("Chinese in names and descriptions") << "客户" << false << all << ""
                                                            << QStringList{"CUSTOMER@M1", "CUSTOMER@M3", "客户表@M2"};
        QTest::newRow("surrounding blanks are dropped") << "  订单 " << false << all << "" << QStringList{"ORDERS@M1"};
        QTest::newRow("quote in the term") << "it's" << false << all << "" << QStringList{"BOOK@M2"};
        // A lone quote matches only "it's here".
        QTest::newRow("a lone quote") << "'" << false << all << "" << QStringList{"BOOK@M2"};
        // Used as a wildcard, `_` would also let "EX1" in RATEX100 match; read literally, only
        // RATE_100 holds "E_1".
        QTest::newRow("underscore is literal") << "E_1" << false << all << "" << QStringList{"RATE_100@M2"};
        // Used as a wildcard, "0%" would match any text containing 0, such as "1000 rate"; read
        // literally, only "100% rate" holds it.
        QTest::newRow("percent is literal") << "0%" << false << all << "" << QStringList{"RATE_100@M2"};
        QTest::newRow("no hits") << "NOSUCHTHING" << false << all << "" << QStringList{};
        // CUST_ID exists only as a column name, so a table search finds nothing.
        QTest::newRow("table search ignores columns") << "CUST_ID" << false << all << "" << QStringList{};

        // CUSTOMER@M1 has two matching columns (CUST_ID, CUST_NAME) but must appear once.
        QTest::newRow("column name, each table once") << "CUST" << true << all << ""
                                                       << QStringList{"CUSTOMER@M1", "ORDERS@M1", "CUSTOMER@M3"};
        // 编号 is in the descriptions of CUST_ID and ORDER_ID in M1, while M3's CUST_ID is described
        // only as "id".
        QTest::newRow("column description in Chinese") << "编号" << true << all << "" << QStringList{"CUSTOMER@M1", "ORDERS@M1"};
        QTest::newRow("column memo, lower-case term") << "customer key" << true << all << "" << QStringList{"CUSTOMER@M3"};
        QTest::newRow("column memo with a quote") << "author's" << true << all << "" << QStringList{"BOOK@M2"};
        QTest::newRow("column percent is literal") << "%" << true << all << "" << QStringList{"RATE_100@M2"};
        // "main customer" is in a table memo only, which a column search does not read.
        QTest::newRow("column search ignores table texts") << "main customer" << true << all << "" << QStringList{};

        QTest::newRow("project scope") << "CUSTOMER" << false << project << "1" << QStringList{"CUSTOMER@M1"};
        QTest::newRow("other project scope") << "CUST" << true << project << "2" << QStringList{"CUSTOMER@M3"};
        // Project 1 holds M1 and M2, so ABC_LOG@M3 from project 2 is left out.
        QTest::newRow("project scope covers all its models") << "ABC" << false << project << "1"
                                                              << QStringList{"ABC_LOG@M1", "XABCY@M2"};
        QTest::newRow("model scope") << "ABC" << false << model << "M3" << QStringList{"ABC_LOG@M3"};
        QTest::newRow("model scope, column search") << "编号" << true << model << "M3" << QStringList{};
        // An unknown project yields an empty list and no error, because findsTables checks the
        // error first.
        QTest::newRow("unknown project") << "CUSTOMER" << false << project << "9" << QStringList{};
    }
    void findsTables()
    {
        QFETCH(QString, text);
        QFETCH(bool, columns);
        QFETCH(int, scopeKind);
        QFETCH(QString, scopeId);
        QFETCH(QStringList, expected);

        const Result<QList<SearchRow>> found =
            runSearch(m_db, text, columns, SearchScope{SearchScope::Kind(scopeKind), scopeId});
        // Compared before the rows so that a failing query shows its message instead of a bare set
        // mismatch.
        QCOMPARE(found.error(), QString());
        const QList<SearchRow> rows = found.value_or({});
        QStringList names;
        for (const SearchRow &r : rows)
            names << r.tableName;
        // Only the table names must be in order, because the two CUSTOMER rows from M1 and M3 tie
        // and may come either way.
        QVERIFY2(std::is_sorted(names.begin(), names.end()), qPrintable(names.join(',')));
        QStringList got = keys(rows);
        // Both lists are sorted so they compare as sets, whatever order the search returns.
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void rowsNameTheirProjectAndModelFile()
    {
        // A default SearchScope must behave as All here, finding CUSTOMER in both M1 and M3.
        const QList<SearchRow> rows = runSearch(m_db, "CUSTOMER", false, {}).value_or({});
        QCOMPARE(rows.size(), 2);
        for (const SearchRow &r : rows) {
            // The two rows may come in either order, so each is checked by its model id.
            if (r.modelId == "M1") {
                QCOMPARE(r.tableDesc, QString("客户信息"));
                QCOMPARE(r.projectName, QString("项目甲"));
                QCOMPARE(r.modelFile, QString("a.pdm"));
            } else {
                QCOMPARE(r.modelId, QString("M3"));
                QCOMPARE(r.tableDesc, QString("客户"));
                QCOMPARE(r.projectName, QString("Other"));
                QCOMPARE(r.modelFile, QString("c.pdm"));
            }
        }
    }

    void blankTermFindsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("tab and line break") << "\t\r\n";
    }
    // Every blank term, including tab, CR and LF, gives empty results and no error in both modes,
    // and searchTerm trims it to an empty string.
    void blankTermFindsNothing()
    {
        QFETCH(QString, text);
        const Result<QList<SearchRow>> byTable = runSearch(m_db, text, false, {});
        const Result<QList<SearchRow>> byColumn = runSearch(m_db, text, true, {});
        QVERIFY(byTable.value_or({}).isEmpty());
        QVERIFY(byColumn.value_or({}).isEmpty());
        QCOMPARE(byTable.error() + byColumn.error(), QString());
        QCOMPARE(searchTerm(text), QString());
    }

    void catalogErrorIsReported()
    {
        const QString path = testenv::root() + QStringLiteral("/broken.mdb");
        // Uses a separate copy so that altering its schema leaves the shared fixture untouched.
        QVERIFY(QFile::copy(testenv::buildBinDir() + QStringLiteral("/db1.txt"), path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        {
            QSqlDatabase db = catalog::openConnectionTo(path, QStringLiteral("broken")).value_or(QSqlDatabase());
            QVERIFY(db.isOpen());
            // Column search reads FILED_MEMO, so after the rename the query fails and its error
            // must name that column.
            QVERIFY(testenv::execSql(db, "ALTER TABLE TABLE_FIELDS RENAME COLUMN FILED_MEMO TO OTHER_MEMO"));
            const Result<QList<SearchRow>> found = runSearch(db, "X", true, {});
            const QString error = found.error();
            QVERIFY(found.value_or({}).isEmpty());
            QVERIFY2(error.contains("FILED_MEMO"), qPrintable(error));
        }
        // The inner block has already destroyed db, so no handle to "broken" remains when it is
        // closed.
        catalog::closeConnection(QStringLiteral("broken"));
    }

    void gbByteLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("ASCII") << "AB" << 2;
        QTest::newRow("one Chinese character") << "客" << 2;
        QTest::newRow("mixed") << "A客" << 3;
        QTest::newRow("two Chinese characters") << "客户" << 4;
        // Four UTF-8 bytes that make one character outside the basic plane, a surrogate pair in
        // QString, still count as 2.
        QTest::newRow("character outside the basic plane") << QString::fromUtf8("\xF0\xA0\x80\x80") << 2;
    }
    void gbByteLength()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(::gbByteLength(text), bytes);
    }

    // The cases line up with gbByteLength: "AB" and "客" are two bytes and get nothing, while "ABC"
    // and "客户" are three and four bytes and get names.
    void suggestTables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // in any order
        QTest::newRow("two letters: none") << "AB" << QStringList{};
        // ABC_LOG exists in M1 and M3 but is suggested once, and XABCY shows that the term may sit
        // inside a name.
        QTest::newRow("three letters: every model, each name once") << "ABC" << QStringList{"ABC_LOG", "XABCY"};
        QTest::newRow("lower case") << "abc" << QStringList{"ABC_LOG", "XABCY"};
        QTest::newRow("one Chinese character: none") << "客" << QStringList{};
        QTest::newRow("two Chinese characters") << "客户" << QStringList{"客户表"};
        QTest::newRow("underscore is literal") << "E_1" << QStringList{"RATE_100"};
        // No table name holds a quote, so "'''" gets nothing despite being three bytes long.
        QTest::newRow("quote") << "'''" << QStringList{};
        QTest::newRow("no match") << "ZZZ" << QStringList{};
    }
    void suggestTables()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList got = ::suggestTables(m_db, text);
        got.sort();
        QCOMPARE(got, expected);
    }

    void locateRow_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");
        // Mixed-case captions: typed text finds upper-case captions whatever its case, but
        // upper-case typing does not find a lower-case caption.
        const QStringList list{"ABC", "ABD", "B", "ABCDEF", "abx", "客户表"};
        QTest::newRow("first of several") << list << "AB" << 0;
        QTest::newRow("typed in lower case") << list << "abd" << 1;
        // "ABC" is shorter than "ABCD" and is passed over, so the first caption holding the prefix
        // is "ABCDEF" at index 3.
        QTest::newRow("shorter captions are passed over") << list << "ABCD" << 3;
        QTest::newRow("caption case must match") << list << "ABX" << -1;
        QTest::newRow("no caption starts so") << list << "Z" << -1;
        QTest::newRow("Chinese prefix") << list << "客户" << 5;
        QTest::newRow("whole caption") << list << "B" << 2;
        // An empty prefix matches any caption, so the first row, index 0, is taken.
        QTest::newRow("empty text takes the first") << list << "" << 0;
        // With no captions there is no row, so -1 is returned.
        QTest::newRow("empty list") << QStringList{} << "A" << -1;
    }
    void locateRow()
    {
        QFETCH(QStringList, captions);
        QFETCH(QString, typed);
        QFETCH(int, row);
        QCOMPARE(::locateRow(captions, typed), row);
    }
};

TABULORIX_TEST_MAIN(TestSearch)
#include "test_search.moc"
