/*
 * Tests how command links in generated pages are read and run. commandTextOf takes the text after
 * the first '#' of an address, stopping at any second '#'. parsePageCommand splits that text into
 * key=value pairs, with keys matched without letter case, and fills a PageCommand.
 * PageCommandRouter::run then calls the handler registered under the command's name, matched
 * without case, passing the view the link came from. linkValue escapes names written into links so
 * that the same read path gives them back as one value.
 */
#include "testenv.h"

#include "browser/pagecommands.h"

class TestPageCommands : public QObject {
    Q_OBJECT
private slots:
    void commandTextOfAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("fragment of a page file") << "file:///w/pdm_LOCAL_1.html#command=refresh&PDMID=LOCAL_1"
                                                  << "command=refresh&PDMID=LOCAL_1";
        QTest::newRow("second hash ends it") << "#command=dir#more" << "command=dir";
        QTest::newRow("no fragment") << "file:///w/pdm_LOCAL_1.html" << "";
        // A script link with no '#' has no command text.
        QTest::newRow("script link") << "javascript:openwin('LOCAL_1_T_Full.html',800,160)" << "";
        // A '#' with nothing after it also gives empty text.
        QTest::newRow("empty fragment") << "page.html#" << "";
    }
    void commandTextOfAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, text);
        QCOMPARE(commandTextOf(address), text);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("pdmId");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("project");
        QTest::addColumn<int>("slot");
        QTest::newRow("table link") << "command=CREATE_TABLE&PDMID=LOCAL_3&TABLE_NAME=ORDERS" << "CREATE_TABLE" << "LOCAL_3"
                                    << "ORDERS" << "" << 0;
        // Only the keys ignore case: the values keep their own case, e.g. "editproject".
        QTest::newRow("keys in any case") << "COMMAND=editproject&projectid=7" << "editproject" << "" << "" << "7" << 0;
        // A repeated key overwrites the earlier value, so PDMID ends up as LOCAL_2.
        QTest::newRow("later value wins") << "command=dir&PDMID=LOCAL_1&pdmid=LOCAL_2" << "dir" << "LOCAL_2" << "" << "" << 0;
        // A key with no '=' sets nothing.
        QTest::newRow("pair without value") << "command=refresh&PDMID" << "refresh" << "" << "" << "" << 0;
        // Values are neither trimmed nor percent-decoded: " a%20b " stays as written.
        QTest::newRow("values unchanged") << "command=x&TABLE_NAME= a%20b " << "x" << "" << " a%20b " << "" << 0;
        // In "command=a=b" the value stops at the second '=', leaving "a".
        QTest::newRow("only up to the second =") << "command=a=b" << "a" << "" << "" << "" << 0;
        QTest::newRow("tool slot") << "command=tool&tool_index=3&PDMID=L&TABLE_NAME=T" << "tool" << "L" << "T" << "" << 3;
        // toolSlot gives 0 when tool_index is not a whole number, as with "3a", and also when the
        // key is absent.
        QTest::newRow("tool slot not a number") << "command=tool&tool_index=3a" << "tool" << "" << "" << "" << 0;
        QTest::newRow("no command") << "PDMID=LOCAL_1" << "" << "LOCAL_1" << "" << "" << 0;
    }
    void parsing()
    {
        QFETCH(QString, text);
        const PageCommand c = parsePageCommand(text);
        QTEST(c.command, "command");
        QTEST(c.pdmId, "pdmId");
        QTEST(c.tableName, "table");
        QTEST(c.projectId, "project");
        QTEST(c.toolSlot(), "slot");
    }

    // Names written into links: ordinary names unchanged; a name can never add
    // a pair to its link, end it, or leave its attribute.
    void linkValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("ordinary name") << "T_ORDERS$1" << "T_ORDERS$1";
        QTest::newRow("Chinese name") << "订单" << "订单";
        // '&' becomes %26, '=' becomes %3D and '#' becomes %23. '%' becomes %25, so "%20" turns
        // into "%2520" and can never be read back as a space.
        QTest::newRow("pair signs") << "A&COMMAND=DELPDM#X%20" << "A%26COMMAND%3DDELPDM%23X%2520";
        // Markup characters and quotes are written as HTML entities so the name cannot leave its
        // attribute, while '=' is still percent-escaped.
        QTest::newRow("markup and quotes") << "<a href=\"x\">'" << "&lt;a href%3D&quot;x&quot;&gt;&#39;";
    }
    void linkValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(linkValue(value), written);
        // Read back as the view reports it (attribute decoded), the table name is one value.
        QString href = "#command=CREATE_TABLE&PDMID=LOCAL_1&TABLE_NAME=" + written;
        // This mimics the view, which reports the link with its attribute entities already
        // decoded.
        href.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'");
        const PageCommand c = parsePageCommand(commandTextOf(href));
        QVERIFY(c.is("CREATE_TABLE"));
        QCOMPARE(c.pdmId, QStringLiteral("LOCAL_1"));
        // Because parsing leaves percent escapes alone, the table name read back equals the
        // written form after entity decoding. Note that this replace also changes written itself.
        QCOMPARE(c.tableName, written.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'"));
    }

    void commandNamesIgnoreCase()
    {
        QVERIFY(parsePageCommand("command=VIEW_TABLE").is("view_table"));
        QVERIFY(parsePageCommand("command=view_table").is("view_table"));
        // The whole name must match: a longer name such as "view_tables" is not accepted.
        QVERIFY(!parsePageCommand("command=view_tables").is("view_table"));
    }

    // The router: names without letter case; unknown and absent commands do
    // nothing; the handler gets the parsed keys and the view the link came from.
    void routing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ran");     // handler that ran; empty when none
        QTest::addColumn<QString>("received"); // keys the handler got
        // "received" is pdmId|tableName|projectId, as the handler assembles it below.
        QTest::newRow("registered as written") << "command=delpdm&PDMID=LOCAL_2" << "delpdm" << "LOCAL_2||";
        QTest::newRow("upper-case link") << "command=DELPDM&PDMID=LOCAL_2" << "delpdm" << "LOCAL_2||";
        // A handler registered in upper case runs for a mixed-case link and gets TABLE_NAME still
        // percent-escaped.
        QTest::newRow("mixed case, registered upper") << "command=Create_Wiki&PDMID=L&TABLE_NAME=A%26B"
                                                      << "CREATE_WIKI" << "L|A%26B|";
        QTest::newRow("project keys") << "command=editproject&projectid=7" << "editproject" << "||7";
        QTest::newRow("unknown command") << "command=delpdms&PDMID=LOCAL_2" << "" << "";
        QTest::newRow("no command") << "PDMID=LOCAL_2" << "" << "";
        QTest::newRow("empty command") << "command=&PDMID=LOCAL_2" << "" << "";
        // A command whose value happens to match a key name runs nothing, since no handler is
        // registered under that name.
        QTest::newRow("command named like a key") << "command=pdmid" << "" << "";
    }
    void routing()
    {
        QFETCH(QString, text);
        QFETCH(QString, ran);
        QFETCH(QString, received);
        QObject source;
        QString gotName, gotKeys;
        QObject *gotSource = nullptr;
        int calls = 0;
        PageCommandRouter router;
        // Each handler copies its own registered name n, so gotName shows which one ran. The
        // counters and outputs are captured by reference.
        for (const char *name : {"delpdm", "CREATE_WIKI", "editproject", "delproject"}) {
            const QString n = QString::fromLatin1(name);
            router.add(n, [&, n](const PageCommand &c, QObject *from) {
                ++calls;
                gotName = n;
                gotKeys = c.pdmId + '|' + c.tableName + '|' + c.projectId;
                gotSource = from;
            });
        }
        // run returns true only when a handler ran.
        QCOMPARE(router.run(parsePageCommand(text), &source), !ran.isEmpty());
        QCOMPARE(calls, ran.isEmpty() ? 0 : 1);
        QCOMPARE(gotName, ran);
        QCOMPARE(gotKeys, received);
        // The handler receives the same source object that was passed to run.
        QCOMPARE(gotSource, ran.isEmpty() ? nullptr : &source);
    }

    void laterRegistrationReplaces()
    {
        PageCommandRouter router;
        QStringList calls;
        router.add("refresh", [&](const PageCommand &, QObject *) { calls << "first"; });
        // A registration that differs only in letter case replaces the earlier handler, so only
        // "second" is recorded, once.
        router.add("REFRESH", [&](const PageCommand &, QObject *) { calls << "second"; });
        QVERIFY(router.run(parsePageCommand("command=Refresh")));
        QCOMPARE(calls, QStringList{"second"});
    }
};

TABULORIX_TEST_MAIN(TestPageCommands)
#include "test_pagecommands.moc"
