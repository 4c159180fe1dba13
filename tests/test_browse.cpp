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
#include "import/pdmimport.h"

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
#include <QSqlQuery>
#include <QTabWidget>
#include <QStringEncoder>
#include <QTimer>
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
    QString importModel(const QString &project, const QString &name)
    {
        const QString path = m_models + "/" + name;
        QFile::remove(path);
        QFile::copy(testenv::fixture("pdm/rules.pdm"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ImportRequest req;
        req.projectId = project;
        req.path = path;
        req.lookupFn = [&](const QString &p) { return findModelForImport(catalog::db(), p, project); };
        return writepdminfo(catalog::db(), req).modelId;
    }

    QTreeWidgetItem *findNode(Tfrmmain *w, const QString &id)
    {
        QList<QTreeWidgetItem *> todo;
        for (int i = 0; i < w->Rtreegrps->topLevelItemCount(); ++i)
            todo << w->Rtreegrps->topLevelItem(i);
        while (!todo.isEmpty()) {
            QTreeWidgetItem *n = todo.takeFirst();
            if (n->data(0, Qt::UserRole).toString() == id)
                return n;
            for (int i = 0; i < n->childCount(); ++i)
                todo << n->child(i);
        }
        return nullptr;
    }

    QTreeWidgetItem *listRow(Tfrmmain *w, const QString &table)
    {
        for (int i = 0; i < w->RzListView_PdmDtl->topLevelItemCount(); ++i)
            if (w->RzListView_PdmDtl->topLevelItem(i)->text(0) == table)
                return w->RzListView_PdmDtl->topLevelItem(i);
        return nullptr;
    }

    // The view of the active table tab.
    HtmlView *tabView(Tfrmmain *w)
    {
        QWidget *tab = w->PageControl_favor->currentWidget();
        return tab ? tab->findChild<HtmlView *>() : nullptr;
    }

    void clickRow(Tfrmmain *w, const QString &table)
    {
        QTreeWidgetItem *it = listRow(w, table);
        QVERIFY2(it, qPrintable(table));
        w->RzListView_PdmDtl->clearSelection();
        it->setSelected(true);
        emit w->RzListView_PdmDtl->itemClicked(it, 0);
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
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        const QString m2 = importModel("1", "two.pdm");
        w->rebuildProjectTree();

        w->Rtreegrps->setCurrentItem(findNode(w.get(), "1"));
        QCOMPARE(w->WebBrowser_project->currentAddress(), apppaths::workDir() + "project_1.html");
        QVERIFY(w->WebBrowser_project->toPlainText().contains(QStringLiteral("项目信息")));
        QCOMPARE(w->PageControlMain->currentWidget(), w->tabSheetProject);

        w->Rtreegrps->setCurrentItem(findNode(w.get(), m1));
        QCOMPARE(w->StatusPanel0->text(), QStringLiteral("总计4个表"));
        QCOMPARE(w->WebBrowser_pdm->currentAddress(), apppaths::workDir() + "pdm_" + m1 + ".html");
        QVERIFY(w->WebBrowser_pdm->toPlainText().contains(QStringLiteral("模块列表")));
        QVERIFY(w->WebBrowser_pdm->toPlainText().contains(QStringLiteral("销售-Orders")));

        // A table opens in a tab of its own, written as two page files.
        clickRow(w.get(), "ORDERS");
        QCOMPARE(w->PageControl_favor->count(), 1);
        QCOMPARE(w->PageControl_favor->tabText(0), QStringLiteral("ORDERS"));
        QCOMPARE(w->PageControlMain->currentWidget(), w->tabSheetTables);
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
        QCOMPARE(w->PageControl_favor->count(), 2);
        clickRow(w.get(), "ORDERS");
        QCOMPARE(w->PageControl_favor->count(), 2);
        QCOMPARE(w->PageControl_favor->currentIndex(), 0);
        QCOMPARE(readAll(page), QByteArray("kept"));

        // The same table of another model gets a tab of its own.
        w->Rtreegrps->setCurrentItem(findNode(w.get(), m2));
        clickRow(w.get(), "ORDERS");
        QCOMPARE(w->PageControl_favor->count(), 3);
        QCOMPARE(w->PageControl_favor->tabText(2), QStringLiteral("ORDERS"));

        // Closing: the active tab, then all.
        w->N24->trigger();
        QCOMPARE(w->PageControl_favor->count(), 2);
        w->N25->trigger();
        QCOMPARE(w->PageControl_favor->count(), 0);

        // A diagram lists only its tables and leaves the model page as it was.
        w->Rtreegrps->setCurrentItem(findNode(w.get(), m1));
        const QString modelPage = w->WebBrowser_pdm->currentAddress();
        w->Rtreegrps->setCurrentItem(findNode(w.get(), "SALES-ORDERS_D"));
        QCOMPARE(w->RzListView_PdmDtl->topLevelItemCount(), 1);
        QCOMPARE(w->WebBrowser_pdm->currentAddress(), modelPage);
    }

    void listKeysAndMenu()
    {
        auto w = openWindow();
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        w->rebuildProjectTree();
        w->Rtreegrps->setCurrentItem(findNode(w.get(), m1));
        w->PopSQLPopup();
        QVERIFY(w->NBrowseData->isEnabled());

        // Ctrl+A selects every row and shows the overview of the selection, in list order.
        QTest::keyClick(w->RzListView_PdmDtl, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->RzListView_PdmDtl->selectedItems().size(), 4);
        QCOMPARE(w->PageControlMain->currentWidget(), w->TabSheetPdm);
        const QString overview = w->WebBrowser_pdm->toPlainText();
        QVERIFY(overview.contains(QStringLiteral("您选择的表清单:")));
        QVERIFY(overview.indexOf("CUSTOMER") < overview.indexOf("T_LONG"));
        w->PopSQLPopup();
        QVERIFY(!w->NBrowseData->isEnabled());
        QVERIFY(w->SQL1->isEnabled() && w->N27->isEnabled() && w->N28->isEnabled());

        // Enter opens the selected table.
        w->RzListView_PdmDtl->clearSelection();
        listRow(w.get(), "T_199")->setSelected(true);
        QTest::keyClick(w->RzListView_PdmDtl, Qt::Key_Return);
        QCOMPARE(w->PageControl_favor->count(), 1);
        QCOMPARE(w->PageControl_favor->tabText(0), QStringLiteral("T_199"));

        // Double click without a data source asks for one.
        w->RzListView_PdmDtlDblClick();
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("请您选择数据源,如果没有设置请进行设置!"));
        w->comboDB->hidePopup();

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
        QTest::keyClick(w->RzListView_PdmDtl, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(w->RzListView_PdmDtl->selectedItems().size(), 1);
        QCOMPARE(w->RzListView_PdmDtl->selectedItems().first()->text(0), QStringLiteral("CUSTOMER"));
        QCOMPARE(w->PageControl_favor->tabText(w->PageControl_favor->currentIndex()), QStringLiteral("CUSTOMER"));
    }

    void searchFindsTablesAndHighlightsNewTabs()
    {
        auto w = openWindow();
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (2, 'P2')");
        const QString m1 = importModel("1", "one.pdm");
        const QString m2 = importModel("2", "two.pdm");
        w->rebuildProjectTree();

        // An open tab keeps its page; tabs opened after the search are highlighted.
        w->Rtreegrps->setCurrentItem(findNode(w.get(), m1));
        clickRow(w.get(), "CUSTOMER");
        const QString before = QString::fromLatin1(readAll(apppaths::workDir() + m1 + "_CUSTOMER.html").toHex());

        w->searchKey->setText("cust");
        QCOMPARE(w->searchKey->text(), QStringLiteral("cust")); // typing upper-cases; set text keeps it
        w->CheckBoxTableName->setChecked(true);
        w->CheckBoxAll->setChecked(true);
        w->btnSearch->click();
        QCOMPARE(w->Rtreegrps->currentItem(), nullptr);
        QCOMPARE(w->RzListView_PdmDtl->columnCount(), 4);
        QCOMPARE(w->RzListView_PdmDtl->topLevelItemCount(), 2);
        QCOMPARE(w->StatusPanel0->text(), QStringLiteral("总计查询到2个结果!"));
        QCOMPARE(w->RzListView_PdmDtl->topLevelItem(0)->text(3), QStringLiteral("one.pdm"));
        QCOMPARE(w->highlightText, QStringLiteral("cust"));
        QCOMPARE(QString::fromLatin1(readAll(apppaths::workDir() + m1 + "_CUSTOMER.html").toHex()), before);

        // Column search in one project's scope.
        w->Rtreegrps->setCurrentItem(findNode(w.get(), "2"));
        w->CheckBoxAll->setChecked(false);
        w->CheckBoxFieldName->setChecked(true);
        w->searchKey->setText("ORDER_NO");
        w->btnSearch->click();
        QCOMPARE(w->RzListView_PdmDtl->topLevelItemCount(), 1);
        QCOMPARE(w->RzListView_PdmDtl->topLevelItem(0)->data(0, Qt::UserRole).toString(), m2);
        clickRow(w.get(), "ORDERS");
        QVERIFY(readAll(apppaths::workDir() + m2 + "_ORDERS.html").contains("BACKGROUND-COLOR: #0a246a"));

        // Nothing found: the four columns stay, and the count says 0. Enter on the button searches.
        w->searchKey->setText("NO'SUCH");
        QTest::keyClick(w->btnSearch, Qt::Key_Return);
        QCOMPARE(w->RzListView_PdmDtl->topLevelItemCount(), 0);
        QCOMPARE(w->RzListView_PdmDtl->columnCount(), 4);
        QCOMPARE(w->StatusPanel0->text(), QStringLiteral("总计查询到0个结果!"));

        // An empty search text is refused.
        w->searchKey->clear();
        w->btnSearch->click();
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("请您输入查询条件!"));

        // Suggestions start at three bytes.
        w->searchKey->setText("OR");
        QVERIFY(w->ListPop->isHidden());
        w->searchKey->setText("ORD");
        QVERIFY(w->ListPop->isVisible());
        QCOMPARE(w->ListPop->item(0)->text(), QStringLiteral("ORDERS"));
    }

    void diagramSearchCoversItsModelAndLinksRunCommands()
    {
        auto w = openWindow();
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        const QString m2 = importModel("1", "two.pdm");
        w->rebuildProjectTree();
        // CUSTOMER is not on the diagram, but the diagram searches its whole model.
        QTreeWidgetItem *diagram = findNode(w.get(), m1)->child(1);
        QCOMPARE(diagram->data(0, Qt::UserRole).toString(), QStringLiteral("SALES-ORDERS_D"));
        w->Rtreegrps->setCurrentItem(diagram);
        w->CheckBoxAll->setChecked(false);
        w->CheckBoxTableName->setChecked(true);
        w->searchKey->setText("CUSTOMER");
        w->btnSearch->click();
        QCOMPARE(w->RzListView_PdmDtl->topLevelItemCount(), 1);
        QCOMPARE(w->RzListView_PdmDtl->topLevelItem(0)->data(0, Qt::UserRole).toString(), m1);
        QVERIFY(m1 != m2); // the other model's CUSTOMER is out of scope

        // Links are followed by clicking them in the view.
        m_prompts.shown.clear();
        anchors::showLinks(w->WebBrowser_project, apppaths::workDir(), {"#command=full", "#command=delproject&projectid="});
        const QString linksPage = w->WebBrowser_project->currentAddress();
        QVERIFY(anchors::click(w->WebBrowser_project, "#command=full"));
        QCOMPARE(m_prompts.messages().last(), linksPage);
        QVERIFY(anchors::click(w->WebBrowser_project, "#command=delproject&projectid="));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("请您选择项目目录!"));
        QCOMPARE(w->WebBrowser_project->currentAddress(), linksPage);

        // The project page's own delete link asks first, naming the project.
        w->Rtreegrps->setCurrentItem(findNode(w.get(), "1"));
        m_prompts.messageAnswers = {msgbox::IdCancel};
        QVERIFY(anchors::click(w->WebBrowser_project, "#command=delproject&projectid=1"));
        QCOMPARE(m_prompts.messages().last(), QStringLiteral("确认要删除该项目目录吗?\nP1"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PDM_INFO"), QStringLiteral("2"));
        m_prompts.messageAnswers = {msgbox::IdOk};
        QVERIFY(anchors::click(w->WebBrowser_project, "#command=delproject&projectid=1"));
        QCOMPARE(queryScalar(catalog::db(), "SELECT count(*) FROM PDM_INFO"), QStringLiteral("0"));
        QCOMPARE(w->Rtreegrps->topLevelItemCount(), 0);
    }

    void exportWritesTheSameDocumentTwice()
    {
        auto w = openWindow();
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P1')");
        const QString m1 = importModel("1", "one.pdm");
        w->rebuildProjectTree();
        w->highlightText = "ORDER";
        const QString html = testenv::root() + "/export.html";
        const QString doc = testenv::root() + "/export.doc";
        QFile::remove(html);
        QFile::remove(doc);
        m_prompts.textAnswers = {html, doc};
        w->pdm2html(m1);
        QCOMPARE(m_prompts.shown.first().title, QStringLiteral("导出为"));
        QCOMPARE(m_prompts.shown.first().initial, QStringLiteral("one.pdm.html"));
        w->pdm2doc(m1);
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
        w->pdm2html(m1);
        QCOMPARE(m_prompts.messages().last(), html + QStringLiteral("已经存在,确实要覆盖吗?"));
        QCOMPARE(readAll(html), QByteArray("old"));
        m_prompts.textAnswers = {html};
        m_prompts.messageAnswers = {msgbox::IdOk};
        w->pdm2html(m1);
        QCOMPARE(readAll(html), a);

        // The wiki text goes beside the program and is opened: the table page's link.
        w->Rtreegrps->setCurrentItem(findNode(w.get(), m1));
        clickRow(w.get(), "CUSTOMER");
        QVERIFY(anchors::click(tabView(w.get()), "#command=CREATE_WIKI&PDMID=" + m1 + "&TABLE_NAME=CUSTOMER"));
        const QString wiki = apppaths::programFile("wiki.txt");
        QCOMPARE(m_prompts.openedTargets().last(), wiki);
        QVERIFY(readAll(wiki).startsWith("{| style="));
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestBrowse)
#include "test_browse.moc"
