/*
 * Drives the two script windows through their named controls: TfrmSQL for CREATE TABLE scripts and
 * TfrmSQLOracle for comment scripts. It also checks how the main window opens them. Each test
 * resets the program folder in init, opens and upgrades the catalog, and seeds four models named
 * after their database types. A ScriptedPrompter records every message and prompt and hands out
 * the answers queued in textAnswers. Window output is compared with what createTablesScript or
 * commentScript return for the same rows and options, so these tests check how the controls map to
 * options.
 */
#include "testenv.h"
#include "testanchors.h"
#include "testwindow.h"

#include "app/Unit_app.h"
#include "browser/pdm_main.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "catalog/catalogreader.h"
#include "common/apppaths.h"
#include "common/htmlview.h"
#include "common/PubUtils.h"
#include "common/prompter.h"
#include "scripts/Unit_CreatTable.h"
#include "scripts/Unit_SQLORACLE.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Finds a descendant by object name; a missing control logs its name and returns null, which
// callers use directly.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}

// A file that cannot be opened reads as an empty byte array, which then fails the comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// As a mouse click on the control would: toggles a check box, then reports the click.
void click(QWidget *w, const char *name) { child<QAbstractButton>(w, name)->click(); }
} // namespace

// The script windows driven by their controls, and their openers in the main window.
class TestScriptWindows : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;

    // Runs on the connection from catalog::db(); a failed statement only logs a warning with the
    // SQL and the driver's error.
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(catalog::db());
        q.prepare(sql);
        for (const QVariant &v : binds)
            q.addBindValue(v);
        if (!q.exec())
            qWarning() << sql << q.lastError().text();
    }
    // Adds four PDM_INFO models whose PDM_ID equals their DB_TYPE, each with the tables T,
    // ORDERS_YYYY and T2. T.ID has CAN_NULL "1" and a Chinese description, and T.NAME's
    // description holds an apostrophe, so the scripts show NOT NULL and a doubled apostrophe.
    void seed()
    {
        for (const char *m : {"ORACLE", "MYSQL", "SQL SERVER", "SYBASE"})
            exec("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, LOCAL_DIR, DB_TYPE) VALUES (?, 'm.pdm', '', ?)",
                 {QString::fromLatin1(m), QString::fromLatin1(m)});
        const QString cols = "INSERT INTO TABLE_FIELDS (PDM_ID, TABLE_NAME, FIELD_ORDER, FIELD_NAME, FILED_DESC, "
                             "DATA_TYPE, CAN_NULL, IS_PKEY) VALUES (?,?,?,?,?,?,?,?)";
        for (const char *m : {"ORACLE", "MYSQL", "SQL SERVER", "SYBASE"}) {
            exec(cols, {QString::fromLatin1(m), "T", 1, "ID", QStringLiteral("编号"), "INT", "1", "1"});
            exec(cols, {QString::fromLatin1(m), "T", 2, "NAME", "name's", "VARCHAR2(9)", "0", "0"});
            exec(cols, {QString::fromLatin1(m), "ORDERS_YYYY", 1, "NO", "", "INT", "0", "0"});
            exec(cols, {QString::fromLatin1(m), "T2", 1, "K", "k", "INT", "0", "0"});
        }
    }
    // The order matters: the program folder must exist before the catalog opens, and the schema is
    // upgraded before seeding. The recorded prompts are cleared last, so the upgrade's notices do
    // not count in later message checks.
    void openCatalog()
    {
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        seed();
        m_prompts.shown.clear();
    }

private slots:
    // Each test gets a fresh ScriptedPrompter with no answers or recorded prompts, and a reset
    // program folder, so openCatalog seeds from scratch.
    void init()
    {
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
    }
    // Closes the catalog each test opened, then removes the prompter, which lives only as long as
    // this object.
    void cleanup()
    {
        catalog::closeCatalog();
        setPrompter(nullptr);
    }

    // model is the seeded PDM_ID, dialect the combo text expected once the window is shown, and
    // comments the expected state of both comment boxes.
    void preselectsTheModelsDialectOnce_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<bool>("comments");
        QTest::newRow("ORACLE") << "ORACLE" << "ORACLE" << true;
        QTest::newRow("MYSQL unchecks the comments") << "MYSQL" << "MYSQL" << false;
        QTest::newRow("SQL SERVER") << "SQL SERVER" << "MICROSOFT SQL SERVER" << true;
        QTest::newRow("SYBASE: no selection") << "SYBASE" << "" << true;
    }
    // The combo stays empty until the window is first shown; the preselection happens then, and an
    // unknown type leaves the index below zero.
    void preselectsTheModelsDialectOnce()
    {
        QFETCH(QString, model);
        QFETCH(QString, dialect);
        QFETCH(bool, comments);
        openCatalog();
        TfrmSQL w({{model, "T", "d"}});
        auto *combo = child<QComboBox>(&w, "ComboBox1");
        QCOMPARE(combo->currentText(), QString());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(combo->currentText(), dialect);
        QCOMPARE(combo->currentIndex() < 0, dialect.isEmpty());
        QCOMPARE(child<QCheckBox>(&w, "chkTblDesc")->isChecked(), comments);
        QCOMPARE(child<QCheckBox>(&w, "chkFieldDesc")->isChecked(), comments);

        // A dialect chosen by the user survives the window being shown and activated again.
        combo->setCurrentIndex(2);
        // Index 2 is the entry "MICROSOFT SQL SERVER", as the last comparison shows.
        w.hide();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::setActiveWindow(&w);
        QCOMPARE(combo->currentText(), QStringLiteral("MICROSOFT SQL SERVER"));
    }

    // The dialect rules run on each combo change and on each click. Under MYSQL a clicked comment
    // box falls back to unchecked, and switching back to ORACLE does not recheck the boxes. Under
    // SQL Server a click on the storage box is undone, while the column comment box keeps its
    // state.
    void dialectRulesRunOnEveryChangeAndClick()
    {
        openCatalog();
        TfrmSQL w({{"ORACLE", "T", "d"}});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *combo = child<QComboBox>(&w, "ComboBox1");
        auto *tbl = child<QCheckBox>(&w, "chkTblDesc");
        auto *fld = child<QCheckBox>(&w, "chkFieldDesc");
        auto *ora = child<QCheckBox>(&w, "chkOracle");
        click(&w, "chkOracle");
        QVERIFY(ora->isChecked());
        combo->setCurrentText("MYSQL");
        QVERIFY(!tbl->isChecked() && !fld->isChecked() && !ora->isChecked());
        click(&w, "chkTblDesc");
        QVERIFY(!tbl->isChecked());
        combo->setCurrentText("ORACLE");
        QVERIFY(!tbl->isChecked() && !fld->isChecked());
        click(&w, "chkFieldDesc");
        QVERIFY(fld->isChecked());
        combo->setCurrentText("MICROSOFT SQL SERVER");
        QVERIFY(fld->isChecked());
        click(&w, "chkOracle");
        QVERIFY(!ora->isChecked());

        // MYSQL scripts hold no comments, whatever was checked before.
        combo->setCurrentText("ORACLE");
        click(&w, "chkTblDesc");
        combo->setCurrentText("MYSQL");
        click(&w, "Button4");
        const QString text = child<QPlainTextEdit>(&w, "memo_SQL")->toPlainText();
        // The drop box was never checked, so the script starts with the CREATE TABLE head.
        QVERIFY(text.startsWith("CREATE TABLE T  ("));
        QVERIFY(!text.contains("COMMENT"));

        // Unlimited empties the number only when it becomes checked (the
        // storage fields take input while the storage clause is on).
        combo->setCurrentText("ORACLE");
        // Unlimited starts checked: the first click unchecks it so the number takes input, and the
        // second checks it again and empties the "9".
        click(&w, "chkOracle");
        auto *max = child<QLineEdit>(&w, "maxextents");
        click(&w, "Unlimited");
        max->setText("9");
        QCOMPARE(max->text(), QStringLiteral("9"));
        click(&w, "Unlimited");
        QCOMPARE(max->text(), QString());
    }

    // The storage fields follow "Oracle存储空间设置"; the maximum extents also
    // "Unlimited". Both windows show SQL in a fixed-width font.
    void storageFieldsFollowTheirOptionAndScriptsUseFixedWidth()
    {
        // The storage fields stay disabled until the storage box is checked, and maxextents also
        // stays disabled while Unlimited is checked. Switching to MYSQL unchecks storage and
        // disables the fields again.
        openCatalog();
        TfrmSQL w({{"ORACLE", "T", "d"}});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *tablespace = child<QLineEdit>(&w, "tablespace");
        auto *max = child<QLineEdit>(&w, "maxextents");
        auto *unlimited = child<QCheckBox>(&w, "Unlimited");
        QVERIFY(!tablespace->isEnabled() && !max->isEnabled() && !unlimited->isEnabled());
        click(&w, "chkOracle");
        QVERIFY(tablespace->isEnabled() && unlimited->isEnabled());
        QVERIFY(!max->isEnabled()); // unlimited is checked
        click(&w, "Unlimited");
        QVERIFY(max->isEnabled());
        child<QComboBox>(&w, "ComboBox1")->setCurrentText("MYSQL"); // unchecks the storage clause
        QVERIFY(!tablespace->isEnabled() && !max->isEnabled());

        // QFontInfo describes the font actually matched, not the one asked for; on failure its
        // family is printed.
        const QFontInfo script(child<QPlainTextEdit>(&w, "memo_SQL")->font());
        QVERIFY2(script.fixedPitch(), qPrintable(script.family()));
        // The comment window takes a mode, a function returning its rows, and a model file name;
        // an empty row list is enough for the font check.
        TfrmSQLOracle comments(ColumnComments, [] { return QList<TableSQL>(); }, "sales.pdm");
        QVERIFY(QFontInfo(child<QPlainTextEdit>(&comments, "memo_SQL")->font()).fixedPitch());
    }

    // With drop and storage on and an empty tablespace, Button4 only shows a message, leaves the
    // script untouched and moves the focus to the tablespace field.
    void generatesWhatTheCoreGivesForTheControls()
    {
        openCatalog();
        TfrmSQL w({{"ORACLE", "T", "d'x"}, {"ORACLE", "ORDERS_YYYY", ""}});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *memo = child<QPlainTextEdit>(&w, "memo_SQL");
        click(&w, "chkDrop");
        click(&w, "chkOracle");
        memo->setPlainText("old");
        click(&w, "Button4");
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("请您输入Tablespace!")});
        QCOMPARE(memo->toPlainText(), QStringLiteral("old"));
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(&w, "tablespace"));

        // With the unit set to Bytes, the default initial size is written bare as "initial 64", as
        // the expected script checks below.
        child<QLineEdit>(&w, "tablespace")->setText("USERS");
        child<QComboBox>(&w, "initialCombo")->setCurrentText("Bytes");
        // The single queued answer goes to ORDERS_YYYY's prompt; the prompt is checked by kind,
        // title, text and initial value.
        m_prompts.textAnswers = {"ORDERS_2009"};
        click(&w, "Button4");
        QCOMPARE(m_prompts.shown.last().kind, PromptRequest::InputText);
        QCOMPARE(m_prompts.shown.last().title, QStringLiteral("表名设置"));
        QCOMPARE(m_prompts.shown.last().text, QStringLiteral("设置您的表名年月"));
        QCOMPARE(m_prompts.shown.last().initial, QStringLiteral("ORDERS_YYYY"));

        // Fields not set here keep their defaults, matching the window's untouched controls.
        CreateTableOptions o;
        o.dialect = "ORACLE";
        o.drop = true;
        o.storage = true;
        o.tablespace = "USERS";
        o.initialUnit = "Bytes";
        const QStringList expected = createTablesScript(catalog::CatalogReader(catalog::db()), {{"ORACLE", "T", "d'x"}, {"ORACLE", "ORDERS_YYYY", ""}},
                                                        o, [](const QString &) { return QStringLiteral("ORDERS_2009"); });
        // The memo holds the script lines joined by LF.
        QCOMPARE(memo->toPlainText(), expected.join('\n'));
        QVERIFY(expected.contains("    initial 64"));
        QVERIFY(expected.contains("COMMENT ON TABLE T IS 'd''x';"));
        QVERIFY(expected.contains("CREATE TABLE ORDERS_2009  ("));

        // Cancelling the name prompt keeps the name.
        m_prompts.textAnswers.clear();
        // With no answer queued the prompt counts as cancelled, and the table keeps its name.
        click(&w, "Button4");
        QVERIFY(memo->toPlainText().contains("CREATE TABLE ORDERS_YYYY  ("));
    }

    void keysClipboardAndSave_data()
    {
        QTest::addColumn<bool>("comments"); // false: TfrmSQL, true: TfrmSQLOracle
        QTest::newRow("create table window") << false;
        QTest::newRow("comment window") << true;
    }
    // Both windows share memo_SQL, Button3 for saving and Button4 for generating; only the copy
    // button's name differs.
    void keysClipboardAndSave()
    {
        QFETCH(bool, comments);
        openCatalog();
        std::unique_ptr<QDialog> w;
        const char *copyButton = comments ? "Button5" : "Button1";
        if (comments)
            w.reset(new TfrmSQLOracle(TableComments, [] { return QList<TableSQL>{{"ORACLE", "T", "d"}}; }, "m.pdm"));
        else
            w.reset(new TfrmSQL({{"ORACLE", "T", "d"}}));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *memo = child<QPlainTextEdit>(w.get(), "memo_SQL");

        // Saving before any script exists shows a single message and no save prompt.
        click(w.get(), "Button3");
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("没有生成SQL脚本!")});
        QCOMPARE(m_prompts.shown.size(), 1);

        click(w.get(), "Button4");
        const QString text = memo->toPlainText();
        QVERIFY(text.startsWith(comments ? "COMMENT ON TABLE T IS 'd';" : "CREATE TABLE T  ("));
        memo->moveCursor(QTextCursor::Start);
        // Ctrl+A in the memo selects the whole script, from position 0 to its length.
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(memo->textCursor().selectionStart(), 0);
        QCOMPARE(memo->textCursor().selectionEnd(), text.size());

        memo->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText("before");
        // The copy button puts the whole script on the clipboard and leaves all of it selected.
        click(w.get(), copyButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QCOMPARE(memo->textCursor().selectionEnd() - memo->textCursor().selectionStart(), text.size());

        const QString path = testenv::root() + "/saved.sql";
        QFile::remove(path);
        m_prompts.textAnswers = {path};
        // The save prompt proposes the only table's code plus ".SQL". The file gets each line
        // followed by an LF, that is, the text plus one final LF.
        click(w.get(), "Button3");
        QCOMPARE(m_prompts.shown.last().kind, PromptRequest::SaveFile);
        QCOMPARE(m_prompts.shown.last().initial, QStringLiteral("T.SQL"));
        // The bytes of the core writer the command line's --out uses too.
        QCOMPARE(readAll(path), (text + "\n").toUtf8());
        QCOMPARE(readAll(path), textFileText(text.split('\n')).toUtf8());

        // UTF-8 with LF line ends for what was typed into the script.
        memo->setPlainText(QStringLiteral("-- 订单\r\nx"));
        m_prompts.textAnswers = {path};
        click(w.get(), "Button3");
        // The typed CRLF is saved as a single LF and the Chinese text as its UTF-8 bytes, again
        // with a final LF.
        QCOMPARE(readAll(path), QByteArray("-- \xe8\xae\xa2\xe5\x8d\x95\nx\n"));

        // Escape from any control closes the window.
        QTest::keyClick(comments ? static_cast<QWidget *>(memo) : child<QWidget>(w.get(), "tablespace"), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // The row function runs at each Button4 click. With two rows the save prompt proposes the
    // model file's base name ("sales.SQL"), with one row that table's code ("T2.SQL"). An empty
    // list gives an empty script, and Button2 closes the window.
    void commentWindowReadsTheRowsAtEachGeneration()
    {
        openCatalog();
        QList<TableSQL> rows = {{"ORACLE", "T", "a"}, {"ORACLE", "T2", "b"}};
        // The lambda captures rows by reference, which lets the later assignments reach the
        // window.
        TfrmSQLOracle w(ColumnComments, [&rows] { return rows; }, "sales.pdm");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *memo = child<QPlainTextEdit>(&w, "memo_SQL");
        click(&w, "Button4");
        QCOMPARE(memo->toPlainText(), commentScript(catalog::CatalogReader(catalog::db()), rows, ColumnComments, {}).join('\n'));
        QVERIFY(memo->toPlainText().contains("COMMENT ON COLUMN T.NAME IS 'name''s';"));

        m_prompts.textAnswers = {};
        click(&w, "Button3");
        QCOMPARE(m_prompts.shown.last().initial, QStringLiteral("sales.SQL"));

        rows = {{"ORACLE", "T2", "b"}};
        click(&w, "Button4");
        QCOMPARE(memo->toPlainText(), QStringLiteral("--表T2 b 字段说明\nCOMMENT ON COLUMN T2.K IS 'k';\n"));
        click(&w, "Button3");
        QCOMPARE(m_prompts.shown.last().initial, QStringLiteral("T2.SQL"));

        rows.clear();
        click(&w, "Button4");
        QCOMPARE(memo->toPlainText(), QString());
        click(&w, "Button2");
        QVERIFY(!w.isVisible());
    }

    // The test waits up to 10 seconds for the main window's activation to finish and for any modal
    // window to close, and only then seeds the catalog. N2 opens the create window, N11 the table
    // comment window and N12 the column comment window, each over the rows selected in
    // RzListView_PdmDtl.
    void mainWindowOpensTheScriptWindows()
    {
        QVERIFY(startup::prepareProgramFolder());
        std::unique_ptr<Tfrmmain> w(new Tfrmmain);
        w->show();
        QVERIFY(QTest::qWaitFor([&w] { return w->activationDone() && !QApplication::activeModalWidget(); }, 10000));
        seed();
        m_prompts.shown.clear();

        // With nothing selected, N2 only shows a message.
        action(w.get(), "N2")->trigger();
        QCOMPARE(m_prompts.messages(), QStringList{QStringLiteral("请您选择表！")});

        // The Oracle model's tables listed by a click on its node; two of them selected.
        exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'P')");
        exec("UPDATE PDM_INFO SET PROJECT_ID = 1 WHERE PDM_ID = 'ORACLE'");
        // These TABLE_INFO descriptions reach the scripts as the table descriptions.
        for (const auto &[name, desc] : {std::pair{"T2", "second"}, {"T", "first"}, {"ORDERS_YYYY", "o"}})
            exec("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES ('ORACLE', ?, ?)",
                 {QString::fromLatin1(name), QString::fromLatin1(desc)});
        reloadProjectTree(w.get());
        auto *list = widget<QTreeWidget>(w.get(), "RzListView_PdmDtl");
        clickItem(widget<QTreeWidget>(w.get(), "Rtreegrps"), treeNode(widget<QTreeWidget>(w.get(), "Rtreegrps"), "ORACLE"));
        QCOMPARE(list->topLevelItemCount(), 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(rowWithText(list, "T")).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualItemRect(rowWithText(list, "T2")).center());
        QCOMPARE(list->selectedItems().size(), 2);
        // Generates in the modal window that opens next and returns its script.
        const auto scriptOfModal = [](QString *script, QString *dialect = nullptr) {
            // singleShot(0) queues the work for the event loop the modal window runs, so it must
            // be armed before trigger, which returns only after the window closes.
            QTimer::singleShot(0, [script, dialect] {
                QWidget *modal = QApplication::activeModalWidget();
                // Without a modal window the lambda only warns, and the outputs keep their earlier
                // values.
                if (!modal) {
                    qWarning("no modal window");
                    return;
                }
                click(modal, "Button4");
                *script = child<QPlainTextEdit>(modal, "memo_SQL")->toPlainText();
                if (dialect)
                    *dialect = child<QComboBox>(modal, "ComboBox1")->currentText();
                modal->close();
            });
        };
        QString script, dialect;
        scriptOfModal(&script, &dialect);
        action(w.get(), "N2")->trigger();
        QCOMPARE(dialect, QStringLiteral("ORACLE"));
        CreateTableOptions o;
        o.dialect = "ORACLE";
        // The expected script uses default options apart from the ORACLE dialect, with the rows T
        // then T2 and their descriptions.
        QCOMPARE(script, createTablesScript(catalog::CatalogReader(catalog::db()), {{"ORACLE", "T", "first"}, {"ORACLE", "T2", "second"}}, o, {})
                             .join('\n'));

        scriptOfModal(&script);
        action(w.get(), "N11")->trigger();
        QCOMPARE(script, QStringLiteral("COMMENT ON TABLE T IS 'first';\n\nCOMMENT ON TABLE T2 IS 'second';\n"));
        scriptOfModal(&script);
        action(w.get(), "N12")->trigger();
        QVERIFY2(script.startsWith(QStringLiteral("--表T first 字段说明\nCOMMENT ON COLUMN T.ID IS '编号';")),
                 qPrintable(script));

        // A table page's link: one table, whose own description becomes its comment.
        exec("INSERT INTO TABLE_INFO (PDM_ID, TABLE_NAME, TABLE_DESC) VALUES ('SQL SERVER', 'T2', ?)",
             {QStringLiteral("订单明细")});
        scriptOfModal(&script, &dialect);
        // The link names a command, a model and a table. The window opens for T2 of the SQL SERVER
        // model alone, with the description from that model's own TABLE_INFO row, not the ORACLE
        // model's "second".
        auto *page = widget<HtmlView>(w.get(), "WebBrowser_pdm");
        anchors::showLinks(page, apppaths::workDir(), {"#command=create_table&PDMID=SQL SERVER&TABLE_NAME=T2"});
        QVERIFY(anchors::click(page, "#command=create_table&PDMID=SQL SERVER&TABLE_NAME=T2"));
        // The stored type "SQL SERVER" is preselected as MICROSOFT SQL SERVER.
        QCOMPARE(dialect, QStringLiteral("MICROSOFT SQL SERVER"));
        QVERIFY2(script.contains(QStringLiteral("'订单明细',\n'user', @CmtT2, 'table', 'T2'")), qPrintable(script));
        QVERIFY(!script.contains("tabledesc"));
        // The window closed by the timer leaves no modal window behind.
        QVERIFY(!QApplication::activeModalWidget());
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestScriptWindows)
#include "test_scriptwindows.moc"
