#include "testenv.h"

#include "app/Unit_app.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/prompter.h"
#include "import/changecheck.h"
#include "import/pdmimport.h"
#include "import/pdmxml.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

namespace {
using testenv::readAll;
using testenv::writeFile;
QStringList rows(const QString &sql)
{
    QSqlQuery q(catalog::db());
    QStringList out;
    if (!q.exec(sql)) {
        qWarning() << q.lastError().text() << sql;
        return out;
    }
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}
int count(const QString &sql) { return queryScalar(catalog::db(), sql).toInt(); }

// A small model of one table per name, with two columns each, in the given encoding.
QByteArray smallModel(const QStringList &tables, const QByteArray &encoding = "UTF-8", const QString &version = "16.5.0.3982")
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                                 "<?PowerDesigner AppLocale=\"UTF16\" Name=\"m\" Target=\"MySQL 5.0\" signature=\"PDM_DATA_MODEL_XML\" version=\"%2\"?>\n"
                                 "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\">\n"
                                 "<o:RootObject Id=\"o1\"><c:Children><o:Model Id=\"o2\"><c:Tables>\n")
                      .arg(QString::fromLatin1(encoding), version);
    int id = 10;
    for (const QString &t : tables) {
        xml += QStringLiteral("<o:Table Id=\"o%1\"><a:Name>%2表</a:Name><a:Code>%2</a:Code><c:Columns>"
                              "<o:Column Id=\"o%3\"><a:Name>编号</a:Name><a:Code>ID</a:Code><a:DataType>int</a:DataType></o:Column>"
                              "<o:Column Id=\"o%4\"><a:Name>名称</a:Name><a:Code>NAME</a:Code><a:DataType>varchar(20)</a:DataType></o:Column>"
                              "</c:Columns></o:Table>\n")
                   .arg(id)
                   .arg(t)
                   .arg(id + 1)
                   .arg(id + 2);
        id += 3;
    }
    xml += QStringLiteral("</c:Tables></o:Model></c:Children></o:RootObject></Model>\n");
    if (encoding.startsWith("UTF-16")) {
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return enc.encode(xml);
    }
    QStringEncoder enc(encoding.constData());
    return enc.encode(xml);
}
} // namespace

class TestImport : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    QString m_dir;

    QString modelFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir + QLatin1Char('/') + name;
        writeFile(path, content);
        return path;
    }

    ImportResult import(const QString &path, const QString &projectId = "1", const QString &modelId = QString())
    {
        ImportRequest req;
        req.projectId = projectId;
        req.modelId = modelId;
        req.path = path;
        req.lookupFn = [&](const QString &p) { return findModelForImport(catalog::db(), p, projectId); };
        return writepdminfo(catalog::db(), req);
    }

private slots:
    void initTestCase()
    {
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()));
        m_dir = testenv::root() + "/models";
        QDir().mkpath(m_dir);
    }
    void cleanupTestCase() { catalog::closeCatalog(); }
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        for (const char *t : {"PROJECT_INFO", "PDM_INFO", "TABLE_INFO", "TABLE_FIELDS", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"})
            QSqlQuery(catalog::db()).exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'P2')");
    }
    void cleanup() { setPrompter(nullptr); }

    void readerAppliesTheModelRules()
    {
        ModelBuffer buf;
        const ModelRead r = readModel(testenv::fixture("pdm/rules.pdm"), buf);
        QCOMPARE(r.status, ModelRead::Ok);
        QCOMPARE(buf.format, QStringLiteral("xml"));
        QCOMPARE(buf.version, QStringLiteral("16.5.0.3982"));
        QCOMPARE(buf.targetDbType, QStringLiteral("ORACLE"));
        // The reference to a table defined elsewhere is no table.
        QCOMPARE(buf.tables.size(), 4);
        QCOMPARE(buf.tables[0].name, QStringLiteral("CUSTOMER"));
        QVERIFY2(buf.tables[0].comment.startsWith(QStringLiteral("客户表\r<P align=left>")), qPrintable(buf.tables[0].comment));
        QVERIFY(buf.tables[0].comment.contains(QStringLiteral("主要")));
        QCOMPARE(buf.tables[0].keyCode, QStringLiteral("PK_CUSTOMER"));
        // Name equal to code: the comment becomes the name and stays the memo.
        QCOMPARE(buf.tables[1].name, QStringLiteral("订单"));
        QCOMPARE(buf.tables[1].comment, QStringLiteral("订单"));
        QCOMPARE(buf.tables[2].name, QStringLiteral("T_LONG"));        // 200 characters: the code
        QCOMPARE(buf.tables[3].name, QString(199, QChar(0x540D)));      // 199 characters stay
        QCOMPARE(buf.columns.size(), 6);
        const columnRec &id = buf.columns[0];
        QCOMPARE(id.primaryKey, QStringLiteral("1"));
        QCOMPARE(id.mandatory, QStringLiteral("1"));
        QCOMPARE(id.tableId, QStringLiteral("o10"));
        // Name equal to code: the comment becomes the name and the memo is emptied.
        QCOMPARE(buf.columns[1].name, QStringLiteral("客户名称"));
        QCOMPARE(buf.columns[1].comment, QString());
        QCOMPARE(buf.columns[1].mandatory, QStringLiteral("1")); // written as Column.Mandatory
        // A description that is not rich text adds nothing but the line break.
        QCOMPARE(buf.columns[2].comment, QStringLiteral("余额\r"));
        QCOMPARE(buf.columns[3].mandatory, QStringLiteral("1")); // written as Mandatory
        QCOMPARE(buf.columns[4].mandatory, QStringLiteral("1")); // key column, though marked optional
        QCOMPARE(buf.columns[5].id, QString());                  // no child elements, no id
        QCOMPARE(buf.diagrams.size(), 2);
        QCOMPARE(buf.diagrams[0].packageCode, QString());
        QCOMPARE(buf.diagrams[0].tableRefs, QStringList({"o10", "O20", "o10", "o99"}));
        QCOMPARE(buf.diagrams[1].packageName, QStringLiteral("销售"));
        QCOMPARE(buf.diagrams[1].packageCode, QStringLiteral("SALES"));
        QCOMPARE(buf.diagrams[1].tableRefs, QStringList{"o20"});
    }

    void tablesOutsideTablesElementsAreFoundOnlyWhenNoOtherIs()
    {
        // No "Tables" collection: the "Table" elements with an id are the tables.
        const QByteArray loose =
            "<?xml version=\"1.0\"?>\n<?PowerDesigner Target=\"MySQL 5.0\" version=\"16.5.0.1\"?>\n"
            "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\"><o:Model Id=\"o1\">"
            "<o:Table Id=\"o2\"><a:Name>甲</a:Name><a:Code>T_A</a:Code><c:Columns><o:Column Id=\"o3\"><a:Code>C1</a:Code>"
            "</o:Column></c:Columns></o:Table><o:Table Ref=\"o2\"/>"
            "<x:Group xmlns:x=\"x\"><o:Table Id=\"o4\"><a:Code>T_B</a:Code></o:Table></x:Group>"
            "</o:Model></Model>\n";
        ModelBuffer buf;
        QVERIFY(readXmlModelBytes(loose, buf).error.isNull());
        QCOMPARE(buf.tables.size(), 2);
        QCOMPARE(buf.tables[0].code, QStringLiteral("T_A"));
        QCOMPARE(buf.tables[1].code, QStringLiteral("T_B"));
        QCOMPARE(buf.columns.size(), 1);
        QCOMPARE(buf.targetDbType, QStringLiteral("MYSQL"));
        // Once a "Tables" collection gives a table, loose ones no longer count.
        QByteArray mixed = loose;
        mixed.replace("</o:Model>", "<c:Tables><o:Table Id=\"o9\"><a:Code>T_C</a:Code></o:Table></c:Tables></o:Model>");
        QVERIFY(readXmlModelBytes(mixed, buf).error.isNull());
        QCOMPARE(buf.tables.size(), 1);
        QCOMPARE(buf.tables[0].code, QStringLiteral("T_C"));
        QCOMPARE(buf.columns.size(), 0);
        // The same through the import, streamed.
        const ImportResult r = import(modelFile("mixed.pdm", mixed));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO"), QStringList{"T_C"});
        const ImportResult l = import(modelFile("loose.pdm", loose));
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO WHERE PDM_ID='" + l.modelId + "' ORDER BY 1"), QStringList({"T_A", "T_B"}));
    }

    void importWritesWhatTheModelImplies()
    {
        const QString path = modelFile("rules.pdm", readAll(testenv::fixture("pdm/rules.pdm")));
        const ImportResult r = import(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.modelId, QStringLiteral("LOCAL_1"));
        QCOMPARE(r.tables, 4);
        QCOMPARE(r.columns, 5);
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO WHERE PDM_ID='LOCAL_1' ORDER BY TABLE_NAME"),
                 QStringList({"CUSTOMER|CUSTOMER", "ORDERS|订单", "T_199|" + QString(199, QChar(0x540D)), "T_LONG|T_LONG"}));
        // Two columns of one code: the last one stays, the order keeps its gap; values are trimmed.
        QCOMPARE(rows("SELECT FIELD_NAME, FILED_DESC, DATA_TYPE, CAN_NULL, IS_PKEY, FIELD_ORDER, INT_COUNT, DECIMAL_COUNT, "
                      "F_DEFAULT_VALUE, FILED_MEMO FROM TABLE_FIELDS WHERE PDM_ID='LOCAL_1' AND TABLE_NAME='CUSTOMER' ORDER BY FIELD_ORDER"),
                 QStringList({"ID|Id|NUMBER(10)|1|1|1|0|0|<null>|<null>",
                              "BALANCE|Balance|NUMBER(12,4)|0|0|3|12|4|<null>|余额",
                              "NAME|Old name|CHAR(1)|1|0|4|0|0|<null>|<null>"}));
        QCOMPARE(rows("SELECT FIELD_NAME, CAN_NULL, IS_PKEY, FIELD_ORDER, INT_COUNT, DECIMAL_COUNT FROM TABLE_FIELDS "
                      "WHERE TABLE_NAME='ORDERS' ORDER BY FIELD_ORDER"),
                 QStringList({"ORDER_NO|1|1|1|10|0", "<null>|0|0|2|0|0"}));
        QCOMPARE(rows("SELECT PDIAGRAM_ID, PDIAGRAMR_NAME FROM PDM_PHYSICALDIAGRAMS ORDER BY PDIAGRAM_ID"),
                 QStringList({"-MAIN|Main", "SALES-ORDERS_D|销售-Orders"}));
        // Shown twice: stored once; a reference to no table: left out.
        QCOMPARE(rows("SELECT PDIAGRAM_ID, TABLE_NAME FROM PDM_PDIAGRAMS_TABLE ORDER BY PDIAGRAM_ID, TABLE_NAME"),
                 QStringList({"-MAIN|CUSTOMER", "-MAIN|ORDERS", "SALES-ORDERS_D|ORDERS"}));
        QCOMPARE(rows("SELECT PDM_FILE, PDM_DESC, PDM_VER, PROJECT_ID, DB_TYPE, LOCAL_DIR FROM PDM_INFO"),
                 QStringList{"rules.pdm|rules.pdm|1.0|1|ORACLE|" + QDir::toNativeSeparators(m_dir)});
        QCOMPARE(queryScalar(catalog::db(), "SELECT PDM_EDIT_DATE FROM PDM_INFO"), storedFileTime(path));
        QVERIFY(!queryScalar(catalog::db(), "SELECT TABULORIX_READ_DATE FROM PDM_INFO").isEmpty());
    }

    void encodingsReadTheirChinese_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("GB2312") << QByteArray("GB2312");
        QTest::newRow("GBK") << QByteArray("GBK");
        QTest::newRow("GB18030") << QByteArray("GB18030");
        QTest::newRow("UTF-16 with byte-order mark") << QByteArray("UTF-16");
        QTest::newRow("UTF-8") << QByteArray("UTF-8");
    }
    void encodingsReadTheirChinese()
    {
        QFETCH(QByteArray, encoding);
        const QString path = modelFile("enc.pdm", smallModel({"客户"}, encoding));
        const ImportResult r = import(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO"), QStringList{"客户|客户表"});
        QCOMPARE(rows("SELECT FILED_DESC FROM TABLE_FIELDS ORDER BY FIELD_ORDER"), QStringList({"编号", "名称"}));
        QCOMPARE(queryScalar(catalog::db(), "SELECT DB_TYPE FROM PDM_INFO"), QStringLiteral("MYSQL"));
    }

    void versionsBeforeNineReadNothing_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("tables");
        QTest::newRow("8.1 gives an empty model") << "8.1.0.1" << 0;
        QTest::newRow("9.0 is read") << "9.0.0.1" << 1;
        QTest::newRow("12.0 is read") << "12.0.0.1700" << 1;
    }
    void versionsBeforeNineReadNothing()
    {
        QFETCH(QString, version);
        QFETCH(int, tables);
        const ImportResult r = import(modelFile("v.pdm", smallModel({"T1"}, "UTF-8", version)));
        QVERIFY(r.ok);
        QCOMPARE(r.tables, tables);
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 1);
    }

    void badFilesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // a text the first message must hold
        const QByteArray good = smallModel({"A", "B"});
        QTest::newRow("empty file") << QByteArray() << "空文件";
        QTest::newRow("only line breaks") << QByteArray("\r\n") << "空文件";
        QTest::newRow("binary model") << QByteArray("\x60\xa2\x5b\x00PDM_DATA-MODEL_BIN\x00\x01\x02", 24) << "二进制";
        QTest::newRow("truncated") << good.left(good.size() / 2) << "不是完整有效的XML文件";
        QTest::newRow("conflict markers") << QByteArray(good).replace("<o:Table Id=\"o13\"", "<<<<<<< HEAD\n<o:Table Id=\"o13\"")
                                          << "不是完整有效的XML文件";
        QTest::newRow("invalid character further down") << QByteArray(good).replace("B表", "B\x0b表") << "怪字符";
        QTest::newRow("invalid character on line 1") << QByteArray("\x01") + good << "二进制";
    }
    void badFilesChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // A model already in the catalog keeps its rows when its file turns bad.
        const QString path = modelFile("bad.pdm", smallModel({"KEEP"}));
        QVERIFY(import(path).ok);
        writeFile(path, content);
        m_prompts.shown.clear();
        const ImportResult refreshed = import(path, "1", "LOCAL_1");
        QVERIFY(!refreshed.ok);
        QVERIFY(!refreshed.error.isEmpty());
        QVERIFY2(!m_prompts.messages().isEmpty() && m_prompts.messages().first().contains(message),
                 qPrintable(m_prompts.messages().join(" / ")));
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO"), QStringList{"KEEP"});
        // A bad new file registers no model.
        const ImportResult fresh = import(modelFile("bad2.pdm", content));
        QVERIFY(!fresh.ok);
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 1);
    }

    void failedReadClearsTheStatusText()
    {
        QStringList statuses;
        ImportRequest req;
        req.projectId = "1";
        req.path = modelFile("trunc.pdm", smallModel({"A"}).left(120));
        req.statusFn = [&](const QString &s) { statuses << s; };
        QVERIFY(!writepdminfo(catalog::db(), req).ok);
        QVERIFY(statuses.first().startsWith(QStringLiteral("读取字典:")));
        QCOMPARE(statuses.last(), QString());
        statuses.clear();
        req.path = modelFile("fine.pdm", smallModel({"A"}));
        QVERIFY(writepdminfo(catalog::db(), req).ok);
        QCOMPARE(statuses.last(), QStringLiteral("入库结束"));
    }

    void invalidCharacterShowsBothMessages()
    {
        const ImportResult r = import(modelFile("c.pdm", smallModel({"A", "B"}).replace("B表", "B\x0b表")));
        QVERIFY(!r.ok);
        QCOMPARE(m_prompts.messages().size(), 2);
        QVERIFY(m_prompts.messages()[1].contains("PCDATA invalid Char value 11"));
        QVERIFY(m_prompts.messages()[1].contains("line 6"));
    }

    void binaryFileOpensTheSaveAsPage()
    {
        QVERIFY(!import(modelFile("b.pdm", QByteArray("\x60\xa2\x5b\x00PDM_DATA-MODEL_BIN", 22))).ok);
        QCOMPARE(m_prompts.openedTargets().size(), 1);
        QVERIFY(m_prompts.openedTargets().first().endsWith("saveas.html"));
    }

    void vanishedFileIsReported()
    {
        const ImportResult r = import(m_dir + "/no-such-file.pdm");
        QVERIFY(!r.ok);
        QCOMPARE(m_prompts.messages(), QStringList{"读取pdm文件错误,可能文件丢失或者被占用!"});
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 0);
    }

    void reimportAsksAndReusesTheId()
    {
        const QString path = modelFile("re.pdm", smallModel({"A"}));
        QCOMPARE(import(path).modelId, QStringLiteral("LOCAL_1"));
        writeFile(path, smallModel({"A", "B"}));
        // Cancel: nothing changes.
        m_prompts.messageAnswers = {msgbox::IdCancel};
        const ImportResult declined = import(path);
        QVERIFY(declined.declined);
        QCOMPARE(m_prompts.shown.last().title, QStringLiteral("提示"));
        QCOMPARE(m_prompts.messages().last(),
                 "文件'" + path + "'已经被读取过,确认将该文件重新入库吗(重新入库就是将该PDM文件重新读入本地数据库中)?");
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), 1);
        // OK: the same model id, read again.
        m_prompts.messageAnswers = {msgbox::IdOk};
        const ImportResult again = import(path);
        QCOMPARE(again.modelId, QStringLiteral("LOCAL_1"));
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO"), 2);
        // Another project: another model.
        const ImportResult other = import(path, "2");
        QCOMPARE(other.modelId, QStringLiteral("LOCAL_2"));
        QCOMPARE(count("SELECT count(*) FROM PDM_INFO"), 2);
        // Ids start at the project's model count plus one and skip those in use.
        const ImportResult third = import(modelFile("third.pdm", smallModel({"C"})), "2");
        QCOMPARE(third.modelId, QStringLiteral("LOCAL_3"));
    }

    void refreshDropsLostTablesAndDeleteKeepsTheFile()
    {
        const QString path = modelFile("shrink.pdm", smallModel({"A", "B", "C", "D", "E"}));
        QCOMPARE(import(path).tables, 5);
        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID) VALUES ('LOCAL_9', 'other', 1)");
        QSqlQuery(catalog::db()).exec("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME) VALUES ('LOCAL_9', 'A')");
        writeFile(path, smallModel({"A", "E"}));
        const ImportResult r = import(path, "1", "LOCAL_1");
        QVERIFY(r.ok);
        QCOMPARE(rows("SELECT TABLE_NAME FROM TABLE_INFO WHERE PDM_ID='LOCAL_1' ORDER BY 1"), QStringList({"A", "E"}));
        QCOMPARE(rows("SELECT DISTINCT TABLE_NAME FROM TABLE_FIELDS WHERE PDM_ID='LOCAL_1' ORDER BY 1"), QStringList({"A", "E"}));

        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1', '-D', 'D')");
        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_PDIAGRAMS_TABLE VALUES ('LOCAL_1', '-D', 'A')");
        QVERIFY(deletePdm(catalog::db(), "LOCAL_1"));
        for (const char *t : {"PDM_INFO", "TABLE_INFO", "TABLE_FIELDS", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"})
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM %1 WHERE PDM_ID='LOCAL_1'").arg(QLatin1String(t))), 0);
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO WHERE PDM_ID='LOCAL_9'"), 1);
        QVERIFY(QFile::exists(path));
    }

    void textFormImports()
    {
        QStringList values;
        auto table = [](const QString &id, const QString &name, const QString &code) {
            QStringList v(26);
            v[1] = id;
            v[2] = id;
            v[4] = name;
            v[5] = code;
            return v;
        };
        auto column = [](const QString &tableId, const QString &name, const QString &code, const QString &type) {
            QStringList v(41);
            v[3] = name;
            v[4] = code;
            v[8] = tableId;
            v[10] = type;
            v[26] = "1";
            v[28] = "1";
            return v;
        };
        QStringList lines = {"/BEGIN_DATA AMCHEAD", "x", "7.5.0.1"};
        lines << "/END_TABLE AMCHEAD" << "/BEGIN_DATA AMCTABL";
        lines << table("T1", "客户", "CUST") << table("T2", "订单", "ORD") << "/END_TABLE AMCTABL";
        lines << "/BEGIN_DATA AMCCOLN" << column("T1", "编号", "ID", "NUMBER(8,2)") << column("T2", "日期", "DAY", "DATE")
              << "/END_TABLE AMCCOLN";
        const QString path = modelFile("old.pdm", QStringEncoder("GB18030").encode(lines.join("\r\n") + "\r\n"));
        const ImportResult r = import(path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows("SELECT TABLE_NAME, TABLE_DESC FROM TABLE_INFO ORDER BY 1"), QStringList({"CUST|客户", "ORD|订单"}));
        QCOMPARE(rows("SELECT TABLE_NAME, FIELD_NAME, FILED_DESC, INT_COUNT, DECIMAL_COUNT, IS_PKEY FROM TABLE_FIELDS ORDER BY 1"),
                 QStringList({"CUST|ID|编号|8|2|1", "ORD|DAY|日期|0|0|1"}));
        QCOMPARE(queryScalar(catalog::db(), "SELECT DB_TYPE FROM PDM_INFO"), QStringLiteral("ORACLE"));
    }

    // A model file is listed as changed when its time, to the second (in the file
    // system's two-second steps), differs from the time stored at its last read.
    void changeCheckListsChangedFilesOnly_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<QString>("state"); // of the file after it was read
        QTest::addColumn<bool>("listed");
        QTest::newRow("untouched") << 0 << "" << false;
        QTest::newRow("saved an hour later") << 3600 << "" << true;
        QTest::newRow("saved again within the same minute") << 12 << "" << true;
        QTest::newRow("saved again within the same two-second step") << 1 << "" << false;
        QTest::newRow("read-only file") << 3600 << "read-only" << false;
        QTest::newRow("deleted file") << 3600 << "deleted" << false;
    }
    void changeCheckListsChangedFilesOnly()
    {
        QFETCH(int, secondsLater);
        QFETCH(QString, state);
        QFETCH(bool, listed);
        // A time at the start of a minute and of a two-second step.
        const QDateTime read = QDateTime(QDate(2020, 5, 5), QTime(10, 20, 30));
        const QString path = modelFile("changed.pdm", smallModel({"A"}));
        const auto setTime = [&](const QDateTime &t) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
        };
        setTime(read);
        QVERIFY(import(path).ok);
        // A model read from a live database is never listed.
        QSqlQuery(catalog::db()).exec("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, PDM_EDIT_DATE) "
                                      "VALUES ('LOCAL_50', 'prod', 1, '2001-01-01 00:00:00')");
        QVERIFY(findChangedModels(catalog::db()).isEmpty());

        setTime(read.addSecs(secondsLater));
        if (state == "read-only")
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        if (state == "deleted")
            QVERIFY(QFile::remove(path));
        const pdmchecks changed = findChangedModels(catalog::db());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(changed.size(), listed ? 1 : 0);
        if (!listed)
            return;
        QCOMPARE(changed[0].fullFileName, path);
        QCOMPARE(changed[0].fileName, QStringLiteral("changed.pdm"));
        QCOMPARE(changed[0].projectName, QStringLiteral("P1"));
        QCOMPARE(changed[0].storedTime, QStringLiteral("2020-05-05 10:20:30"));
        QCOMPARE(changed[0].currentTime, read.addSecs(secondsLater).toString("yyyy-MM-dd hh:mm:ss"));

        // Read again, it drops out of the list.
        QVERIFY(import(path, changed[0].projectId, changed[0].modelId).ok);
        QVERIFY(findChangedModels(catalog::db()).isEmpty());
    }
};

TABULORIX_TEST_MAIN(TestImport)
#include "test_import.moc"
