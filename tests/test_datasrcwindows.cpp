#include "testenv.h"

#include "testmodal.h"
#include "testwindow.h"

#include "app/Unit_app.h"
#include "app/config.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogstore.h"
#include "common/prompter.h"
#include "common/settingsstore.h"
#include "livedb/Unit_DataSrc.h"
#include "livedb/Unit_Option.h"
#include "livedb/connectioneditor.h"
#include "livedb/datasources.h"
#include "livedb/secretstore.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTreeWidget>

namespace {

bool exec(const QString &sql, const QVariantList &binds = {}) { return testenv::execSql(catalog::db(), sql, binds); }

QVariantList storedRow(const QString &key)
{
    QSqlQuery q(catalog::db());
    q.prepare("SELECT CONN_KEY, CONN_STR, DB_TYPE FROM DB_SRC WHERE CONN_KEY=?");
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return {};
    return {q.value(0), q.value(1), q.value(2)};
}

QStringList storedNames() { return livedb::DataSourceRepository(catalog::db()).names().value_or({"<failed>"}); }

QStringList childTexts(const QTreeWidget *tree)
{
    QStringList out;
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

QTreeWidgetItem *sourceNode(const QTreeWidget *tree, const QString &name)
{
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            return root->child(i);
    return nullptr;
}

// Replaces the text of the string box as a user does.
void typeInto(QPlainTextEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Chooses an item of a drop-down list with the keyboard, as a user does.
void chooseItem(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    QVERIFY(index >= 0);
    combo->setFocus();
    if (combo->currentIndex() < 0)
        QTest::keyClick(combo, Qt::Key_Home);
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->currentText(), text);
}

// The controls both editors share, found by their object names.
struct EditorControls {
    explicit EditorControls(const QWidget *w, const char *treeName)
        : tree(widget<QTreeWidget>(w, treeName)), txtAdoName(widget<QLineEdit>(w, "txtAdoName")),
          DB_TYPE(widget<QComboBox>(w, "DB_TYPE")), memoDbSTR(widget<QPlainTextEdit>(w, "memoDbSTR")),
          btnSET(widget<QPushButton>(w, "btnSET"))
    {
    }
    QTreeWidget *tree;
    QLineEdit *txtAdoName;
    QComboBox *DB_TYPE;
    QPlainTextEdit *memoDbSTR;
    QPushButton *btnSET;
};

// The data-source editor, open; its controls.
struct DataSrcWindow {
    DataSrcWindow() : w(new TfrmDataSrc)
    {
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("editor not shown");
    }
    std::unique_ptr<TfrmDataSrc> w;
    EditorControls c{w.get(), "treeSrc"};
    QPushButton *Button1 = widget<QPushButton>(w.get(), "Button1"); // 保存
    QPushButton *Button2 = widget<QPushButton>(w.get(), "Button2"); // 新增
    QPushButton *Button4 = widget<QPushButton>(w.get(), "Button4"); // 删除
};

const QString kSaved = QStringLiteral("保存成功!");
const QString kFailed = QStringLiteral("执行错误!");

} // namespace

class TestDataSrcWindows : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;

private slots:
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        QVERIFY(exec("INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES ('prod','DSN=prod;UID=sa','SQL SERVER'),"
                     "('dev','sqlite:///dev.db','SQLITE'),('odd','DSN=odd','INFORMIX')"));
        m_prompts.shown.clear();
    }
    void cleanup()
    {
        catalog::closeCatalog();
        setPrompter(nullptr);
    }

    // ---- TfrmDataSrc

    void editorListsAndShowsSources()
    {
        DataSrcWindow e;
        QCOMPARE(e.w->windowTitle(), QString("数据源配置"));
        QCOMPARE(e.c.tree->topLevelItemCount(), 1);
        QCOMPARE(e.c.tree->topLevelItem(0)->text(0), QString("数据源"));
        QVERIFY(e.c.tree->topLevelItem(0)->isExpanded());
        QCOMPARE(childTexts(e.c.tree), QStringList({"dev", "odd", "prod"}));
        QCOMPARE(e.c.DB_TYPE->count(), 8);
        QCOMPARE(e.c.DB_TYPE->itemText(0), QString("ORACLE"));
        QCOMPARE(e.c.DB_TYPE->itemText(7), QString("SQLITE"));

        clickItem(e.c.tree, sourceNode(e.c.tree, "prod"));
        QCOMPARE(e.c.txtAdoName->text(), QString("prod"));
        QCOMPARE(e.c.memoDbSTR->toPlainText(), QString("DSN=prod;UID=sa"));
        QCOMPARE(e.c.DB_TYPE->currentText(), QString("SQL SERVER"));
        // A type the list lacks leaves the list showing the previous source's type.
        clickItem(e.c.tree, sourceNode(e.c.tree, "odd"));
        QCOMPARE(e.c.txtAdoName->text(), QString("odd"));
        QCOMPARE(e.c.DB_TYPE->currentText(), QString("SQL SERVER"));
        // Selecting the root changes nothing.
        clickItem(e.c.tree, e.c.tree->topLevelItem(0));
        QCOMPARE(e.c.txtAdoName->text(), QString("odd"));
        QCOMPARE(m_prompts.shown.size(), 0);
    }

    void editorAddsRenamesAndDeletes()
    {
        DataSrcWindow e;
        clickItem(e.c.tree, sourceNode(e.c.tree, "prod"));
        QTest::mouseClick(e.Button2, Qt::LeftButton);
        QCOMPARE(e.c.txtAdoName->text(), QString());
        QCOMPARE(e.c.memoDbSTR->toPlainText(), QString());
        QCOMPARE(e.c.DB_TYPE->currentText(), QString("SQL SERVER")); // keeps its choice
        QVERIFY(e.c.tree->selectedItems().isEmpty());
        QCOMPARE(QApplication::focusWidget(), e.c.txtAdoName);

        QTest::keyClicks(e.c.txtAdoName, " warehouse ");
        chooseItem(e.c.DB_TYPE, "ORACLE");
        // A password typed into the string is taken out of it and kept apart.
        typeInto(e.c.memoDbSTR, "Driver={Oracle};DBQ=ora:1521/WH;UID=wh;PWD=Typed-1");
        QTest::mouseClick(e.Button1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{kSaved});
        QCOMPARE(storedRow("warehouse"), QVariantList({"warehouse", "Driver={Oracle};DBQ=ora:1521/WH;UID=wh", "ORACLE"}));
        QCOMPARE(e.c.memoDbSTR->toPlainText(), QString("Driver={Oracle};DBQ=ora:1521/WH;UID=wh"));
        QCOMPARE(livedb::SecretStore::instance().password("warehouse")->value_or("<none>"), QString("Typed-1"));
        QCOMPARE(childTexts(e.c.tree), QStringList({"dev", "odd", "prod", "warehouse"}));

        // Renamed: the row's key and the node's text change; nothing is added.
        clickItem(e.c.tree, sourceNode(e.c.tree, "warehouse"));
        typeText(e.c.txtAdoName, "dwh");
        QTest::mouseClick(e.Button1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList({kSaved, kSaved}));
        QCOMPARE(storedNames(), QStringList({"dev", "dwh", "odd", "prod"}));
        QCOMPARE(childTexts(e.c.tree), QStringList({"dev", "odd", "prod", "dwh"}));
        QCOMPARE(livedb::SecretStore::instance().password("dwh")->value_or("<none>"), QString("Typed-1"));

        // Deleting asks; cancel keeps the source, OK deletes it and its kept password.
        clickItem(e.c.tree, sourceNode(e.c.tree, "dwh"));
        m_prompts.messageAnswers << msgbox::IdCancel;
        QTest::mouseClick(e.Button4, Qt::LeftButton);
        QCOMPARE(m_prompts.shown.last().title, QString("提示"));
        QCOMPARE(m_prompts.shown.last().text, QString("确认要删除吗?"));
        QCOMPARE(m_prompts.shown.last().flags & 0xF, unsigned(msgbox::OkCancel));
        QVERIFY(sourceNode(e.c.tree, "dwh"));
        QVERIFY(storedNames().contains("dwh"));
        m_prompts.messageAnswers << msgbox::IdOk;
        QTest::mouseClick(e.Button4, Qt::LeftButton);
        QVERIFY(!sourceNode(e.c.tree, "dwh"));
        QCOMPARE(storedNames(), QStringList({"dev", "odd", "prod"}));
        QVERIFY(!livedb::SecretStore::instance().password("dwh")->has_value());
    }

    void editorRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("connStr");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no name") << "" << "ORACLE" << "DSN=x" << "请您输入数据源描述!" << "txtAdoName";
        QTest::newRow("no type") << "new" << "" << "DSN=x" << "请您输入数据源描述!" << "DB_TYPE";
        QTest::newRow("no string") << "new" << "ORACLE" << "" << "请您配置数据源!" << "btnSET";
    }
    void editorRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, connStr);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        DataSrcWindow e;
        QTest::mouseClick(e.Button2, Qt::LeftButton);
        QTest::keyClicks(e.c.txtAdoName, name);
        if (!type.isEmpty())
            chooseItem(e.c.DB_TYPE, type);
        typeInto(e.c.memoDbSTR, connStr);
        QTest::mouseClick(e.Button1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{message});
        QCOMPARE(m_prompts.shown.first().flags, unsigned(msgbox::IconInformation));
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(storedNames(), QStringList({"dev", "odd", "prod"}));
    }

    void editorDuplicateNameShowsTheStatementMasked()
    {
        DataSrcWindow e;
        QTest::mouseClick(e.Button2, Qt::LeftButton);
        QTest::keyClicks(e.c.txtAdoName, "prod");
        chooseItem(e.c.DB_TYPE, "SQL SERVER");
        typeInto(e.c.memoDbSTR, "Driver={FreeTDS};Server=h;UID=sa;PWD=Dup-Secret-2");
        QTest::mouseClick(e.Button1, Qt::LeftButton);
        QCOMPARE(m_prompts.shown.size(), 1);
        QCOMPARE(m_prompts.shown.first().title, QString("提示!"));
        QCOMPARE(m_prompts.shown.first().text, kFailed);
        QCOMPARE(m_prompts.shown.first().flags, unsigned(msgbox::IconWarning));
        const QString shown = e.c.memoDbSTR->toPlainText();
        QVERIFY2(shown.startsWith("INSERT INTO DB_SRC (CONN_KEY,CONN_STR,DB_TYPE) VALUES ('prod','Driver={FreeTDS};Server=h;UID=sa"),
                 qPrintable(shown));
        QVERIFY(!shown.contains("Dup-Secret-2"));
        QCOMPARE(storedRow("prod"), QVariantList({"prod", "DSN=prod;UID=sa", "SQL SERVER"}));
        QCOMPARE(childTexts(e.c.tree), QStringList({"dev", "odd", "prod"}));
        QVERIFY(!livedb::SecretStore::instance().password("prod")->has_value());
    }

    void editorDeleteWithoutChoiceAndEscape()
    {
        DataSrcWindow e;
        QTest::mouseClick(e.Button4, Qt::LeftButton);
        clickItem(e.c.tree, e.c.tree->topLevelItem(0));
        QTest::mouseClick(e.Button4, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList({"请您选择数据源!", "请您选择数据源!"}));
        QCOMPARE(storedNames(), QStringList({"dev", "odd", "prod"}));

        // The help text opens the help page.
        QTest::mouseClick(widget<QLabel>(e.w.get(), "Label1"), Qt::LeftButton);
        QCOMPARE(m_prompts.openedTargets(), QStringList{dataSourceHelpUrl()});

        QTest::keyClick(e.c.memoDbSTR, Qt::Key_Escape);
        QVERIFY(!e.w->isVisible());
    }

    void connectionEditorFillsTheString_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("stored");
        QTest::newRow("password kept apart") << false << "mysql://ry@db.example:3307/ry_vue";
        QTest::newRow("password in the catalog on request") << true << "mysql://ry:Edit-3@db.example:3307/ry_vue";
    }
    void connectionEditorFillsTheString()
    {
        QFETCH(bool, plain);
        QFETCH(QString, stored);
        DataSrcWindow e;
        QTest::mouseClick(e.Button2, Qt::LeftButton);
        QTest::keyClicks(e.c.txtAdoName, "ruoyi");
        bool shown = false;
        onModal<ConnectionEditor>([&](ConnectionEditor *ed) {
            shown = true;
            chooseItem(widget<QComboBox>(ed, "comboKind"), "MySQL/MariaDB");
            QTest::keyClicks(widget<QLineEdit>(ed, "txtHost"), "db.example");
            QTest::keyClicks(widget<QLineEdit>(ed, "txtPort"), "3307");
            QTest::keyClicks(widget<QLineEdit>(ed, "txtDatabase"), "ry_vue");
            QTest::keyClicks(widget<QLineEdit>(ed, "txtUser"), "ry");
            QTest::keyClicks(widget<QLineEdit>(ed, "txtPassword"), "Edit-3");
            setChecked(widget<QCheckBox>(ed, "chkStorePassword"), plain);
            // Without a keyring the editor says the password is kept for this run only.
            QCOMPARE(widget<QLabel>(ed, "lblKeyring")->text().isEmpty(), plain);
            QTest::mouseClick(widget<QPushButton>(ed, "btnOk"), Qt::LeftButton);
        });
        QTest::mouseClick(e.c.btnSET, Qt::LeftButton);
        QVERIFY(shown);
        QCOMPARE(e.c.memoDbSTR->toPlainText(), stored);
        QCOMPARE(e.c.DB_TYPE->currentText(), QString("MYSQL")); // the list had no choice
        QTest::mouseClick(e.Button1, Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{kSaved});
        QCOMPARE(storedRow("ruoyi").value(1), QVariant(stored));
        QCOMPARE(livedb::SecretStore::instance().password("ruoyi")->value_or("<none>"),
                 plain ? QString("<none>") : QString("Edit-3"));

        // Opened again on the stored string, the editor shows its fields.
        clickItem(e.c.tree, sourceNode(e.c.tree, "ruoyi"));
        onModal<ConnectionEditor>([&](ConnectionEditor *ed) {
            QCOMPARE(widget<QComboBox>(ed, "comboKind")->currentText(), QString("MySQL/MariaDB"));
            QCOMPARE(widget<QLineEdit>(ed, "txtHost")->text(), QString("db.example"));
            QCOMPARE(widget<QLineEdit>(ed, "txtPort")->text(), QString("3307"));
            QCOMPARE(widget<QLineEdit>(ed, "txtUser")->text(), QString("ry"));
            QCOMPARE(widget<QLineEdit>(ed, "txtPassword")->text(), plain ? QString("Edit-3") : QString());
            QTest::mouseClick(widget<QPushButton>(ed, "btnCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(e.c.btnSET, Qt::LeftButton);
        QCOMPARE(e.c.memoDbSTR->toPlainText(), stored);
    }

    void connectionEditorTestsTheConnection()
    {
        const QString file = testenv::root() + "/editor.db";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec("CREATE TABLE T (A INTEGER)"));
            db.close();
        }
        QSqlDatabase::removeDatabase("make");

        ConnectionEditor ed;
        ed.setConnStr("sqlite://" + file);
        ed.show();
        QCOMPARE(widget<QComboBox>(&ed, "comboKind")->currentText(), QString("SQLite 文件"));
        QTest::mouseClick(widget<QPushButton>(&ed, "btnTest"), Qt::LeftButton);
        QCOMPARE(m_prompts.messages().size(), 1);
        QVERIFY2(m_prompts.messages().first().startsWith("连接成功!\nSQLite 3."), qPrintable(m_prompts.messages().first()));

        // A failure says why, without the password.
        ed.setConnStr("Driver={Tabulorix Missing Driver};Server=h;UID=sa;PWD=Test-Secret-4", "mssql", "SQL SERVER");
        QCOMPARE(widget<QComboBox>(&ed, "comboKind")->currentText(), QString("其他 ODBC"));
        QCOMPARE(widget<QPlainTextEdit>(&ed, "txtRaw")->toPlainText(), QString("Driver={Tabulorix Missing Driver};Server=h;UID=sa"));
        QTest::mouseClick(widget<QPushButton>(&ed, "btnTest"), Qt::LeftButton);
        QCOMPARE(m_prompts.messages().size(), 2);
        const QString failed = m_prompts.messages().last();
        QVERIFY2(failed.startsWith("连接失败!"), qPrintable(failed));
        QVERIFY(failed.contains("Tabulorix Missing Driver"));
        QVERIFY(!failed.contains("Test-Secret-4"));
    }

    // ---- TfrmOption

    void optionsOpensOnThePreselectedPage()
    {
        for (const QString &page : {QString(), QString("数据源设置"), QString()}) {
            TfrmOption::setPreselectedPage(page);
            TfrmOption w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.windowTitle(), QString("选项"));
            const bool sources = page == "数据源设置";
            QCOMPARE(widget<QGroupBox>(&w, "grpTool")->isVisible(), !sources);
            QCOMPARE(widget<QGroupBox>(&w, "grpDataSrc")->isVisible(), sources);
            QCOMPARE(widget<QTreeWidget>(&w, "treeSrc")->currentItem()->text(0), sources ? page : QString("工具设置"));
            // Escape does not close this window.
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(w.isVisible());
        }
        // Choosing a page in the tree shows it; the root shows none.
        TfrmOption w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *tree = widget<QTreeWidget>(&w, "treeSrc");
        clickItem(tree, tree->topLevelItem(0)->child(1));
        QVERIFY(widget<QGroupBox>(&w, "grpDataSrc")->isVisible());
        QVERIFY(!widget<QGroupBox>(&w, "grpTool")->isVisible());
        clickItem(tree, tree->topLevelItem(0));
        QVERIFY(!widget<QGroupBox>(&w, "grpDataSrc")->isVisible());
        QVERIFY(!widget<QGroupBox>(&w, "grpTool")->isVisible());
    }

    void optionsSavesToolPaths()
    {
        setToolPaths({"/opt/pd/pd.exe", "/opt/plsql/plsqldev.exe"});
        TfrmOption::setPreselectedPage(QString());
        TfrmOption w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *plsql = widget<QLineEdit>(&w, "txtToolPlsql");
        auto *pd = widget<QLineEdit>(&w, "txtToolPowerDesigner");
        QCOMPARE(plsql->text(), QString("/opt/plsql/plsqldev.exe"));
        QCOMPARE(pd->text(), QString("/opt/pd/pd.exe"));

        m_prompts.fileAnswers << QStringList{"/usr/local/bin/plsqldev"};
        QTest::mouseClick(widget<QPushButton>(&w, "Button2"), Qt::LeftButton);
        QCOMPARE(plsql->text(), QString("/usr/local/bin/plsqldev"));
        QCOMPARE(m_prompts.shown.last().kind, PromptRequest::OpenFiles);
        QCOMPARE(m_prompts.shown.last().title, QString("可可执行文件"));
        typeText(pd, "");
        QTest::mouseClick(widget<QPushButton>(&w, "Button4"), Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{"保存成功！"});
        QCOMPARE(settingsstore::value("tool_plsql"), QString("/usr/local/bin/plsqldev"));
        QCOMPARE(settingsstore::value("tool_powerdesigner"), QString());
        QCOMPARE(currentToolPaths(), ToolPaths({QString(), QString("/usr/local/bin/plsqldev")}));
    }

    void optionsDataPageStates()
    {
        TfrmOption::setPreselectedPage("数据源设置");
        TfrmOption w;
        QSignalSpy changed(&w, &TfrmOption::dataSourcesChanged);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        EditorControls c(&w, "treeDataSrc");
        auto *btnAdd = widget<QPushButton>(&w, "btnAdd");
        auto *btnDel = widget<QPushButton>(&w, "btnDel");
        auto *save = widget<QPushButton>(&w, "btnDataSave");
        const auto resetState = [&] {
            QVERIFY(!btnDel->isEnabled());
            QVERIFY(!save->isEnabled());
            QVERIFY(c.txtAdoName->isReadOnly());
            QVERIFY(c.memoDbSTR->isReadOnly());
            QCOMPARE(c.txtAdoName->text(), QString());
            QCOMPARE(c.DB_TYPE->currentIndex(), -1);
            QCOMPARE(c.memoDbSTR->toPlainText(), QString());
        };
        resetState();
        QCOMPARE(childTexts(c.tree), QStringList({"dev", "odd", "prod"}));

        clickItem(c.tree, sourceNode(c.tree, "prod"));
        QVERIFY(btnDel->isEnabled());
        QVERIFY(save->isEnabled());
        QVERIFY(!c.txtAdoName->isReadOnly());
        QCOMPARE(save->text(), QString("修改保存"));
        QCOMPARE(c.memoDbSTR->toPlainText(), QString("DSN=prod;UID=sa"));
        clickItem(c.tree, c.tree->topLevelItem(0));
        resetState();

        // A rename, then a new source: the main window's list follows every save.
        clickItem(c.tree, sourceNode(c.tree, "dev"));
        typeText(c.txtAdoName, "staging");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(storedNames(), QStringList({"odd", "prod", "staging"}));
        QCOMPARE(changed.count(), 1);

        QTest::mouseClick(btnAdd, Qt::LeftButton);
        QCOMPARE(save->text(), QString("新增保存"));
        QVERIFY(save->isEnabled());
        QVERIFY(!c.txtAdoName->isReadOnly());
        QVERIFY(!c.memoDbSTR->isReadOnly());
        QTest::keyClicks(c.txtAdoName, "prod");
        typeInto(c.memoDbSTR, "DSN=again");
        QTest::mouseClick(save, Qt::LeftButton); // the name exists: refused, and the list still follows
        QCOMPARE(m_prompts.messages().last(), kFailed);
        QVERIFY(c.memoDbSTR->toPlainText().startsWith("INSERT INTO DB_SRC"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(save->text(), QString("新增保存"));
        typeText(c.txtAdoName, "new");
        typeInto(c.memoDbSTR, "DSN=new");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(m_prompts.messages().last(), kSaved);
        QCOMPARE(storedRow("new"), QVariantList({"new", "DSN=new", "SQLITE"})); // the type kept from "dev"
        QCOMPARE(save->text(), QString("保存"));
        QVERIFY(!save->isEnabled());
        QCOMPARE(changed.count(), 3);

        clickItem(c.tree, sourceNode(c.tree, "new"));
        m_prompts.messageAnswers << msgbox::IdOk;
        QTest::mouseClick(btnDel, Qt::LeftButton);
        QCOMPARE(storedNames(), QStringList({"odd", "prod", "staging"}));
        QVERIFY(!sourceNode(c.tree, "new"));

        // "设置" opens the separate editor; the list follows when it closes.
        const int before = changed.count();
        bool opened = false;
        onModal<TfrmDataSrc>([&](TfrmDataSrc *d) {
            opened = true;
            QCOMPARE(childTexts(widget<QTreeWidget>(d, "treeSrc")), QStringList({"odd", "prod", "staging"}));
            QTest::mouseClick(widget<QPushButton>(d, "Button3"), Qt::LeftButton);
        });
        QTest::mouseClick(widget<QPushButton>(&w, "Button5"), Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(changed.count(), before + 1);
    }

    void optionsOpenCallsBackOnChanges()
    {
        int calls = 0;
        onModal<TfrmOption>([](TfrmOption *w) {
            QVERIFY(widget<QGroupBox>(w, "grpDataSrc")->isVisible());
            QTest::mouseClick(widget<QPushButton>(w, "btnAdd"), Qt::LeftButton);
            QTest::keyClicks(widget<QLineEdit>(w, "txtAdoName"), "cb");
            chooseItem(widget<QComboBox>(w, "DB_TYPE"), "ACCESS");
            typeInto(widget<QPlainTextEdit>(w, "memoDbSTR"), "Driver={MDBTools};DBQ=/x.mdb");
            QTest::mouseClick(widget<QPushButton>(w, "btnDataSave"), Qt::LeftButton);
            QTest::mouseClick(widget<QPushButton>(w, "Button1"), Qt::LeftButton);
        });
        TfrmOption::open(nullptr, "数据源设置", [&calls] { ++calls; });
        QCOMPARE(calls, 1);
        QCOMPARE(TfrmOption::preselectedPage(), QString("数据源设置"));
        QCOMPARE(storedRow("cb"), QVariantList({"cb", "Driver={MDBTools};DBQ=/x.mdb", "ACCESS"}));
    }
};

int main(int argc, char **argv)
{
    testenv::setUp();
    // No session bus: passwords are kept for the run, and a user's keyring is never touched.
    qputenv("DBUS_SESSION_BUS_ADDRESS", (QStringLiteral("unix:path=") + testenv::root() + "/no-bus").toLocal8Bit());
    QApplication app(argc, argv);
    testenv::startCatalogServer();
    TestDataSrcWindows tc;
    return testenv::finish(QTest::qExec(&tc, argc, argv));
}

#include "test_datasrcwindows.moc"
