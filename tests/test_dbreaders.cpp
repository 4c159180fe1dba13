// The Oracle and SQL Server metadata readers, played against recorded rows
// (modelled on the HR, RuoYi-Vue-Plus and AdventureWorks schemas of the
// corpus), and the Access reader on the corpus's real .mdb/.accdb files.
#include "livedb/windbreaders.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <deque>

using livedb::QueryRows;

namespace {

// Plays back the replies it was given, in order, and keeps every statement
// it was sent with its bound values.
class RecordingRunner : public livedb::QueryRunner {
public:
    // One statement as the reader sent it, with its bound values in order.
    struct Call {
        QString sql;
        QVariantList binds;
    };

    // Queues a successful reply. Replies are handed out in the order they were queued, one per run
    // call, whatever the SQL is.
    void reply(const QStringList &fields, const QList<QVariantList> &rows) { m_replies.emplace_back(QueryRows{fields, rows}); }
    // Queues a failure; the reader gets this error text from its next run call.
    void fail(const QString &error) { m_replies.emplace_back(ResultError(error)); }

    // Records the call before answering it, so statements() also lists a statement that was
    // answered with an error.
    Result<QueryRows> run(const QString &sql, const QVariantList &binds) override
    {
        calls.append({sql, binds});
        // More statements than queued replies give an error that names the extra statement, so the
        // test fails and shows what was sent.
        if (m_replies.empty())
            return ResultError(QStringLiteral("no reply recorded for: ") + sql);
        // Takes the front reply by move; each reply is used exactly once.
        Result<QueryRows> next = std::move(m_replies.front());
        m_replies.pop_front();
        return next;
    }

    QStringList statements() const
    {
        QStringList list;
        for (const Call &c : calls)
            list << c.sql;
        return list;
    }

    // Public, so tests can check the bound values of each call.
    QList<Call> calls;

private:
    // Pending replies, oldest first.
    std::deque<Result<QueryRows>> m_replies;
};

// The statements as the readers must send them: the dictionaries' own texts,
// with the table name as a bound value where it used to be pasted in.
const QString kOracleTables = QStringLiteral(
    "select DISTINCT(TABLE_NAME) AS TABLE_NAME,COMMENTS from user_tab_comments where TABLE_TYPE='TABLE'");
// Oracle column statement. Its aliases are the field names in kOracleColumnFields, and the table
// is its only bound value.
const QString kOracleColumns = QStringLiteral(
    "select    A.column_name 字段名,A.data_type 数据类型,A.data_length 长度,A.data_precision  整数位,    A.Data_Scale 小数位,"
    "A.nullable 允许空值,A.Data_default 缺省值,B.comments  备注 from  user_tab_columns A,user_col_comments B where "
    "a.COLUMN_NAME=b.column_name and    A.Table_Name = B.Table_Name and A.Table_Name=?");
// Oracle primary-key statement, also bound once with the table name.
const QString kOracleKeys = QStringLiteral(
    "SELECT DISTINCT(A.COLUMN_NAME) as COLUMN_NAME FROM DBA_IND_COLUMNS A,user_constraints B WHERE "
    "a.index_name=b.CONSTRAINT_NAME and b.table_name=? and b.CONSTRAINT_TYPE='P' and a.INDEX_OWNER=b.OWNER");
// The trailing blank belongs to the expected text, because the statements are compared exactly.
const QString kVersion = QStringLiteral("SELECT @@Version ");
// Table list for a 2000 server; it takes no bound values.
const QString kSqlServerTables2000 = QStringLiteral(
    "select distinct d.name AS TABLE_NAME, isnull(f.value,d.name) as COMMENTS from  sysobjects d  left join "
    "sysproperties f on d.id=f.id and f.smallid=0  where  d.xtype='U' and  d.name<>'dtproperties'");
// Table list for later servers, also sent when the version query fails.
const QString kSqlServerTables2005 = QStringLiteral(
    "select a.name  AS TABLE_NAME, isnull(b.value,a.name) as COMMENTS  from sys.objects a, sys.extended_properties b "
    "where a.object_id = b.major_id   and b.minor_id = 0");
// Column statement for a 2000 server, bound once with the table name.
const QString kSqlServerColumns2000 = QStringLiteral(
    "SELECT   主键= case when exists(Select 1 FROM sysobjects where xtype='PK' and parent_obj=a.id and name in (        "
    "SELECT name FROM sysindexes Where indid in(        SELECT indid FROM sysindexkeys Where id = a.id AND "
    "colid=a.colid))) then 'Y' else '' end,  字段名= a.name,  备注= isnull(g.[value],a.name),  数据类型= b.name,  "
    "长度= COLUMNPROPERTY(a.id,a.name,'PRECISION'),  允许空值=a.isnullable,  缺省值= isnull(e.text,'') FROM   "
    "syscolumns a  left join systypes b on a.xusertype=b.xusertype  inner join sysobjects d on a.id=d.id  and "
    "d.xtype='U' and  d.name<>'dtproperties'  left join syscomments e on a.cdefault=e.id  left join sysproperties g "
    "on a.id=g.id and a.colid=g.smallid  left join sysproperties f on d.id=f.id and f.smallid=0  WHERE d.name=?");
// Column statement for later servers, bound once with the table name and ordered by column
// position.
const QString kSqlServerColumns2005 = QStringLiteral(
    "  SELECT   主键=case   when   exists(SELECT   1   FROM   sysobjects   where   xtype='PK'   and   name   in   (  "
    "SELECT   name   FROM   sysindexes   WHERE   indid   in(  SELECT   indid   FROM   sysindexkeys   WHERE   id   =   "
    "a.id   AND   colid=a.colid  )))   then   'Y'   else   ''   end,  字段名=a.name,  备注= isnull(g.[value],a.name),  "
    "数据类型= b.name,  长度= COLUMNPROPERTY(a.id,a.name,'PRECISION'),  允许空值=a.isnullable,  缺省值= "
    "isnull(e.text,'')   FROM   syscolumns   a  left   join   systypes   b   on   a.xtype=b.xusertype  inner   join   "
    "sysobjects   d   on   a.id=d.id     and   d.xtype='U'   and     d.name<>'dtproperties'  left   join   "
    "syscomments   e   on   a.cdefault=e.id  left   join   sys.extended_properties g   on   a.id=g.major_id   and   "
    "a.colid=g.minor_id and g.name='MS_Description'  left   join   sys.extended_properties h   on   a.id=h.major_id   "
    "and   a.colid=h.minor_id and h.name='MS_ColumnNote'  left   join   sys.extended_properties f   on   "
    "d.id=f.major_id   and   f.minor_id   =0  where d.name = ?  order   by   a.id,a.colorder");

// Version text of a 2000 server with two blanks before "2000"; per sqlServerVersion_data, only
// this form selects the 2000 statements.
const QString kVersion2000 = QStringLiteral(
    "Microsoft SQL Server  2000 - 8.00.2039 (Intel X86) \n\tMay  3 2005 23:18:38 \n\tCopyright (c) 1988-2003 "
    "Microsoft Corporation\n\tStandard Edition on Windows NT 5.2 (Build 3790: Service Pack 2)\n");
// Version text of a 2008 R2 server, which selects the later statements.
const QString kVersion2008R2 = QStringLiteral(
    "Microsoft SQL Server 2008 R2 (SP2) - 10.50.4000.0 (X64) \n\tJun 28 2012 08:36:30 \n\tCopyright (c) Microsoft "
    "Corporation\n\tEnterprise Edition (64-bit) on Windows NT 6.1 <X64> (Build 7601: Service Pack 1)\n");

// Field names of every table-list reply, Oracle and SQL Server alike.
const QStringList kTableFields = {QStringLiteral("TABLE_NAME"), QStringLiteral("COMMENTS")};
// Field names of the Oracle column reply, in the order of the statement's aliases.
const QStringList kOracleColumnFields = {QStringLiteral("字段名"), QStringLiteral("数据类型"), QStringLiteral("长度"),
                                        QStringLiteral("整数位"), QStringLiteral("小数位"), QStringLiteral("允许空值"),
                                        QStringLiteral("缺省值"), QStringLiteral("备注")};
// Drivers report field names in either case; these come in upper case.
const QStringList kSqlServerColumnFields = {QStringLiteral("主键"), QStringLiteral("字段名"), QStringLiteral("备注"),
                                            QStringLiteral("数据类型"), QStringLiteral("长度"), QStringLiteral("允许空值"),
                                            QStringLiteral("缺省值")};

// One column as one line, every member in it, so a comparison shows the difference.
QString show(const DBFieldInfo &f)
{
    // Eleven fields: name, description, type, length, key, null, default, memo, order, precision,
    // scale. Each arg fills the lowest remaining placeholders: the first fills %1 to %3, then %4,
    // then %5 to %8, then %9, %10 and %11. Example: "COUNTRY_ID|Primary key of countries
    // table.|CHAR|2|key|not null|||1|0|0" has an empty default and memo, order 1, precision 0 and
    // scale 0.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
        .arg(f.name, f.description, f.type)
        .arg(f.length)
        .arg(f.isKey ? QStringLiteral("key") : QStringLiteral("-"), f.canNull ? QStringLiteral("null") : QStringLiteral("not null"),
             f.defaultValue, f.memo)
        .arg(f.order)
        .arg(f.precision)
        .arg(f.scale);
}

QStringList show(const DBFieldInfos &fields)
{
    QStringList list;
    for (const DBFieldInfo &f : fields)
        list << show(f);
    return list;
}

// Each table as "name|description".
QStringList show(const DBTableInfos &tables)
{
    QStringList list;
    for (const DBTableInfo &t : tables)
        list << t.name + QLatin1Char('|') + t.description;
    return list;
}

QString accessFile(const QString &name)
{
    // The path is built from TABULORIX_TEST_CORPUS. With an empty name it is the Access directory
    // itself, which the file list test uses.
    return qEnvironmentVariable("TABULORIX_TEST_CORPUS") + QStringLiteral("/db/access/") + name;
}

// What an mdbtools program prints for the file (UTF-8), or a null text when
// the program is missing or fails.
QString mdbTool(const QString &program, const QStringList &arguments)
{
    // The program is looked up on PATH first. Both a missing program and a failed run give a null
    // QString, which callers test with isNull().
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return {};
    QProcess p;
    p.start(exe, arguments);
    // A timeout, a crash or a non-zero exit all count as no output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// mdb-prop's blocks: for each column name its properties ("(none)" holds the table's).
QHash<QString, QHash<QString, QString>> parseMdbProp(const QString &text)
{
    QHash<QString, QHash<QString, QString>> blocks;
    QString current;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("name: "))) {
            current = line.mid(6);
            // Creates the block even when no property follows, so every named column appears in
            // the result.
            blocks[current];
        } else if (line.startsWith(QLatin1Char('\t')) && !current.isNull()) {
            const qsizetype colon = line.indexOf(QLatin1String(": "));
            // The key is the text between the tab and ": ". For "\tDescription: Unique order
            // number." the colon is at 12, so the key is mid(1, 11) = "Description" and the value
            // is mid(14).
            if (colon > 0)
                blocks[current].insert(line.mid(1, colon - 1), line.mid(colon + 2));
        }
    }
    return blocks;
}

} // namespace

class TestDbReaders : public QObject {
    Q_OBJECT

private slots:
    // ---- Oracle ---------------------------------------------------------------------

    void oracleTables()
    {
        RecordingRunner runner;
        // One row for each comment case: long text, non-ASCII text, NULL, and an empty string on a
        // lower-case name.
        runner.reply(kTableFields, {
            {QStringLiteral("REGIONS"), QStringLiteral("Regions table that contains region numbers and names. references with the Countries table.")},
            {QStringLiteral("SYS_DEPT"), QStringLiteral("部门表")},
            {QStringLiteral("JOB_HISTORY"), QVariant()},
            {QStringLiteral("my_lower_table"), QString()},
        });
        // A NULL or empty comment falls back to the table name, and the name's letter case is
        // kept.
        const Result<DBTableInfos> tables = livedb::listOracleTables(runner);
        QVERIFY2(tables, qPrintable(tables.error()));
        QCOMPARE(runner.statements(), QStringList{kOracleTables});
        // The table list takes no bound values.
        QCOMPARE(runner.calls.first().binds, QVariantList());
        QCOMPARE(show(*tables), (QStringList{
            QStringLiteral("REGIONS|Regions table that contains region numbers and names. references with the Countries table."),
            QStringLiteral("SYS_DEPT|部门表"),
            QStringLiteral("JOB_HISTORY|JOB_HISTORY"),
            QStringLiteral("my_lower_table|my_lower_table")}));
    }

    void oracleColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<QVariantList>>("columnRows");
        QTest::addColumn<QStringList>("keyRows");
        QTest::addColumn<QStringList>("expected");

        // HR's COUNTRIES: a NUMBER without precision reads as precision and scale 0;
        // the key row comes back in another letter case and still marks the column.
        QTest::newRow("HR countries, NUMBER without precision")
            << QStringLiteral("COUNTRIES")
            << QList<QVariantList>{
                   {QStringLiteral("COUNTRY_ID"), QStringLiteral("CHAR"), 2, QVariant(), QVariant(), QStringLiteral("N"), QVariant(), QStringLiteral("Primary key of countries table.")},
                   {QStringLiteral("COUNTRY_NAME"), QStringLiteral("VARCHAR2"), 60, QVariant(), QVariant(), QStringLiteral("Y"), QVariant(), QStringLiteral("Country name")},
                   {QStringLiteral("REGION_ID"), QStringLiteral("NUMBER"), 22, QVariant(), QVariant(), QStringLiteral("Y"), QVariant(), QVariant()}}
            << QStringList{QStringLiteral("Country_Id")}
            << QStringList{
                   QStringLiteral("COUNTRY_ID|Primary key of countries table.|CHAR|2|key|not null|||1|0|0"),
                   QStringLiteral("COUNTRY_NAME|Country name|VARCHAR2|60|-|null|||2|0|0"),
                   QStringLiteral("REGION_ID|REGION_ID|NUMBER|22|-|null|||3|0|0")};

        // HR's EMPLOYEES: precision and scale of NUMBER(6) and NUMBER(8,2), as the
        // ODBC driver hands numbers over (text or floating values).
        QTest::newRow("HR employees, NUMBER(p,s)")
            << QStringLiteral("EMPLOYEES")
            << QList<QVariantList>{
                   {QStringLiteral("EMPLOYEE_ID"), QStringLiteral("NUMBER"), QStringLiteral("22"), QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("N"), QVariant(), QStringLiteral("Primary key of employees table.")},
                   {QStringLiteral("HIRE_DATE"), QStringLiteral("DATE"), 7.0, QVariant(), QVariant(), QStringLiteral("N"), QVariant(), QString()},
                   {QStringLiteral("SALARY"), QStringLiteral("NUMBER"), qlonglong(22), 8.0, 2.0, QStringLiteral("Y"), QVariant(), QStringLiteral("Monthly salary of the employee.")}}
            << QStringList{QStringLiteral("EMPLOYEE_ID")}
            << QStringList{
                   QStringLiteral("EMPLOYEE_ID|Primary key of employees table.|NUMBER|22|key|not null|||1|6|0"),
                   QStringLiteral("HIRE_DATE|HIRE_DATE|DATE|7|-|not null|||2|0|0"),
                   QStringLiteral("SALARY|Monthly salary of the employee.|NUMBER|22|-|null|||3|8|2")};

        // RuoYi-Vue-Plus's sys_dept: Chinese comments and the defaults as the
        // dictionary keeps them (text, trailing blank included).
        QTest::newRow("RuoYi sys_dept, Chinese comments and defaults")
            << QStringLiteral("SYS_DEPT")
            << QList<QVariantList>{
                   {QStringLiteral("DEPT_ID"), QStringLiteral("NUMBER"), 22, 20, 0, QStringLiteral("N"), QVariant(), QStringLiteral("部门id")},
                   {QStringLiteral("TENANT_ID"), QStringLiteral("VARCHAR2"), 20, QVariant(), QVariant(), QStringLiteral("Y"), QStringLiteral("'000000' "), QStringLiteral("租户编号")},
                   {QStringLiteral("STATUS"), QStringLiteral("CHAR"), 1, QVariant(), QVariant(), QStringLiteral("Y"), QStringLiteral("'0'"), QStringLiteral("部门状态（0正常 1停用）")}}
            << QStringList{QStringLiteral("DEPT_ID")}
            << QStringList{
                   QStringLiteral("DEPT_ID|部门id|NUMBER|22|key|not null|||1|20|0"),
                   QStringLiteral("TENANT_ID|租户编号|VARCHAR2|20|-|null|'000000' ||2|0|0"),
                   QStringLiteral("STATUS|部门状态（0正常 1停用）|CHAR|1|-|null|'0'||3|0|0")};

        // A table created with a quoted lower-case name is read under that name,
        // and its lower-case columns keep their case; a key column that the
        // dictionary calls nullable stays so.
        QTest::newRow("quoted lower-case table")
            << QStringLiteral("audit_log")
            << QList<QVariantList>{
                   {QStringLiteral("id"), QStringLiteral("NUMBER"), 22, 10, 0, QStringLiteral("Y"), QVariant(), QVariant()},
                   {QStringLiteral("Note"), QStringLiteral("VARCHAR2"), 200, QVariant(), QVariant(), QStringLiteral("Y"), QVariant(), QVariant()}}
            << QStringList{QStringLiteral("ID")}
            << QStringList{QStringLiteral("id|id|NUMBER|22|key|null|||1|10|0"), QStringLiteral("Note|Note|VARCHAR2|200|-|null|||2|0|0")};

        // An apostrophe in the name goes in bound: the statements stay as they are.
        QTest::newRow("apostrophe in the table name")
            << QStringLiteral("O'BRIEN_NOTES")
            << QList<QVariantList>{{QStringLiteral("NOTE"), QStringLiteral("CLOB"), 4000, QVariant(), QVariant(), QStringLiteral("Y"), QVariant(), QVariant()}}
            << QStringList{}
            << QStringList{QStringLiteral("NOTE|NOTE|CLOB|4000|-|null|||1|0|0")};

        // A table the dictionary returns no rows for is not an error, and the key query is still
        // sent, as the statement check below expects for every row.
        QTest::newRow("table without columns") << QStringLiteral("MISSING") << QList<QVariantList>{} << QStringList{} << QStringList{};
    }

    void oracleColumns()
    {
        QFETCH(QString, table);
        QFETCH(QList<QVariantList>, columnRows);
        QFETCH(QStringList, keyRows);
        QFETCH(QStringList, expected);

        RecordingRunner runner;
        // Column reply first and key reply second, the order in which the reader sends its two
        // statements.
        runner.reply(kOracleColumnFields, columnRows);
        QList<QVariantList> keys;
        // Each key name becomes a one-field row under COLUMN_NAME.
        for (const QString &k : keyRows)
            keys.append({k});
        runner.reply({QStringLiteral("COLUMN_NAME")}, keys);

        // The table name goes to the reader exactly as given, lower-case or with an apostrophe.
        const Result<DBFieldInfos> fields = livedb::readOracleColumns(runner, table);
        QVERIFY2(fields, qPrintable(fields.error()));
        QCOMPARE(show(*fields), expected);
        QCOMPARE(runner.statements(), (QStringList{kOracleColumns, kOracleKeys}));
        // Both statements carry the table name as their single bound value, so the SQL text never
        // changes with the name.
        QCOMPARE(runner.calls.at(0).binds, QVariantList{table});
        QCOMPARE(runner.calls.at(1).binds, QVariantList{table});
    }

    // The length is converted strictly: what is not a whole number stops the
    // read with a message naming the table and the column.
    void columnLength_data()
    {
        // The raw length value as a driver might hand it over.
        QTest::addColumn<QVariant>("length");
        // Whether the value must be accepted as a whole number.
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("expected");

        QTest::newRow("integer") << QVariant(30) << true << 30;
        QTest::newRow("64-bit integer") << QVariant(qlonglong(4000)) << true << 4000;
        QTest::newRow("text of digits") << QVariant(QStringLiteral("22")) << true << 22;
        QTest::newRow("whole floating value") << QVariant(7.0) << true << 7;
        // Negative whole numbers are accepted; -1 is kept as is.
        QTest::newRow("nvarchar(max) is -1") << QVariant(-1) << true << -1;
        QTest::newRow("NULL") << QVariant() << false << 0;
        // An empty string is rejected just like NULL.
        QTest::newRow("empty text") << QVariant(QString()) << false << 0;
        QTest::newRow("fraction") << QVariant(12.5) << false << 0;
        // Text is accepted only as plain digits: "12.0" is rejected, although the floating value
        // 7.0 is accepted.
        QTest::newRow("decimal text") << QVariant(QStringLiteral("12.0")) << false << 0;
        QTest::newRow("words") << QVariant(QStringLiteral("abc")) << false << 0;
        // Whole numbers outside the int range are rejected, not cut to 32 bits.
        QTest::newRow("beyond 32 bits") << QVariant(qlonglong(5000000000LL)) << false << 0;
    }

    void columnLength()
    {
        QFETCH(QVariant, length);
        QFETCH(bool, whole);
        QFETCH(int, expected);

        RecordingRunner oracle;
        // The tested value sits on the second Oracle column, REMARK, after a valid first row.
        oracle.reply(kOracleColumnFields,
                     {{QStringLiteral("ID"), QStringLiteral("NUMBER"), 22, QVariant(), QVariant(), QStringLiteral("N"), QVariant(), QVariant()},
                      {QStringLiteral("REMARK"), QStringLiteral("VARCHAR2"), length, QVariant(), QVariant(), QStringLiteral("Y"), QVariant(), QVariant()}});
        // An empty key reply; the key statement is reached only when the column read succeeds.
        oracle.reply({QStringLiteral("COLUMN_NAME")}, {});
        const Result<DBFieldInfos> o = livedb::readOracleColumns(oracle, QStringLiteral("SYS_NOTICE"));

        RecordingRunner sqlServer;
        // Version first, then the column reply, matching the two calls the SQL Server reader
        // makes.
        sqlServer.reply({QString()}, {{kVersion2008R2}});
        // The column is named "remark" here, but the error must name "REMARK", so the message uses
        // the upper-cased column name and the table name as given.
        sqlServer.reply(kSqlServerColumnFields, {{QString(), QStringLiteral("remark"), QStringLiteral("备注"), QStringLiteral("nvarchar"), length, 1, QString()}});
        const Result<DBFieldInfos> s = livedb::readSqlServerColumns(sqlServer, QStringLiteral("sys_notice"));

        if (!whole) {
            QVERIFY(!o);
            QVERIFY2(o.error().contains(QLatin1String("SYS_NOTICE")) && o.error().contains(QLatin1String("REMARK")), qPrintable(o.error()));
            QVERIFY(!s);
            QVERIFY2(s.error().contains(QLatin1String("sys_notice")) && s.error().contains(QLatin1String("REMARK")), qPrintable(s.error()));
            // The key query is not run once the columns cannot be read.
            QCOMPARE(oracle.calls.size(), 1);
        } else {
            QVERIFY2(o, qPrintable(o.error()));
            // The Oracle check reads index 1 because REMARK is its second row; SQL Server has only
            // the one row.
            QCOMPARE(o->at(1).length, expected);
            QVERIFY2(s, qPrintable(s.error()));
            QCOMPARE(s->at(0).length, expected);
        }
    }

    void canSelectFrom_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("reply"); // 0 fails, 1 no row, 2 a row with field a
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("expected");

        // The probe sends "select 1 as a" with rownum<=1, so at most one row comes back.
        const QString probe = QStringLiteral("select 1 as a from USER_CONSTRAINTS where rownum<=1");
        // The result is true when the row's a trims to "1", or when no row comes back. It is false
        // for any other value and for a failed query.
        QTest::newRow("a row with 1") << QStringLiteral("USER_CONSTRAINTS") << 2 << QVariant(1) << probe << true;
        QTest::newRow("a row with 1 and blanks") << QStringLiteral("USER_CONSTRAINTS") << 2 << QVariant(QStringLiteral(" 1 ")) << probe << true;
        QTest::newRow("a row with another value") << QStringLiteral("USER_CONSTRAINTS") << 2 << QVariant(QStringLiteral("0")) << probe << false;
        QTest::newRow("no row") << QStringLiteral("USER_CONSTRAINTS") << 1 << QVariant() << probe << true;
        QTest::newRow("no privilege") << QStringLiteral("DBA_IND_COLUMNS") << 0 << QVariant()
                                      << QStringLiteral("select 1 as a from DBA_IND_COLUMNS where rownum<=1") << false;
        // An owner-qualified upper-case name is sent unquoted, dot included.
        QTest::newRow("owner-qualified") << QStringLiteral("SYS.DBA_IND_COLUMNS") << 1 << QVariant()
                                         << QStringLiteral("select 1 as a from SYS.DBA_IND_COLUMNS where rownum<=1") << true;
        // A name with lower-case letters is sent in double quotes.
        QTest::newRow("lower-case name quoted") << QStringLiteral("audit_log") << 1 << QVariant()
                                                << QStringLiteral("select 1 as a from \"audit_log\" where rownum<=1") << true;
        // Embedded double quotes are doubled inside the quoting: A "B"; DROP TABLE X becomes "A
        // ""B""; DROP TABLE X", one quoted identifier.
        QTest::newRow("quote and blank") << QStringLiteral("A \"B\"; DROP TABLE X") << 1 << QVariant()
                                         << QStringLiteral("select 1 as a from \"A \"\"B\"\"; DROP TABLE X\" where rownum<=1") << true;
    }

    void canSelectFrom()
    {
        QFETCH(QString, name);
        QFETCH(int, reply);
        QFETCH(QVariant, a);
        QFETCH(QString, statement);
        QFETCH(bool, expected);

        RecordingRunner runner;
        // Case 0: the probe fails with the database's error text.
        if (reply == 0)
            runner.fail(QStringLiteral("ORA-00942: table or view does not exist"));
        else
            runner.reply({QStringLiteral("A")}, reply == 2 ? QList<QVariantList>{{a}} : QList<QVariantList>{});
        QCOMPARE(livedb::canSelectFrom(runner, name), expected);
        // Exactly one statement is sent, whatever the outcome.
        QCOMPARE(runner.statements(), QStringList{statement});
    }

    // ---- SQL Server -----------------------------------------------------------------

    void sqlServerVersion_data()
    {
        QTest::addColumn<QString>("versionText"); // null: the query fails
        QTest::addColumn<QString>("expected");

        // Only this spelling, with two blanks and in this letter case, reads as 2000.
        QTest::newRow("2000, two blanks") << kVersion2000 << QStringLiteral("2000");
        // One blank before 2000 is read as a later server.
        QTest::newRow("2000, one blank")
            << QStringLiteral("Microsoft SQL Server 2000 - 8.00.194 (Intel X86)") << QStringLiteral("2005");
        QTest::newRow("2008 R2") << kVersion2008R2 << QStringLiteral("2005");
        QTest::newRow("2000 in other letter case") << QStringLiteral("microsoft sql server  2000 - 8.00") << QStringLiteral("2005");
        // A failed version query gives an empty version.
        QTest::newRow("query fails") << QString() << QString();
    }

    void sqlServerVersion()
    {
        QFETCH(QString, versionText);
        QFETCH(QString, expected);
        RecordingRunner runner;
        if (versionText.isNull())
            runner.fail(QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source"));
        else
            runner.reply({QString()}, {{versionText}}); // @@Version has no field name
        QCOMPARE(livedb::sqlServerVersion(runner), expected);
        // The version check is always exactly one statement.
        QCOMPARE(runner.statements(), QStringList{kVersion});
    }

    void sqlServerTables_data()
    {
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<QString>("statement");

        QTest::newRow("2000") << kVersion2000 << kSqlServerTables2000;
        QTest::newRow("2008 R2") << kVersion2008R2 << kSqlServerTables2005;
        // A failed version query does not stop the listing; the later statement is used.
        QTest::newRow("version unknown") << QString() << kSqlServerTables2005;
    }

    void sqlServerTables()
    {
        QFETCH(QString, versionText);
        QFETCH(QString, statement);
        RecordingRunner runner;
        if (versionText.isNull())
            runner.fail(QStringLiteral("version query failed"));
        else
            runner.reply({QString()}, {{versionText}});
        // An empty comment, as on dtsync, falls back to the table name.
        runner.reply(kTableFields, {
            {QStringLiteral("Department"), QStringLiteral("Lookup table containing the departments within the Adventure Works Cycles company.")},
            {QStringLiteral("sys_dept"), QStringLiteral("部门表")},
            {QStringLiteral("dtsync"), QString()}});
        const Result<DBTableInfos> tables = livedb::listSqlServerTables(runner);
        QVERIFY2(tables, qPrintable(tables.error()));
        QCOMPARE(runner.statements(), (QStringList{kVersion, statement}));
        // Like Oracle's, the table list takes no bound values.
        QCOMPARE(runner.calls.at(1).binds, QVariantList());
        QCOMPARE(show(*tables), (QStringList{
            QStringLiteral("Department|Lookup table containing the departments within the Adventure Works Cycles company."),
            QStringLiteral("sys_dept|部门表"), QStringLiteral("dtsync|dtsync")}));
    }

    void sqlServerColumns_data()
    {
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("statement");

        QTest::newRow("2000") << kVersion2000 << QStringLiteral("sys_dept") << kSqlServerColumns2000;
        // With the table bound, an apostrophe leaves the 2000 statement unchanged.
        QTest::newRow("2000, apostrophe in the name") << kVersion2000 << QStringLiteral("O'Brien") << kSqlServerColumns2000;
        // One blank before 2000 is not read as 2000, so the later statement is sent.
        QTest::newRow("one blank before 2000") << QStringLiteral("Microsoft SQL Server 2000 - 8.00.194")
                                               << QStringLiteral("sys_dept") << kSqlServerColumns2005;
        QTest::newRow("2008 R2") << kVersion2008R2 << QStringLiteral("sys_dept") << kSqlServerColumns2005;
        QTest::newRow("2008 R2, apostrophe in the name") << kVersion2008R2 << QStringLiteral("O'Brien") << kSqlServerColumns2005;
        // With the version unknown, the column statement is the later one.
        QTest::newRow("version unknown") << QString() << QStringLiteral("sys_dept") << kSqlServerColumns2005;
    }

    void sqlServerColumns()
    {
        QFETCH(QString, versionText);
        QFETCH(QString, table);
        QFETCH(QString, statement);
        RecordingRunner runner;
        if (versionText.isNull())
            runner.fail(QStringLiteral("version query failed"));
        else
            runner.reply({QString()}, {{versionText}});
        // RuoYi-Vue-Plus's sys_dept as the server describes it: MS_Description
        // comments, defaults in the server's parentheses, isnullable as 0/1.
        runner.reply(kSqlServerColumnFields, {
            {QStringLiteral("Y"), QStringLiteral("dept_id"), QStringLiteral("部门id"), QStringLiteral("bigint"), 19, 0, QString()},
            {QString(), QStringLiteral("tenant_id"), QStringLiteral("租户编号"), QStringLiteral("nvarchar"), 20, 1, QStringLiteral("('000000')")},
            {QString(), QStringLiteral("parent_id"), QStringLiteral("父部门id"), QStringLiteral("bigint"), QStringLiteral("19"), 1, QStringLiteral("((0))")},
            {QString(), QStringLiteral("remark"), QString(), QStringLiteral("nvarchar"), -1, 1, QString()},
            {QString(), QStringLiteral("create_time"), QStringLiteral("create_time"), QStringLiteral("datetime2"), 27, 1, QString()}});
        // Names are upper-cased. The key comes from 主键 = "Y", and isnullable 0 means not null. The
        // text "19" reads as a length, -1 is kept, and defaults keep the server's parentheses.
        const Result<DBFieldInfos> fields = livedb::readSqlServerColumns(runner, table);
        QVERIFY2(fields, qPrintable(fields.error()));
        QCOMPARE(runner.statements(), (QStringList{kVersion, statement}));
        // The column statement is the second call and carries the table name exactly as given.
        QCOMPARE(runner.calls.at(1).binds, QVariantList{table});
        // Only the empty comment on remark falls back, to the upper-cased name REMARK. The comment
        // "create_time" is kept in lower case, because it is not empty. Precision and scale are 0
        // on every row here.
        QCOMPARE(show(*fields), (QStringList{
            QStringLiteral("DEPT_ID|部门id|bigint|19|key|not null|||1|0|0"),
            QStringLiteral("TENANT_ID|租户编号|nvarchar|20|-|null|('000000')||2|0|0"),
            QStringLiteral("PARENT_ID|父部门id|bigint|19|-|null|((0))||3|0|0"),
            QStringLiteral("REMARK|REMARK|nvarchar|-1|-|null|||4|0|0"),
            QStringLiteral("CREATE_TIME|create_time|datetime2|27|-|null|||5|0|0")}));
    }

    // A failing statement gives an error Result with the database's text, and
    // nothing half-read.
    void failingQuery_data()
    {
        // Reader: 0 Oracle tables, 1 Oracle columns, 2 SQL Server tables, 3 SQL Server columns.
        QTest::addColumn<int>("reader");
        QTest::addColumn<int>("failingCall"); // 0-based

        QTest::newRow("Oracle tables") << 0 << 0;
        QTest::newRow("Oracle columns") << 1 << 0;
        QTest::newRow("Oracle key columns") << 1 << 1;
        // For SQL Server, call 0 is the version query, so the first statement that can fail is
        // call 1.
        QTest::newRow("SQL Server tables") << 2 << 1;
        QTest::newRow("SQL Server columns") << 3 << 1;
    }

    void failingQuery()
    {
        QFETCH(int, reader);
        QFETCH(int, failingCall);
        const QString error = QStringLiteral("ORA-00942: table or view does not exist");
        RecordingRunner runner;
        // Every call before the failing one gets a valid reply: the version text for SQL Server,
        // one column row for Oracle.
        for (int i = 0; i < failingCall; ++i) {
            if (reader >= 2)
                runner.reply({QString()}, {{kVersion2008R2}});
            else
                runner.reply(kOracleColumnFields, {{QStringLiteral("ID"), QStringLiteral("NUMBER"), 22, 10, 0, QStringLiteral("N"), QVariant(), QVariant()}});
        }
        // The failure is queued last, so it answers call number failingCall.
        runner.fail(error);

        QString got;
        switch (reader) {
        case 0: got = livedb::listOracleTables(runner).error(); break;
        case 1: got = livedb::readOracleColumns(runner, QStringLiteral("SYS_USER")).error(); break;
        case 2: got = livedb::listSqlServerTables(runner).error(); break;
        default: got = livedb::readSqlServerColumns(runner, QStringLiteral("sys_user")).error(); break;
        }
        // The database's error text is passed through unchanged.
        QCOMPARE(got, error);
        // No statement is sent after the failing one.
        QCOMPARE(runner.calls.size(), failingCall + 1);
    }

    // ---- Access -----------------------------------------------------------------------

    void adoTypeName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("adEmpty") << 0 << QStringLiteral("ADEMPTY");
        QTest::newRow("adInteger") << 3 << QStringLiteral("ADINTEGER");
        QTest::newRow("adUnsignedTinyInt") << 17 << QStringLiteral("ADUNSIGNEDTINYINT");
        QTest::newRow("adGUID") << 72 << QStringLiteral("ADGUID");
        QTest::newRow("adDBFileTime") << 137 << QStringLiteral("ADDBFILETIME");
        QTest::newRow("adVarNumeric") << 139 << QStringLiteral("ADVARNUMERIC");
        QTest::newRow("adVarWChar") << 202 << QStringLiteral("ADVARWCHAR");
        QTest::newRow("adLongVarBinary") << 205 << QStringLiteral("ADLONGVARBINARY");
        // Codes without a name in the list fall back to ADVARWCHAR, as do codes above 205, flag
        // values and negative codes.
        QTest::newRow("gap 1") << 1 << QStringLiteral("ADVARWCHAR");
        QTest::newRow("gap 15") << 15 << QStringLiteral("ADVARWCHAR");
        QTest::newRow("outside 145") << 145 << QStringLiteral("ADVARWCHAR");
        QTest::newRow("adArray flag") << 0x2000 << QStringLiteral("ADVARWCHAR");
        QTest::newRow("negative") << -1 << QStringLiteral("ADVARWCHAR");
    }

    void adoTypeName()
    {
        QFETCH(int, code);
        QFETCH(QString, expected);
        QCOMPARE(livedb::adoTypeName(code), expected);
    }

    // All forty names of ADO's list, each for one code between 0 and 205.
    void adoTypeNameCoversTheEnumeration()
    {
        QSet<QString> names;
        // Scans far outside 0 to 205. Any name other than the fallback, plus ADVARWCHAR at its own
        // code 202, must come from a code between 0 and 205 and must appear only once. Forty names
        // are expected in all.
        for (int code = -10; code < 0x3000; ++code) {
            const QString name = livedb::adoTypeName(code);
            if (name != QLatin1String("ADVARWCHAR") || code == 202) {
                QVERIFY2(code >= 0 && code <= 205, qPrintable(QString::number(code)));
                QVERIFY2(!names.contains(name), qPrintable(name));
                names.insert(name);
            }
        }
        QCOMPARE(names.size(), 40);
    }

    void accessTablesAsMdbTablesLists_data()
    {
        QTest::addColumn<QString>("file");
        // An empty name gives the corpus's Access directory.
        const QDir dir(accessFile(QString()));
        // Only regular files, sorted by name, so the data rows keep a stable order.
        const QStringList files = dir.entryList({QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files, QDir::Name);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << dir.filePath(f);
        // A single placeholder row, so the test runs and reports the skip.
        if (files.isEmpty())
            QTest::newRow("no corpus") << QString();
    }

    // The user tables, in catalog order, as mdbtools' own lister gives them.
    void accessTablesAsMdbTablesLists()
    {
        QFETCH(QString, file);
        if (file.isEmpty())
            QSKIP("the corpus of Access files is not beside this checkout");
        // "-1" prints one table per line. A null result means mdb-tables is missing or failed.
        const QString listed = mdbTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), file});
        if (listed.isNull())
            QSKIP("mdb-tables (Debian package mdbtools) is not installed");
        const Result<DBTableInfos> tables = livedb::listAccessTables(file);
        QVERIFY2(tables, qPrintable(tables.error()));
        QStringList names, expected;
        for (const DBTableInfo &t : *tables) {
            names << t.name;
            // An Access table has no description of its own, so the description is always the
            // name.
            QCOMPARE(t.description, t.name);
            // The msys system tables are never listed.
            QVERIFY2(!t.name.startsWith(QLatin1String("msys"), Qt::CaseInsensitive), qPrintable(t.name));
        }
        for (const QString &line : listed.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                expected << line.trimmed();
        // Order matters: the reader's list must match mdb-tables line by line, without sorting.
        QCOMPARE(names, expected);
    }

    // Jet 3 text is code-page text: the German table name is decoded right.
    void accessJet3TableNames()
    {
        const QString file = accessFile(QStringLiteral("mdbtools_mdbtestdata__nwind.mdb"));
        if (!QFileInfo::exists(file))
            QSKIP("the corpus of Access files is not beside this checkout");
        const Result<DBTableInfos> tables = livedb::listAccessTables(file);
        QVERIFY2(tables, qPrintable(tables.error()));
        QStringList names;
        for (const DBTableInfo &t : *tables)
            names << t.name;
        // The order is the file's catalog order; the last name needs the right code page to
        // decode.
        QCOMPARE(names, (QStringList{QStringLiteral("Order Details"), QStringLiteral("Orders"), QStringLiteral("Products"),
                                     QStringLiteral("Shippers"), QStringLiteral("Categories"), QStringLiteral("Customers"),
                                     QStringLiteral("Employees"), QStringLiteral("Suppliers"), QStringLiteral("Umsätze")}));
        // A table with a non-ASCII name opens, and its column names come back upper-cased.
        const Result<DBFieldInfos> columns = livedb::readAccessColumns(file, QStringLiteral("Umsätze"));
        QVERIFY2(columns, qPrintable(columns.error()));
        QCOMPARE(columns->first().name, QStringLiteral("ORDERID"));
    }

    void accessPropertiesAsMdbPropShows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sample"); // one column and what it must read, beside mdb-prop
        QTest::newRow("Jet 3 Northwind, Order Details") << QStringLiteral("mdbtools_mdbtestdata__nwind.mdb") << QStringLiteral("Order Details")
                                                        << QStringLiteral("PRODUCTID|Same as Product ID in Products table.|");
        QTest::newRow("Jet 3 Northwind, Shippers") << QStringLiteral("mdbtools_mdbtestdata__nwind.mdb") << QStringLiteral("Shippers")
                                                   << QStringLiteral("PHONE|Phone number includes country code or area code.|");
        // A column with no Description reads its own name as description; the default is "1".
        QTest::newRow("Jet 4 Northwind, Order Details") << QStringLiteral("hjgode_kbfakt__Northwind.mdb") << QStringLiteral("Order Details")
                                                        << QStringLiteral("QUANTITY|QUANTITY|1");
        QTest::newRow("ACE 12 sample, Asset Items") << QStringLiteral("mdbtools_mdbtestdata__ASampleDatabase.accdb") << QStringLiteral("Asset Items")
                                                    << QStringLiteral("WARRANTY|Records the warranty period in months|0");
        // Defaults keep their quotes and non-ASCII text exactly as stored.
        QTest::newRow("Jet 4 Chinese defaults, xy_WebSite") << QStringLiteral("androlua_AspPhpCms__Data.mdb") << QStringLiteral("xy_WebSite")
                                                            << QStringLiteral("TEMPLATEINDEX|TEMPLATEINDEX|'首页'");
        QTest::newRow("Jet 4 Chinese defaults, xy_Member") << QStringLiteral("androlua_AspPhpCms__Data.mdb") << QStringLiteral("xy_Member")
                                                           << QStringLiteral("SEX|SEX|'男'");
    }

    // Description, default and Required of every column equal what mdb-prop
    // shows (for tables that share no name with a form, which mdb-prop would
    // show instead).
    void accessPropertiesAsMdbPropShows()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, sample);
        const QString path = accessFile(file);
        if (!QFileInfo::exists(path))
            QSKIP("the corpus of Access files is not beside this checkout");
        const QString prop = mdbTool(QStringLiteral("mdb-prop"), {path, table});
        if (prop.isNull())
            QSKIP("mdb-prop (Debian package mdbtools) is not installed");
        // Column name to its properties, as parsed from mdb-prop's text.
        const auto blocks = parseMdbProp(prop);

        const Result<DBFieldInfos> columns = livedb::readAccessColumns(path, table);
        QVERIFY2(columns, qPrintable(columns.error()));
        QVERIFY(!columns->isEmpty());
        QStringList read;
        for (const DBFieldInfo &f : *columns)
            read << f.name + QLatin1Char('|') + f.description + QLatin1Char('|') + f.defaultValue;
        // The sample must match one column exactly as "name|description|default".
        QVERIFY2(read.contains(sample), qPrintable(read.join(QLatin1Char('\n'))));
        // Every column block of mdb-prop, including those with no properties, must match a column
        // read by the reader.
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it) {
            if (it.key() == QLatin1String("(none)"))
                continue;
            const auto found = std::find_if(columns->cbegin(), columns->cend(),
                                            [&](const DBFieldInfo &f) { return f.name == it.key().toUpper(); });
            QVERIFY2(found != columns->cend(), qPrintable(it.key()));
            const QString description = it->value(QStringLiteral("Description"));
            // An empty or absent Description falls back to the upper-cased column name.
            QCOMPARE(found->description, description.isEmpty() ? it.key().toUpper() : description);
            // A missing DefaultValue property compares as an empty string.
            QCOMPARE(found->defaultValue, it->value(QStringLiteral("DefaultValue")));
            // Required is compared only where the reader does not decide nullability by itself.
            // Key columns are always read as not null and Yes/No columns as never null. Otherwise
            // canNull is Required != "yes".
            if (!found->isKey && found->type != QLatin1String("ADBOOLEAN") && it->contains(QStringLiteral("Required")))
                QCOMPARE(found->canNull, it->value(QStringLiteral("Required")) != QLatin1String("yes"));
        }
    }

    void accessColumns_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");

        // Jet 3: the table Orders shares its name with a form; the table's own
        // descriptions are read, not the form's.
        QTest::newRow("Jet 3 Northwind, Orders (a form has the same name)")
            << QStringLiteral("mdbtools_mdbtestdata__nwind.mdb") << QStringLiteral("Orders")
            << QStringList{
                   QStringLiteral("ORDERID|Unique order number.|ADINTEGER|4|key|not null|||1|0|0"),
                   QStringLiteral("CUSTOMERID|Same entry as in Customers table.|ADVARWCHAR|5|-|null|||2|0|0"),
                   QStringLiteral("EMPLOYEEID|Same entry as in Employees table.|ADINTEGER|4|-|null|||3|0|0"),
                   QStringLiteral("ORDERDATE|ORDERDATE|ADDATE|8|-|null|||4|0|0"),
                   QStringLiteral("REQUIREDDATE|REQUIREDDATE|ADDATE|8|-|null|||5|0|0"),
                   QStringLiteral("SHIPPEDDATE|SHIPPEDDATE|ADDATE|8|-|null|||6|0|0"),
                   QStringLiteral("SHIPVIA|Same as Shipper ID in Shippers table.|ADINTEGER|4|-|null|||7|0|0"),
                   QStringLiteral("FREIGHT|FREIGHT|ADCURRENCY|8|-|null|0||8|0|0"),
                   QStringLiteral("SHIPNAME|Name of person or company to receive the shipment.|ADVARWCHAR|40|-|null|||9|0|0"),
                   QStringLiteral("SHIPADDRESS|Street address only -- no post-office box allowed.|ADVARWCHAR|60|-|null|||10|0|0"),
                   QStringLiteral("SHIPCITY|SHIPCITY|ADVARWCHAR|15|-|null|||11|0|0"),
                   QStringLiteral("SHIPREGION|State or province.|ADVARWCHAR|15|-|null|||12|0|0"),
                   QStringLiteral("SHIPPOSTALCODE|SHIPPOSTALCODE|ADVARWCHAR|10|-|null|||13|0|0"),
                   QStringLiteral("SHIPCOUNTRY|SHIPCOUNTRY|ADVARWCHAR|15|-|null|||14|0|0")};

        // Numbers, money, Yes/No (never NULL), a memo and a picture.
        QTest::newRow("Jet 3 Northwind, Products")
            << QStringLiteral("mdbtools_mdbtestdata__nwind.mdb") << QStringLiteral("Products")
            << QStringList{
                   QStringLiteral("PRODUCTID|Number automatically assigned to new product.|ADINTEGER|4|key|not null|||1|0|0"),
                   QStringLiteral("PRODUCTNAME|PRODUCTNAME|ADVARWCHAR|40|-|not null|||2|0|0"),
                   QStringLiteral("SUPPLIERID|Same entry as in Suppliers table.|ADINTEGER|4|-|null|||3|0|0"),
                   QStringLiteral("CATEGORYID|Same entry as in Categories table.|ADINTEGER|4|-|null|||4|0|0"),
                   QStringLiteral("QUANTITYPERUNIT|(e.g., 24-count case, 1-liter bottle).|ADVARWCHAR|20|-|null|||5|0|0"),
                   QStringLiteral("UNITPRICE|UNITPRICE|ADCURRENCY|8|-|null|0||6|0|0"),
                   QStringLiteral("UNITSINSTOCK|UNITSINSTOCK|ADSMALLINT|2|-|null|0||7|0|0"),
                   QStringLiteral("UNITSONORDER|UNITSONORDER|ADSMALLINT|2|-|null|0||8|0|0"),
                   QStringLiteral("REORDERLEVEL|Minimum units to maintain in stock.|ADSMALLINT|2|-|null|0||9|0|0"),
                   QStringLiteral("DISCONTINUED|Yes means item is no longer available.|ADBOOLEAN|2|-|not null|=No||10|0|0")};
        QTest::newRow("Jet 3 Northwind, Categories")
            << QStringLiteral("mdbtools_mdbtestdata__nwind.mdb") << QStringLiteral("Categories")
            << QStringList{
                   QStringLiteral("CATEGORYID|Number automatically assigned to a new category.|ADINTEGER|4|key|not null|||1|0|0"),
                   QStringLiteral("CATEGORYNAME|Name of food category.|ADVARWCHAR|15|-|not null|||2|0|0"),
                   QStringLiteral("DESCRIPTION|DESCRIPTION|ADLONGVARWCHAR|0|-|null|||3|0|0"),
                   QStringLiteral("PICTURE|A picture representing the food category.|ADLONGVARBINARY|0|-|null|||4|0|0")};

        // ACE: text sizes in characters (stored as two bytes each), a decimal column.
        QTest::newRow("ACE 12 sample, Asset Items")
            << QStringLiteral("mdbtools_mdbtestdata__ASampleDatabase.accdb") << QStringLiteral("asset items")
            << QStringList{
                   QStringLiteral("ASSET NO|Records the asset number|ADVARWCHAR|5|key|not null|||1|0|0"),
                   QStringLiteral("ASSET CATEGORY|Records the asset type|ADVARWCHAR|20|-|null|||2|0|0"),
                   QStringLiteral("MAKE|Records the item make|ADVARWCHAR|25|-|null|||3|0|0"),
                   QStringLiteral("MODEL|Records the item model|ADVARWCHAR|25|-|null|||4|0|0"),
                   QStringLiteral("DESCRIPTION|Records a brief description of the item|ADVARWCHAR|40|-|null|||5|0|0"),
                   QStringLiteral("OWNER|Records the owner of the asset|ADVARWCHAR|20|-|null|||6|0|0"),
                   QStringLiteral("SERIAL NO|Records the serial number of the asset|ADVARWCHAR|15|-|null|||7|0|0"),
                   QStringLiteral("ACQUIRED|Records the date that the asset was purchased|ADDATE|8|-|null|||8|0|0"),
                   QStringLiteral("COST|Records the purchase price of the asset|ADCURRENCY|8|-|null|0||9|0|0"),
                   QStringLiteral("WARRANTY|Records the warranty period in months|ADINTEGER|4|-|null|0||10|0|0"),
                   QStringLiteral("TAX SCALE|Records the tax scale that the item belongs to|ADVARWCHAR|1|-|null|||11|0|0"),
                   QStringLiteral("SUPPLIER NO|Records the code number of the supplier|ADVARWCHAR|5|-|null|||12|0|0"),
                   QStringLiteral("COMMENTS|Records miscellaneous comments|ADLONGVARWCHAR|0|-|null|||13|0|0")};

        // Attachment and multi-value columns have no ADO type: ADVARWCHAR, no size.
        QTest::newRow("ACE 14 complex columns")
            << QStringLiteral("jahlborn_jackcess__complexDataTestV2010.accdb") << QStringLiteral("Table1")
            << QStringList{
                   QStringLiteral("ID|ID|ADVARWCHAR|255|key|not null|||1|0|0"),
                   QStringLiteral("VERSIONHISTORY_F5F8918F-0A3F-4DA9-AE71-184EE5012880|VERSIONHISTORY_F5F8918F-0A3F-4DA9-AE71-184EE5012880|ADVARWCHAR|0|-|null|||2|0|0"),
                   QStringLiteral("MEMO-DATA|MEMO-DATA|ADLONGVARWCHAR|0|-|null|||3|0|0"),
                   QStringLiteral("APPEND-MEMO-DATA|APPEND-MEMO-DATA|ADLONGVARWCHAR|0|-|null|||4|0|0"),
                   QStringLiteral("MULTI-VALUE-DATA|MULTI-VALUE-DATA|ADVARWCHAR|0|-|null|||5|0|0"),
                   QStringLiteral("ATTACH-DATA|ATTACH-DATA|ADVARWCHAR|0|-|null|||6|0|0")};
    }

    void accessColumns()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        const QString path = accessFile(file);
        if (!QFileInfo::exists(path))
            QSKIP("the corpus of Access files is not beside this checkout");
        const Result<DBFieldInfos> columns = livedb::readAccessColumns(path, table);
        QVERIFY2(columns, qPrintable(columns.error()));
        QCOMPARE(show(*columns), expected);
    }

    void accessKeys_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("keys");

        const QString nwind = QStringLiteral("mdbtools_mdbtestdata__nwind.mdb");
        QTest::newRow("Jet 3 Order Details, two columns") << nwind << QStringLiteral("Order Details")
                                                          << QStringList{QStringLiteral("ORDERID"), QStringLiteral("PRODUCTID")};
        QTest::newRow("Jet 3 Customers, a text key") << nwind << QStringLiteral("Customers") << QStringList{QStringLiteral("CUSTOMERID")};
        QTest::newRow("Jet 3 Employees") << nwind << QStringLiteral("Employees") << QStringList{QStringLiteral("EMPLOYEEID")};
        QTest::newRow("Jet 3 Suppliers") << nwind << QStringLiteral("Suppliers") << QStringList{QStringLiteral("SUPPLIERID")};
        QTest::newRow("Jet 4 Order Details") << QStringLiteral("hjgode_kbfakt__Northwind.mdb") << QStringLiteral("Order Details")
                                             << QStringList{QStringLiteral("ORDERID"), QStringLiteral("PRODUCTID")};
        QTest::newRow("Jet 4 without a key") << QStringLiteral("mdbtools_mdbtestdata__DateTestDatabase.mdb")
                                             << QStringLiteral("DateTest") << QStringList{};
        // Access 2010 files: several indexes share one real index, and the key
        // is the real index its logical index names.
        const QString nw2007 = QStringLiteral("Yog964_Data_Migration_From_MAccess_To_Mysql__Northwind.accdb");
        QTest::newRow("ACE 14 Order Details") << nw2007 << QStringLiteral("Order Details") << QStringList{QStringLiteral("ID")};
        QTest::newRow("ACE 14 Invoices") << nw2007 << QStringLiteral("Invoices") << QStringList{QStringLiteral("INVOICE ID")};
        QTest::newRow("ACE 14 Orders") << nw2007 << QStringLiteral("Orders") << QStringList{QStringLiteral("ORDER ID")};
        QTest::newRow("ACE 14 Employee Privileges") << nw2007 << QStringLiteral("Employee Privileges")
                                                    << QStringList{QStringLiteral("EMPLOYEE ID"), QStringLiteral("PRIVILEGE ID")};
    }

    void accessKeys()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        const QString path = accessFile(file);
        if (!QFileInfo::exists(path))
            QSKIP("the corpus of Access files is not beside this checkout");
        const Result<DBFieldInfos> columns = livedb::readAccessColumns(path, table);
        QVERIFY2(columns, qPrintable(columns.error()));
        QStringList got;
        // Key columns are collected in column order, and each must be not null.
        for (const DBFieldInfo &f : *columns) {
            if (f.isKey) {
                got << f.name;
                QVERIFY2(!f.canNull, qPrintable(f.name));
            }
        }
        QCOMPARE(got, keys);
    }

    void accessErrors_data()
    {
        QTest::addColumn<QString>("file"); // in the corpus, or a fixture written by the test
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("mentions");

        QTest::newRow("no such file") << QStringLiteral("missing.mdb") << QStringLiteral("Orders") << QStringLiteral("missing.mdb");
        QTest::newRow("not an Access file") << QStringLiteral("*notaccess.mdb") << QStringLiteral("Orders") << QStringLiteral("notaccess.mdb");
        QTest::newRow("no such table") << QStringLiteral("mdbtools_mdbtestdata__nwind.mdb") << QStringLiteral("Bestellungen") << QStringLiteral("Bestellungen");
        QTest::newRow("a form, not a table") << QStringLiteral("mdbtools_mdbtestdata__nwind.mdb") << QStringLiteral("Main Switchboard") << QStringLiteral("Main Switchboard");
    }

    void accessErrors()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, mentions);
        QString path;
        // A "*" prefix names a fixture file: 300 copies of one text line, 9300 bytes that are not
        // an Access database, written under the test root.
        if (file.startsWith(QLatin1Char('*'))) {
            path = testenv::root() + QLatin1Char('/') + file.mid(1);
            testenv::writeFile(path, QByteArray("Standard Jet DB? no, just text\n").repeated(300));
        } else if (file == QLatin1String("missing.mdb")) {
            // A path under the test root that nothing writes, so the file does not exist.
            path = testenv::root() + QStringLiteral("/missing.mdb");
        } else {
            // The remaining rows use a real corpus file, skipped when absent.
            path = accessFile(file);
            if (!QFileInfo::exists(path))
                QSKIP("the corpus of Access files is not beside this checkout");
        }
        const Result<DBFieldInfos> columns = livedb::readAccessColumns(path, table);
        QVERIFY(!columns);
        // The error must mention what was wrong: the file name or the table name.
        QVERIFY2(columns.error().contains(mentions), qPrintable(columns.error()));
        // For the Northwind rows the file itself lists fine. The table-list error is therefore
        // checked only for the missing and non-Access files, where it must mention the file name.
        if (file != QLatin1String("mdbtools_mdbtestdata__nwind.mdb")) {
            const Result<DBTableInfos> tables = livedb::listAccessTables(path);
            QVERIFY(!tables);
            QVERIFY2(tables.error().contains(mentions), qPrintable(tables.error()));
        }
    }
};

TABULORIX_TEST_MAIN(TestDbReaders)
#include "test_dbreaders.moc"
