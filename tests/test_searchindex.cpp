// The search index gives exactly the tables a plain LIKE over the catalog
// gives, for every kind of term, on the corpus models, and stays so through
// re-reading, deleting, writes by other programs, an older catalog getting
// the index and compaction. On PostgreSQL the models written get their
// entries from the builder, and a search meanwhile scans them.
#include "testenv.h"

#include "app/Unit_app.h"
#include "browser/search.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "catalog/searchindex.h"
#include "catalog/searchindexddl.h"
#include "common/apppaths.h"
#include "common/prompter.h"
#include "import/importmessages.h"
#include "import/modelregister.h"
#include "import/pdmimport.h"

#include <QDirIterator>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

// "TABLE_NAME@PDM_ID" of each row, sorted: the rows as a multiset.
QStringList keys(const QList<SearchRow> &rows)
{
    QStringList out;
    for (const SearchRow &r : rows)
        out << r.tableName + QLatin1Char('@') + r.modelId;
    out.sort();
    return out;
}

// What a plain LIKE over the catalog finds, written out independently of the
// program's search: a table by its own texts (every table row), or a table
// having a column whose texts hold the term (table rows alike in every field
// once).
QStringList scanned(const QSqlDatabase &db, const QString &text, bool columns, const SearchScope &scope)
{
    const QString term = searchTerm(text);
    QString pattern = term;
    pattern.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("%"), QLatin1String("\\%")).replace(QLatin1String("_"), QLatin1String("\\_"));
    pattern = QLatin1Char('%') + pattern + QLatin1Char('%');
    // SQLite's LIKE ignores the case of A to Z only; PostgreSQL's is told to.
    const bool pg = testenv::catalogOnPostgres();
    if (pg)
        for (QChar &c : pattern)
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                c = QChar(c.unicode() + 32);
    const QString like = pg ? QStringLiteral(", 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') LIKE :p ESCAPE '\\'")
                            : QStringLiteral(" LIKE :p ESCAPE '\\'");
    const QString text_ = pg ? QStringLiteral("translate(") : QString();
    QString sql = columns
        ? QStringLiteral("SELECT DISTINCT A.PDM_ID, A.TABLE_NAME, A.TABLE_DESC, A.TABLE_MEMO FROM TABLE_INFO A WHERE EXISTS (SELECT 1 FROM "
                         "TABLE_FIELDS B WHERE B.PDM_ID=A.PDM_ID AND B.TABLE_NAME=A.TABLE_NAME AND (%2B.FIELD_NAME%1 OR %2B.FILED_DESC%1 OR "
                         "%2B.FILED_MEMO%1))").arg(like, text_)
        : QStringLiteral("SELECT A.PDM_ID, A.TABLE_NAME FROM TABLE_INFO A WHERE (%2A.TABLE_NAME%1 OR %2A.TABLE_DESC%1 OR %2A.TABLE_MEMO%1)")
              .arg(like, text_);
    if (scope.kind == SearchScope::Model)
        sql += QStringLiteral(" AND A.PDM_ID=:s");
    else if (scope.kind == SearchScope::Project)
        sql += QStringLiteral(" AND A.PDM_ID IN (SELECT PDM_ID FROM PDM_INFO WHERE PROJECT_ID=:s)");
    QSqlQuery q(db);
    q.prepare(sql);
    q.bindValue(QStringLiteral(":p"), pattern);
    if (scope.kind != SearchScope::All)
        q.bindValue(QStringLiteral(":s"), scope.id);
    QStringList out;
    if (!q.exec())
        return {QStringLiteral("scan failed: ") + q.lastError().text()};
    while (q.next())
        out << q.value(1).toString() + QLatin1Char('@') + q.value(0).toString();
    out.sort();
    return out;
}

// Terms of every kind; a term of one or two characters goes to the scan, the
// others through the index.
const QStringList kTerms = {
    // ASCII, and letter case ignored
    "user", "USER", "UsEr_Id", "name", "create_time", "TIME", "sys", "id", "a", "D", "xyzzy_nothing",
    // % and _ match only themselves
    "%", "10%", "%s", "_id", "_", "e_t", "__",
    // quotes and backslashes
    "'", "\"", "it's", "\"id\"", "\\",
    // Chinese, one to four characters
    "用", "户", "用户", "名称", "用户名", "编号", "创建时间", "时间", "主键", "不存在的词",
    // letters outside ASCII keep their case in LIKE
    "É", "é",
    // blanks inside a term
    "id ", " 的",
};

struct Scope {
    const char *name;
    SearchScope scope;
};

// Runs statements in a transaction that is rolled back afterwards, with what
// to do in between.
bool rolledBack(const QSqlDatabase &db, const QStringList &statements, const std::function<void()> &between)
{
    // SQLite begins a transaction with a savepoint; PostgreSQL needs one begun.
    const bool pg = testenv::catalogOnPostgres();
    if (!QSqlQuery(db).exec(pg ? "BEGIN" : "SAVEPOINT probe"))
        return false;
    for (const QString &sql : statements)
        if (!QSqlQuery(db).exec(sql))
            return false;
    between();
    return QSqlQuery(db).exec(pg ? "ROLLBACK" : "ROLLBACK TO probe") && (pg || QSqlQuery(db).exec("RELEASE probe"));
}

} // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    QStringList m_files;
    QStringList m_models;

    ImportResult import(const QString &path, const QString &modelId = QString())
    {
        ImportRequest req;
        req.projectId = "1";
        req.path = path;
        req.modelId = modelId;
        req.lookupFn = [](const QString &p) { return confirmReread(lookupModelForImport(catalog::db(), p, "1"), p); };
        return writepdminfo(catalog::db(), req);
    }

    // Every term, both kinds of search, every scope: the program's search and
    // the plain scan agree. Names the first disagreement.
    QString disagreement(const QSqlDatabase &db, const QStringList &extraTerms = {})
    {
        QList<Scope> scopes{{"all", SearchScope{}}, {"project", SearchScope{SearchScope::Project, "1"}}};
        if (!m_models.isEmpty())
            scopes.append({"model", SearchScope{SearchScope::Model, m_models.first()}});
        int hits = 0;
        for (const QString &term : kTerms + extraTerms) {
            for (const bool columns : {false, true}) {
                for (const Scope &s : std::as_const(scopes)) {
                    const Result<QList<SearchRow>> found = runSearch(db, term, columns, s.scope);
                    if (!found)
                        return QStringLiteral("'%1': %2").arg(term, found.error());
                    const QStringList got = keys(*found), want = scanned(db, term, columns, s.scope);
                    if (got != want)
                        return QStringLiteral("'%1' (%2, %3): %4 found, %5 by the scan; first of each: %6 / %7")
                            .arg(term, columns ? "columns" : "tables", s.name)
                            .arg(got.size())
                            .arg(want.size())
                            .arg(got.value(0), want.value(0));
                    hits += int(got.size());
                }
            }
        }
        // The table of terms must find something, or it shows nothing.
        return hits > 0 ? QString() : QStringLiteral("no term found anything");
    }

    QString spanningTerm()
    {
        // The end of a column's name and the start of its description: LIKE
        // looks at one text at a time, so a term across the two finds that
        // column only where one of its texts holds the whole term.
        QSqlQuery q(catalog::db());
        q.exec("SELECT FIELD_NAME, FILED_DESC FROM TABLE_FIELDS WHERE length(FIELD_NAME) > 3 AND length(FILED_DESC) > 3 LIMIT 1");
        return q.next() ? q.value(0).toString().right(2) + q.value(1).toString().left(2) : QString("x用");
    }

private slots:
    void initTestCase()
    {
        const QString dir = qEnvironmentVariable("TABULORIX_TEST_CORPUS") + "/pdm";
        QDirIterator it(dir, {"*.pdm", "*.PDM"}, QDir::Files);
        while (it.hasNext())
            m_files << it.next();
        m_files.sort();
        if (m_files.isEmpty())
            QSKIP("the corpus of model files is not beside this checkout");
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        QVERIFY(QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'corpus')"));
        setPrompter(&m_prompts);
        for (const QString &f : std::as_const(m_files)) {
            const ImportResult r = import(f);
            if (r.ok)
                m_models << r.modelId;
        }
        QVERIFY(m_models.size() > 10);
    }
    void cleanupTestCase()
    {
        setPrompter(nullptr);
        catalog::closeCatalog();
    }

    void importedModelsAreIndexed()
    {
        QSqlDatabase db = catalog::db();
        QVERIFY(catalog::hasSearchIndex(db));
        if (testenv::catalogOnPostgres()) {
            // The import leaves the entries to the builder; a search scans the models meanwhile.
            QStringList withRows;
            QSqlQuery rows(db);
            QVERIFY(rows.exec("SELECT PDM_ID FROM TABLE_INFO UNION SELECT PDM_ID FROM TABLE_FIELDS ORDER BY 1"));
            while (rows.next())
                withRows << rows.value(0).toString();
            QVERIFY(withRows.size() > 10);
            QCOMPARE(catalog::unindexedModels(db), withRows);
            const QString d = disagreement(db);
            QVERIFY2(d.isEmpty(), qPrintable("before the builder: " + d));
            QVERIFY(catalog::buildSearchIndex(db));
        }
        QCOMPARE(catalog::unindexedModels(db), QStringList());
        QSqlQuery q(db);
        QVERIFY(q.exec(testenv::catalogOnPostgres() ? "SELECT count(*) FROM search_texts WHERE t LIKE '%use%'"
                                                    : "SELECT count(*) FROM SEARCH_COLUMNS WHERE SEARCH_COLUMNS MATCH '\"use\" *'")
                && q.next());
        QVERIFY(q.value(0).toInt() > 0);
    }

    void indexFindsWhatTheScanFinds()
    {
        const QString d = disagreement(catalog::db(), {spanningTerm()});
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    void keptExactThroughChanges()
    {
        QSqlDatabase db = catalog::db();
        // Read again: the model's rows are replaced, and so are their entries
        // (on PostgreSQL by the builder).
        QVERIFY(import(m_files.first(), m_models.first()).ok);
        QString d = disagreement(db);
        QVERIFY2(d.isEmpty(), qPrintable("after reading a model again: " + d));
        if (testenv::catalogOnPostgres()) {
            QCOMPARE(catalog::unindexedModels(db), QStringList{m_models.first()});
            QVERIFY(catalog::buildSearchIndex(db));
        }
        QCOMPARE(catalog::unindexedModels(db), QStringList());
        d = disagreement(db);
        QVERIFY2(d.isEmpty(), qPrintable("after its entries are written again: " + d));

        // Deleted: its entries go with its rows.
        QVERIFY(catalog::ModelRepository(db).remove(m_models.takeLast()));
        QCOMPARE(catalog::unindexedModels(db), QStringList()); // the others keep theirs
        d = disagreement(db);
        QVERIFY2(d.isEmpty(), qPrintable("after deleting a model: " + d));

        // Written by another program: a new column, a changed description, a
        // deleted column and a new table, none of them given entries.
        const QString model = m_models.at(1);
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC) "
                                     "SELECT PDM_ID, TABLE_NAME, 'QQQ_ADDED_COL', '新加的列' FROM TABLE_INFO WHERE PDM_ID=? LIMIT 1",
                                 {model}));
        QVERIFY(testenv::execSql(db, "UPDATE TABLE_FIELDS SET FILED_DESC='改过的说明' WHERE rowid=(SELECT min(rowid) FROM "
                                     "TABLE_FIELDS WHERE PDM_ID=?)", {model}));
        QVERIFY(testenv::execSql(db, "DELETE FROM TABLE_FIELDS WHERE rowid=(SELECT max(rowid) FROM TABLE_FIELDS WHERE PDM_ID=?)",
                                 {m_models.at(2)}));
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES (?, 'QQQ_ADDED_TABLE', '新加的表')",
                                 {m_models.at(3)}));
        // Table rows of no model, or of a model with an empty id.
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES (NULL, 'QQQ_ADDED_ORPHAN', NULL), "
                                     "('', 'QQQ_ADDED_EMPTY_ID', NULL)"));
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME) VALUES ('', 'QQQ_ADDED_EMPTY_ID', 'QQQ_COL')"));
        QStringList waiting{model, m_models.at(2), m_models.at(3), QString("")};
        if (testenv::catalogOnPostgres()) {
            // There the triggers know no better than that some model changed: every one waits.
            waiting.clear();
            QSqlQuery rows(db);
            QVERIFY(rows.exec("SELECT PDM_ID FROM TABLE_INFO UNION SELECT PDM_ID FROM TABLE_FIELDS"));
            while (rows.next())
                if (!rows.value(0).isNull())
                    waiting << rows.value(0).toString();
        }
        waiting.sort();
        QCOMPARE(catalog::unindexedModels(db), waiting);
        const QStringList newTerms{"QQQ_ADDED", "新加的", "改过的说明", "QQQ_COL"};
        d = disagreement(db, newTerms);
        QVERIFY2(d.isEmpty(), qPrintable("while models wait for their entries: " + d));
        QVERIFY(!runSearch(db, "qqq_added_col", true, {}).value_or({}).isEmpty());
        QVERIFY(!runSearch(db, "改过的说明", true, {}).value_or({}).isEmpty());
        QCOMPARE(keys(runSearch(db, "qqq_added_o", false, {}).value_or({})), QStringList{"QQQ_ADDED_ORPHAN@"});

        QList<QPair<int, int>> steps;
        QVERIFY(catalog::buildSearchIndex(db, [&](int done, int total) { steps.append({done, total}); }));
        QCOMPARE(steps.last(), qMakePair(int(waiting.size()), int(waiting.size())));
        QCOMPARE(catalog::unindexedModels(db), QStringList());
        d = disagreement(db, newTerms);
        QVERIFY2(d.isEmpty(), qPrintable("after indexing them: " + d));

        // Compacted: the entries still point at their rows.
        if (testenv::catalogOnPostgres())
            return; // a catalog in PostgreSQL is not compacted
        catalog::closeCatalog();
        QVERIFY(compactCatalog(apppaths::catalogPath()));
        QVERIFY(catalog::openCatalog());
        d = disagreement(catalog::db(), newTerms);
        QVERIFY2(d.isEmpty(), qPrintable("after compaction: " + d));
    }

    void olderCatalogGetsTheIndex()
    {
        // The catalog as a version without the index left it.
        QSqlDatabase db = catalog::db();
        const bool pg = testenv::catalogOnPostgres();
        if (pg) {
            QVERIFY(QSqlQuery(db).exec("DROP TABLE search_models, search_texts, search_tables"));
            QVERIFY(QSqlQuery(db).exec("DROP FUNCTION search_models_off() CASCADE"));
        } else {
            for (const char *t : catalog::searchddl::kTriggers)
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TRIGGER %1").arg(t)));
            for (const char *t : catalog::searchddl::kTables)
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE %1").arg(t)));
        }
        QVERIFY(!catalog::hasSearchIndex(db));
        QVERIFY(disagreement(db).isEmpty()); // the scan alone

        // On PostgreSQL the index is made when the catalog is opened.
        if (pg) {
            catalog::closeCatalog();
            QVERIFY(catalog::openCatalog());
            db = catalog::db();
        }
        QVERIFY(upgradeSchema(db).complete);
        QVERIFY(catalog::hasSearchIndex(db));
        QSqlQuery withRows(db);
        QVERIFY(withRows.exec("SELECT count(*) FROM (SELECT PDM_ID FROM TABLE_INFO UNION SELECT PDM_ID FROM TABLE_FIELDS) AS m "
                              "WHERE PDM_ID IS NOT NULL"));
        QVERIFY(withRows.next());
        const int models = withRows.value(0).toInt();
        QVERIFY(models > 10);
        QCOMPARE(catalog::unindexedModels(db).size(), models);
        QString d = disagreement(db);
        QVERIFY2(d.isEmpty(), qPrintable("before the models are indexed: " + d));

        // Indexed model by model; a search between two models is right too.
        std::atomic_bool stop{false};
        QVERIFY(catalog::buildSearchIndex(db, [&](int done, int) { stop = done == 2; }, &stop));
        QCOMPARE(catalog::unindexedModels(db).size(), models - 2);
        d = disagreement(db);
        QVERIFY2(d.isEmpty(), qPrintable("halfway: " + d));
        QVERIFY(catalog::buildSearchIndex(db));
        QCOMPARE(catalog::unindexedModels(db), QStringList());
        d = disagreement(db);
        QVERIFY2(d.isEmpty(), qPrintable("indexed: " + d));
    }

    // Rows written by another program with texts the import never gives
    // (bytes that are not UTF-8, a text starting with NUL), then indexed by
    // the builder: the index finds what the scan finds.
    void oddTextsWrittenElsewhere_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("columns");
        QTest::newRow("not UTF-8 before the term")
            << "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('PROBE_A','PROBE_BAD', CAST(X'F06162637A7A78' AS TEXT))"
            << "bczz" << false;
        QTest::newRow("table name starting with NUL")
            << "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('PROBE_A', char(0)||'PROBE_NUL', 'nulfinder')"
            << "nulfinder" << false;
        QTest::newRow("first column name starting with NUL")
            << "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME) VALUES ('PROBE_A','PROBE_NULCOL');"
               "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC) VALUES ('PROBE_A','PROBE_NULCOL', char(0)||'c', 'colnulfinder')"
            << "colnulfinder" << true;
        QTest::newRow("two characters outside the BMP at a text's end")
            << "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('PROBE_A','PROBE_ASTRAL', 'x😀😀')"
            << "😀😀" << false;
    }
    void oddTextsWrittenElsewhere()
    {
        QFETCH(QString, setup);
        QFETCH(QString, term);
        QFETCH(bool, columns);
        if (testenv::catalogOnPostgres() && (setup.contains("X'") || setup.contains("char(0)")))
            QSKIP("PostgreSQL keeps no text that is not UTF-8 or that holds NUL");
        QSqlDatabase db = catalog::db();
        QVERIFY(testenv::execSql(db, "INSERT INTO PDM_INFO (PDM_ID, PROJECT_ID) VALUES ('PROBE_A', 1) ON CONFLICT DO NOTHING"));
        for (const QString &sql : setup.split(';'))
            QVERIFY2(testenv::execSql(db, sql), qPrintable(sql));
        QVERIFY(catalog::buildSearchIndex(db));
        QCOMPARE(catalog::unindexedModels(db), QStringList());
        const QStringList want = scanned(db, term, columns, {});
        QVERIFY(!want.isEmpty());
        QCOMPARE(keys(runSearch(db, term, columns, {}).value_or({})), want);
    }

    // The index and the program's own scan (the index taken away for one
    // search) give the same rows, every field, in the same order.
    void indexAndScanAgreeRowForRow_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("columns");
        for (const char *t : {"probe_case", "user", "_id", "用户", "time"})
            for (const bool c : {false, true})
                QTest::newRow(qPrintable(QString("%1 %2").arg(t, c ? "columns" : "tables"))) << QString(t) << c;
    }
    void indexAndScanAgreeRowForRow()
    {
        QFETCH(QString, term);
        QFETCH(bool, columns);
        QSqlDatabase db = catalog::db();
        // Same-named tables in two models written in the opposite order of
        // their ids, and twins whose names differ in letter case only.
        QVERIFY(testenv::execSql(db, "INSERT INTO PDM_INFO (PDM_ID, PROJECT_ID) VALUES ('PROBE_B', 1), ('PROBE_C', 1) ON CONFLICT DO NOTHING"));
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT count(*) FROM TABLE_INFO WHERE PDM_ID='PROBE_C'") && q.next());
        if (q.value(0).toInt() == 0) {
            q.finish();
            for (const char *sql : {"INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES ('PROBE_C','PROBE_CASE','c'),"
                                    "('PROBE_B','PROBE_CASE','b'), ('PROBE_C','probe_case','d'), ('PROBE_C','PROBE_CASE','c')",
                                    "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME) VALUES ('PROBE_C','PROBE_CASE','PROBE_CASE_COL'),"
                                    "('PROBE_B','PROBE_CASE','PROBE_CASE_COL'), ('PROBE_C','probe_case','PROBE_CASE_COL')"})
                QVERIFY(testenv::execSql(db, sql));
            QVERIFY(catalog::buildSearchIndex(db));
        }
        const auto flat = [](const QList<SearchRow> &rows) {
            QStringList out;
            for (const SearchRow &r : rows)
                out << QStringList{r.tableName, r.tableDesc, r.projectName, r.modelFile, r.modelId}.join('|');
            return out;
        };
        const QStringList indexed = flat(runSearch(db, term, columns, {}).value_or({}));
        QStringList viaScan;
        bool withoutIndex = false;
        QVERIFY(rolledBack(db,
                           {testenv::catalogOnPostgres() ? "DROP TRIGGER search_off ON table_info" : "DROP TRIGGER SEARCH_TABLES_INSERT"},
                           [&] {
                               withoutIndex = !catalog::hasSearchIndex(db);
                               viaScan = flat(runSearch(db, term, columns, {}).value_or({}));
                           }));
        QVERIFY(withoutIndex);
        QVERIFY(catalog::hasSearchIndex(db));
        QVERIFY(!viaScan.isEmpty());
        QCOMPARE(indexed, viaScan);
    }

    void projectDeleteTakesTheEntries()
    {
        QSqlDatabase db = catalog::db();
        QVERIFY(catalog::ProjectRepository(db).remove("1"));
        QSqlQuery q(db);
        // No document of the deleted models is left, and none of them is on the
        // list (the table written with an empty model id above stays).
        QVERIFY(q.exec(testenv::catalogOnPostgres()
                           ? "SELECT (SELECT count(*) FROM search_texts WHERE pdm_id<>'') + (SELECT count(*) FROM search_tables "
                             "WHERE pdm_id<>'') + (SELECT count(*) FROM search_models WHERE pdm_id<>'')"
                           : "SELECT (SELECT count(*) FROM SEARCH_DOCS WHERE PDM_ID<>'') + (SELECT count(*) FROM SEARCH_MODELS "
                             "WHERE PDM_ID<>'')")
                && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QVERIFY(q.exec("SELECT count(*) FROM TABLE_FIELDS WHERE FIELD_NAME LIKE '%use%' OR FILED_DESC LIKE '%use%' OR FILED_MEMO LIKE '%use%'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        m_models.clear();
        QVERIFY(runSearch(db, "user", true, {}).value_or({}).isEmpty());
    }
};

TABULORIX_TEST_MAIN(TestSearchIndex)
#include "test_searchindex.moc"
