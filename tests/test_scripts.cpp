/*
 * Checks the script generators against a small catalog that initTestCase builds: createTableSql on
 * one table, createTablesScript and commentScript over lists of tables with a callback that
 * answers name prompts, and pdmDbType, preselectedDialect, applyDialectRules and saveScript. The
 * catalog is a fresh copy of db1.txt, upgraded and then filled with TABLE_FIELDS rows. Every test
 * reads it through a new CatalogReader on the shared m_db connection. Most tests are data-driven:
 * each _data slot lists the whole expected script line by line, so spacing, commas, empty lines
 * and quoting are compared exactly. Where a name must be answered, a lambda records the names
 * asked.
 */
#include "testenv.h"

#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/prompter.h"
#include "scripts/scriptgen.h"

#include <QSqlQuery>
#include <QSqlError>

// Registers CreateTableOptions as a QVariant type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(CreateTableOptions)

namespace {
// A column line: two blanks, the name padded to 19 columns, a blank and the rest.
QString col(const QString &name, const QString &rest)
{
    // leftJustified pads but does not cut, so a name of 19 or more characters is followed only by
    // the single blank; col("AB", "INT") gives two blanks, AB, 17 pad blanks, one blank and INT.
    return QStringLiteral("  ") + name.leftJustified(19, QLatin1Char(' ')) + QStringLiteral(" ") + rest;
}

// Sets both comment flags to the same value; storage and every other field keep the defaults of
// CreateTableOptions.
CreateTableOptions opts(const QString &dialect, bool drop, bool comments)
{
    CreateTableOptions o;
    o.dialect = dialect;
    o.drop = drop;
    o.tableComments = comments;
    o.columnComments = comments;
    return o;
}

// A table code holding blanks, parentheses, semicolons and a comment marker, used to see how each
// dialect quotes a code that is not a plain identifier.
const QString kEvil = QStringLiteral("T_A (X INT); DROP TABLE CUSTOMERS; --");

// The storage clause the generator writes when storage is on, the tablespace is USERS and every
// other storage field keeps its default, as the "storage clause with the default values" row uses
// it.
const QStringList kStorageDefault = {
    "tablespace USERS", "  pctfree 10", "  pctused 0", "  initrans 1", "  maxtrans 255", "  storage", "  (",
    "    initial 64K", "    next 56K", "    minextents 1", "    maxextents unlimited", "    pctincrease 0", "  )"};
} // namespace

// Script generators against a small catalog: CREATE TABLE scripts in each
// dialect and option, and Oracle comment scripts.
class TestScripts : public QObject {
    Q_OBJECT
    QSqlDatabase m_db;
    // Lives as long as the test object; it is installed in initTestCase and removed again in
    // cleanupTestCase.
    ScriptedPrompter m_prompts;

    // The table's columns in their order in the model, as the scripts take them.
    QList<ColumnInfo> columnsInOrder(const QString &modelId, const QString &tableName) const
    {
        // A new reader is built on each call, so nothing read is kept between calls.
        return catalog::CatalogReader(m_db).tables.columns(modelId, tableName, catalog::TableRepository::InOrder);
    }

    // Binds the values to the positional placeholders in list order. A failed statement only logs
    // the SQL and the driver's error, so a bad seed row shows up later as a mismatch in a
    // comparison, not as a failure here.
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(m_db);
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            qWarning() << sql << q.lastError().text();
    }
    // Adds one TABLE_FIELDS row. CAN_NULL and IS_PKEY are passed as strings so the data can hold
    // "1", "0" or an empty value exactly as the generator reads them.
    void column(const QString &model, const QString &table, int order, const QString &name, const QString &desc,
                const QString &type, const QString &canNull, const QString &pkey)
    {
        exec("INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_ORDER, FIELD_NAME, FILED_DESC, DATA_TYPE, CAN_NULL, "
             "IS_PKEY) VALUES (?,?,?,?,?,?,?,?)",
             {model, table, order, name, desc, type, canNull, pkey});
    }

private slots:
    // Runs once before every test slot and builds the only catalog they read; later tests change
    // none of its rows apart from the PDM_INFO row with PDM_ID 'TYPED'.
    void initTestCase()
    {
        setPrompter(&m_prompts); // the schema upgrade tells the user about new tables
        const QString path = testenv::root() + "/scripts.mdb";
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is
        // removed first.
        QFile::remove(path);
        QVERIFY(QFile::copy(testenv::buildBinDir() + "/db1.txt", path));
        // QFile::copy carries the source's permissions over; owner read and write are set so the
        // upgrade and the inserts can write to the copy.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const Result<QSqlDatabase> opened = catalog::openConnectionTo(path, "scripts");
        // On failure the Result holds no connection, so value_or leaves an invalid QSqlDatabase
        // and QVERIFY2 prints the opener's error text.
        m_db = opened.value_or(QSqlDatabase());
        QVERIFY2(m_db.isOpen(), qPrintable(opened.error()));
        // The test stops here unless the upgrade reports itself complete, so no rows go into a
        // partly upgraded catalog.
        QVERIFY(upgradeSchema(m_db).complete);

        // Inserted out of order: the scripts follow FIELD_ORDER.
        column("M1", "T1", 2, "NAME", QStringLiteral("名称"), "VARCHAR2(50)", "0", "0");
        // CAN_NULL "1" and IS_PKEY "1": the expected ID line carries NOT NULL, and the key
        // constraint names ID.
        column("M1", "T1", 1, "ID", QStringLiteral("编号"), "NUMBER(10)", "1", "1");
        // K2 has two key columns, A and B, with B inserted after C; the key list must still come
        // out as A,B.
        column("M1", "K2", 1, "A", "a", "INT", "1", "1");
        column("M1", "K2", 3, "C", "c", "INT", "0", "0");
        column("M1", "K2", 2, "B", "b", "INT", "1", "1");
        // NOKEY has no key column, so no constraint line follows its columns and the last one
        // loses its comma.
        column("M1", "NOKEY", 1, "X", "", "INT", "0", "0");
        column("M1", "NOKEY", 2, "Y", "", "VARCHAR2(5)", "0", "0");
        // A 25-character name, longer than the 19-column pad, next to a 2-character one.
        column("M1", "PAD", 1, "ABCDEFGHIJKLMNOPQRSTUVWXY", "", "INT", "0", "0");
        column("M1", "PAD", 2, "AB", "", "INT", "0", "0");
        // CAN_NULL "1", empty and "0" on three columns; only "0" leaves NOT NULL out.
        column("M1", "NULLS", 1, "N1", "", "INT", "1", "0");
        column("M1", "NULLS", 2, "NE", "", "INT", "", "0");
        column("M1", "NULLS", 3, "N0", "", "INT", "0", "0");
        // The column description holds an apostrophe, which comment statements must double.
        column("M1", "Q", 1, "QC", "it's", "INT", "0", "0");
        // yearNamePrompt answers ORDERS_YYYY with ORDERS_2009, whose own column is WRONG; a script
        // listing ORDER_NO therefore shows that the columns still come from ORDERS_YYYY.
        column("M1", "ORDERS_YYYY", 1, "ORDER_NO", "no", "INT", "0", "1");
        column("M1", "ORDERS_2009", 1, "WRONG", "", "INT", "0", "0");
        // Small letters: the name prompt must match yyyymm as well.
        column("M1", "sales_yyyymm", 1, "AMOUNT", "amount", "INT", "0", "0");
        // Codes that are not plain identifiers: a statement hidden in a code, quotes of each dialect.
        column("M1", kEvil, 1, "X\"Y", "", "INT", "1", "1");
        // The column names hold a double quote, a closing bracket and a back quote, each the quote
        // character of one dialect.
        column("M1", kEvil, 2, "B]`C", "", "INT", "0", "0");
        // Letters of another script together with a digit, '_', '$' and '#': a code that no
        // dialect quotes.
        column("M1", QStringLiteral("客户_1$#"), 1, QStringLiteral("名称"), "", "INT", "0", "0");
    }
    // Drops the test's handle to the "scripts" connection before closeConnection, so no
    // QSqlDatabase copy of it is left open; the prompter is cleared because m_prompts is destroyed
    // with this object.
    void cleanupTestCase()
    {
        m_db = QSqlDatabase();
        catalog::closeConnection("scripts");
        setPrompter(nullptr);
    }

    // Each row gives a table code, its description, the options and the complete expected line
    // list; the columns come from the catalog. Every script here ends in ";" or "GO" followed by
    // two empty lines, and any comments come after those.
    void createTableLines_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<CreateTableOptions>("options");
        QTest::addColumn<QStringList>("expected");

        // Columns written NOT NULL end in "NOT NULL ,", with a blank before the comma.
        const QString idLine = col("ID", "NUMBER(10) NOT NULL ,");
        const QString nameLine = col("NAME", "VARCHAR2(50),");
        // Oracle: DROP with CASCADE CONSTRAINTS, two blanks before the opening parenthesis, a key
        // constraint named PK_ plus the code, then after the two empty lines one COMMENT ON TABLE
        // and one COMMENT ON COLUMN per column in FIELD_ORDER.
        QTest::newRow("oracle drop, table and column comments")
            << "T1" << QStringLiteral("订单表") << opts("ORACLE", true, true)
            << QStringList{"DROP TABLE T1 CASCADE CONSTRAINTS;", "CREATE TABLE T1  (", idLine, nameLine,
                           "  CONSTRAINT PK_T1 PRIMARY KEY (ID)", ")", ";", "", "",
                           QStringLiteral("COMMENT ON TABLE T1 IS '订单表';"), QStringLiteral("COMMENT ON COLUMN T1.ID IS '编号';"),
                           QStringLiteral("COMMENT ON COLUMN T1.NAME IS '名称';")};
        {
            // The dialect matches regardless of case here: "oracle" still gets the Oracle key and
            // the table comment.
            CreateTableOptions o = opts("oracle", false, true);
            o.columnComments = false;
            QTest::newRow("oracle in small letters, table comment only")
                << "T1" << "d" << o
                << QStringList{"CREATE TABLE T1  (", idLine, nameLine, "  CONSTRAINT PK_T1 PRIMARY KEY (ID)", ")", ";",
                               "", "", "COMMENT ON TABLE T1 IS 'd';"};
        }
        // Key columns are joined by a comma with no blank, giving "(A,B)".
        QTest::newRow("two key columns joined without blank")
            << "K2" << "" << opts("ORACLE", false, false)
            << QStringList{"CREATE TABLE K2  (", col("A", "INT NOT NULL ,"), col("B", "INT NOT NULL ,"), col("C", "INT,"),
                           "  CONSTRAINT PK_K2 PRIMARY KEY (A,B)", ")", ";", "", ""};
        // Every column line but the last gets a comma when no constraint line follows.
        QTest::newRow("no key: last column loses its comma")
            << "NOKEY" << "" << opts("ORACLE", false, false)
            << QStringList{"CREATE TABLE NOKEY  (", col("X", "INT,"), col("Y", "VARCHAR2(5)"), ")", ";", "", ""};
        // NOTHING has no TABLE_FIELDS rows: the head has no "(" and ends in two blanks, yet the
        // ")" and ";" lines stay.
        QTest::newRow("no columns: the head loses its parenthesis")
            << "NOTHING" << "" << opts("ORACLE", false, false)
            << QStringList{"CREATE TABLE NOTHING  ", ")", ";", "", ""};
        // MYSQL without drop: the 25-character name is followed by one blank, while "AB" gets 17
        // pad blanks plus the separating blank, 18 in all.
        QTest::newRow("25-character name one blank, 2-character name 18 blanks")
            << "PAD" << "" << opts("MYSQL", false, false)
            << QStringList{"CREATE TABLE PAD  (", "  ABCDEFGHIJKLMNOPQRSTUVWXY INT,", "  AB" + QString(18, ' ') + "INT",
                           ")", ";", "", ""};
        // NE has an empty CAN_NULL and is written NOT NULL like N1; N0 is the last column, so it
        // gets neither NOT NULL nor a comma.
        QTest::newRow("NOT NULL for 1 and empty, not for 0")
            << "NULLS" << "" << opts("MYSQL", false, false)
            << QStringList{"CREATE TABLE NULLS  (", col("N1", "INT NOT NULL ,"), col("NE", "INT NOT NULL ,"),
                           col("N0", "INT"), ")", ";", "", ""};
        // MYSQL drops with IF EXISTS, gives the key no constraint name, and writes no comments
        // although both comment flags are set.
        QTest::newRow("mysql: drop and key, never comments")
            << "T1" << "d" << opts("MYSQL", true, true)
            << QStringList{"DROP TABLE IF EXISTS T1;", "CREATE TABLE T1  (", idLine, nameLine, "  PRIMARY KEY (ID)", ")",
                           ";", "", ""};
        // SQL Server: a SYSOBJECTS lookup guards the drop, batches end in GO, and the key is
        // NONCLUSTERED. The table comment goes through a variable named @Cmt plus the code, set
        // from user_name(). Each column comment is followed by GO and an empty line.
        QTest::newRow("sql server: drop block, key, GO and comment blocks")
            << "T1" << QStringLiteral("订单表") << opts("MICROSOFT SQL SERVER", true, true)
            << QStringList{"IF EXISTS (SELECT 1",
                           "            FROM  SYSOBJECTS",
                           "           WHERE  ID = OBJECT_ID('T1')",
                           "            AND   TYPE = 'U')",
                           "   DROP TABLE T1",
                           "GO",
                           "CREATE TABLE T1  (",
                           idLine,
                           nameLine,
                           "  CONSTRAINT PK_T1 PRIMARY KEY NONCLUSTERED(ID)",
                           ")",
                           "GO",
                           "",
                           "",
                           "declare @CmtT1 varchar(128)",
                           "select @CmtT1 = user_name()",
                           "execute sp_addextendedproperty 'MS_Description',",
                           QStringLiteral("'订单表',"),
                           "'user', @CmtT1, 'table', 'T1'",
                           "GO",
                           "execute sp_addextendedproperty 'MS_Description',",
                           QStringLiteral("'编号',"),
                           " 'user', '', 'table', 'T1', 'column', 'ID'",
                           "GO",
                           "",
                           "execute sp_addextendedproperty 'MS_Description',",
                           QStringLiteral("'名称',"),
                           " 'user', '', 'table', 'T1', 'column', 'NAME'",
                           "GO",
                           ""};
        {
            // Only column comments are on: each empty description gives an empty literal, and no
            // table comment block appears although the description is "d".
            CreateTableOptions o = opts("MICROSOFT SQL SERVER", false, false);
            o.columnComments = true;
            QTest::newRow("sql server: column comments only")
                << "NOKEY" << "d" << o
                << QStringList{"CREATE TABLE NOKEY  (", col("X", "INT,"), col("Y", "VARCHAR2(5)"), ")", "GO", "", "",
                               "execute sp_addextendedproperty 'MS_Description',", "'',",
                               " 'user', '', 'table', 'NOKEY', 'column', 'X'", "GO", "",
                               "execute sp_addextendedproperty 'MS_Description',", "'',",
                               " 'user', '', 'table', 'NOKEY', 'column', 'Y'", "GO", ""};
        }
        // An empty dialect gives a DROP without CASCADE CONSTRAINTS and the Oracle-style named
        // key, and no comments although both flags are set.
        QTest::newRow("no dialect: plain drop, oracle key, no comments")
            << "T1" << "d" << opts("", true, true)
            << QStringList{"DROP TABLE T1;", "CREATE TABLE T1  (", idLine, nameLine, "  CONSTRAINT PK_T1 PRIMARY KEY (ID)",
                           ")", ";", "", ""};
        {
            // With storage on, the clause sits between the ")" line and the ";" line.
            CreateTableOptions o = opts("ORACLE", false, false);
            o.storage = true;
            o.tablespace = "USERS";
            QTest::newRow("storage clause with the default values")
                << "NOKEY" << "" << o
                << (QStringList{"CREATE TABLE NOKEY  (", col("X", "INT,"), col("Y", "VARCHAR2(5)"), ")"} + kStorageDefault
                    + QStringList{";", "", ""});
        }
        {
            // Every storage field is set here. With unit Bytes the initial size is written bare
            // (65536); with MB the number gets an "M" (2 becomes "2M"); with unlimited off the
            // maxextents number is written.
            CreateTableOptions o = opts("ORACLE", false, false);
            o.storage = true;
            o.tablespace = "TS";
            o.initial = "65536";
            o.initialUnit = "Bytes";
            o.next = "2";
            o.nextUnit = "MB";
            o.pctfree = "5";
            o.pctused = "40";
            o.initrans = "2";
            o.maxtrans = "100";
            o.minextents = "3";
            o.unlimited = false;
            o.maxextents = "50";
            o.pctincrease = "7";
            QTest::newRow("storage clause: Bytes bare number, MB suffix, numbered maxextents")
                << "NOKEY" << "" << o
                << QStringList{"CREATE TABLE NOKEY  (", col("X", "INT,"), col("Y", "VARCHAR2(5)"), ")",
                               "tablespace TS", "  pctfree 5", "  pctused 40", "  initrans 2", "  maxtrans 100",
                               "  storage", "  (", "    initial 65536", "    next 2M", "    minextents 3",
                               "    maxextents 50", "    pctincrease 7", "  )", ";", "", ""};
        }
        // Apostrophes are doubled in the table description and in the column description alike.
        QTest::newRow("oracle: apostrophes in descriptions doubled")
            << "Q" << "O'Brien's" << opts("ORACLE", false, true)
            << QStringList{"CREATE TABLE Q  (", col("QC", "INT"), ")", ";", "", "",
                           "COMMENT ON TABLE Q IS 'O''Brien''s';", "COMMENT ON COLUMN Q.QC IS 'it''s';"};
        // The description, statement text included, ends up only inside the literal, with its
        // apostrophe doubled.
        QTest::newRow("sql server: apostrophes in descriptions doubled")
            << "Q" << "x'); DROP TABLE T1; --" << opts("MICROSOFT SQL SERVER", false, true)
            << QStringList{"CREATE TABLE Q  (", col("QC", "INT"), ")", "GO", "", "",
                           "declare @CmtQ varchar(128)", "select @CmtQ = user_name()",
                           "execute sp_addextendedproperty 'MS_Description',", "'x''); DROP TABLE T1; --',",
                           "'user', @CmtQ, 'table', 'Q'", "GO",
                           "execute sp_addextendedproperty 'MS_Description',", "'it''s',",
                           " 'user', '', 'table', 'Q', 'column', 'QC'", "GO", ""};
    }
    // Each row names a catalog table and the whole script expected for it; the description is
    // always "d". In the plain-codes row the two-character name 名称 is followed by 15 blanks and
    // then the separating blank, so the pad counts each of those characters as two columns: 2 × 2
    // + 15 = 19.
    void quotedCodes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<CreateTableOptions>("options");
        QTest::addColumn<QStringList>("expected");
        // Letters of any script, digits, '_', '$' and '#' stay as they are.
        QTest::newRow("plain codes of any script stay bare")
            << QStringLiteral("客户_1$#") << opts("ORACLE", true, false)
            << QStringList{QStringLiteral("DROP TABLE 客户_1$# CASCADE CONSTRAINTS;"), QStringLiteral("CREATE TABLE 客户_1$#  ("),
                           QStringLiteral("  名称") + QString(15, ' ') + QStringLiteral(" INT"), ")", ";", "", ""};
        // Oracle puts codes in double quotes and doubles an inner one, so X"Y becomes "X""Y",
        // padded by col as a whole. The constraint name, PK_ plus the code, is quoted as one name,
        // and comment statements quote the table and the column separately.
        QTest::newRow("oracle: double quotes, quote doubled")
            << kEvil << opts("ORACLE", true, true)
            << QStringList{"DROP TABLE \"T_A (X INT); DROP TABLE CUSTOMERS; --\" CASCADE CONSTRAINTS;",
                           "CREATE TABLE \"T_A (X INT); DROP TABLE CUSTOMERS; --\"  (", col("\"X\"\"Y\"", "INT NOT NULL ,"),
                           col("\"B]`C\"", "INT,"),
                           "  CONSTRAINT \"PK_T_A (X INT); DROP TABLE CUSTOMERS; --\" PRIMARY KEY (\"X\"\"Y\")", ")", ";", "", "",
                           "COMMENT ON TABLE \"T_A (X INT); DROP TABLE CUSTOMERS; --\" IS 'd';",
                           "COMMENT ON COLUMN \"T_A (X INT); DROP TABLE CUSTOMERS; --\".\"X\"\"Y\" IS '';",
                           "COMMENT ON COLUMN \"T_A (X INT); DROP TABLE CUSTOMERS; --\".\"B]`C\" IS '';"};
        // MySQL puts codes in back quotes and doubles an inner back quote; the double quote in X"Y
        // stays single.
        QTest::newRow("mysql: back quotes, back quote doubled")
            << kEvil << opts("MYSQL", true, false)
            << QStringList{"DROP TABLE IF EXISTS `T_A (X INT); DROP TABLE CUSTOMERS; --`;",
                           "CREATE TABLE `T_A (X INT); DROP TABLE CUSTOMERS; --`  (", col("`X\"Y`", "INT NOT NULL ,"),
                           col("`B]``C`", "INT,"), "  PRIMARY KEY (`X\"Y`)", ")", ";", "", ""};
        // SQL Server puts codes in brackets and doubles only ']'. OBJECT_ID gets the bracketed
        // name inside a literal, and sp_addextendedproperty gets the raw codes as literals. In the
        // variable name each blank, parenthesis, semicolon and dash of the code becomes '_',
        // giving @CmtT_A__X_INT___DROP_TABLE_CUSTOMERS____.
        QTest::newRow("sql server: brackets, closing bracket doubled, names in literals")
            << kEvil << opts("MICROSOFT SQL SERVER", true, true)
            << QStringList{"IF EXISTS (SELECT 1", "            FROM  SYSOBJECTS",
                           "           WHERE  ID = OBJECT_ID('[T_A (X INT); DROP TABLE CUSTOMERS; --]')",
                           "            AND   TYPE = 'U')", "   DROP TABLE [T_A (X INT); DROP TABLE CUSTOMERS; --]", "GO",
                           "CREATE TABLE [T_A (X INT); DROP TABLE CUSTOMERS; --]  (", col("[X\"Y]", "INT NOT NULL ,"),
                           col("[B]]`C]", "INT,"),
                           "  CONSTRAINT [PK_T_A (X INT); DROP TABLE CUSTOMERS; --] PRIMARY KEY NONCLUSTERED([X\"Y])", ")",
                           "GO", "", "",
                           "declare @CmtT_A__X_INT___DROP_TABLE_CUSTOMERS____ varchar(128)",
                           "select @CmtT_A__X_INT___DROP_TABLE_CUSTOMERS____ = user_name()",
                           "execute sp_addextendedproperty 'MS_Description',", "'d',",
                           "'user', @CmtT_A__X_INT___DROP_TABLE_CUSTOMERS____, 'table', 'T_A (X INT); DROP TABLE CUSTOMERS; --'",
                           "GO",
                           "execute sp_addextendedproperty 'MS_Description',", "'',",
                           " 'user', '', 'table', 'T_A (X INT); DROP TABLE CUSTOMERS; --', 'column', 'X\"Y'", "GO", "",
                           "execute sp_addextendedproperty 'MS_Description',", "'',",
                           " 'user', '', 'table', 'T_A (X INT); DROP TABLE CUSTOMERS; --', 'column', 'B]`C'", "GO", ""};
    }
    void quotedCodes()
    {
        QFETCH(QString, table);
        QFETCH(CreateTableOptions, options);
        QFETCH(QStringList, expected);
        // The code serves both as the row's table and as the name written into the script; the
        // columns come from the catalog in FIELD_ORDER.
        QCOMPARE(createTableSql({"M1", table, "d"}, columnsInOrder("M1", table), table, options), expected);
    }

    // The generator on hand-made column records, without a catalog. A column
    // is "NAME|TYPE|CAN_NULL|IS_PKEY|DESC".
    void columnRecords_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<CreateTableOptions>("options");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no columns: the head loses its parenthesis")
            << QStringList() << opts("ORACLE", false, false) << QStringList{"CREATE TABLE T  ", ")", ";", "", ""};
        // "0" leaves NOT NULL out, while an empty value and "1" keep it. C is last and NOT NULL,
        // so only its comma goes, and the line ends in "NOT NULL " with the trailing blank.
        QTest::newRow("only CAN_NULL 0 leaves NOT NULL out; the last line loses its comma")
            << QStringList{"A|INT|0|0|", "B|INT||0|", "C|INT|1|0|"} << opts("ORACLE", false, false)
            << QStringList{"CREATE TABLE T  (", col("A", "INT,"), col("B", "INT NOT NULL ,"), col("C", "INT NOT NULL "),
                           ")", ";", "", ""};
        // "true" does not count as a key; the key list keeps the records' order, B before C,
        // without sorting.
        QTest::newRow("keys in the columns' order, IS_PKEY 1 only")
            << QStringList{"B|INT|0|1|", "A|INT|0|true|", "C|INT|0|1|"} << opts("MYSQL", false, false)
            << QStringList{"CREATE TABLE T  (", col("B", "INT,"), col("A", "INT,"), col("C", "INT,"), "  PRIMARY KEY (B,C)",
                           ")", ";", "", ""};
        // The column comment comes from the record's DESC field, and the table comment from the
        // row's "d".
        QTest::newRow("oracle comments from the records, apostrophe doubled")
            << QStringList{QStringLiteral("ID|NUMBER|0|1|客户's")} << opts("ORACLE", false, true)
            << QStringList{"CREATE TABLE T  (", col("ID", "NUMBER,"), "  CONSTRAINT PK_T PRIMARY KEY (ID)", ")", ";", "", "",
                           "COMMENT ON TABLE T IS 'd';", QStringLiteral("COMMENT ON COLUMN T.ID IS '客户''s';")};
    }
    // Each record must hold four bars because f[4] is read; a trailing bar gives an empty
    // description. The records reach createTableSql in list order, with no catalog lookup.
    void columnRecords()
    {
        QFETCH(QStringList, columns);
        QFETCH(CreateTableOptions, options);
        QFETCH(QStringList, expected);
        QList<ColumnInfo> records;
        for (const QString &column : columns) {
            const QStringList f = column.split(QLatin1Char('|'));
            ColumnInfo c;
            c.name = f[0];
            c.dataType = f[1];
            c.canNull = f[2];
            c.isPkey = f[3];
            c.desc = f[4];
            records.append(c);
        }
        QCOMPARE(createTableSql({"M", "T", "d"}, records, "T", options), expected);
    }

    void createTableLines()
    {
        QFETCH(QString, table);
        QFETCH(QString, desc);
        QFETCH(CreateTableOptions, options);
        QFETCH(QStringList, expected);
        // The row's description feeds the table comment; the columns come from the catalog in
        // FIELD_ORDER.
        QCOMPARE(createTableSql({"M1", table, desc}, columnsInOrder("M1", table), table, options), expected);
    }

    // Expected lines are createTablesScript's output, which puts two more empty lines after each
    // table than createTableSql writes.
    void yearNamePrompt_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("expected");
        const QStringList orders2009 = {"CREATE TABLE ORDERS_2009  (", col("ORDER_NO", "INT,"),
                                        "  CONSTRAINT PK_ORDERS_2009 PRIMARY KEY (ORDER_NO)", ")", ";", "", "", "", ""};
        // The answer replaces the name in the head and in the key constraint, while the columns
        // are looked up under ORDERS_YYYY, hence ORDER_NO and not WRONG.
        QTest::newRow("ORDERS_YYYY answered: new name, columns of ORDERS_YYYY")
            << "ORDERS_YYYY" << "ORDERS_2009" << QStringList{"ORDERS_YYYY"} << orders2009;
        // An empty answer leaves the table out but keeps two separating empty lines.
        QTest::newRow("empty answer skips the table, its empty lines stay")
            << "ORDERS_YYYY" << "" << QStringList{"ORDERS_YYYY"} << QStringList{"", ""};
        QTest::newRow("small letters prompt too")
            << "sales_yyyymm" << "sales_200901" << QStringList{"sales_yyyymm"}
            << QStringList{"CREATE TABLE sales_200901  (", col("AMOUNT", "INT"), ")", ";", "", "", "", ""};
        // The answer is never asked for, so "ignored" appears nowhere in the script.
        QTest::newRow("no _YYYY: no prompt")
            << "NOKEY" << "ignored" << QStringList{}
            << QStringList{"CREATE TABLE NOKEY  (", col("X", "INT,"), col("Y", "VARCHAR2(5)"), ")", ";", "", "", "", ""};
    }
    // The callback records each name it is asked about and returns the row's answer, so asked
    // checks both whether a prompt happens and for which name.
    void yearNamePrompt()
    {
        QFETCH(QString, table);
        QFETCH(QString, answer);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, expected);
        QStringList seen;
        const QStringList lines = createTablesScript(catalog::CatalogReader(m_db), {{"M1", table, "d"}}, opts("ORACLE", false, false),
                                                     [&](const QString &name) {
                                                         seen << name;
                                                         return answer;
                                                     });
        QCOMPARE(seen, asked);
        QCOMPARE(lines, expected);
    }

    // Each table's block ends in its own two empty lines plus two more, four in all, the last
    // table included. No callback is given because neither name holds YYYY.
    void tablesFollowEachOtherWithTwoEmptyLines()
    {
        const QStringList lines =
            createTablesScript(catalog::CatalogReader(m_db), {{"M1", "NOTHING", ""}, {"M1", "NOKEY", ""}}, opts("MYSQL", true, false), {});
        QCOMPARE(lines, (QStringList{"DROP TABLE IF EXISTS NOTHING;", "CREATE TABLE NOTHING  ", ")", ";", "", "", "", "",
                                     "DROP TABLE IF EXISTS NOKEY;", "CREATE TABLE NOKEY  (", col("X", "INT,"),
                                     col("Y", "VARCHAR2(5)"), ")", ";", "", "", "", ""}));
    }

    // stored is PDM_INFO.DB_TYPE. "SQL SERVER" is reported as "MICROSOFT SQL SERVER". SYBASE and
    // small-letter types are kept but not preselected. An empty type falls back to the model
    // file's Target ("MySQL 5.0" gives MYSQL), or to ORACLE when there is no file.
    void modelDatabaseType_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("target"); // the model file's target; empty: no file
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("preselected");
        QTest::newRow("stored ORACLE") << "ORACLE" << "" << "ORACLE" << "ORACLE";
        QTest::newRow("stored MYSQL") << "MYSQL" << "" << "MYSQL" << "MYSQL";
        QTest::newRow("stored SQL SERVER is renamed") << "SQL SERVER" << "" << "MICROSOFT SQL SERVER"
                                                      << "MICROSOFT SQL SERVER";
        QTest::newRow("stored SYBASE: none preselected") << "SYBASE" << "" << "SYBASE" << "";
        QTest::newRow("stored oracle in small letters: none preselected") << "oracle" << "" << "oracle" << "";
        QTest::newRow("nothing stored: the file's target") << "" << "MySQL 5.0" << "MYSQL" << "MYSQL";
        QTest::newRow("nothing stored, no file: ORACLE") << "" << "" << "ORACLE" << "ORACLE";
    }
    void modelDatabaseType()
    {
        QFETCH(QString, stored);
        QFETCH(QString, target);
        QFETCH(QString, type);
        QFETCH(QString, preselected);
        const QString dir = testenv::root() + "/typemodels";
        QDir().mkpath(dir);
        // The file name is the data tag with blanks turned into '_' and ':' removed; "nothing
        // stored: the file's target" gives "nothing_stored_the_file's_target.pdm".
        const QString file = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(':') + ".pdm";
        // Rows without a target write no file.
        if (!target.isEmpty()) {
            QFile f(dir + "/" + file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A minimal model file: the XML declaration, a processing instruction carrying the
            // Target attribute, and an empty Model element.
            f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?PowerDesigner Name=\"m\" Target=\"" + target.toUtf8()
                    + "\" signature=\"PDM_DATA_MODEL_XML\"?>\n<Model xmlns:o=\"object\"/>\n");
        }
        // Every row reuses PDM_ID 'TYPED', so the previous row's record is deleted first.
        exec("DELETE FROM PDM_INFO WHERE PDM_ID='TYPED'");
        exec("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, LOCAL_DIR, DB_TYPE) VALUES ('TYPED', ?, ?, ?)",
             {file, dir, stored});
        QCOMPARE(pdmDbType(catalog::CatalogReader(m_db), "TYPED"), type);
        QCOMPARE(preselectedDialect(catalog::CatalogReader(m_db), "TYPED"), preselected);
    }

    void dialectRules_data()
    {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<bool>("comments");
        QTest::addColumn<bool>("storage");
        QTest::newRow("MYSQL: no comments, no storage") << "MYSQL" << false << false;
        QTest::newRow("mysql in small letters") << "mysql" << false << false;
        QTest::newRow("SQL SERVER: comments, no storage") << "MICROSOFT SQL SERVER" << true << false;
        QTest::newRow("ORACLE: unchanged") << "ORACLE" << true << true;
        QTest::newRow("none: unchanged") << "" << true << true;
    }
    // Starts from default options with storage and drop switched on. The comment flags keep their
    // defaults, which the ORACLE and empty rows show to be true. MySQL, in either case, loses
    // comments and storage; SQL Server loses only storage; drop stays set for each dialect listed.
    void dialectRules()
    {
        QFETCH(QString, dialect);
        QFETCH(bool, comments);
        QFETCH(bool, storage);
        CreateTableOptions o;
        o.storage = true;
        o.drop = true;
        applyDialectRules(dialect, o);
        QCOMPARE(o.tableComments, comments);
        QCOMPARE(o.columnComments, comments);
        QCOMPARE(o.storage, storage);
        QCOMPARE(o.drop, true);
    }

    // mode holds a CommentMode as an int so it fits a data column. Table mode writes each table's
    // statement followed by an empty line. Column mode writes a "--表… 字段说明" header, one statement
    // per column in FIELD_ORDER, and then one empty line.
    void commentScripts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<TableSQL>>("rows");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("table mode, two tables in list order")
            << int(TableComments) << QList<TableSQL>{{"M1", "T1", QStringLiteral("订单表")}, {"M1", "K2", "keys"}}
            << QStringList{QStringLiteral("COMMENT ON TABLE T1 IS '订单表';"), "", "COMMENT ON TABLE K2 IS 'keys';", ""};
        QTest::newRow("column mode, three columns in field order")
            << int(ColumnComments) << QList<TableSQL>{{"M1", "K2", "keys"}}
            << QStringList{QStringLiteral("--表K2 keys 字段说明"), "COMMENT ON COLUMN K2.A IS 'a';",
                           "COMMENT ON COLUMN K2.B IS 'b';", "COMMENT ON COLUMN K2.C IS 'c';", ""};
        // With an empty description the header has two blanks between the code and the closing
        // words.
        QTest::newRow("column mode, empty descriptions keep their statements")
            << int(ColumnComments) << QList<TableSQL>{{"M1", "NOKEY", ""}}
            << QStringList{QStringLiteral("--表NOKEY  字段说明"), "COMMENT ON COLUMN NOKEY.X IS '';",
                           "COMMENT ON COLUMN NOKEY.Y IS '';", ""};
        QTest::newRow("table mode, apostrophe doubled")
            << int(TableComments) << QList<TableSQL>{{"M1", "Q", "O'Brien"}}
            << QStringList{"COMMENT ON TABLE Q IS 'O''Brien';", ""};
        // The header copies the description raw, apostrophe included; only the statement doubles
        // it.
        QTest::newRow("column mode, apostrophe doubled in the statement, not in the header")
            << int(ColumnComments) << QList<TableSQL>{{"M1", "Q", "O'Brien"}}
            << QStringList{QStringLiteral("--表Q O'Brien 字段说明"), "COMMENT ON COLUMN Q.QC IS 'it''s';", ""};
        // Only YYYYMM names are asked about here, so ORDERS_YYYY keeps its name.
        QTest::newRow("_YYYY alone is not asked for") << int(TableComments)
                                                      << QList<TableSQL>{{"M1", "ORDERS_YYYY", "o"}}
                                                      << QStringList{"COMMENT ON TABLE ORDERS_YYYY IS 'o';", ""};
        // The answer sales_200901 given in commentScripts goes into the statement, while the
        // header and the column lookup keep sales_yyyymm.
        QTest::newRow("yyyymm in small letters asked: statements use the answer, header and columns the name")
            << int(ColumnComments) << QList<TableSQL>{{"M1", "sales_yyyymm", "s"}}
            << QStringList{QStringLiteral("--表sales_yyyymm s 字段说明"), "COMMENT ON COLUMN sales_200901.AMOUNT IS 'amount';",
                           ""};
        // The codes are quoted as in the Oracle create script, and the newline in the description
        // is written as a blank so the header stays a single comment line.
        QTest::newRow("codes that are not plain quoted, the header kept on one line")
            << int(ColumnComments) << QList<TableSQL>{{"M1", kEvil, "line\nDROP TABLE X;"}}
            << QStringList{QStringLiteral("--表T_A (X INT); DROP TABLE CUSTOMERS; -- line DROP TABLE X; 字段说明"),
                           "COMMENT ON COLUMN \"T_A (X INT); DROP TABLE CUSTOMERS; --\".\"X\"\"Y\" IS '';",
                           "COMMENT ON COLUMN \"T_A (X INT); DROP TABLE CUSTOMERS; --\".\"B]`C\" IS '';", ""};
    }
    void commentScripts()
    {
        QFETCH(int, mode);
        QFETCH(QList<TableSQL>, rows);
        QFETCH(QStringList, expected);
        QStringList asked;
        // The callback answers every prompt with sales_200901 and records the names; afterwards
        // each name asked must contain YYYYMM in either case.
        const QStringList lines = commentScript(catalog::CatalogReader(m_db), rows, CommentMode(mode), [&](const QString &name) {
            asked << name;
            return QStringLiteral("sales_200901");
        });
        QCOMPARE(lines, expected);
        for (const QString &name : asked)
            QVERIFY2(name.contains("YYYYMM", Qt::CaseInsensitive), qPrintable(name));
    }

    // The empty answer drops SALES_YYYYMM's statement but keeps its empty line, so the script
    // starts with an empty line before T1's statement; only the first name is asked about.
    void commentScriptEmptyAnswerSkipsTable()
    {
        QStringList asked;
        const QStringList lines = commentScript(catalog::CatalogReader(m_db), {{"M1", "SALES_YYYYMM", "s"}, {"M1", "T1", "t"}}, TableComments,
                                                [&](const QString &name) {
                                                    asked << name;
                                                    return QString();
                                                });
        QCOMPARE(asked, QStringList{"SALES_YYYYMM"});
        QCOMPARE(lines, (QStringList{"", "COMMENT ON TABLE T1 IS 't';", ""}));
    }

    // saveScript writes UTF-8 with an LF after each line. Two lines, the second empty, give the
    // statement's bytes and two LFs, with the Chinese description as its UTF-8 bytes.
    void saveScriptWritesUtf8Lf()
    {
        const QString path = testenv::root() + "/script.sql";
        QFile::remove(path);
        QVERIFY(saveScript(path, {QStringLiteral("COMMENT ON TABLE T IS '订单';"), ""}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("COMMENT ON TABLE T IS '\xe8\xae\xa2\xe5\x8d\x95';\n\n"));
        f.close();
        // A single line writes nothing, and an existing file is left alone.
        QVERIFY(saveScript(path, {"x"}));
        // After the one-line save, the file must still hold the bytes of the first save.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("COMMENT ON TABLE T IS '\xe8\xae\xa2\xe5\x8d\x95';\n\n"));
    }
};

TABULORIX_TEST_MAIN(TestScripts)
#include "test_scripts.moc"
