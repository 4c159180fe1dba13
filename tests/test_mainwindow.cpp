/*
 * Drives the main window over a program folder that init resets before each test, with a scripted
 * prompter standing in for dialogs. The prompter records messages and opened targets and gives
 * scripted answers. Tests that need data seed the catalog through a separate connection, which is
 * closed before openWindow builds the window and waits for its start-up sequence. The checks cover
 * control names and captions, menus and tabs, the once-only start-up and upgrade notice, the
 * project tree and its popup, list filling and sorting, page links and page windows, background
 * search indexing, and exit. cleanup closes the catalog after each test.
 */
#include "testenv.h"
#include "testanchors.h"
#include "testwindow.h"

#include "app/Unit_app.h"
#include "browser/pdm_main.h"
#include "browser/projecttreepanel.h"
#include "catalog/PubAccess.h"
#include "browser/search.h"
#include "catalog/searchindex.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"

#include <QAction>
#include <QPointer>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {
using testenv::writeFile;
// The upgrade notice expected when an older catalog is brought up to date at start.
const QString kModuleMessage = QStringLiteral("系统增加了读取pdm数据字典的模块分支功能。请刷新您导入的每一个pdm文件即可看到字典的模块分支!");


// Statements run on a connection of the test's own, closed again before the window opens the catalog.
void seedCatalog(const QStringList &statements)
{
    // Prepares the program folder before the seed connection is opened on the catalog it holds.
    QVERIFY(startup::prepareProgramFolder());
    // Closed on a failure too: the next test must find no connection of the last one's catalog.
    const auto close = qScopeGuard([] { catalog::closeConnection("seed"); });
    {
        // Uses the connection name "seed", apart from the one the window opens. If opening fails,
        // value_or gives an invalid database, and the isOpen check then reports the error text.
        const Result<QSqlDatabase> opened = catalog::openConnection("seed");
        QSqlDatabase db = opened.value_or(QSqlDatabase());
        QVERIFY2(db.isOpen(), qPrintable(opened.error()));
        // Brings the schema up to date, so the statements can fill tables that only an upgrade
        // adds, such as PDM_PDIAGRAMS_TABLE.
        QVERIFY(upgradeSchema(db).complete);
        for (const QString &s : statements) {
            QSqlQuery q(db);
            // A failing statement is reported with its SQL and error. The scope guard above still
            // closes the connection.
            QVERIFY2(q.exec(s), qPrintable(s + ": " + q.lastError().text()));
        }
    }
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;

    // Opens the main window as the program does after preparing its folder.
    Tfrmmain *openWindow()
    {
        // Only warns on failure, since QVERIFY cannot be used in a function that returns a
        // pointer. The caller owns the returned window.
        if (!startup::prepareProgramFolder())
            qWarning("program folder not ready");
        auto *w = new Tfrmmain;
        w->show();
        // Waits up to ten seconds until start-up is done and no modal dialog is left open.
        if (!QTest::qWaitFor([w] { return w->activationDone() && !QApplication::activeModalWidget(); }, 10000))
            qWarning("start-up sequence did not finish");
        return w;
    }

private slots:
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
    }
    void cleanup()
    {
        catalog::closeCatalog();
        setPrompter(nullptr);
    }

    void everyNamedControlIsThere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // Each pair is an object name and its expected text. An empty text only checks that the
        // object exists.
        const QList<QPair<const char *, const char *>> controls = {
            {"N1", "创建新项目目录"}, {"N17", "修改项目名称"}, {"N18", "删除项目"},
            {"pdm1", "打开*.pdm数据字典文件"}, {"N5", "退出"}, {"N23", "选项"},
            {"NOpenCatalog", "打开PDM数据库（ACCESS数据库）"}, {"NOpenPowerDesigner", "打开PowerDesigner 12"},
            {"NOpenPlsql", "打开PLSQL Developer"}, {"NCheckChanged", "PDM数据字典文件更新检查"},
            {"NCheckPdmFiles", "检查pdm文件"}, {"NHome", "主页"}, {"N7", "版本检查"}, {"N19", "版本更新说明"},
            {"btn_project_new", "新建项目"}, {"btn_project_mod", "修改项目名称"}, {"btn_project_del", "删除项目"},
            {"btn_pdm_open", "导入数据字典"}, {"ToolButtonTool", "工具"}, {"ToolButton1", "退出"},
            {"btnSearch", "字典搜索"}, {"CheckBoxTableName", "搜表"}, {"CheckBoxFieldName", "搜字段"},
            {"CheckBoxAll", "搜索所有节点"}, {"LabelChinese", "支持中文查询"},
            {"np_new", "创建新项目目录"}, {"np_mod", "修改项目名称"}, {"np_del", "删除项目目录"},
            {"pdm2", "导入数据字典"}, {"popDir", "打开所在目录"}, {"popPower", "用PowerDesigner打开"},
            {"popReInput", "刷新"}, {"popDel", "删除"}, {"popExport", "文档导出"}, {"popExopotHtml", "导出到html"},
            {"popExopotWord", "导出到word"}, {"N29", "字典和数据库校对"}, {"NBrowseData", "浏览数据"},
            {"SQL1", "SQL"}, {"N2", "建表SQL脚本"}, {"ORACLE1", "ORACLE"}, {"N11", "生成oracle表备注SQL脚本"},
            {"N12", "生成oracle字段备注SQL"}, {"N15", "字典和数据库结构校对"}, {"N27", "字典和数据库校对"},
            {"N28", "导出WIKI表格"}, {"N24", "关闭"}, {"N25", "关闭所有"},
            {"NToolPowerDesigner", "打开PowerDesigner 12"}, {"NToolPlsql", "打开PLSQL Developer"},
            {"Rtreegrps", ""}, {"RzListView_PdmDtl", ""}, {"PageControlMain", ""}, {"PageControl_favor", ""},
            {"StatusBar_txl", ""}, {"searchKey", ""}, {"ListPop", ""}, {"comboDB", ""}, {"PanelSearchBar", ""},
            {"CoolBarTool", ""}, {"WebBrowser_project", ""}, {"WebBrowser_pdm", ""}, {"pop_project", ""},
            {"PopSQL", ""}, {"PopupTabFavor", ""}, {"PopTool", ""}, {"Splitter1", ""}, {"Splitter2", ""},
        };
        for (const auto &c : controls)
            QTest::newRow(c.first) << QString::fromLatin1(c.first) << QString::fromUtf8(c.second);
    }

    void everyNamedControlIsThere()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        // Built without being shown, so only construction is tested here.
        Tfrmmain w;
        QObject *o = w.findChild<QObject *>(name);
        QVERIFY2(o, qPrintable(name));
        if (caption.isEmpty())
            return;
        QString actual;
        // The caption is read from an action, else from a button's text, else from the generic
        // "text" property.
        if (auto *a = qobject_cast<QAction *>(o))
            actual = a->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(o))
            actual = b->text();
        else
            actual = o->property("text").toString();
        QCOMPARE(actual, caption);
    }

    void menusTabsAndLists()
    {
        Tfrmmain w;
        QStringList menus;
        for (QAction *a : w.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, QStringList({"文件", "设置", "工具", "帮助"}));
        const MainControls c(&w);
        QCOMPARE(c.PageControlMain->count(), 3);
        QCOMPARE(c.PageControlMain->tabText(0), QStringLiteral("项目信息"));
        QCOMPARE(c.PageControlMain->tabText(1), QStringLiteral("PDM文件信息"));
        QCOMPARE(c.PageControlMain->tabText(2), QStringLiteral("浏览表信息"));
        QCOMPARE(c.RzListView_PdmDtl->headerItem()->text(0), QStringLiteral("表名"));
        QCOMPARE(c.RzListView_PdmDtl->headerItem()->text(1), QStringLiteral("表描述"));
        QCOMPARE(c.RzListView_PdmDtl->selectionMode(), QAbstractItemView::ExtendedSelection);
        // The default states expected on a fresh window: two search boxes ticked, the list popup
        // hidden and action N15 invisible.
        QVERIFY(c.CheckBoxTableName->isChecked());
        QVERIFY(c.CheckBoxAll->isChecked());
        QVERIFY(c.ListPop->isHidden());
        QVERIFY(!action(&w, "N15")->isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tabulorix数据字典阅读器"));
        // Typing in the search box gives capitals.
        QTest::keyClicks(c.searchKey, "ab");
        // Lower-case typing in the search box is expected to come out in capitals.
        QCOMPARE(c.searchKey->text(), QStringLiteral("AB"));
    }

    void startUpRunsOnceOnAFreshCatalog()
    {
        seedCatalog({"INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'Beta')",
                     "INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'Alpha')",
                     "INSERT INTO DB_SRC (CONN_KEY, CONN_STR) VALUES ('prod', 'x')"});
        // The seed already brought the schema up to date; start from the template's schema instead.
        m_prompts.shown.clear();
        std::unique_ptr<Tfrmmain> w(openWindow());
        const MainControls ui(w.get());
        QVERIFY(w->activationDone());
        QVERIFY(w->isMaximized());
        QVERIFY(catalog::isOpen());
        QVERIFY(tableExists(catalog::db(), "PDM_PDIAGRAMS_TABLE"));
        // Two projects, with Alpha current and first although it was inserted after Beta.
        QCOMPARE(ui.Rtreegrps->topLevelItemCount(), 2);
        QCOMPARE(ui.Rtreegrps->currentItem(), ui.Rtreegrps->topLevelItem(0));
        QCOMPARE(ui.Rtreegrps->currentItem()->text(0), QStringLiteral("Alpha"));
        QStringList combo;
        for (int i = 0; i < ui.comboDB->count(); ++i)
            combo << ui.comboDB->itemText(i);
        // The one seeded source, followed by the two command items.
        QCOMPARE(combo, QStringList({"prod", "[关闭连接]", "[设置..]"}));
        QVERIFY(QDir(apppaths::workDir()).exists());
        // A second activation does not run the sequence again.
        const int shownBefore = int(m_prompts.shown.size());
        // Adds a project behind the window's back. If start-up ran again, the tree would show
        // three nodes.
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (3, 'Gamma')");
        w->hide();
        w->show();
        w->activateWindow();
        // Sends the activation event directly, so it arrives even if the platform does not
        // activate the window.
        QEvent act(QEvent::ActivationChange);
        QApplication::sendEvent(w.get(), &act);
        QTest::qWait(50);
        QCOMPARE(ui.Rtreegrps->topLevelItemCount(), 2);
        // No new prompt either, so the start-up sequence did not run a second time.
        QCOMPARE(int(m_prompts.shown.size()), shownBefore);
    }

    // A new catalog is current: no upgrade notice. An older one (the four base
    // tables) is upgraded at the first start, which says so once.
    void moduleMessageOnceAcrossStarts()
    {
        {
            std::unique_ptr<Tfrmmain> w(openWindow());
            QVERIFY(m_prompts.messages().isEmpty());
            w->close();
        }
        // Closes the catalog before makeOlderCatalog replaces its file.
        catalog::closeCatalog();
        if (testenv::catalogOnPostgres())
            QSKIP("catalogs of the first releases are SQLite files; a catalog in PostgreSQL gets its tables whole");
        QVERIFY(testenv::makeOlderCatalog(testenv::programDir() + "dbinfo.mdb"));
        {
            std::unique_ptr<Tfrmmain> w(openWindow());
            // The first start on the older catalog shows the notice.
            QCOMPARE(m_prompts.messages(), QStringList{kModuleMessage});
            w->close();
        }
        {
            std::unique_ptr<Tfrmmain> w(openWindow());
            // The prompter is not reset between starts, so still one message means the third start
            // added none.
            QCOMPARE(m_prompts.messages(), QStringList{kModuleMessage});
            // The upgraded column has the type the test expects.
            QCOMPARE(getColumnType(catalog::db(), "TABLE_FIELDS", "FILED_DESC"), 203);
            w->close();
        }
    }

    void modelNodesShowWhereTheirFileIs()
    {
        const QString dir = testenv::root() + "/models";
        QDir().mkpath(dir);
        writeFile(dir + "/here.pdm", "<x/>");
        // here.pdm exists with its edit time recorded, gone.pdm has no file, and prod has no
        // folder at all.
        seedCatalog({"INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P')",
                     "INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, LOCAL_DIR, PDM_EDIT_DATE) VALUES ('LOCAL_1', 'here.pdm', 1, '" + dir + "', '"
                         + fileModifiedTime(dir + "/here.pdm").toString("yyyy-MM-dd hh:mm:ss") + "')",
                     "INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, LOCAL_DIR) VALUES ('LOCAL_2', 'gone.pdm', 1, '" + dir + "')",
                     "INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, LOCAL_DIR) VALUES ('LOCAL_3', 'prod', 1, NULL)",
                     "INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1', 'P1-D1', 'Pkg-Diagram')"});
        std::unique_ptr<Tfrmmain> w(openWindow());
        const MainControls ui(w.get());
        QTreeWidgetItem *p = ui.Rtreegrps->topLevelItem(0);
        QVERIFY(p);
        QCOMPARE(p->childCount(), 3);
        // Expected child order with its texts: a missing file gets a suffix and the model with no
        // folder gets "[DB]". Each child also carries the stored role value listed next to it.
        const QList<QPair<QString, int>> expected = {{"gone.pdm(已丢失)", 2}, {"here.pdm", 0}, {"prod[DB]", 12}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(p->child(i)->text(0), expected[i].first);
            QCOMPARE(p->child(i)->data(0, Qt::UserRole + 1).toInt(), expected[i].second);
        }
        // The diagram row from PDM_PHYSICALDIAGRAMS shows its third value and keeps its second
        // under Qt::UserRole.
        QCOMPARE(p->child(1)->childCount(), 1);
        QCOMPARE(p->child(1)->child(0)->text(0), QStringLiteral("Pkg-Diagram"));
        QCOMPARE(p->child(1)->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("P1-D1"));
    }

    void popupItemsFollowTheSelectedNode_data()
    {
        QTest::addColumn<int>("level");
        // Each character is one action's state in the listed order. For example, "project" expects
        // np_new, np_mod, np_del and pdm2 visible and popDel hidden.
        QTest::addColumn<QString>("visible");   // np_new np_mod np_del pdm2 popDel, as 0/1
        QTest::addColumn<QString>("enabled");   // btn_project_mod btn_pdm_open N17, as 0/1
        QTest::newRow("nothing selected") << -1 << "10010" << "000";
        QTest::newRow("project") << 0 << "11110" << "111";
        QTest::newRow("model") << 1 << "00011" << "010";
        QTest::newRow("diagram") << 2 << "00000" << "010";
    }

    void popupItemsFollowTheSelectedNode()
    {
        QFETCH(int, level);
        QFETCH(QString, visible);
        QFETCH(QString, enabled);
        Tfrmmain w;
        // One project holding one model holding one diagram, built in memory without any catalog.
        ProjectNodeData p{"1", "P", {ModelNodeData{"LOCAL_1", "m.pdm", 0, {DiagramNodeData{"-D", "D"}}}}};
        auto *tree = widget<ProjectTreePanel>(&w, "projectTreePanel");
        tree->applyProjectTree({p});
        QTreeWidgetItem *node = nullptr;
        // Level -1 leaves no node current; each further level steps down through child(0).
        if (level >= 0)
            node = tree->Rtreegrps->topLevelItem(0);
        for (int i = 0; i < level; ++i)
            node = node->child(0);
        tree->Rtreegrps->setCurrentItem(node);
        // Calls the popup's preparation directly, without showing the menu.
        tree->pop_projectPopup();
        QString vis, en;
        for (const char *name : {"np_new", "np_mod", "np_del", "pdm2", "popDel"})
            vis += action(&w, name)->isVisible() ? '1' : '0';
        en += widget<QToolButton>(&w, "btn_project_mod")->isEnabled() ? '1' : '0';
        en += widget<QToolButton>(&w, "btn_pdm_open")->isEnabled() ? '1' : '0';
        en += action(&w, "N17")->isEnabled() ? '1' : '0';
        QCOMPARE(vis, visible);
        QCOMPARE(en, enabled);
    }

    void selectingModelsAndDiagramsFillsTheList()
    {
        seedCatalog({"INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P')",
                     "INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID) VALUES ('LOCAL_1', 'm.pdm', 1)",
                     "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO) VALUES ('LOCAL_1', 'orders', '订单', NULL)",
                     "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO) VALUES ('LOCAL_1', 'CUSTOMER', NULL, NULL)",
                     "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC, TABLE_MEMO) VALUES ('LOCAL_1', 'ADDRESS', '一号地址', NULL)",
                     "INSERT INTO PDM_PHYSICALDIAGRAMS VALUES ('LOCAL_1', '-D1', 'D1')",
                     "INSERT INTO PDM_PDIAGRAMS_TABLE VALUES ('LOCAL_1', '-D1', 'orders')"});
        std::unique_ptr<Tfrmmain> w(openWindow());
        const MainControls ui(w.get());
        QTreeWidgetItem *model = ui.Rtreegrps->topLevelItem(0)->child(0);
        clickItem(ui.Rtreegrps, model);
        auto names = [&] {
            QStringList out;
            for (int i = 0; i < ui.RzListView_PdmDtl->topLevelItemCount(); ++i)
                out << ui.RzListView_PdmDtl->topLevelItem(i)->text(0);
            return out;
        };
        // Listed by name on first fill, and ADDRESS carries its model id.
        QCOMPARE(names(), QStringList({"ADDRESS", "CUSTOMER", "orders"}));
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("总计3个表"));
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItem(0)->data(0, Qt::UserRole).toString(), QStringLiteral("LOCAL_1"));
        QCOMPARE(ui.PageControlMain->currentWidget(), ui.TabSheetPdm);

        // The fill counts as the first click on the name column.
        clickHeader(ui.RzListView_PdmDtl, 0);
        // The second click on the name column, counting the fill as the first, sorts descending.
        QCOMPARE(names(), QStringList({"orders", "CUSTOMER", "ADDRESS"}));
        clickHeader(ui.RzListView_PdmDtl, 0);
        QCOMPARE(names(), QStringList({"ADDRESS", "CUSTOMER", "orders"}));
        // Ascending by description in pinyin order (订 ding before 一 yi, though
        // 一 comes first in Unicode), the empty one last.
        clickHeader(ui.RzListView_PdmDtl, 1);
        QCOMPARE(names(), QStringList({"orders", "ADDRESS", "CUSTOMER"}));
        clickHeader(ui.RzListView_PdmDtl, 1);
        // Descending by description puts the empty description first.
        QCOMPARE(names(), QStringList({"CUSTOMER", "ADDRESS", "orders"}));

        // A diagram lists only its tables; the tab stays where it was.
        clickTab(ui.PageControlMain, ui.tabSheetProject);
        clickItem(ui.Rtreegrps, model->child(0));
        QCOMPARE(names(), QStringList{"orders"});
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("总计1个表"));
        QCOMPARE(ui.PageControlMain->currentWidget(), ui.tabSheetProject);

        // A project clears the rows and keeps the status text.
        clickItem(ui.Rtreegrps, ui.Rtreegrps->topLevelItem(0));
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 0);
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("总计1个表"));
    }

    // Links are clicked in the view, as a user does; each command leaves the
    // view on its page, at its address.
    void pageLinksRunTheirCommands()
    {
        const QString dir = testenv::root() + "/linkmodels";
        // The folder exists, so the Dir command has a real folder to open.
        QDir().mkpath(dir);
        seedCatalog({"INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P')",
                     "INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, LOCAL_DIR) VALUES ('LOCAL_1', 'm.pdm', 1, '" + dir + "')",
                     "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME) VALUES ('LOCAL_1', 'T')"});
        std::unique_ptr<Tfrmmain> w(openWindow());
        const MainControls ui(w.get());
        HtmlView *view = ui.WebBrowser_pdm;
        anchors::showLinks(view, apppaths::workDir(),
                           {"#command=nothing_known&PDMID=LOCAL_1", "#PDMID=LOCAL_1", "#COMMAND=Dir&pdmid=LOCAL_1",
                            "#command=field_dtl&field_Name=A%5FB%20C", "#command=VIEW_TABLE&PDMID=LOCAL_1&TABLE_NAME=T",
                            "http://example.com/page.html#command=delpdm&PDMID=LOCAL_1",
                            "links.html#command=delpdm&PDMID=LOCAL_1", "#command=delpdm&PDMID=LOCAL_1"});
        const QString page = view->currentAddress();
        const QString text = view->toPlainText();
        // Checks that a command left the view on the same address and the same text.
        auto pageKept = [&] {
            QCOMPARE(view->currentAddress(), page);
            QCOMPARE(view->toPlainText(), text);
        };
        m_prompts.shown.clear();

        // An unknown command and a link without a command both do nothing and show nothing.
        QVERIFY(anchors::click(view, "#command=nothing_known&PDMID=LOCAL_1"));
        QVERIFY(anchors::click(view, "#PDMID=LOCAL_1"));
        QVERIFY(m_prompts.shown.isEmpty());
        pageKept();

        // The keys are written in other cases here, and the folder still opens, so key names are
        // matched without case.
        QVERIFY(anchors::click(view, "#COMMAND=Dir&pdmid=LOCAL_1"));
        QCOMPARE(m_prompts.openedTargets(), QStringList{dir});
        pageKept();

        // Values are used as written: nothing is percent-decoded.
        QVERIFY(anchors::click(view, "#command=field_dtl&field_Name=A%5FB%20C"));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("A%5FB%20C"));
        pageKept();
        // Browsing data needs a connected data source: asked for, with the source list dropped down.
        QVERIFY(anchors::activateByKeys(view, "#command=VIEW_TABLE&PDMID=LOCAL_1&TABLE_NAME=T"));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("请您选择数据源,如果没有设置请进行设置!"));
        ui.comboDB->hidePopup();
        pageKept();

        // A command in a link to another place is no command: a web address
        // opens in the browser, another file is not followed.
        m_prompts.shown.clear();
        QVERIFY(anchors::click(view, "http://example.com/page.html#command=delpdm&PDMID=LOCAL_1"));
        QVERIFY(anchors::click(view, "links.html#command=delpdm&PDMID=LOCAL_1"));
        QCOMPARE(m_prompts.messages(), QStringList());
        QCOMPARE(m_prompts.openedTargets(), QStringList{"http://example.com/page.html#command=delpdm&PDMID=LOCAL_1"});
        // Neither link deleted the model.
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PDM_INFO"), QStringLiteral("1"));
        pageKept();

        // Deleting asks first, naming the model's file.
        m_prompts.messageAnswers = {msgbox::IdCancel};
        QVERIFY(anchors::click(view, "#command=delpdm&PDMID=LOCAL_1"));
        QCOMPARE(m_prompts.shown.last().title, QStringLiteral("提示"));
        QCOMPARE(m_prompts.messages().last(),
                 QStringLiteral("该删除不会真正删除pdm文件,只会清除该pdm在数据中的信息,确认吗?\nm.pdm"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM TABLE_INFO"), QStringLiteral("1"));
        QCOMPARE(ui.Rtreegrps->topLevelItem(0)->childCount(), 1);
        pageKept();
        // Confirming removes the table rows and the model's node.
        m_prompts.messageAnswers = {msgbox::IdOk};
        QVERIFY(anchors::click(view, "#command=delpdm&PDMID=LOCAL_1"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM TABLE_INFO"), QStringLiteral("0"));
        QCOMPARE(ui.Rtreegrps->topLevelItem(0)->childCount(), 0);
    }

    // The full-screen link opens a page file of the work folder in a window;
    // a link naming any other file opens nothing.
    void fullScreenLinkOpensTheFileInAWindow()
    {
        QVERIFY(startup::prepareProgramFolder());
        const QString work = apppaths::workDir();
        QVERIFY(QDir().mkpath(work));
        const QString page = work + "LOCAL_1_T_Full.html";
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The page bytes are GB18030 and the page declares gb2312. The characters must still show
        // in the view below.
        f.write(QStringEncoder("GB18030").encode(
            QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body>全屏</body></html>")));
        f.close();
        testenv::writeFile(testenv::root() + "/outside.html", "<html><body>outside</body></html>");
        Tfrmmain w;
        w.show();
        // The first three links name files outside the work folder: an absolute system path, a
        // relative path leading out, and an absolute path with size arguments.
        const QStringList links = {"javascript:openwin('/etc/passwd')", "javascript:openwin('../outside.html')",
                                   "javascript:openwin('" + testenv::root() + "/outside.html',800,160)",
                                   "javascript:openwin('LOCAL_1_T_Full.html',800,160)"};
        anchors::showLinks(widget<HtmlView>(&w, "WebBrowser_pdm"), work, links);
        auto pageWindows = [] {
            QList<QWidget *> out;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("PageWindow") && top->isVisible())
                    out << top;
            return out;
        };
        for (int i = 0; i < 3; ++i)
            QVERIFY(anchors::click(widget<HtmlView>(&w, "WebBrowser_pdm"), links.at(i)));
        // None of the three opened a page window.
        QCOMPARE(pageWindows().size(), 0);
        QVERIFY(anchors::click(widget<HtmlView>(&w, "WebBrowser_pdm"), links.at(3)));
        QCOMPARE(pageWindows().size(), 1);
        QWidget *opened = pageWindows().first();
        auto *view = opened->findChild<HtmlView *>("PageWindowView");
        QVERIFY(view);
        QCOMPARE(view->currentAddress(), page);
        QVERIFY(view->toPlainText().contains(QStringLiteral("全屏")));
        // Closing the main window closes its page windows too, so the program can end.
        QPointer<QWidget> pageWindow(opened);
        w.close();
        // QPointer becomes null if the window was deleted, so both a deleted window and a hidden
        // one pass.
        QVERIFY(!pageWindow || !pageWindow->isVisible());
    }

    void modelsWithoutSearchEntriesAreIndexedBehindTheWindow()
    {
        // Rows written by another program: the model waits for its entries.
        seedCatalog({"INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P')",
                     "INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID) VALUES ('LOCAL_1', 'a.pdm', 1)",
                     "INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES ('LOCAL_1', 'ORDERS', '订单')",
                     "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_NAME, FILED_DESC) VALUES ('LOCAL_1', 'ORDERS', 'ORDER_NO', '订单编号')"});
        std::unique_ptr<Tfrmmain> w(openWindow());
        // Waits up to ten seconds for the catalog to report no model without search entries.
        QVERIFY(QTest::qWaitFor([] { return catalog::unindexedModels(catalog::db()).isEmpty(); }, 10000));
        // A lower-case partial key finds the table through its field ORDER_NO.
        const QList<SearchRow> found = runSearch(catalog::db(), "order_n", true, {}).value_or({});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().tableName, QString("ORDERS"));
    }

    void exitEmptiesWorkFolderAndCompacts_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("menu 退出") << "N5";
        QTest::newRow("tool button 退出") << "ToolButton1";
    }

    void exitEmptiesWorkFolderAndCompacts()
    {
        QFETCH(QString, trigger);
        std::unique_ptr<Tfrmmain> w(openWindow());
        const QString work = apppaths::workDir();
        writeFile(work + "project_1.html", "x");
        writeFile(work + "Thumbs.db", "x");
        QDir().mkpath(work + "keep");
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (9, 'survives')");
        // Menu entries are triggered as actions; the tool button is clicked with the mouse.
        if (auto *a = w->findChild<QAction *>(trigger))
            a->trigger();
        else
            QTest::mouseClick(w->findChild<QToolButton *>(trigger), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(!catalog::isOpen());
        QStringList left = QDir(work).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        left.sort();
        // Files in the work folder are removed, but Thumbs.db and the keep subfolder stay.
        QCOMPARE(left, QStringList({"Thumbs.db", "keep"}));
        // Reopening the catalog shows the row inserted before exit is still there after the exit
        // closed the catalog.
        QVERIFY(catalog::openCatalog());
        QCOMPARE(queryScalar(catalog::db(), "SELECT PROJECT_NAME FROM PROJECT_INFO WHERE PROJECT_ID=9"), QStringLiteral("survives"));
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
