#include "testenv.h"
#include "testwindow.h"
#include "testanchors.h"

#include "app/Unit_app.h"
#include "browser/pdm_main.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/prompter.h"
#include "import/importmessages.h"
#include "import/pdmimport.h"
#include "browser/pagecommands.h"
#include "browser/tablepage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTabBar>
#include <QPointer>
#include <QToolButton>
#include <QStringEncoder>
#include <QTimer>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTreeWidget>

namespace {
using testenv::readAll;
using testenv::writeFile;
} // namespace

// The main window's browsing: pages, table tabs, the list's keys, search, export.
class TestBrowse : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    QString m_models;

    std::unique_ptr<Tfrmmain> openWindow()
    {
        auto w = openMainWindow();
        m_prompts.shown.clear();
        return w;
    }

    // Imports the fixture model into project `project` as model file `name`.
    QString importModel(const QString &project, const QString &name, const QString &fixture = "pdm/rules.pdm")
    {
        const QString path = m_models + "/" + name;
        QFile::remove(path);
        QFile::copy(testenv::fixture(fixture), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ImportRequest req;
        req.projectId = project;
        req.path = path;
        req.lookupFn = [&](const QString &p) { return confirmReread(lookupModelForImport(catalog::db(), p, project), p); };
        return writepdminfo(catalog::db(), req).modelId;
    }

    QTreeWidgetItem *findNode(Tfrmmain *w, const QString &id) { return treeNode(widget<QTreeWidget>(w, "Rtreegrps"), id); }

    // Selects the node with this id by a click on it.
    void selectNode(Tfrmmain *w, const QString &id)
    {
        QTreeWidgetItem *node = findNode(w, id);
        QVERIFY2(node, qPrintable(id));
        clickItem(widget<QTreeWidget>(w, "Rtreegrps"), node);
    }

    QTreeWidgetItem *listRow(Tfrmmain *w, const QString &table)
    {
        auto *list = widget<QTreeWidget>(w, "RzListView_PdmDtl");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == table)
                return list->topLevelItem(i);
        return nullptr;
    }

    // The view of the active table tab.
    HtmlView *tabView(Tfrmmain *w)
    {
        QWidget *tab = widget<QTabWidget>(w, "PageControl_favor")->currentWidget();
        return tab ? tab->findChild<HtmlView *>() : nullptr;
    }

    // A plain click on the table's row: it alone is selected, and its tab opens.
    void clickRow(Tfrmmain *w, const QString &table)
    {
        QTreeWidgetItem *it = listRow(w, table);
        QVERIFY2(it, qPrintable(table));
        clickItem(widget<QTreeWidget>(w, "RzListView_PdmDtl"), it);
    }

private slots:
    void initTestCase()
    {
        m_models = testenv::root() + "/browse-models";
        QDir().mkpath(m_models);
    }
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
    }
    void cleanup()
    {
        catalog::closeCatalog();
        setPrompter(nullptr);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("PageWindow"))
                top->close();
    }

    void modelAndProjectPagesAndTableTabs()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        const QString m2 = importModel("1", "two.pdm");
        reloadProjectTree(w.get());

        selectNode(w.get(), "1");
        QCOMPARE(ui.WebBrowser_project->currentAddress(), apppaths::workDir() + "project_1.html");
        QVERIFY(ui.WebBrowser_project->toPlainText().contains(QStringLiteral("项目信息")));
        QCOMPARE(ui.PageControlMain->currentWidget(), ui.tabSheetProject);

        selectNode(w.get(), m1);
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("总计4个表"));
        QCOMPARE(ui.WebBrowser_pdm->currentAddress(), apppaths::workDir() + "pdm_" + m1 + ".html");
        QVERIFY(ui.WebBrowser_pdm->toPlainText().contains(QStringLiteral("模块列表")));
        QVERIFY(ui.WebBrowser_pdm->toPlainText().contains(QStringLiteral("销售-Orders")));

        // A table opens in a tab of its own, written as two page files.
        clickRow(w.get(), "ORDERS");
        QCOMPARE(ui.PageControl_favor->count(), 1);
        QCOMPARE(ui.PageControl_favor->tabText(0), QStringLiteral("ORDERS"));
        QCOMPARE(ui.PageControlMain->currentWidget(), ui.tabSheetTables);
        const QString page = apppaths::workDir() + m1 + "_ORDERS.html";
        QVERIFY(QFileInfo::exists(page));
        QVERIFY(QFileInfo::exists(apppaths::workDir() + m1 + "_ORDERS_Full.html"));
        QVERIFY(readAll(page).contains("charset=gb2312"));
        // Clicking it again switches to the tab without writing the page again.
        QFile marker(page);
        QVERIFY(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
        marker.write("kept");
        marker.close();
        clickRow(w.get(), "CUSTOMER");
        QCOMPARE(ui.PageControl_favor->count(), 2);
        clickRow(w.get(), "ORDERS");
        QCOMPARE(ui.PageControl_favor->count(), 2);
        QCOMPARE(ui.PageControl_favor->currentIndex(), 0);
        QCOMPARE(readAll(page), QByteArray("kept"));

        // The same table of another model gets a tab of its own.
        selectNode(w.get(), m2);
        clickRow(w.get(), "ORDERS");
        QCOMPARE(ui.PageControl_favor->count(), 3);
        QCOMPARE(ui.PageControl_favor->tabText(2), QStringLiteral("ORDERS"));

        // Closing: the active tab, then all.
        action(w.get(), "N24")->trigger();
        QCOMPARE(ui.PageControl_favor->count(), 2);
        action(w.get(), "N25")->trigger();
        QCOMPARE(ui.PageControl_favor->count(), 0);

        // A diagram lists only its tables and leaves the model page as it was.
        selectNode(w.get(), m1);
        const QString modelPage = ui.WebBrowser_pdm->currentAddress();
        selectNode(w.get(), "SALES-ORDERS_D");
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 1);
        QCOMPARE(ui.WebBrowser_pdm->currentAddress(), modelPage);
    }

    void listKeysAndMenu()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        reloadProjectTree(w.get());
        selectNode(w.get(), m1);
        openContextMenu(ui.RzListView_PdmDtl->viewport(), QPoint(5, 5));
        QVERIFY(action(w.get(), "NBrowseData")->isEnabled());

        // Ctrl+A selects every row and shows the overview of the selection, in list order.
        QTest::keyClick(ui.RzListView_PdmDtl, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(ui.RzListView_PdmDtl->selectedItems().size(), 4);
        QCOMPARE(ui.PageControlMain->currentWidget(), ui.TabSheetPdm);
        const QString overview = ui.WebBrowser_pdm->toPlainText();
        QVERIFY(overview.contains(QStringLiteral("您选择的表清单:")));
        QVERIFY(overview.indexOf("CUSTOMER") < overview.indexOf("T_LONG"));
        openContextMenu(ui.RzListView_PdmDtl->viewport(), QPoint(5, 5));
        QVERIFY(!action(w.get(), "NBrowseData")->isEnabled());
        QVERIFY(action(w.get(), "SQL1")->isEnabled() && action(w.get(), "N27")->isEnabled() && action(w.get(), "N28")->isEnabled());

        // Enter opens the selected table.
        // Typing a name's start selects that row alone.
        QTest::keyClicks(ui.RzListView_PdmDtl, "T_1");
        QCOMPARE(ui.RzListView_PdmDtl->selectedItems(), QList<QTreeWidgetItem *>{listRow(w.get(), "T_199")});
        QTest::keyClick(ui.RzListView_PdmDtl, Qt::Key_Return);
        QCOMPARE(ui.PageControl_favor->count(), 1);
        QCOMPARE(ui.PageControl_favor->tabText(0), QStringLiteral("T_199"));

        // Double click without a data source asks for one.
        doubleClickItem(ui.RzListView_PdmDtl, listRow(w.get(), "T_199"));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("请您选择数据源,如果没有设置请进行设置!"));
        ui.comboDB->hidePopup();

        // Ctrl+F opens the locate dialog; Enter in it opens the located table.
        QTimer::singleShot(100, [] {
            if (QWidget *d = QApplication::activeModalWidget()) {
                if (auto *edit = d->findChild<QLineEdit *>("tableName")) {
                    QTest::keyClicks(edit, "CUS");
                    QTest::keyClick(edit, Qt::Key_Return);
                } else {
                    d->close();
                }
            }
        });
        QTest::keyClick(ui.RzListView_PdmDtl, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(ui.RzListView_PdmDtl->selectedItems().size(), 1);
        QCOMPARE(ui.RzListView_PdmDtl->selectedItems().first()->text(0), QStringLiteral("CUSTOMER"));
        QCOMPARE(ui.PageControl_favor->tabText(ui.PageControl_favor->currentIndex()), QStringLiteral("CUSTOMER"));
    }

    void searchFindsTablesAndHighlightsNewTabs()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'P2')");
        const QString m1 = importModel("1", "one.pdm");
        const QString m2 = importModel("2", "two.pdm");
        reloadProjectTree(w.get());

        // An open tab keeps its page; tabs opened after the search are highlighted.
        selectNode(w.get(), m1);
        clickRow(w.get(), "CUSTOMER");
        const QString before = QString::fromLatin1(readAll(apppaths::workDir() + m1 + "_CUSTOMER.html").toHex());

        ui.searchKey->setText("cust");
        QCOMPARE(ui.searchKey->text(), QStringLiteral("cust")); // typing upper-cases; set text keeps it
        setChecked(ui.CheckBoxTableName, true);
        setChecked(ui.CheckBoxAll, true);
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        QCOMPARE(ui.Rtreegrps->currentItem(), nullptr);
        QCOMPARE(ui.RzListView_PdmDtl->columnCount(), 4);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 2);
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("总计查询到2个结果!"));
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItem(0)->text(3), QStringLiteral("one.pdm"));
        QCOMPARE(w->property("highlightText").toString(), QStringLiteral("cust"));
        QCOMPARE(QString::fromLatin1(readAll(apppaths::workDir() + m1 + "_CUSTOMER.html").toHex()), before);

        // Column search in one project's scope.
        selectNode(w.get(), "2");
        setChecked(ui.CheckBoxAll, false);
        setChecked(ui.CheckBoxFieldName, true);
        typeText(ui.searchKey, "ORDER_NO");
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 1);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItem(0)->data(0, Qt::UserRole).toString(), m2);
        clickRow(w.get(), "ORDERS");
        QVERIFY(readAll(apppaths::workDir() + m2 + "_ORDERS.html").contains("BACKGROUND-COLOR: #0a246a"));

        // Nothing found: the four columns stay, and the count says 0. Enter on the button searches.
        typeText(ui.searchKey, "NO'SUCH");
        QTest::keyClick(ui.btnSearch, Qt::Key_Return);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 0);
        QCOMPARE(ui.RzListView_PdmDtl->columnCount(), 4);
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("总计查询到0个结果!"));

        // An empty search text is refused.
        typeText(ui.searchKey, QString());
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("请您输入查询条件!"));

        // Suggestions start at three bytes.
        typeText(ui.searchKey, "OR");
        QVERIFY(ui.ListPop->isHidden());
        typeText(ui.searchKey, "ORD");
        QVERIFY(ui.ListPop->isVisible());
        QCOMPARE(ui.ListPop->item(0)->text(), QStringLiteral("ORDERS"));
    }

    void searchTellsCatalogErrors_data()
    {
        QTest::addColumn<bool>("columns");
        QTest::addColumn<QString>("damage");
        QTest::newRow("table search, a searched column gone")
            << false << "ALTER TABLE TABLE_INFO RENAME COLUMN TABLE_DESC TO GONE";
        QTest::newRow("column search, a column of the models gone")
            << true << "ALTER TABLE PDM_INFO RENAME COLUMN PDM_FILE TO GONE";
        QTest::newRow("column search of two characters, a searched column gone")
            << true << "ALTER TABLE TABLE_FIELDS RENAME COLUMN FILED_MEMO TO GONE";
        QTest::newRow("the job cannot open the catalog") << false << "DROP TABLE TABLE_INFO";
    }
    void searchTellsCatalogErrors()
    {
        QFETCH(bool, columns);
        QFETCH(QString, damage);
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        importModel("1", "one.pdm");
        reloadProjectTree(w.get());
        setChecked(ui.CheckBoxAll, true);
        setChecked(columns ? ui.CheckBoxFieldName : ui.CheckBoxTableName, true);
        // Two characters go to the plain scan, more through the index.
        typeText(ui.searchKey, columns ? (QString(QTest::currentDataTag()).contains("two") ? "NO" : "ORDER_NO") : "CUST");
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("总计查询到1个结果!"));

        QSqlQuery q(catalog::db());
        QVERIFY2(q.exec(damage), qPrintable(q.lastError().text()));
        m_prompts.shown.clear();
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        // A failed search says so; it is not "nothing found", and the list keeps what it showed.
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY(m_prompts.messages().first().startsWith(QStringLiteral("查询失败")));
        QCOMPARE(ui.StatusPanel0->text(), QStringLiteral("查询失败"));
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 1);
    }

    void diagramSearchCoversItsModelAndLinksRunCommands()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        const QString m2 = importModel("1", "two.pdm");
        reloadProjectTree(w.get());
        // CUSTOMER is not on the diagram, but the diagram searches its whole model.
        QTreeWidgetItem *diagram = findNode(w.get(), m1)->child(1);
        QCOMPARE(diagram->data(0, Qt::UserRole).toString(), QStringLiteral("SALES-ORDERS_D"));
        ui.Rtreegrps->setCurrentItem(diagram);
        setChecked(ui.CheckBoxAll, false);
        setChecked(ui.CheckBoxTableName, true);
        typeText(ui.searchKey, "CUSTOMER");
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 1);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItem(0)->data(0, Qt::UserRole).toString(), m1);
        QVERIFY(m1 != m2); // the other model's CUSTOMER is out of scope

        // Links are followed by clicking them in the view.
        m_prompts.shown.clear();
        anchors::showLinks(ui.WebBrowser_project, apppaths::workDir(), {"#command=full", "#command=delproject&projectid="});
        const QString linksPage = ui.WebBrowser_project->currentAddress();
        QVERIFY(anchors::click(ui.WebBrowser_project, "#command=full"));
        QCOMPARE(m_prompts.messages().last(), linksPage);
        QVERIFY(anchors::click(ui.WebBrowser_project, "#command=delproject&projectid="));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("请您选择项目目录!"));
        QCOMPARE(ui.WebBrowser_project->currentAddress(), linksPage);

        // The project page's own delete link asks first, naming the project.
        selectNode(w.get(), "1");
        m_prompts.messageAnswers = {msgbox::IdCancel};
        QVERIFY(anchors::click(ui.WebBrowser_project, "#command=delproject&projectid=1"));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("确认要删除该项目目录吗?\nP1"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PDM_INFO"), QStringLiteral("2"));
        m_prompts.messageAnswers = {msgbox::IdOk};
        QVERIFY(anchors::click(ui.WebBrowser_project, "#command=delproject&projectid=1"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PDM_INFO"), QStringLiteral("0"));
        QCOMPARE(ui.Rtreegrps->topLevelItemCount(), 0);
    }

    // A table tab closes by its close button, by Ctrl+W (the current tab) and by
    // a middle click on it; the full-screen window of a page carries the
    // table's name and closes with Escape.
    void tabsAndPageWindowsClose()
    {
        auto w = openWindow();
        MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        reloadProjectTree(w.get());
        selectNode(w.get(), m1);
        for (const char *t : {"CUSTOMER", "ORDERS", "ORDER_ITEM"})
            if (listRow(w.get(), t))
                clickRow(w.get(), t);
        const int opened = ui.PageControl_favor->count();
        QVERIFY(opened >= 2);
        QTabBar *bar = ui.PageControl_favor->tabBar();

        QWidget *button = bar->tabButton(0, QTabBar::RightSide);
        QVERIFY(button);
        const QString firstTab = ui.PageControl_favor->tabText(0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(ui.PageControl_favor->count(), opened - 1);
        QVERIFY(ui.PageControl_favor->tabText(0) != firstTab);

        ui.PageControl_favor->setCurrentIndex(0);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(ui.PageControl_favor, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(ui.PageControl_favor->count(), opened - 2);

        clickRow(w.get(), "CUSTOMER");
        const int before = ui.PageControl_favor->count();
        QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(before - 1).center());
        QCOMPARE(ui.PageControl_favor->count(), before - 1);

        // The full-screen window of a table page.
        clickRow(w.get(), "CUSTOMER");
        QVERIFY(anchors::clickText(tabView(w.get()), QStringLiteral("全屏")));
        QWidget *pageWindow = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("PageWindow") && top->isVisible())
                pageWindow = top;
        QVERIFY(pageWindow);
        QVERIFY2(pageWindow->windowTitle().endsWith(QStringLiteral("-CUSTOMER")), qPrintable(pageWindow->windowTitle()));
        QPointer<QWidget> guard(pageWindow);
        pageWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pageWindow));
        QTest::keyClick(pageWindow->findChild<HtmlView *>("PageWindowView"), Qt::Key_Escape);
        QVERIFY(!guard || !guard->isVisible());
    }

    // After a deletion leaves nothing selected, nothing on screen still shows the
    // deleted object, and no table tab offers commands on a model that is gone.
    void deletedObjectLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("model deleted by its page link") << "delpdm";
        QTest::newRow("project deleted by its page link") << "delproject";
    }
    void deletedObjectLeavesNothingBehind()
    {
        QFETCH(QString, command);
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'P2')");
        const QString m1 = importModel("1", "one.pdm");
        const QString m2 = importModel("2", "two.pdm");
        reloadProjectTree(w.get());
        selectNode(w.get(), m2);
        clickRow(w.get(), "ORDERS");
        selectNode(w.get(), m1);
        clickRow(w.get(), "CUSTOMER");
        QCOMPARE(ui.PageControl_favor->count(), 2);
        if (command == "delproject")
            selectNode(w.get(), "1");
        QVERIFY(ui.btn_pdm_open->isEnabled());

        m_prompts.messageAnswers = {msgbox::IdOk};
        // The page's own delete link.
        QVERIFY(anchors::click(command == "delpdm" ? ui.WebBrowser_pdm : ui.WebBrowser_project,
                               command == "delpdm" ? "#command=delpdm&PDMID=" + m1 : QStringLiteral("#command=delproject&projectid=1")));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PDM_INFO WHERE PDM_ID=?", {m1}), QStringLiteral("0"));
        QCOMPARE(ui.Rtreegrps->currentItem(), nullptr);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 0);
        QCOMPARE(ui.StatusPanel0->text(), QString());
        QCOMPARE(ui.WebBrowser_pdm->toPlainText(), QString());
        QCOMPARE(ui.WebBrowser_project->toPlainText(), QString());
        QVERIFY(!ui.btn_pdm_open->isEnabled());
        QVERIFY(!ui.btn_project_del->isEnabled());
        QVERIFY(!action(w.get(), "popDel")->isVisible());
        // Only the other model's tab stays.
        QCOMPARE(ui.PageControl_favor->count(), 1);
        QCOMPARE(ui.PageControl_favor->tabText(0), QStringLiteral("ORDERS"));
    }

    // A model whose texts carry command links, scripts and event handlers in
    // every place a page shows them (fixtures/pdm/hostile.pdm), imported beside
    // another model and browsed: a click on any of its texts, in every view,
    // deletes, refreshes or opens nothing, and its export holds no live link
    // or script of the model. Every question is answered OK, so an obeyed link
    // would act.
    void modelTextsNeverAct()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString other = importModel("1", "other.pdm");
        const QString hostile = importModel("1", "hostile.pdm", "pdm/hostile.pdm");
        QCOMPARE(other, QStringLiteral("LOCAL_1")); // the model the links aim at
        const QString otherTables = queryScalar(catalog::db(), "SELECT count(*) FROM TABLE_INFO WHERE PDM_ID='LOCAL_1'");
        QCOMPARE(otherTables, QStringLiteral("4"));
        reloadProjectTree(w.get());
        m_prompts.shown.clear();

        QStringList markers;
        for (int i = 1; i <= 12; ++i)
            markers << QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0'));
        QSet<QString> clicked;
        auto clickMarkers = [&](HtmlView *view) {
            QVERIFY(view);
            const QString address = view->currentAddress();
            const QString text = view->toPlainText();
            for (const QString &m : std::as_const(markers))
                if (anchors::clickText(view, m))
                    clicked.insert(m);
            QCOMPARE(view->currentAddress(), address);
            QCOMPARE(view->toPlainText(), text);
        };

        selectNode(w.get(), "1");
        clickMarkers(ui.WebBrowser_project);
        selectNode(w.get(), hostile);
        clickMarkers(ui.WebBrowser_pdm);
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), 1);
        const QString table = ui.RzListView_PdmDtl->topLevelItem(0)->text(0);
        QCOMPARE(table, QStringLiteral("<A HREF=\"#COMMAND=DELPROJECT&PROJECTID=1\">X03</A>"));

        // The table's tab, its full-screen window and the selection overview.
        clickRow(w.get(), table);
        HtmlView *tab = tabView(w.get());
        clickMarkers(tab);
        QString fullScreen;
        for (const QString &href : anchors::links(tab))
            if (href.startsWith("javascript:"))
                fullScreen = href;
        QVERIFY(anchors::click(tab, fullScreen));
        HtmlView *full = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("PageWindow") && top->isVisible())
                full = top->findChild<HtmlView *>("PageWindowView");
        QVERIFY(full);
        QVERIFY(full->toPlainText().contains("X12"));
        clickMarkers(full);
        QTest::keyClick(ui.RzListView_PdmDtl, Qt::Key_A, Qt::ControlModifier);
        clickMarkers(ui.WebBrowser_pdm);

        // A search highlights what it found in a new tab; the texts stay inert.
        action(w.get(), "N25")->trigger();
        setChecked(ui.CheckBoxAll, true);
        setChecked(ui.CheckBoxTableName, true);
        typeText(ui.searchKey, "X0");
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        clickRow(w.get(), table);
        QVERIFY(readAll(apppaths::workDir() + tablePageFileName(hostile, table)).contains("BACKGROUND-COLOR"));
        clickMarkers(tabView(w.get()));

        QCOMPARE(QStringList(clicked.begin(), clicked.end()).size(), markers.size());
        QCOMPARE(m_prompts.messages(), QStringList());
        QCOMPARE(m_prompts.openedTargets(), QStringList());
        // A web link in a memo opens in the browser, never as a command.
        QVERIFY(anchors::clickText(tabView(w.get()), "X13"));
        QCOMPARE(m_prompts.openedTargets(), QStringList{"http://example.com/#command=delpdm&PDMID=LOCAL_1"});
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PROJECT_INFO"), QStringLiteral("1"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PDM_INFO"), QStringLiteral("2"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM TABLE_INFO WHERE PDM_ID='LOCAL_1'"), otherTables);
        QCOMPARE(findNode(w.get(), "1")->childCount(), 2);

        // The export keeps the texts and drops every script, handler and link of the model.
        const QString html = testenv::root() + "/hostile.html";
        QFile::remove(html);
        m_prompts.textAnswers = {html};
        selectNode(w.get(), hostile);
        action(w.get(), "popExopotHtml")->trigger();
        const QString doc = QStringDecoder("GB18030").decode(readAll(html));
        for (const QString &m : std::as_const(markers))
            QVERIFY2(doc.contains(m), qPrintable(m));
        // The texts of the model stand escaped; no tag of it is live.
        QVERIFY(doc.contains("&lt;script&gt;"));
        for (const char *tag : {"<script", "<img", "<a href=\"#command"})
            QVERIFY2(!doc.contains(QLatin1String(tag), Qt::CaseInsensitive), tag);
        static const QRegularExpression handlerRe(QStringLiteral("<[a-z][^>]*\\son[a-z]+\\s*="),
                                                  QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(!handlerRe.match(doc).hasMatch(), qPrintable(handlerRe.match(doc).captured()));
        static const QRegularExpression hrefRe(QStringLiteral("<a\\s[^>]*href\\s*=\\s*([\"'])(.*?)\\1"),
                                               QRegularExpression::CaseInsensitiveOption);
        int links = 0;
        for (auto it = hrefRe.globalMatch(doc); it.hasNext(); ++links) {
            const QString href = it.next().captured(2);
            if (href.startsWith("http://"))
                QCOMPARE(href, QStringLiteral("http://example.com/#command=delpdm&amp;PDMID=LOCAL_1"));
            else
                QVERIFY2(href.startsWith('#') && parsePageCommand(commandTextOf(href)).command.isEmpty(), qPrintable(href));
        }
        QVERIFY(links > 0);
    }

    // A code too long for a file name shows its page in its tab; a code with
    // the link's own signs (& = #) reaches its commands whole.
    void tablesWithUnusualCodesShowAndRunTheirPages()
    {
        auto w = openWindow();
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        const QString longCode = QString(300, QLatin1Char('L'));
        const QString signs = QStringLiteral("A&B=C#D");
        for (const QString &t : {longCode, signs}) {
            QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME,TABLE_DESC) VALUES (?,?,?)", {m1, t, "odd"}));
            QVERIFY(testenv::execSql(catalog::db(), "INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME,FIELD_ORDER) VALUES (?,?,?,1)",
                                     {m1, t, "COL_OF_" + t.left(5)}));
        }
        reloadProjectTree(w.get());
        selectNode(w.get(), m1);

        clickRow(w.get(), longCode);
        QVERIFY2(tabView(w.get())->toPlainText().contains("COL_OF_LLLLL"), qPrintable(tabView(w.get())->toPlainText().left(200)));

        clickRow(w.get(), signs);
        QVERIFY(tabView(w.get())->toPlainText().contains("COL_OF_A&B=C"));
        QVERIFY(anchors::click(tabView(w.get()), "#command=CREATE_WIKI&PDMID=" + m1 + "&TABLE_NAME=A%26B%3DC%23D"));
        QVERIFY(readAll(apppaths::programFile("wiki.txt")).contains("COL_OF_A&amp;B=C"));

        // With several rows selected, "导出WIKI表格" takes the one clicked first,
        // not the first in the list's order.
        auto *list = widget<QTreeWidget>(w.get(), "RzListView_PdmDtl");
        clickRow(w.get(), longCode);
        clickItem(list, listRow(w.get(), signs), Qt::ControlModifier);
        QCOMPARE(list->selectedItems().size(), 2);
        QVERIFY(list->indexOfTopLevelItem(listRow(w.get(), signs)) < list->indexOfTopLevelItem(listRow(w.get(), longCode)));
        action(w.get(), "N28")->trigger();
        QVERIFY(readAll(apppaths::programFile("wiki.txt")).contains("COL_OF_LLLLL"));
    }

    void exportWritesTheSameDocumentTwice()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        reloadProjectTree(w.get());
        // A search in the model's scope leaves its text highlighted; the export ignores it.
        selectNode(w.get(), m1);
        setChecked(ui.CheckBoxAll, false);
        typeText(ui.searchKey, "ORDER");
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        QCOMPARE(w->property("highlightText").toString(), QStringLiteral("ORDER"));
        m_prompts.shown.clear();
        const QString html = testenv::root() + "/export.html";
        const QString doc = testenv::root() + "/export.doc";
        QFile::remove(html);
        QFile::remove(doc);
        m_prompts.textAnswers = {html, doc};
        action(w.get(), "popExopotHtml")->trigger();
        QCOMPARE(m_prompts.shown.first().title, QStringLiteral("导出为"));
        QCOMPARE(m_prompts.shown.first().initial, QStringLiteral("one.pdm.html"));
        action(w.get(), "popExopotWord")->trigger();
        const QByteArray a = readAll(html);
        QVERIFY(a.contains(QByteArray(QStringEncoder("GB18030").encode(QStringLiteral("[返回]")))));
        QVERIFY(!a.contains("BACKGROUND-COLOR"));
        QCOMPARE(readAll(doc), a);

        // An existing file is overwritten only after OK.
        QFile f(html);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old");
        f.close();
        m_prompts.textAnswers = {html};
        m_prompts.messageAnswers = {msgbox::IdCancel};
        action(w.get(), "popExopotHtml")->trigger();
        QCOMPARE(m_prompts.messages().last(), html + QStringLiteral("已经存在,确实要覆盖吗?"));
        QCOMPARE(readAll(html), QByteArray("old"));
        m_prompts.textAnswers = {html};
        m_prompts.messageAnswers = {msgbox::IdOk};
        action(w.get(), "popExopotHtml")->trigger();
        QCOMPARE(readAll(html), a);

        // The wiki text goes beside the program and is opened: the table page's link.
        selectNode(w.get(), "1"); // the list shows the search's results until another node is chosen
        selectNode(w.get(), m1);
        clickRow(w.get(), "CUSTOMER");
        QVERIFY(anchors::click(tabView(w.get()), "#command=CREATE_WIKI&PDMID=" + m1 + "&TABLE_NAME=CUSTOMER"));
        const QString wiki = apppaths::programFile("wiki.txt");
        QCOMPARE(m_prompts.openedTargets().last(), wiki);
        QVERIFY(readAll(wiki).startsWith("{| style="));
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestBrowse)
#include "test_browse.moc"
