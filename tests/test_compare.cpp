// The dictionary-versus-database comparison: one table's lines, class and
// statements (Oracle rows as the Oracle reader gives them, and the other
// families' statements), the report page byte for byte, the dictionary side
// read from the catalog, and whole comparisons against real PostgreSQL and
// MariaDB servers whose tables are altered, fixed by the statements the
// comparison wrote and compared again. The command line's exit status last.
#include "testenv.h"

#include "liveservers.h"

#include "app/Unit_app.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "livedb/Unit_DBUtils.h"
#include "livedb/compare.h"
#include "livedb/dbimport.h"
#include "livedb/livesession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSqlQuery>

using liveservers::mariadb;
using liveservers::postgres;
using livedb::CompareStandard;

namespace {

// Columns written as "NAME|TYPE|LENGTH[|PRECISION|SCALE][|K][|N][|D=default][|C=comment]"
// separated by ';': K a key column, N a column that accepts NULL.
DBFieldInfos cols(const QString &target)
{
    DBFieldInfos out;
    for (const QString &c : target.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = c.split(QLatin1Char('|'));
        DBFieldInfo col;
        col.name = f.value(0).trimmed();
        col.description = col.name;
        col.type = f.value(1);
        col.length = f.value(2).toInt();
        int next = 3;
        if (f.size() > 4 && !f.at(3).isEmpty() && f.at(3).at(0).isDigit()) {
            col.precision = f.at(3).toInt();
            col.scale = f.at(4).toInt();
            next = 5;
        }
        for (const QString &flag : f.mid(next)) {
            if (flag == QLatin1String("K"))
                col.isKey = true;
            else if (flag == QLatin1String("N"))
                col.canNull = true;
            else if (flag.startsWith(QLatin1String("D=")))
                col.defaultValue = flag.mid(2);
            else if (flag.startsWith(QLatin1String("C=")))
                col.description = flag.mid(2);
        }
        col.order = int(out.size()) + 1;
        out.append(col);
    }
    return out;
}

// The separator line, with its CRLF, between the statements that keep data and the ones that may
// lose it; the expected results below are built with it, and statements() splits a result on it.
const QString kLossComment = QStringLiteral("--以下语句可能丢失数据(删除字段或缩小类型、长度),请确认后再执行:\r\n");

// The page style constants, as every generated page writes them.
const QString kTableStyle =
    QStringLiteral("font-family: 宋体;font-size:9pt;border-collapse: collapse; mso-padding-alt: 0cm 0cm 0cm 0cm");
// The cell border style, written into every header cell, body cell and header row of the page.
const QString kCellStyle = QStringLiteral(
    "border-left: 1.0pt solid #000000; border-right: .5pt solid #000000; border-top: 1.0pt solid #000000; "
    "border-bottom: .5pt solid #000000; padding-left: .75pt; padding-right: .75pt; padding-top: .75pt; padding-bottom: 0cm");

// One body cell around the value v. Each row and cell ends with a lone \r, while text inside a
// cell uses \r\n, so the expected pages copy both endings exactly.
QString cell(const QString &v)
{
    return QStringLiteral("  <td width=\"\" style=\"") + kCellStyle + QStringLiteral("\" >") + v + QStringLiteral("</td>\r");
}

// One report row: the first value in the left cell and the second in the right cell.
QString row(const QString &x, const QString &y)
{
    return QStringLiteral("<tr valign=\"top\" style=\"height:20\">\r") + cell(x) + cell(y) + QStringLiteral("</tr>\r");
}

// Everything a page holds before its body rows: the head, which declares gb2312, the table opening
// and the grey header row. The left title takes 25% of the width and the right title 75%.
QString reportStart(const QString &left, const QString &right)
{
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                          "<title>Tabulorix数据字典阅读器-</title></head><body>"
                          "<table border=\"1\" width=\"100%\" style=\"")
        + kTableStyle
        + QStringLiteral("\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" height=\"1\" bordercolordark=\"#000000\" "
                         "bordercolorlight=\"#000000\">\r</tr>\r<tr bgcolor=\"#C0C0C0\" style=\"")
        + kCellStyle + QStringLiteral("\">\r  <td width=\"25%\" align=\"center\" style=\"") + kCellStyle
        + QStringLiteral("\" ><b>") + left + QStringLiteral("</b></td>\r  <td width=\"75%\" style=\"") + kCellStyle
        + QStringLiteral("\" ><b>") + right + QStringLiteral("</b></td>\r</tr>\r");
}

// The statements of a result: its lines that are not comments, before the
// data-loss comment (safe) or after it (losing).
QStringList statements(const QString &result, bool losing)
{
    // A line counts as a statement only if it does not start with "--". So the DO $$ block of the
    // PostgreSQL key change counts as a statement, and every result line that starts with "--"
    // does not.
    QStringList out;
    bool afterComment = false;
    for (const QString &line : result.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // kLossComment ends with CRLF, and splitting on CRLF strips that ending. The line
        // therefore gets its CRLF back before the comparison.
        if (line + QStringLiteral("\r\n") == kLossComment) {
            afterComment = true;
            continue;
        }
        // With losing false, only statements above the separator are kept. With losing true, only
        // those below it. For the PostgreSQL expected result, false gives the post_code change,
        // the ADD COLUMN remark, the DO block and the ADD PRIMARY KEY. True gives the post_name
        // narrowing and the DROP COLUMN extra_note.
        if (!line.startsWith(QLatin1String("--")) && afterComment == losing)
            out << line;
    }
    return out;
}

// The outcome of one command-line run. The code stays -1 when the process times out or does not
// exit normally, and then both outputs stay empty.
struct Run {
    int code = -1;
    QString out, err;
};

// Runs the built tabulorix-cli with TABULORIX_HOME pointing at the test program folder, so it
// reads and writes the same catalog as the test. DISPLAY and WAYLAND_DISPLAY are removed, so the
// child has no display to reach.
Run runCli(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TABULORIX_HOME", testenv::programDir());
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(testenv::buildBinDir() + "/tabulorix-cli", args);
    // Closing stdin means the child reads end of input at once instead of waiting for input that
    // never comes.
    p.closeWriteChannel();
    Run r;
    // Waits at most 60 seconds. On a timeout, Run keeps code -1 and empty outputs.
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Opens the SQLite file under the fixed connection name "shop-edit", so two calls must never
// overlap. The inner block destroys the QSqlDatabase handle before removeDatabase, which Qt needs
// in order to drop the connection without warning that it is still in use.
bool sqliteExec(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("shop-edit"));
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &s : statements)
            ok = ok && testenv::execSql(db, s);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("shop-edit"));
    return ok;
}

// A connection to the programs' catalog, emptied first: the catalog file of
// the program folder, or on a run on PostgreSQL, the catalog there.
Result<QSqlDatabase> freshCatalog(const QString &name)
{
    // Empties the program folder first, so the catalog opened below starts with no rows from an
    // earlier test. The caller owns the named connection and must close it with
    // catalog::closeConnection.
    testenv::resetProgramDir();
    if (!startup::prepareProgramFolder(false))
        return ResultError(QStringLiteral("the program folder was not prepared"));
    return catalog::openConnection(name);
}

} // namespace

class TestCompare : public QObject {
    Q_OBJECT
private slots:
    // Stops any live servers the server tests started, once all test functions have run.
    void cleanupTestCase() { liveservers::stopAll(); }

    void compareTableLinesAndClass_data();
    void compareTableLinesAndClass();
    void statementsPerDialect_data();
    void statementsPerDialect();
    void reportByteForByte();
    void dictionaryColumnsFromTheCatalog();
    void realServersAlteredFixedAndComparedAgain_data();
    void realServersAlteredFixedAndComparedAgain();
    void commandLineExitStatus();
};

// One compareTable case per row. standard holds the columns of the side taken as the standard: the
// dictionary, or the database when databaseStandard is true. compared holds the other side. sql
// turns on both statements and drops. diffClass is 0 when the table is equal, 1 for column
// differences, 2 for a missing table and 3 when only the key differs.
void TestCompare::compareTableLinesAndClass_data()
{
    QTest::addColumn<QString>("dbType");
    QTest::addColumn<bool>("databaseStandard");
    QTest::addColumn<bool>("sql");
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("compared");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("diffClass");

    const QString O = QStringLiteral("ORACLE");
    // The database side of a table whose dictionary name is in small letters is empty.
    QTest::newRow("oracle table missing in the database") << O << false << true << "ID|NUMBER|22|10|0|K" << ""
                                                          << "--表不存在\r\n" << 2;
    // With both sides empty, the missing-table line appears twice in the result, and the class is
    // still 2.
    QTest::newRow("both sides empty") << O << false << true << "" << "" << "--表不存在\r\n--表不存在\r\n" << 2;
    // The length line reads "database->dictionary" (100->50). Since 100 to 50 narrows the column,
    // the modify statement comes after the data-loss separator.
    QTest::newRow("varchar2 narrowed to the dictionary's 50")
        << O << false << true << "NAME|VARCHAR2|50" << "NAME|VARCHAR2|100"
        << "--NAME字段长度不一致:100->50\r\n" + kLossComment + "alter table T_USER modify NAME VARCHAR2(50);\r\n" << 1;
    // Widening from 50 to 100 loses nothing, so the modify statement follows its line directly,
    // with no separator.
    QTest::newRow("varchar2 widened") << O << false << true << "NAME|VARCHAR2|100" << "NAME|VARCHAR2|50"
                                      << "--NAME字段长度不一致:50->100\r\nalter table T_USER modify NAME VARCHAR2(100);\r\n" << 1;
    // With sql false, the result keeps only the comment line; the class is the same as with
    // statements.
    QTest::newRow("length line without statements") << O << false << false << "NAME|VARCHAR2|100" << "NAME|VARCHAR2|50"
                                                    << "--NAME字段长度不一致:50->100\r\n" << 1;
    // An INT that has no dictionary length writes no line at all, yet the table is still class 1.
    QTest::newRow("sql server int without a dictionary length: no line, still differing")
        << "SQL SERVER" << false << false << "ID|INT|0" << "ID|int|10" << "" << 1;
    // The SQL Server statement restates NOT NULL because the dictionary column was given no N
    // flag.
    QTest::newRow("sql server int without a dictionary length, with statements")
        << "SQL SERVER" << false << true << "ID|INT|0" << "ID|int|10" << "ALTER TABLE T_USER ALTER COLUMN ID INT NOT NULL;\r\n" << 1;
    QTest::newRow("equal table") << O << false << true << "ID|NUMBER|22|10|0|K;NAME|VARCHAR2|50"
                                 << "ID|NUMBER|22|10|0|K;NAME|VARCHAR2|50" << "" << 0;
    // Only the key differs, so the class is 3. The key line lists the dictionary's key columns
    // joined by commas, and no statement is written for it.
    QTest::newRow("key on A and B against A alone") << O << false << true << "A|NUMBER|22|0|0|K;B|NUMBER|22|0|0|K"
                                                    << "A|NUMBER|22|0|0|K;B|NUMBER|22" << "--主键不一致,主键应该为:A,B\r\n" << 3;
    QTest::newRow("no key in the dictionary") << O << false << true << "A|NUMBER|22" << "A|NUMBER|22|0|0|K"
                                              << "--主键不一致,主键应该为:没有主键\r\n" << 3;
    // The comment line names the surplus column as the database writes it (old_col). The Oracle
    // drop statement upper-cases it and sits below the separator.
    QTest::newRow("surplus database column dropped last")
        << O << false << true << "ID|NUMBER|22" << "ID|NUMBER|22;old_col|VARCHAR2|10"
        << "--需要删除字段old_col\r\n" + kLossComment + "alter table T_USER drop column OLD_COL;\r\n" << 1;
    // The key line comes before the surplus-column line. Because there is also a column
    // difference, the class is 1, not 3.
    QTest::newRow("surplus database key column") << O << false << true << "ID|NUMBER|22|0|0|K"
                                                 << "ID|NUMBER|22|0|0|K;SEQ|NUMBER|22|0|0|K"
                                                 << "--主键不一致,主键应该为:ID\r\n--需要删除字段SEQ\r\n" + kLossComment
            + "alter table T_USER drop column SEQ;\r\n"
                                                 << 1;
    // With the database as the standard, no statements appear even though sql is on. The line
    // names the column the compared side lacks.
    QTest::newRow("database as the standard: no statements") << O << true << true << "ID|NUMBER|22;OLD_COL|VARCHAR2|10"
                                                             << "ID|NUMBER|22" << "--缺少字段OLD_COL\r\n" << 1;
    // NUMBER(12,2) comes from precision 12 and scale 2. A type change is placed below the
    // separator.
    QTest::newRow("type differs") << O << false << true << "AMOUNT|NUMBER|22|12|2" << "AMOUNT|VARCHAR2|20"
                                  << "--AMOUNT字段类型不一致:VARCHAR2->NUMBER\r\n" + kLossComment
            + "alter table T_USER modify AMOUNT NUMBER(12,2);\r\n"
                                  << 1;
    // A precision of 0 gives a bare NUMBER in the statement.
    QTest::newRow("number without precision") << O << false << true << "N|NUMBER|22" << "N|VARCHAR2|10"
                                              << "--N字段类型不一致:VARCHAR2->NUMBER\r\n" + kLossComment
            + "alter table T_USER modify N NUMBER;\r\n"
                                              << 1;
    // For numbers, the length line shows "precision,scale" on each side, so 10,2->12,4. Both grow,
    // so no separator is written.
    QTest::newRow("number precision and scale widened") << O << false << true << "AMT|NUMBER|22|12|4" << "AMT|NUMBER|22|10|2"
                                                        << "--AMT字段长度不一致:10,2->12,4\r\nalter table T_USER modify AMT NUMBER(12,4);\r\n"
                                                        << 1;
    // The Oracle add statement for a DATE has no length and keeps a space before the semicolon.
    QTest::newRow("missing column of another type") << O << false << true << "ID|NUMBER|22;BORN|DATE|7" << "ID|NUMBER|22"
                                                    << "--缺少字段BORN\r\nalter table T_USER add BORN DATE ;\r\n" << 1;
    QTest::newRow("date lengths are not compared") << O << false << true << "BORN|DATE|0" << "BORN|DATE|7" << "" << 0;
    // Beyond Oracle: names that differ in letter case only are the same
    // column, and a length that only restates the type is not compared.
    QTest::newRow("postgresql database standard, names in small letters")
        << "POSTGRESQL" << true << false << "id|integer|32|32|0|K;name|character varying|20"
        << "ID|INTEGER|0|0|0|K;NAME|CHARACTER VARYING|20" << "" << 0;
    // The line uses the dictionary's upper-case name, and the scale change shows as 12,2->12,3.
    // sql is false, so there is no statement.
    QTest::newRow("postgresql numeric scale") << "POSTGRESQL" << false << false << "PRICE|NUMERIC|12|12|3"
                                              << "price|numeric|12|12|2" << "--PRICE字段长度不一致:12,2->12,3\r\n" << 1;
}

// The third argument to compareTable gives the table in small letters. The Oracle statements in
// the expected results use T_USER, the last argument.
void TestCompare::compareTableLinesAndClass()
{
    QFETCH(QString, dbType);
    QFETCH(bool, databaseStandard);
    QFETCH(bool, sql);
    QFETCH(QString, standard);
    QFETCH(QString, compared);
    QFETCH(QString, result);
    QFETCH(int, diffClass);
    livedb::CompareOptions options;
    options.dbType = dbType;
    options.standard = databaseStandard ? CompareStandard::Database : CompareStandard::Dictionary;
    options.fixSql = sql;
    // dropColumns follows sql, so drop statements appear whenever statements are on.
    options.dropColumns = sql;
    const livedb::TableComparison c = livedb::compareTable(cols(standard), cols(compared), QStringLiteral("t_user"), options,
                                                           QStringLiteral("T_USER"));
    QCOMPARE(c.result, result);
    QCOMPARE(c.diffClass, diffClass);
}

// Checks addSql, modifySql and narrows on one column per row. column gives the dictionary's
// definition, current gives the database's, and losesData is what narrows must return.
void TestCompare::statementsPerDialect_data()
{
    QTest::addColumn<QString>("dbType");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");  // the dictionary's
    QTest::addColumn<QString>("current"); // the database's; empty: the column is added
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("losesData");

    // The statement names the database's column (post_name) but gives it the dictionary's type and
    // length. Going from 80 to 50 narrows, so the change loses data.
    QTest::newRow("postgresql length") << "POSTGRESQL" << "sys_post" << "POST_NAME|CHARACTER VARYING|50"
                                       << "post_name|character varying|80"
                                       << "ALTER TABLE sys_post ALTER COLUMN post_name TYPE CHARACTER VARYING(50);" << true;
    // Mixed-case table and column names are double-quoted. A type change carries a USING cast to
    // the new type.
    QTest::newRow("postgresql type, quoted names") << "POSTGRESQL" << "MixedCase" << "PRICE|NUMERIC|12|12|3"
                                                   << "Price|integer|32|32|0"
                                                   << "ALTER TABLE \"MixedCase\" ALTER COLUMN \"Price\" TYPE NUMERIC(12,3) "
                                                      "USING \"Price\"::NUMERIC(12,3);"
                                                   << true;
    // integer to BIGINT is cast with USING as well, but narrows reports false.
    QTest::newRow("postgresql integer widened") << "POSTGRESQL" << "t" << "N|BIGINT|64" << "n|integer|32"
                                                << "ALTER TABLE t ALTER COLUMN n TYPE BIGINT USING n::BIGINT;" << false;
    // The table name user and the dictionary's upper-case REMARK are both written in double
    // quotes.
    QTest::newRow("postgresql add") << "POSTGRESQL" << "user" << "REMARK|CHARACTER VARYING|500" << ""
                                    << "ALTER TABLE \"user\" ADD COLUMN \"REMARK\" CHARACTER VARYING(500);" << false;
    // The MySQL modify statement keeps the database column's NOT NULL and its comment, taken from
    // the current column, while the length comes from the dictionary.
    QTest::newRow("mysql keeps null, default and comment") << "MYSQL" << "sys_post" << "POST_CODE|VARCHAR|64"
                                                           << "post_code|varchar|32|C=岗位编码"
                                                           << "ALTER TABLE sys_post MODIFY COLUMN post_code VARCHAR(64) NOT NULL "
                                                              "COMMENT '岗位编码';"
                                                           << false;
    // order is written in backticks. The default's single quote is doubled. The current column
    // accepts NULL, so no NOT NULL is written.
    QTest::newRow("mysql reserved word and quoted default") << "MYSQL" << "order" << "ORDER|VARCHAR|5"
                                                            << "order|varchar|10|N|D=it's|C=次序"
                                                            << "ALTER TABLE `order` MODIFY COLUMN `order` VARCHAR(5) "
                                                               "DEFAULT 'it''s' COMMENT '次序';"
                                                            << true;
    // A backtick inside the table name is doubled within the backtick quotes.
    QTest::newRow("mysql add") << "MYSQL" << "a`b" << "NOTE|TEXT|0" << "" << "ALTER TABLE `a``b` ADD COLUMN NOTE TEXT;" << false;
    // The table name with a space goes in brackets. The current column's NULL is written
    // explicitly.
    QTest::newRow("sql server keeps null") << "SQL SERVER" << "订单 明细" << "QTY|DECIMAL|0|10|2" << "QTY|decimal|10|N"
                                           << "ALTER TABLE [订单 明细] ALTER COLUMN QTY DECIMAL(10,2) NULL;" << true;
    // A closing bracket inside the name is doubled within the brackets.
    QTest::newRow("sql server add") << "SQL SERVER" << "a]b" << "NOTE|NVARCHAR|20" << ""
                                    << "ALTER TABLE [a]]b] ADD NOTE NVARCHAR(20);" << false;
    QTest::newRow("access add") << "ACCESS" << "Order Lines" << "NOTE|VARCHAR|100" << ""
                                << "ALTER TABLE [Order Lines] ADD COLUMN NOTE VARCHAR(100);" << false;
    // A double quote inside the name is doubled within the double quotes.
    QTest::newRow("sqlite add") << "SQLITE" << "a\"b" << "NOTE|VARCHAR|100" << ""
                                << "ALTER TABLE \"a\"\"b\" ADD COLUMN NOTE VARCHAR(100);" << false;
    // For a SQLite type change, modifySql returns a comment line instead of a statement, and
    // narrows still reports false for 40 over 20.
    QTest::newRow("sqlite cannot change a type") << "SQLITE" << "item" << "NAME|VARCHAR|40" << "name|VARCHAR|20"
                                                 << "--SQLite不能修改已有字段的类型,请重建表item后改为 name VARCHAR(40)" << false;
    // The Oracle table name is upper-cased. A column name with a space is upper-cased and
    // double-quoted.
    QTest::newRow("oracle name that is not plain") << "ORACLE" << "t_user" << "my col|VARCHAR2|10" << ""
                                                   << "alter table T_USER add \"MY COL\" VARCHAR2(10);" << false;
    // The CLOB modify has no length and ends with " ;".
    QTest::newRow("oracle text to clob") << "ORACLE" << "T" << "NOTE|CLOB|4000" << "NOTE|VARCHAR2|4000"
                                         << "alter table T modify NOTE CLOB ;" << false;
    // The scale drops from 2 to 1 with the same precision, which counts as losing data.
    QTest::newRow("oracle number scale narrowed") << "ORACLE" << "T" << "AMT|NUMBER|22|12|1" << "AMT|NUMBER|22|12|2"
                                                  << "alter table T modify AMT NUMBER(12,1);" << true;
}

void TestCompare::statementsPerDialect()
{
    QFETCH(QString, dbType);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, current);
    QFETCH(QString, statement);
    QFETCH(bool, losesData);
    // Each column string here holds exactly one column, so first() is that column.
    const DBFieldInfo s = cols(column).first();
    // An empty current means the column is new: only addSql is checked, and narrows is not called.
    if (current.isEmpty()) {
        QCOMPARE(livedb::addSql(s, table, dbType), statement);
        return;
    }
    const DBFieldInfo c = cols(current).first();
    QCOMPARE(livedb::modifySql(s, c, table, dbType), statement);
    QCOMPARE(livedb::narrows(s, c), losesData);
}

void TestCompare::reportByteForByte()
{
    livedb::CompareOutcome outcome;
    // Each difference is {table, result, diffClass}, given in comparison order.
    outcome.differences = {{QStringLiteral("t_cols"), QStringLiteral("--缺少字段X\r\nalter table T_COLS add X DATE ;\r\n"), 1},
                           {QStringLiteral("t_gone"), QStringLiteral("--表不存在\r\n"), 2},
                           {QStringLiteral("T_KEY"), QStringLiteral("--主键不一致,主键应该为:A,B\r\n"), 3},
                           {QStringLiteral("T_<B>"), QStringLiteral("--需要删除字段A&B\r\n"), 1}};
    livedb::CompareRequest request;
    // The dictionary title is shown with a "PDM:" prefix in the header. The database title is
    // shown as given.
    request.dictionaryTitle = QStringLiteral("字典(订单)");
    request.databaseTitle = QStringLiteral("数据库(ORA)");

    // Missing tables first, then key-only ones, then the others, each in comparison order.
    const QString body = row("T_GONE", "<span>\r\n--表不存在<br>\r\n</span>\r\n")
        + row("T_KEY", "<span>\r\n--主键不一致,主键应该为:A,B<br>\r\n</span>\r\n")
        + row("T_COLS", "<span>\r\n--缺少字段X<br>\r\nalter table T_COLS add X DATE ;<br>\r\n</span>\r\n")
        + row("T_&lt;B&gt;", "<span>\r\n--需要删除字段A&amp;B<br>\r\n</span>\r\n");
    // Table names are upper-cased and HTML-escaped (< > &), and so is the result text. Each result
    // line ends with <br> inside a span.
    QCOMPARE(livedb::comparisonReport(outcome, request),
             reportStart("PDM:字典(订单)", "数据库(ORA)") + body + "</table></p></body></html>");

    // The database as the standard: its title first; a missing table's row
    // has the result first, upper-cased, and the name second; the list of the
    // database's other tables follows.
    request.options.standard = CompareStandard::Database;
    outcome.differences = {{QStringLiteral("t_gone"), QStringLiteral("--表不存在\r\n"), 2}};
    // listedMissing makes the page end with a paragraph listing missingTables. The names keep
    // their case, one per <br>\r.
    outcome.listedMissing = true;
    outcome.missingTables = {QStringLiteral("EXTRA_ONE"), QStringLiteral("extra_two")};
    QCOMPARE(livedb::comparisonReport(outcome, request),
             reportStart("数据库(ORA)", "PDM:字典(订单)") + row("--表不存在\r\n", "<span>\r\nt_gone<br>\r\n</span>\r\n")
                 + "</table><p style=\"font-size:9pt\">数据库有而选择的PDM字典没有的表<br>\rEXTRA_ONE<br>\rextra_two<br>\r</p>"
                   "</body></html>");

    // Nothing differs: one row says so.
    outcome = {};
    request.options.standard = CompareStandard::Dictionary;
    // When nothing differs, the body is a single cell that spans both columns.
    const QString none = reportStart("PDM:字典(订单)", "数据库(ORA)")
        + "<tr valign=\"top\" style=\"height:20\">\r  <td width=\"\" style=\"" + kCellStyle
        + "\" colspan=\"2\" align=\"center\">没有差异</td>\r</tr>\r</table></p></body></html>";
    QCOMPARE(livedb::comparisonReport(outcome, request), none);

    // Written in the code page the page declares.
    const QString path = testenv::root() + "/校对结果.html";
    // writeComparisonReport returns a value on success. The file name itself is written in Chinese
    // characters.
    QVERIFY(livedb::writeComparisonReport(path, none).has_value());
    // The page declares gb2312. GB18030 includes that set, so decoding the bytes with it must give
    // back the same page.
    QStringDecoder gb("GB18030");
    QCOMPARE(QString(gb.decode(testenv::readAll(path))), none);
    // A path in a folder that does not exist makes the write fail without a value.
    QVERIFY(!livedb::writeComparisonReport(testenv::root() + "/no/such/folder/x.html", none).has_value());

    // The braces give the differences, listedMissing and missingTables. In the text form, each
    // result line is prefixed by its table and a tab, lines end with \n, and each missing table
    // follows with the fixed caption.
    QCOMPARE(livedb::comparisonText(livedb::CompareOutcome{
                 {{QStringLiteral("T"), QStringLiteral("--缺少字段X\r\nalter table T add X DATE ;\r\n"), 1}}, true, {"E"}}),
             QStringLiteral("T\t--缺少字段X\nT\talter table T add X DATE ;\nE\t数据库有而选择的PDM字典没有的表\n"));
}

void TestCompare::dictionaryColumnsFromTheCatalog()
{
    const Result<QSqlDatabase> db = freshCatalog("dictionary");
    QVERIFY2(db.has_value(), qPrintable(db.error()));
    // The columns are named as the catalog's TABLE_FIELDS table names them. DATA_LENGTH is text,
    // and INT_COUNT and DECIMAL_COUNT give precision and scale.
    const char *insert = "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FILED_DESC,DATA_TYPE,DATA_LENGTH,CAN_NULL,"
                         "FILED_MEMO,F_DEFAULT_VALUE,IS_PKEY,FIELD_ORDER,INT_COUNT,DECIMAL_COUNT) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";
    // Three columns of T in model LOCAL_1, stored out of order (NAME 1, AMT 2, ID 3, ID the key).
    // Table U belongs to the same model. The LOCAL_2 row belongs to another model and must never
    // appear.
    const QList<QVariantList> rows = {
        {"LOCAL_1", "T", "NAME", "名称", "varchar2(50)", "50", "1", "备忘", "'x'", "0", 1, QVariant(), QVariant()},
        {"LOCAL_1", "T", "ID", "编号", "NUMBER(10)", "", "1", QVariant(), QVariant(), "1", 3, 10, 0},
        {"LOCAL_1", "T", "AMT", "金额", "number", "abc", "0", QVariant(), QVariant(), "0", 2, 12, 2},
        {"LOCAL_1", "U", "X", "x", "DATE", "0", "0", QVariant(), QVariant(), "0", 1, QVariant(), QVariant()},
        {"LOCAL_2", "T", "OTHER", "x", "DATE", "0", "0", QVariant(), QVariant(), "0", 1, QVariant(), QVariant()},
    };
    for (const QVariantList &r : rows)
        QVERIFY(testenv::execSql(*db, insert, r));

    // Here varchar2(50) becomes VARCHAR2 with length 50. NUMBER(10) with an empty length becomes
    // NUMBER with length 0 and precision 10 from INT_COUNT. The length abc becomes 0. CAN_NULL "1"
    // shows as M.
    const auto t = livedb::loadDictionaryColumns(*db, "LOCAL_1", "T");
    QVERIFY2(t.has_value(), qPrintable(t.error()));
    auto describe = [](const DBFieldInfos &fields) {
        QStringList out;
        for (const DBFieldInfo &f : fields)
            out << QStringList{f.name, f.description, f.type, QString::number(f.length), f.isKey ? "K" : "-",
                               f.canNull ? "M" : "-", f.defaultValue, f.memo, QString::number(f.order),
                               QString::number(f.precision), QString::number(f.scale)}
                       .join('|');
        return out;
    };
    // Key first, then by order; type upper-cased and cut at "("; an empty or
    // odd length is 0; the description is the name.
    const QStringList expected{"ID|ID|NUMBER|0|K|M|||3|10|0", "NAME|NAME|VARCHAR2|50|-|M|'x'|备忘|1|0|0",
                               "AMT|AMT|NUMBER|0|-|-|||2|12|2"};
    QCOMPARE(describe(*t), expected);
    // Loads every table of the model as a map from table name to its columns.
    const auto model = livedb::loadModelColumns(*db, "LOCAL_1");
    QVERIFY2(model.has_value(), qPrintable(model.error()));
    // Only T and U are keys: the LOCAL_2 row is left out.
    QCOMPARE(model->keys().size(), 2);
    QCOMPARE(describe(model->value("T")), expected);
    QCOMPARE(describe(model->value("U")), QStringList{"X|X|DATE|0|-|-|||1|0|0"});

    // Without TABLE_FIELDS, both loaders must return an error instead of an empty result.
    QVERIFY(testenv::execSql(*db, "DROP TABLE TABLE_FIELDS"));
    QVERIFY(!livedb::loadDictionaryColumns(*db, "LOCAL_1", "T").has_value());
    QVERIFY(!livedb::loadModelColumns(*db, "LOCAL_1").has_value());
    catalog::closeConnection("dictionary");
}

// alter changes sys_post on the server. It narrows post_code, widens post_name, drops remark, adds
// extra_note and puts the key on two columns. expected is the dictionary-side result that follows.
// Length and type lines come in column order with their safe statement next to them, then the
// missing column with its add, then the key line with its drop and add, then the surplus column.
// Narrowing and drops come last, below the separator.
void TestCompare::realServersAlteredFixedAndComparedAgain_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("alter");
    QTest::addColumn<QString>("expected"); // sys_post's result after the alterations

    QTest::newRow("postgres")
        << "pg"
        << "ALTER TABLE sys_post ALTER COLUMN post_code TYPE varchar(32);\n"
           "ALTER TABLE sys_post ALTER COLUMN post_name TYPE varchar(80);\n"
           "ALTER TABLE sys_post DROP COLUMN remark;\n"
           "ALTER TABLE sys_post ADD COLUMN extra_note varchar(10);\n"
           "ALTER TABLE sys_post DROP CONSTRAINT sys_post_pk;\n"
           "ALTER TABLE sys_post ADD CONSTRAINT sys_post_pk PRIMARY KEY (post_id, post_code);\n"
        << "--POST_CODE字段长度不一致:32->64\r\n"
           "ALTER TABLE sys_post ALTER COLUMN post_code TYPE CHARACTER VARYING(64);\r\n"
           "--POST_NAME字段长度不一致:80->50\r\n"
           "--缺少字段REMARK\r\n"
           "ALTER TABLE sys_post ADD COLUMN remark CHARACTER VARYING(500);\r\n"
           "--主键不一致,主键应该为:POST_ID\r\n"
           "DO $$DECLARE k name; BEGIN SELECT conname INTO k FROM pg_constraint WHERE conrelid = 'sys_post'::regclass AND "
           "contype = 'p'; IF k IS NOT NULL THEN EXECUTE format('ALTER TABLE %s DROP CONSTRAINT %I', 'sys_post'::regclass, k); "
           "END IF; END$$;\r\n"
           "ALTER TABLE sys_post ADD PRIMARY KEY (post_id);\r\n"
           "--需要删除字段extra_note\r\n"
           "--以下语句可能丢失数据(删除字段或缩小类型、长度),请确认后再执行:\r\n"
           "ALTER TABLE sys_post ALTER COLUMN post_name TYPE CHARACTER VARYING(50);\r\n"
           "ALTER TABLE sys_post DROP COLUMN extra_note;\r\n";
    QTest::newRow("mariadb")
        << "my"
        << "ALTER TABLE sys_post MODIFY post_code varchar(32) NOT NULL COMMENT '岗位编码';\n"
           "ALTER TABLE sys_post MODIFY post_name varchar(80) NOT NULL COMMENT '岗位名称';\n"
           "ALTER TABLE sys_post DROP COLUMN remark;\n"
           "ALTER TABLE sys_post ADD COLUMN extra_note varchar(10) DEFAULT 'x' COMMENT '附加';\n"
           "ALTER TABLE sys_post DROP PRIMARY KEY, ADD PRIMARY KEY (post_id, post_code);\n"
        << "--POST_CODE字段长度不一致:32->64\r\n"
           "ALTER TABLE sys_post MODIFY COLUMN post_code VARCHAR(64) NOT NULL COMMENT '岗位编码';\r\n"
           "--POST_NAME字段长度不一致:80->50\r\n"
           "--缺少字段REMARK\r\n"
           "ALTER TABLE sys_post ADD COLUMN remark VARCHAR(500);\r\n"
           "--主键不一致,主键应该为:POST_ID\r\n"
           "ALTER TABLE sys_post DROP PRIMARY KEY;\r\n"
           "ALTER TABLE sys_post ADD PRIMARY KEY (post_id);\r\n"
           "--需要删除字段extra_note\r\n"
           "--以下语句可能丢失数据(删除字段或缩小类型、长度),请确认后再执行:\r\n"
           "ALTER TABLE sys_post MODIFY COLUMN post_name VARCHAR(50) NOT NULL COMMENT '岗位名称';\r\n"
           "ALTER TABLE sys_post DROP COLUMN extra_note;\r\n";
}

void TestCompare::realServersAlteredFixedAndComparedAgain()
{
    QFETCH(QString, server);
    QFETCH(QString, alter);
    QFETCH(QString, expected);
    const bool pg = server == QLatin1String("pg");
    if (pg)
        LIVESERVERS_REQUIRE(postgres(), true);
    else
        LIVESERVERS_REQUIRE(mariadb(), true);
    // Runs a script on the server's ry_vue database and returns a value on success.
    auto serverSql = [&](const QString &sql) {
        return pg ? postgres().sql(QStringLiteral("ry_vue"), sql) : mariadb().sql(QStringLiteral("ry_vue"), sql);
    };

    // Each server row uses its own catalog connection name, which is closed at the end.
    const Result<QSqlDatabase> db = freshCatalog("catalog-" + server);
    QVERIFY2(db.has_value(), qPrintable(db.error()));
    const Result<QString> project = catalog::ProjectRepository(*db).insert(QStringLiteral("字典"), QString());
    QVERIFY(project.has_value());

    const livedb::DataSourceDef source{QStringLiteral("RuoYi库"),
                                       pg ? postgres().url("ry_vue", "ry") : mariadb().url("ry_vue", "ry"),
                                       pg ? QStringLiteral("POSTGRESQL") : QStringLiteral("MYSQL"), QStringLiteral("Ry-secret-1")};
    auto session = livedb::LiveSession::open(source);
    QVERIFY2(session.has_value(), qPrintable(session.error()));
    const auto tables = livedb::listTables(**session);
    QVERIFY2(tables.has_value(), qPrintable(tables.error()));
    livedb::DbImportRequest import;
    import.projectId = *project;
    import.tables = *tables;
    // Imports every table of the database into a new model of the project. That model is the
    // dictionary compared below.
    const auto imported = livedb::importFromDatabase(*db, **session, import);
    QVERIFY2(imported.has_value(), qPrintable(imported.error()));

    livedb::CompareRequest request;
    request.options.dbType = source.dbType;
    request.modelId = imported->modelId;
    // The request names each table in upper case. The same names serve as the list captions.
    for (const DBTableInfo &t : *tables)
        request.tables << t.name.toUpper();
    request.listCaptions = request.tables;
    QStringList progress;
    // Every status line of every comparison is collected, so the count can be checked.
    request.progress = [&](int k, int n, const QString &t) { progress << livedb::compareStatus(k, n, t); };

    // A dictionary taken from the database itself: no difference at all, in
    // either direction, and no table of the database missing from it.
    auto compare = [&](CompareStandard standard) {
        request.options.standard = standard;
        // The database's extra tables are listed only when the database is the standard.
        request.listMissingTables = standard == CompareStandard::Database;
        return livedb::compareTables(*db, **session, request);
    };
    for (const CompareStandard standard : {CompareStandard::Dictionary, CompareStandard::Database}) {
        const auto same = compare(standard);
        QVERIFY2(same.has_value(), qPrintable(same.error()));
        QVERIFY2(!same->hasDifferences(), qPrintable(livedb::comparisonText(*same)));
    }
    // The two comparisons above report once per table each, so there are 2 × table count status
    // lines.
    QCOMPARE(progress.size(), 2 * tables->size());
    // The first status reads "1/n" plus the first upper-cased table name, for example "1/3 校对
    // SYS_POST" with three tables.
    QCOMPARE(progress.first(), QStringLiteral("1/%1 校对 %2").arg(tables->size()).arg(request.tables.first()));

    QVERIFY(serverSql(alter).has_value());
    // zz_extra exists only in the database. With the dictionary as the standard it is not
    // reported, so sys_post stays the only difference.
    QVERIFY(serverSql("CREATE TABLE zz_extra (id int PRIMARY KEY);").has_value());
    auto changed = compare(CompareStandard::Dictionary);
    QVERIFY2(changed.has_value(), qPrintable(changed.error()));
    QCOMPARE(changed->differences.size(), 1);
    QCOMPARE(changed->differences.first().table, QStringLiteral("SYS_POST"));
    QCOMPARE(changed->differences.first().diffClass, 1);
    QCOMPARE(changed->differences.first().result, expected);

    // The database as the standard names the same differences from its side
    // and lists the table the dictionary lacks.
    const auto fromDatabase = compare(CompareStandard::Database);
    QVERIFY2(fromDatabase.has_value(), qPrintable(fromDatabase.error()));
    // Missing tables keep the database's own spelling (zz_extra).
    QCOMPARE(fromDatabase->missingTables, QStringList{"zz_extra"});
    QCOMPARE(fromDatabase->differences.size(), 1);
    // From the database side, lines name columns as the database writes them, lengths read the
    // other way (64->32), and no statement is written.
    QCOMPARE(fromDatabase->differences.first().result,
             QStringLiteral("--post_code字段长度不一致:64->32\r\n--post_name字段长度不一致:50->80\r\n"
                            "--缺少字段extra_note\r\n--主键不一致,主键应该为:post_id,post_code\r\n--需要删除字段REMARK\r\n"));

    // The safe statements run: only what needs a data-losing statement is left.
    QVERIFY(serverSql(statements(expected, false).join('\n')).has_value());
    changed = compare(CompareStandard::Dictionary);
    QVERIFY2(changed.has_value(), qPrintable(changed.error()));
    QCOMPARE(changed->differences.size(), 1);
    const QString left = changed->differences.first().result;
    // The filter keeps the comment lines that remain, except the separator, which is the only
    // comment line beginning with that third character. Only the narrowing of post_name and the
    // surplus extra_note should remain.
    QCOMPARE(left.split("\r\n", Qt::SkipEmptyParts).filter(QRegularExpression("^--[^以]")),
             (QStringList{"--POST_NAME字段长度不一致:80->50", "--需要删除字段extra_note"}));
    // The remaining data-losing statements must be exactly those of the first result.
    QCOMPARE(statements(left, true), statements(expected, true));

    // And the data-losing ones too: nothing differs any more.
    QVERIFY(serverSql(statements(left, true).join('\n')).has_value());
    changed = compare(CompareStandard::Dictionary);
    QVERIFY2(changed.has_value(), qPrintable(changed.error()));
    QVERIFY2(!changed->hasDifferences(), qPrintable(livedb::comparisonText(*changed)));

    // Releases the live session before the catalog connection is closed.
    session->reset();
    catalog::closeConnection("catalog-" + server);
}

void TestCompare::commandLineExitStatus()
{
    // The command line, run through TABULORIX_HOME, then starts from an empty program folder.
    testenv::resetProgramDir();
    const QString shop = testenv::root() + "/cli-shop.db";
    // Deletes any database left from an earlier run, so the CREATE TABLEs succeed.
    QFile::remove(shop);
    QVERIFY(sqliteExec(shop, {"CREATE TABLE item (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL)",
                              "CREATE TABLE stock (item_id INTEGER, qty NUMERIC(10,2))"}));
    // The catalog with the source and a dictionary taken from it.
    Run r = runCli({"source", "add", "shop", "--type", "SQLITE", "--conn", "sqlite://" + shop});
    QCOMPARE(r.code, 0);
    QString modelId;
    {
        const Result<QSqlDatabase> db = testenv::openCatalogOf(testenv::programDir(), "cli-catalog");
        QVERIFY2(db.has_value(), qPrintable(db.error()));
        const Result<QString> project = catalog::ProjectRepository(*db).insert(QStringLiteral("商城"), QString());
        QVERIFY(project.has_value());
        auto session = livedb::LiveSession::open({"shop", "sqlite://" + shop, "SQLITE", QString()});
        QVERIFY2(session.has_value(), qPrintable(session.error()));
        livedb::DbImportRequest import;
        import.projectId = *project;
        import.tables = livedb::listTables(**session).value_or({});
        const auto imported = livedb::importFromDatabase(*db, **session, import);
        QVERIFY2(imported.has_value(), qPrintable(imported.error()));
        modelId = imported->modelId;
    }
    catalog::closeConnection("cli-catalog");

    // With nothing changed since the import, the default output contains the no-difference text
    // and the exit status is 0.
    r = runCli({"compare", "--source", "shop", "--model", modelId});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("没有差异"), qPrintable(r.out));

    // Adds a column the dictionary lacks and a table the dictionary lacks.
    QVERIFY(sqliteExec(shop, {"ALTER TABLE item ADD COLUMN note TEXT", "CREATE TABLE extra (id INTEGER)"}));
    // Differences give exit status 1. In the text output the table is upper-cased. --drop puts the
    // drop statement below the separator, and the extra table is not reported with the dictionary
    // as the standard.
    r = runCli({"compare", "--source", "shop", "--model", modelId, "--format", "text", "--sql", "--drop"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QStringLiteral("ITEM\t--需要删除字段note\nITEM\t--以下语句可能丢失数据(删除字段或缩小类型、长度),请确认后再执行:\n"
                                   "ITEM\tALTER TABLE item DROP COLUMN note;\n"));
    // One table only; the database's other tables with the database as the standard.
    r = runCli({"compare", "--source", "shop", "--model", modelId, "--format", "text", "STOCK"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    const QString out = testenv::root() + "/cli-report.html";
    // --out writes the page to a file in the GB18030-decodable code page. The database-side result
    // names note as missing, and the extra table appears in the list.
    r = runCli({"compare", "--source", "shop", "--model", modelId, "--standard", "database", "--missing-tables", "--out", out});
    QCOMPARE(r.code, 1);
    QStringDecoder gb("GB18030");
    const QString page = gb.decode(testenv::readAll(out));
    QVERIFY2(page.contains("数据库有而选择的PDM字典没有的表<br>\rextra<br>\r</p>"), qPrintable(page));
    QVERIFY2(page.contains("--缺少字段note"), qPrintable(page));

    // Errors: exit status 2.
    QCOMPARE(runCli({"compare", "--source", "nowhere", "--model", modelId}).code, 2);
    QCOMPARE(runCli({"compare", "--source", "shop", "--model", "LOCAL_999"}).code, 2);
    QCOMPARE(runCli({"compare", "--source", "shop", "--model", modelId, "--standard", "database", "--sql"}).code, 2);
    QCOMPARE(runCli({"compare", "--source", "shop"}).code, 2);
    QFile::remove(shop);
    // Once the database file is removed, comparing fails with status 2, and the error names the
    // source.
    r = runCli({"compare", "--source", "shop", "--model", modelId});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("shop"), qPrintable(r.err));
}

// Expands to the test program's main for TestCompare.
TABULORIX_TEST_MAIN(TestCompare)
#include "test_compare.moc"
