// Outside tools and plug-ins, the code generator's script and window, and the
// main window's entries that start them.
#include "testanchors.h"
#include "testenv.h"
#include "testmodal.h"
#include "testwindow.h"

#include "app/config.h"
#include "browser/pagecommands.h"
#include "browser/pdm_main.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "common/apppaths.h"
#include "common/coderwindow.h"
#include "common/prompter.h"
#include "common/tools.h"
#include "import/importmessages.h"
#include "import/modelregister.h"
#include "import/pdmimport.h"

#include <QDialog>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QWebEngineView>

namespace {
const QString kLater = QStringLiteral("该功能将在以后的版本中提供。");

// A program that writes its arguments (their count, then one per line) to
// `record` once it has slept `seconds`, and exits. The record appears whole
// (written aside, then renamed), so seeing it means the program has finished.
QString writeRecordingTool(const QString &name, const QString &record, double seconds)
{
    // The script is written under the test root. The caller quotes its path when a name such as
    // "slow tool.sh" contains a blank.
    const QString path = testenv::root() + QLatin1Char('/') + name;
    // Calls with the arguments "a b" and "c" leave the record "2\na b\nc\n". Each argument is one
    // line, so an argument holding a line break makes the count disagree with the lines.
    const QString script = QStringLiteral("#!/bin/sh\nsleep %1\nout='%2'\n"
                                          "printf '%s\\n' \"$#\" > \"$out.part\"\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
                                          "mv \"$out.part\" \"$out\"\n")
                               .arg(seconds)
                               .arg(record);
    testenv::writeFile(path, script.toUtf8());
    // Owner read, write and execute let the path be started directly as a program.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The arguments a recording tool was started with; empty list with no record.
QStringList recordedArguments(const QString &record)
{
    // A missing or empty record splits into a single empty string, so the size check below returns
    // an empty list.
    QStringList lines = QString::fromUtf8(testenv::readAll(record)).split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return {};
    // The record "2\na b\nc\n" splits into "2", "a b", "c" and "". Dropping the final empty string
    // and taking the count 2 leaves exactly two arguments.
    lines.removeLast(); // after the last line break
    const int count = lines.takeFirst().toInt();
    // On a mismatch, one marker line names both numbers, so a failed QCOMPARE shows how the record
    // was broken.
    return count == lines.size() ? lines : QStringList{QStringLiteral("<count %1 of %2 lines>").arg(count).arg(lines.size())};
}

// Builds the text of plugin.xml with `tools` entries captioned 工具1, 工具2 and so on, all with the
// same escaped `exe`. Entry 2 uses the tag TOOL, and pluginListFillsTheSlots expects it to load
// like the others.
QByteArray pluginFile(int tools, const QString &exe)
{
    // The leading <other> element is not a tool, and no test expects it among the loaded captions.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugins>\n  <other name=\"x\" exe=\"y\"/>\n";
    for (int k = 1; k <= tools; ++k)
        xml += QStringLiteral("  <%1 name=\"工具%2\" exe=\"%3\"/>\n")
                   .arg(k == 2 ? QStringLiteral("TOOL") : QStringLiteral("tool"))
                   .arg(k)
                   .arg(exe.toHtmlEscaped())
                   .toUtf8();
    return xml + "</plugins>\n";
}

// Message boxes are answered with Cancel (nothing is deleted), everything else is cancelled.
class CancellingPrompter : public ScriptedPrompter {
public:
    // The base call records the message so the test can still read it. Whatever buttons `flags`
    // asks for, the answer is Cancel, so confirmations of deletes never go through.
    int messageBox(const QString &title, const QString &text, unsigned flags) override
    {
        ScriptedPrompter::messageBox(title, text, flags);
        return msgbox::IdCancel;
    }
};

// Runs the script in the view's page and waits for its value.
QVariant runJs(QWebEngineView *view, const QString &script)
{
    // runJavaScript answers asynchronously through the callback. The event loop is spun below
    // until `done` is set.
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    // After 10 s without an answer, only a warning is logged and the returned QVariant stays
    // invalid, so callers comparing its string see an empty value.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script gave no answer: %s", qPrintable(script));
    return result;
}
} // namespace

class TestTools : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    // A folder with a blank in its name, so imported model paths contain blanks whenever they are
    // passed to tools.
    QString m_models;
    // An existing file whose path has blanks. parseToolCommand must take it whole as the program,
    // not split it.
    QString m_spacedFile;

    // Copies the rules.pdm fixture to `name` in m_models and imports it into project 1 through
    // writepdminfo, returning the new model id. The lookup function passes any model already
    // registered for the path to confirmReread.
    QString importModel(const QString &name)
    {
        const QString path = m_models + QLatin1Char('/') + name;
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier test is
        // removed first.
        QFile::remove(path);
        QFile::copy(testenv::fixture(QStringLiteral("pdm/rules.pdm")), path);
        // Owner read and write are set on the copy, whatever permissions came from the fixture.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ImportRequest req;
        req.projectId = QStringLiteral("1");
        req.path = path;
        req.lookupFn = [&](const QString &p) {
            return confirmReread(lookupModelForImport(catalog::db(), p, QStringLiteral("1")), p);
        };
        return writepdminfo(catalog::db(), req).modelId;
    }

    // The main window over a catalog with project 1 and one imported model,
    // the model selected in the tree.
    std::unique_ptr<Tfrmmain> openWindowWithModel(QString *modelId)
    {
        auto w = openMainWindow();
        // The project row must exist before the import, which registers the model under project
        // "1". The result of exec is not checked.
        QSqlQuery(catalog::db()).exec(QStringLiteral("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')"));
        *modelId = importModel(QStringLiteral("one.pdm"));
        // The tree is reloaded after the inserts so the new model has a node that selectNode can
        // find.
        reloadProjectTree(w.get());
        selectNode(w.get(), *modelId);
        // Prompts raised while opening and importing are dropped, so each test sees only the
        // messages its own actions produce.
        m_prompts.shown.clear();
        return w;
    }

    void selectNode(Tfrmmain *w, const QString &id)
    {
        auto *tree = widget<QTreeWidget>(w, "Rtreegrps");
        clickItem(tree, treeNode(tree, id));
    }

    void clickRow(Tfrmmain *w, const QString &table)
    {
        // The list of the selected model's tables. Clicking a row opens that table's page in a
        // tab.
        auto *list = widget<QTreeWidget>(w, "RzListView_PdmDtl");
        clickItem(list, rowWithText(list, table));
    }

    HtmlView *tableView(Tfrmmain *w)
    {
        // A table page lives in the current tab of PageControl_favor. With no tab open the result
        // is null.
        QWidget *tab = widget<QTabWidget>(w, "PageControl_favor")->currentWidget();
        return tab ? tab->findChild<HtmlView *>() : nullptr;
    }

    static QString linkOf(HtmlView *view, const QString &command)
    {
        // Returns the first link whose command text parses to `command`, or an empty string when
        // the page has none.
        for (const QString &href : anchors::links(view))
            if (parsePageCommand(commandTextOf(href)).is(command.toLatin1().constData()))
                return href;
        return {};
    }

private slots:
    void initTestCase()
    {
        // Models go in a folder whose name has a blank, and the spaced file sits under "Power
        // Designer", also with a blank.
        m_models = testenv::root() + QStringLiteral("/model files");
        QDir().mkpath(m_models);
        m_spacedFile = testenv::root() + QStringLiteral("/Power Designer/pd shell.exe");
        testenv::writeFile(m_spacedFile, "");
        // The coder window is started from the module built beside the tests.
        setCoderModulePath(testenv::buildBinDir() + QStringLiteral("/tabulorix_coder"));
    }

    void init()
    {
        // A fresh prompter for each test, so no messages or scripted answers carry over.
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        // plugin.xml is written by several tests. Removing it here keeps one test's plug-ins from
        // reaching the next window that loads the list.
        QFile::remove(apppaths::configDir() + QStringLiteral("plugin.xml"));
        QFile::remove(apppaths::programFile(QStringLiteral("coder.html")));
        // QFile::copy will not overwrite, so the old coder.html is removed just above and the
        // built page is copied again.
        QFile::copy(testenv::buildBinDir() + QStringLiteral("/coder.html"), apppaths::programFile(QStringLiteral("coder.html")));
        // Plug-in slots and configured tool paths are emptied. Each test sets only what it needs.
        tools::setPluginTools({});
        setToolPaths({});
    }

    void cleanup()
    {
        // The catalog is closed after every test, so tests that open it or a main window start
        // from a closed catalog.
        catalog::closeCatalog();
        // The prompter pointer must not outlive m_prompts or a local prompter that a test
        // installed.
        setPrompter(nullptr);
    }

    // ---- configured command lines ---------------------------------------------------------

    void toolCommandsSplitLikeShellWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("blank") << "  " << "" << QStringList();
        QTest::newRow("a program") << "/usr/bin/pd" << "/usr/bin/pd" << QStringList();
        QTest::newRow("a launcher") << "wine /opt/pd/pdshell.exe" << "wine" << QStringList{"/opt/pd/pdshell.exe"};
        QTest::newRow("double quotes keep blanks")
            << "wine \"/opt/Power Designer/pd.exe\"  -x" << "wine" << QStringList{"/opt/Power Designer/pd.exe", "-x"};
        QTest::newRow("single quotes keep everything")
            << "sh -c 'echo \"$HOME\" \\n'" << "sh" << QStringList{"-c", "echo \"$HOME\" \\n"};
        // An escaped blank joins "/opt/my" and "tool" into one program. The escaped quote becomes
        // a plain quote inside the argument.
        QTest::newRow("escaped blank and quote") << "/opt/my\\ tool a\\\"b" << "/opt/my tool" << QStringList{"a\"b"};
        // In these rows a backslash before a letter stays as it is. Inside double quotes, `\"`
        // gives a literal quote: "D:\models\"" yields D:\models".
        QTest::newRow("windows path keeps its backslashes")
            << "wine C:\\PD\\pdshell.exe \"D:\\models\\\"\"" << "wine" << QStringList{"C:\\PD\\pdshell.exe", "D:\\models\""};
        // No variable, command substitution, separator or glob is interpreted. Each word reaches
        // the program literally.
        QTest::newRow("nothing is expanded") << "tool $HOME `id` ;rm *" << "tool" << QStringList{"$HOME", "`id`", ";rm", "*"};
        // A quote left open takes the rest of the text, blanks included, as one argument.
        QTest::newRow("unclosed quote runs to the end") << "wine \"/opt/a b" << "wine" << QStringList{"/opt/a b"};
    }
    void toolCommandsSplitLikeShellWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const tools::ToolCommand c = tools::parseToolCommand(text);
        QCOMPARE(c.program, program);
        QCOMPARE(c.arguments, arguments);
    }

    void anExistingPathWithBlanksIsOneProgram()
    {
        // Leading blanks are dropped. Because the file exists, the whole path counts as the
        // program even though it contains blanks.
        const tools::ToolCommand c = tools::parseToolCommand(QStringLiteral("  ") + m_spacedFile);
        QCOMPARE(c.program, m_spacedFile);
        QCOMPARE(c.arguments, QStringList());
    }

    // ---- plug-in list -------------------------------------------------------------------

    void pluginListFillsTheSlots_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("names");
        // The captions of five preloaded slots. Rows that load nothing must leave all five
        // unchanged.
        const QStringList kept{"旧1", "旧2", "旧3", "旧4", "旧5"};
        // Three tools fill slots 1 to 3 in file order. Slots 4 and 5 keep their earlier tools.
        QTest::newRow("three tools, one in capitals") << pluginFile(3, "/bin/t") << QStringList{"工具1", "工具2", "工具3", "旧4", "旧5"};
        // Only five slots exist, so the sixth entry is dropped.
        QTest::newRow("a sixth tool is ignored") << pluginFile(6, "/bin/t") << QStringList{"工具1", "工具2", "工具3", "工具4", "工具5"};
        QTest::newRow("no tools") << pluginFile(0, "/bin/t") << kept;
        // The tool element is never closed, so the file is not read at all and every old slot
        // stays.
        QTest::newRow("malformed") << QByteArray("<plugins><tool name=\"x\" exe=\"y\"></plugins>") << kept;
        // An empty value means no file is written below, which is the case of a missing
        // plugin.xml.
        QTest::newRow("missing") << QByteArray() << kept;
    }
    void pluginListFillsTheSlots()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, names);
        QList<tools::PluginTool> old;
        for (int k = 1; k <= 5; ++k)
            old << tools::PluginTool{QStringLiteral("旧%1").arg(k), QStringLiteral("/old/%1").arg(k)};
        tools::setPluginTools(old);
        const QString path = apppaths::configDir() + QStringLiteral("plugin.xml");
        // Only rows with content write the file. init has already removed any earlier one.
        if (!xml.isEmpty())
            testenv::writeFile(path, xml);
        tools::loadPluginTools();
        QCOMPARE(tools::pluginToolCaptions(), names);
        // A slot's program must change together with its caption. A slot captioned 工具 has /bin/t,
        // and any other keeps the exe it was preloaded with.
        for (int k = 0; k < 5; ++k)
            QCOMPARE(tools::pluginTools().at(k).exe,
                     names.at(k).startsWith(QStringLiteral("工具")) ? QStringLiteral("/bin/t") : old.at(k).exe);
    }

    // ---- running a plug-in tool ----------------------------------------------------------

    void runToolPassesOneParameterAndWaits_data()
    {
        QTest::addColumn<QString>("exePrefix"); // before the tool's path in the configured text
        QTest::addColumn<QString>("modelId");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");
        // The model id and table name travel as a single argument of the form
        // "pdmid=…;tablename=…".
        QTest::newRow("plain") << "" << "12" << "T_USER" << QStringList{"pdmid=12;tablename=T_USER"};
        QTest::newRow("shell characters stay one argument")
            << "" << "LOCAL_1" << "T A;$(touch x) \"q\"" << QStringList{"pdmid=LOCAL_1;tablename=T A;$(touch x) \"q\""};
        // With /bin/sh as the program and the script path as its argument, the script's own
        // arguments are still just the parameter.
        QTest::newRow("through a launcher with arguments")
            << "/bin/sh " << "7" << "T" << QStringList{"pdmid=7;tablename=T"};
    }
    void runToolPassesOneParameterAndWaits()
    {
        QFETCH(QString, exePrefix);
        QFETCH(QString, modelId);
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        const QString record = testenv::root() + QStringLiteral("/run.txt");
        QFile::remove(record);
        // The tool sleeps 0.4 s before writing, so a complete record after runTool returns shows
        // that the call waited.
        const QString tool = writeRecordingTool(QStringLiteral("slow tool.sh"), record, 0.4);
        // Slots are numbered from 1, so runTool(2, …) starts "gen" and the empty first slot is
        // skipped. The path is single-quoted because its name has a blank.
        tools::setPluginTools({{}, {QStringLiteral("gen"), exePrefix + QLatin1Char('\'') + tool + QLatin1Char('\'')}});
        QElapsedTimer clock;
        clock.start();
        const Result<void> ran = tools::runTool(2, modelId, table);
        QVERIFY2(ran, qPrintable(ran.error()));
        // Returned only once the tool had ended: its record is complete.
        QCOMPARE(recordedArguments(record), expected);
        // The 0.4 s sleep makes 400 ms the least a waiting call can take.
        QVERIFY(clock.elapsed() >= 400);
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + QStringLiteral("/x")));
    }

    void runToolWithoutAProgram()
    {
        const QString missingTool = testenv::root() + QStringLiteral("/no such tool");
        // Slot 1 names a program that does not exist, and slot 2 has no program. The error for
        // slot 1 must name the missing path.
        tools::setPluginTools({{QStringLiteral("missing"), QLatin1Char('"') + missingTool + QLatin1Char('"')},
                               {QStringLiteral("free"), QString()}});
        const Result<void> missing = tools::runTool(1, QStringLiteral("1"), QStringLiteral("T"));
        QVERIFY(!missing);
        QVERIFY2(missing.error().contains(missingTool), qPrintable(missing.error()));
        // An empty slot (2) and slot numbers outside the two-entry list (0, 3, 6) report success.
        for (int slot : {0, 2, 3, 6})
            QVERIFY(tools::runTool(slot, QStringLiteral("1"), QStringLiteral("T")));
    }

    // ---- the code generator's script ------------------------------------------------------

    void coderScriptLines()
    {
        // The program folder and the catalog must be ready before rows go straight into TABLE_INFO
        // and TABLE_FIELDS.
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        const QSqlDatabase db = catalog::db();
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES (?,?,?)",
                                 {"LOCAL_1", "T_USER", "用户 \"表\""}));
        const QString insert = QStringLiteral(
            "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME, FILED_DESC, DATA_TYPE, DATA_LENGTH, CAN_NULL, "
            "FILED_MEMO, IS_PKEY, FIELD_ORDER) VALUES ('LOCAL_1','T_USER',?,?,?,?,?,?,?,?)");
        // NAME has field order 2 and a memo with a CR LF pair, blanks and quotes.
        QVERIFY(testenv::execSql(db, insert, {"NAME", "姓名", "VARCHAR2(50)", "50", "0", "第一行\r\n第二 行 \"引\"", "0", 2}));
        // ID has order 3 but is the key. Its NULL memo must come out as an empty string.
        QVERIFY(testenv::execSql(db, insert, {"ID", "编号", "NUMBER(10)", "10", "1", QVariant(), "1", 3}));
        // NOTE has order 1. Its description has a backslash, and its memo has &, =, % and a lone
        // line feed.
        QVERIFY(testenv::execSql(db, insert, {"NOTE", "a\\b", "TEXT", "", "0", "x&y=1%\nz", "0", 1}));
        QVERIFY(testenv::execSql(db, "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES (?,?,?)",
                                 {"LOCAL_1", "T_EMPTY", "空"}));

        // Fields come out keys first, then by field order: ID (key), NOTE (1), NAME (2). The memo
        // "x&y=1%\nz" becomes "x%26y%3D1%25<br>z", while CR LF is kept as %0D%0A.
        const QStringList lines = tools::buildCoderScript(db, QStringLiteral("LOCAL_1"), QStringLiteral("T_USER"));
        const QString path = apppaths::programFile(QStringLiteral("dbinfo.js"));
        // The expected bytes show the saved file is UTF-8, with every line, the last included,
        // ended by CR LF.
        QVERIFY(tools::saveCoderScript(path, lines));
        // Keys first, then column order; the memo percent-encoded, its lone
        // line break as <br>; quotes and backslashes escaped for the literal.
        const QByteArray expected = QStringLiteral(
            "var tableName=\"T_USER\";\r\n"
            "var tableDesc=\"用户 \\\"表\\\"\";\r\n"
            "\r\n"
            "var fieldName=new Array(\"ID\",\"NOTE\",\"NAME\");\r\n"
            "var fieldPkey=new Array(\"1\",\"0\",\"0\");\r\n"
            "var fieldDesc=new Array(\"编号\",\"a\\\\b\",\"姓名\");\r\n"
            "var fieldDateType=new Array(\"NUMBER(10)\",\"TEXT\",\"VARCHAR2(50)\");\r\n"
            "var fieldLength=new Array(\"10\",\"\",\"50\");\r\n"
            "var fieldCanNull=new Array(\"1\",\"0\",\"0\");\r\n"
            "var fieldMemo=new Array(\"\",\"x%26y%3D1%25<br>z\",\"第一行%0D%0A第二%20行%20\\\"引\\\"\");\r\n")
                                        .toUtf8();
        QCOMPARE(testenv::readAll(path), expected);

        const QStringList empty = tools::buildCoderScript(db, QStringLiteral("LOCAL_1"), QStringLiteral("T_EMPTY"));
        // A table with no fields still gets its name, its description and a blank line.
        QCOMPARE(empty.mid(0, 4), (QStringList{"var tableName=\"T_EMPTY\";", "var tableDesc=\"空\";", "", "var fieldName=new Array();"}));
        // Ten lines: three header lines plus seven arrays, each empty for a table with no fields.
        QCOMPARE(empty.size(), 10);
        for (const QString &line : empty.mid(3))
            QVERIFY2(line.endsWith(QStringLiteral("=new Array();")), qPrintable(line));
        const QStringList none = tools::buildCoderScript(db, QStringLiteral("LOCAL_9"), QStringLiteral("T_NONE"));
        // An unknown model and table give an empty description rather than a missing line.
        QCOMPARE(none.at(1), QStringLiteral("var tableDesc=\"\";"));
    }

    // ---- the main window's entries --------------------------------------------------------

    void toolEntries_data()
    {
        // Each entry is tried twice, once with its tool path unset (one message, nothing started)
        // and once set, where the tool must start.
        QTest::addColumn<QString>("entry");    // an action's objectName, or "page" for the model page's link
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("message");  // when not configured
        QTest::addColumn<bool>("withModel");   // when configured: the model file is the one added argument
        QTest::addColumn<bool>("plsql");
        const QString pdNotSet = QStringLiteral("您没有设置PowerDesigner,请在菜单设置->选项中进行设置!");
        const QString plsqlNotSet = QStringLiteral("您没有设置PL/SQL Developer,请在菜单设置->选项中进行设置!");
        // withModel marks entries that append the model's file path after the tool's own
        // arguments. plsql picks which ToolPaths member holds the command.
        struct Row { const char *entry; QString message; bool withModel; bool plsql; };
        const QList<Row> rows = {
            {"NOpenPowerDesigner", pdNotSet, false, false},
            {"NOpenPlsql", plsqlNotSet, false, true},
            {"NToolPowerDesigner", QStringLiteral("您的系统没有安装PowerDesigner 12"), true, false},
            {"NToolPlsql", QStringLiteral("您的系统没有安装 PLSQL Developer"), false, true},
            {"popPower", pdNotSet, true, false},
            {"page", QStringLiteral("您没有设置PowerDesigner12,请在菜单设置->选项中进行设置!"), true, false},
        };
        for (const Row &r : rows) {
            QTest::newRow(qPrintable(QStringLiteral("%1 not set").arg(QLatin1String(r.entry))))
                << QString::fromLatin1(r.entry) << false << r.message << r.withModel << r.plsql;
            QTest::newRow(qPrintable(QStringLiteral("%1 set").arg(QLatin1String(r.entry))))
                << QString::fromLatin1(r.entry) << true << QString() << r.withModel << r.plsql;
        }
    }
    void toolEntries()
    {
        QFETCH(QString, entry);
        QFETCH(bool, configured);
        QFETCH(QString, message);
        QFETCH(bool, withModel);
        QFETCH(bool, plsql);
        QString modelId;
        auto w = openWindowWithModel(&modelId);
        const QString record = testenv::root() + QStringLiteral("/started.txt");
        QFile::remove(record);
        const QString tool = writeRecordingTool(QStringLiteral("tool.sh"), record, 0);
        // The tool's own argument comes first, then what the program adds.
        const QString configuredText = QLatin1Char('\'') + tool + QStringLiteral("' --own");
        // The first ToolPaths member is the PowerDesigner command and the second the PL/SQL
        // Developer one. Only the member for the entry's tool is set.
        setToolPaths(configured ? ToolPaths{plsql ? QString() : configuredText, plsql ? configuredText : QString()}
                                : ToolPaths{});

        if (entry == QLatin1String("page")) {
            // The model page's powerdesigner link is clicked as the user would, instead of
            // triggering an action.
            HtmlView *view = widget<HtmlView>(w.get(), "WebBrowser_pdm");
            const QString href = linkOf(view, QStringLiteral("powerdesigner"));
            QVERIFY(!href.isEmpty());
            QVERIFY(anchors::click(view, href));
        } else {
            QAction *a = action(w.get(), entry.toLatin1().constData());
            a->trigger();
        }

        if (!configured) {
            // An unset path must give exactly the row's message and nothing else.
            QCOMPARE(m_prompts.messages(), QStringList{message});
            // The tool sleeps 0 s, so a start would normally leave a record within the 200 ms
            // wait.
            QTest::qWait(200);
            QVERIFY(!QFileInfo::exists(record));
            return;
        }
        QStringList expected{QStringLiteral("--own")};
        if (withModel)
            expected << modelFilePath(catalog::db(), modelId);
        // With a model, the appended path must be a real second argument and not a repeat of
        // --own.
        QVERIFY(expected.last() != QLatin1String("--own") || !withModel);
        // These entries return before the tool ends, so the record is polled for up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(recordedArguments(record), expected, 10000);
        QCOMPARE(m_prompts.messages(), QStringList());
    }

    void theCatalogOpensWithTheDesktopsApplication()
    {
        auto w = openMainWindow();
        action(w.get(), "NOpenCatalog")->trigger();
        // A PostgreSQL catalog has no file to hand to the desktop, so the test expects a single
        // message naming PostgreSQL instead.
        if (testenv::catalogOnPostgres()) {
            // No file to open: the user is told where the catalog is.
            QCOMPARE(m_prompts.openedTargets(), QStringList());
            QCOMPARE(m_prompts.messages().size(), 1);
            QVERIFY2(m_prompts.messages().first().contains("PostgreSQL"), qPrintable(m_prompts.messages().first()));
            return;
        }
        // A file catalog is passed as the only target the prompter is asked to open.
        QCOMPARE(m_prompts.openedTargets(), QStringList{apppaths::catalogPath()});
    }

    void pluginToolsAppearInTheDropDownAndOnTablePages_data()
    {
        QTest::addColumn<int>("tools");
        QTest::newRow("three") << 3;
        QTest::newRow("six") << 6;
    }
    void pluginToolsAppearInTheDropDownAndOnTablePages()
    {
        QFETCH(int, tools);
        testenv::writeFile(apppaths::configDir() + QStringLiteral("plugin.xml"), pluginFile(tools, QStringLiteral("/bin/true")));
        QString modelId;
        auto w = openWindowWithModel(&modelId);
        // Only five slots exist, so six plug-ins show as five entries and five links.
        const int shown = qMin(tools, 5);
        for (int k = 1; k <= 5; ++k) {
            QAction *a = action(w.get(), qPrintable(QStringLiteral("NToolCoder%1").arg(k)));
            // NToolCoder1 to NToolCoder5 are visible only for filled slots, each captioned with
            // its tool's name.
            QCOMPARE(a->isVisible(), k <= shown);
            if (k <= shown)
                QCOMPARE(a->text(), QStringLiteral("工具%1").arg(k));
        }
        clickRow(w.get(), QStringLiteral("ORDERS"));
        HtmlView *view = tableView(w.get());
        QVERIFY(view);
        QStringList toolLinks;
        for (const QString &href : anchors::links(view))
            if (parsePageCommand(commandTextOf(href)).is("tool"))
                toolLinks << href;
        QCOMPARE(toolLinks.size(), shown);
        for (int k = 1; k <= shown; ++k)
            QVERIFY(view->toPlainText().contains(QStringLiteral("[工具%1]").arg(k)));
    }

    // The tool link of a table page starts the tool with the table and waits
    // for it; the window keeps painting meanwhile but takes no input.
    void theWaitForAToolKeepsTheWindowPainting()
    {
        const QString record = testenv::root() + QStringLiteral("/page-tool.txt");
        QFile::remove(record);
        // The tool sleeps 1 s, long enough for the watcher below to measure while the window
        // waits.
        const QString tool = writeRecordingTool(QStringLiteral("page tool.sh"), record, 1.0);
        testenv::writeFile(apppaths::configDir() + QStringLiteral("plugin.xml"), pluginFile(1, QLatin1Char('\'') + tool + QLatin1Char('\'')));
        QString modelId;
        auto w = openWindowWithModel(&modelId);
        clickRow(w.get(), QStringLiteral("ORDERS"));
        HtmlView *view = tableView(w.get());
        QVERIFY(view);
        const QString href = linkOf(view, QStringLiteral("tool"));
        QVERIFY(!href.isEmpty());

        // Once the window stops taking input (the tool has started), it is
        // asked to repaint; the paints it gets before the tool ends are counted.
        struct Watcher : QObject {
            // paintsWhileWaiting stays -1 unless the second timer fires. recordWhileWaiting stays
            // true if the first never fires, so both asserts fail when the event loop is blocked
            // during the wait.
            QWidget *window = nullptr;
            QString record;
            int paints = 0;
            int paintsWhileWaiting = -1;
            bool disabled = false;
            bool recordWhileWaiting = true;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++paints;
                // Acts only on the first change to disabled. 200 ms later it checks the tool has
                // not yet written its record, then asks for a repaint and keeps the paints counted
                // in the next 200 ms. Both timers run only if events are processed during the
                // wait.
                if (e->type() == QEvent::EnabledChange && !window->isEnabled() && !disabled) {
                    disabled = true;
                    QTimer::singleShot(200, window, [this] {
                        recordWhileWaiting = QFileInfo::exists(record);
                        paints = 0;
                        window->update();
                        QTimer::singleShot(200, window, [this] { paintsWhileWaiting = paints; });
                    });
                }
                // Events are only observed. Returning false lets the window handle them as usual.
                return false;
            }
        } watcher;
        watcher.window = w.get();
        watcher.record = record;
        w->installEventFilter(&watcher);
        QVERIFY(anchors::click(view, href));
        // The click returned once the tool had ended.
        QCOMPARE(recordedArguments(record), QStringList{QStringLiteral("pdmid=") + modelId + QStringLiteral(";tablename=ORDERS")});
        QVERIFY(watcher.disabled);
        QVERIFY(!watcher.recordWhileWaiting);
        QVERIFY(watcher.paintsWhileWaiting > 0);
        // After the tool ends, the window must take input again.
        QVERIFY(w->isEnabled());
        QCOMPARE(m_prompts.messages(), QStringList());
        // The filter is detached before the watcher goes out of scope at the end of the test.
        w->removeEventFilter(&watcher);
    }

    // The coder link writes dbinfo.js and shows coder.html in the web view;
    // the page reads the memo back whole and generates code from it.
    void theCoderPageReadsTheTable()
    {
        QString modelId;
        auto w = openWindowWithModel(&modelId);
        const QString insert = QStringLiteral(
            "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME, FILED_DESC, DATA_TYPE, DATA_LENGTH, CAN_NULL, "
            "FILED_MEMO, IS_PKEY, FIELD_ORDER) VALUES (?,'T_USER',?,?,?,?,?,?,?,?)");
        // The table and its fields are added to the imported model directly in the catalog.
        QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES (?,?,?)",
                                 {modelId, "T_USER", "用户"}));
        QVERIFY(testenv::execSql(catalog::db(), insert,
                                 {modelId, "USER_NAME", "用户名", "VARCHAR2(50)", "50", "1", "第一行\r\n第二 行 \"引号\"", "0", 2}));
        QVERIFY(testenv::execSql(catalog::db(), insert, {modelId, "USER_ID", "编号", "NUMBER(10)", "10", "1", "", "1", 1}));
        // The tree and model page are rebuilt so the list shows T_USER.
        reloadProjectTree(w.get());
        selectNode(w.get(), modelId);
        clickRow(w.get(), QStringLiteral("T_USER"));
        HtmlView *view = tableView(w.get());
        QVERIFY(view);
        const QString href = linkOf(view, QStringLiteral("coder"));
        QVERIFY(!href.isEmpty());

        QVariantMap table;
        QString java, go, ts, mybatis, insertSql, selectSql;
        bool opened = false;
        // The click blocks while the coder dialog is modal. All page reads happen in this handler
        // and are stored in the captured variables, and reject ends the dialog so the click
        // returns.
        onModal<QDialog>([&](QDialog *dlg) {
            opened = dlg->objectName() == QLatin1String("frmCoder");
            auto *web = dlg->findChild<QWebEngineView *>(QStringLiteral("webCoder"));
            if (opened && web) {
                // coder.html may need time to load and define `coder`. The handler polls for up to
                // 30 s, and if it never appears the table stays empty and the checks below fail.
                const bool ready = QTest::qWaitFor(
                    [&] { return runJs(web, "typeof coder").toString() == QLatin1String("object"); }, 30000);
                if (ready)
                    table = QJsonDocument::fromJson(runJs(web, "JSON.stringify(coder.table)").toString().toUtf8())
                                .toVariant()
                                .toMap();
                java = runJs(web, "coder.generate('java')").toString();
                go = runJs(web, "coder.generate('go')").toString();
                ts = runJs(web, "coder.generate('ts')").toString();
                mybatis = runJs(web, "coder.generate('mybatis')").toString();
                insertSql = runJs(web, "coder.generate('insert')").toString();
                selectSql = runJs(web, "coder.generate('select')").toString();
            }
            dlg->reject();
        });
        QVERIFY(anchors::click(view, href));
        QVERIFY(opened);
        QCOMPARE(m_prompts.messages(), QStringList());

        QCOMPARE(table.value("name").toString(), QStringLiteral("T_USER"));
        const QVariantList cols = table.value("cols").toList();
        QCOMPARE(cols.size(), 2);
        // The key column is listed first.
        QCOMPARE(cols.at(0).toMap().value("name").toString(), QStringLiteral("USER_ID"));
        QCOMPARE(cols.at(0).toMap().value("key").toBool(), true);
        // The memo saved as %0D%0A in dbinfo.js comes back with its CR LF as a single line feed.
        QCOMPARE(cols.at(1).toMap().value("memo").toString(), QStringLiteral("第一行\n第二 行 \"引号\""));

        // The expected texts show T_USER mapped to the class User, and USER_ID and USER_NAME to
        // userId and userName.
        QVERIFY2(java.contains(QStringLiteral("public class User implements Serializable")), qPrintable(java));
        // The memo's second line becomes its own Javadoc line.
        QVERIFY2(java.contains(QStringLiteral("     * 第二 行 \"引号\"\n")), qPrintable(java));
        QVERIFY2(java.contains(QStringLiteral("private Long userId;")) && java.contains(QStringLiteral("private String userName;")),
                 qPrintable(java));
        QVERIFY2(go.contains(QStringLiteral("\tUserName string `db:\"USER_NAME\" json:\"userName\"`")), qPrintable(go));
        QVERIFY2(ts.contains(QStringLiteral("export interface User {")) && ts.contains(QStringLiteral("  userId: number;")), qPrintable(ts));
        // NUMBER(10) is expected as Long in Java, number in TypeScript and BIGINT in MyBatis.
        QVERIFY2(mybatis.contains(QStringLiteral("<id column=\"USER_ID\" property=\"userId\" jdbcType=\"BIGINT\"/>")), qPrintable(mybatis));
        // The MyBatis comment joins the description and both memo lines with blanks.
        QVERIFY2(mybatis.contains(QStringLiteral("<!-- 用户名 第一行 第二 行 \"引号\" -->")), qPrintable(mybatis));
        QCOMPARE(insertSql, QStringLiteral("INSERT INTO T_USER (\n    USER_ID,\n    USER_NAME\n) VALUES (\n    #{userId},\n    #{userName}\n)\n"));
        // The select filters on the key column, USER_ID.
        QCOMPARE(selectSql, QStringLiteral("SELECT USER_ID,\n       USER_NAME\n  FROM T_USER\n WHERE USER_ID = #{userId}\n"));
    }

    // No entry of the main window and no command link of its pages is left
    // for a later version or runs no command.
    void noEntryOrLinkIsLeftForLater()
    {
        // Cancel answers every confirmation, so triggering each entry deletes nothing from the
        // catalog this test built.
        CancellingPrompter prompts;
        setPrompter(&prompts);
        // One plug-in running /bin/true gives table pages a tool link whose program exits at once.
        testenv::writeFile(apppaths::configDir() + QStringLiteral("plugin.xml"), pluginFile(1, QStringLiteral("/bin/true")));
        QString modelId;
        auto w = openWindowWithModel(&modelId);

        // Windows the entries open are closed again (the waiting window ends by itself).
        QTimer closer;
        closer.setInterval(50);
        // Every 50 ms, open popups are closed and modal dialogs rejected. frm_waiting is left
        // alone because it closes when its wait ends.
        connect(&closer, &QTimer::timeout, [] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                menu->close();
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dlg = qobject_cast<QDialog *>(modal); dlg && dlg->objectName() != QLatin1String("frm_waiting"))
                dlg->reject();
        });
        closer.start();

        clickRow(w.get(), QStringLiteral("ORDERS"));
        for (QAction *a : w->findChildren<QAction *>()) {
            // Separators, submenu holders, unnamed actions and the action named N5 are not
            // triggered.
            if (a->isSeparator() || a->menu() || a->objectName().isEmpty() || a->objectName() == QLatin1String("N5"))
                continue;
            prompts.shown.clear();
            a->trigger();
            // A short wait lets queued work run before the messages are read.
            QTest::qWait(20);
            QVERIFY2(!prompts.messages().contains(kLater), qPrintable(a->objectName()));
        }

        // Every command link of the project page, the model page and a table page.
        struct Page { QString node; const char *view; bool table; };
        for (const Page &p : {Page{QStringLiteral("1"), "WebBrowser_project", false}, Page{modelId, "WebBrowser_pdm", false},
                              Page{modelId, nullptr, true}}) {
            // Rebuilds the page from scratch: reload the tree, select the node, then return either
            // the named view or the ORDERS table page.
            auto show = [&]() -> HtmlView * {
                reloadProjectTree(w.get());
                selectNode(w.get(), p.node);
                if (!p.table)
                    return widget<HtmlView>(w.get(), p.view);
                clickRow(w.get(), QStringLiteral("ORDERS"));
                return tableView(w.get());
            };
            HtmlView *view = show();
            QVERIFY(view);
            const QStringList hrefs = anchors::links(view);
            QVERIFY(!hrefs.isEmpty());
            for (const QString &href : hrefs) {
                // Only in-page links starting with # carry commands.
                if (!href.startsWith(QLatin1Char('#')))
                    continue;
                const PageCommand cmd = parsePageCommand(commandTextOf(href));
                // Every command a page links to must be registered with the window.
                QVERIFY2(w->pageCommands().has(cmd.command), qPrintable(href));
                // If an earlier click replaced the page and the link is gone, the page is shown
                // again before clicking.
                if (anchors::linkPosition(view, href) < 0)
                    view = show();
                prompts.shown.clear();
                QVERIFY2(anchors::click(view, href), qPrintable(href));
                QTest::qWait(20);
                QVERIFY2(!prompts.messages().contains(kLater), qPrintable(href));
            }
        }
        closer.stop();
        // The local prompter dies at the end of the test, so m_prompts is reinstalled in its
        // place.
        setPrompter(&m_prompts);
    }
};

int main(int argc, char **argv)
{
    // The test environment is prepared before QApplication is created.
    testenv::setUp();
    // As the program does: the code generator's web view shares its context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The catalog server is started once, after the application exists and before any test runs.
    testenv::startCatalogServer();
    TestTools tc;
    return testenv::finish(QTest::qExec(&tc, argc, argv));
}

#include "test_tools.moc"
