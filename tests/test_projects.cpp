/*
 * Tests the project catalog operations (id allocation, trimming, update, and cascading delete),
 * the project dialog in its 'A', 'M' and 'D' modes, the project menu entries reached from the main
 * window's tree, and the table locate dialog. Before every test, init() installs a fresh
 * ScriptedPrompter, rebuilds the program folder, opens the catalog and upgrades its schema, so
 * each test starts from empty catalog tables; cleanup() closes the catalog and uninstalls the
 * prompter. Prompts never appear on screen: the prompter records each message in order and returns
 * the answers a test scripts in messageAnswers, and the tests compare those records with the
 * constant texts below.
 */
#include "testenv.h"

#include "catalog/catalogstore.h"
#include "testmodal.h"
#include "testwindow.h"

#include "app/Unit_app.h"
#include "browser/Unit_TableFind.h"
#include "browser/Unit_grp.h"
#include "browser/projects.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {
// Statements on the shared catalog connection.
bool exec(const QString &sql, const QVariantList &binds = {}) { return testenv::execSql(catalog::db(), sql, binds); }

// The prompt texts the tests expect; messages() is compared against these exactly, so any change
// to the wording in the dialogs must be repeated here.
const QString kNameMissing = QStringLiteral("请您输入项目名称!");
const QString kChooseProject = QStringLiteral("请您选择项目目录!");
const QString kConfirmDelete = QStringLiteral("确认要删除该项目目录吗?");
// The five tables that hold a model's rows keyed by PDM_ID; the delete tests check every one of
// them for leftover rows.
const QStringList kModelTables = {"TABLE_FIELDS", "TABLE_INFO", "PDM_PDIAGRAMS_TABLE", "PDM_PHYSICALDIAGRAMS", "PDM_INFO"};


// Reads the single value the query returns as an int; all callers pass a COUNT(*) query.
int count(const QString &sql, const QVariantList &binds = {}) { return queryScalar(catalog::db(), sql, binds).toInt(); }

// A project with one model that has a row in each of the model tables.
bool addProjectWithModel(int projectId, const QString &modelId)
{
    // The && chain stops at the first failing insert and returns false. The project is named "P" +
    // modelId, so "M3" gives "PM3", the name the delete prompt shows. The model gets 2 TABLE_INFO
    // rows, 3 TABLE_FIELDS rows, 1 diagram and 1 diagram-table row, which are the counts the
    // delete tests compare against.
    return exec("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME) VALUES (?,?)", {projectId, "P" + modelId})
        && exec("INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PROJECT_ID) VALUES (?,?,?)", {modelId, modelId + ".pdm", projectId})
        && exec("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME) VALUES (?,'T1'),(?,'T2')", {modelId, modelId})
        && exec("INSERT INTO TABLE_FIELDS (PDM_ID,TABLE_NAME,FIELD_NAME) VALUES (?,'T1','C1'),(?,'T1','C2'),(?,'T2','C1')",
                {modelId, modelId, modelId})
        && exec("INSERT INTO PDM_PHYSICALDIAGRAMS (PDM_ID,PDIAGRAM_ID,PDIAGRAMR_NAME) VALUES (?,'D1','d')", {modelId})
        && exec("INSERT INTO PDM_PDIAGRAMS_TABLE (PDM_ID,PDIAGRAM_ID,TABLE_NAME) VALUES (?,'D1','T1')", {modelId});
}

// The table name is concatenated because placeholders bind values, not identifiers; callers pass
// only the names from kModelTables.
int modelRows(const QString &table, const QString &modelId)
{
    return count("SELECT COUNT(*) FROM " + table + " WHERE PDM_ID=?", {modelId});
}


// Puts text into an edit as an input method commits it: typed keys carry
// Latin-1 only, and names and memos are often Chinese.
void commitText(QWidget *edit, const QString &text)
{
    // An input-method commit inserts arbitrary Unicode text, which typed key clicks cannot do;
    // sendEvent delivers the event synchronously, so the text is in the edit when the call
    // returns.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

// Selects the whole text of the focused edit, as Ctrl+A does.
void selectAll(QWidget *edit) { QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); }

// Returns column 0 of each selected top-level row in row order; an empty list means nothing is
// selected.
QStringList selectedRows(const QTreeWidget &list)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->isSelected())
            out << list.topLevelItem(i)->text(0);
    return out;
}

} // namespace

// Each slot relies on init() having given it an empty, upgraded catalog and an empty prompt
// record.
class TestProjects : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;

private slots:
    void init()
    {
        // The prompter is replaced before it is installed, so answers and records left by the
        // previous test cannot leak into this one.
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        // Prompts shown while preparing the folder or upgrading the schema are dropped, so each
        // test sees only its own messages.
        m_prompts.shown.clear();
    }
    void cleanup()
    {
        // The catalog is closed and the prompter uninstalled, so nothing still points at m_prompts
        // after the test.
        catalog::closeCatalog();
        setPrompter(nullptr);
    }

    // ---- catalog operations

    void newIdsFollowTheLargest()
    {
        // Every failure's words are kept, so that none goes unnoticed.
        QString error;
        // Each helper appends the call's error text to a single string and returns an empty id or
        // false on failure, so one final compare reports every failure.
        const auto added = [&error](const QString &name) {
            const Result<QString> id = insertProject(catalog::db(), name, "");
            error += id.error();
            return id.value_or(QString());
        };
        const auto deleted = [&error](const QString &id) {
            const Result<void> done = deleteProject(catalog::db(), id);
            error += done.error();
            return done.has_value();
        };
        // The new id is the largest id plus one: 1, then 2; with 7 inserted by hand the next is 8;
        // deleting 8 leaves 7 as the largest, so 8 is given again; deleting 1 does not change the
        // largest, so the next is 9.
        QCOMPARE(added("first"), QString("1"));
        QCOMPARE(added("second"), QString("2"));
        QVERIFY(exec("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME) VALUES (7,'seven')"));
        QCOMPARE(added("eighth"), QString("8"));
        QVERIFY(deleted("8"));
        QCOMPARE(added("again"), QString("8"));
        QVERIFY(deleted("1"));
        QCOMPARE(added("after a gap"), QString("9"));
        QCOMPARE(error, QString());
        QCOMPARE(loadProject(catalog::db(), "8").name, QString("again"));
    }

    void insertStoresTrimmedTextsAndNullForBlanks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QVariant>("storedName");
        QTest::addColumn<QVariant>("storedMemo");
        // A null QVariant of type QString stands for a stored SQL NULL.
        const QVariant null(QMetaType::fromType<QString>());
        QTest::newRow("plain") << "销售系统" << "第一期" << QVariant("销售系统") << QVariant("第一期");
        QTest::newRow("quotes stay as typed") << "O'Brien's \"db\"" << "it's" << QVariant("O'Brien's \"db\"") << QVariant("it's");
        QTest::newRow("blank memo is NULL") << "x" << "" << QVariant("x") << null;
        // A name of blanks trims to empty and is stored as NULL, while the memo loses only its
        // surrounding blanks.
        QTest::newRow("blank name is NULL") << "   " << " memo " << null << QVariant("memo");
        QTest::newRow("surrounding blanks go") << "  name\t" << "a\nb\n" << QVariant("name") << QVariant("a\nb");
    }
    void insertStoresTrimmedTextsAndNullForBlanks()
    {
        QFETCH(QString, name);
        QFETCH(QString, memo);
        QFETCH(QVariant, storedName);
        QFETCH(QVariant, storedMemo);
        const Result<QString> inserted = insertProject(catalog::db(), name, memo);
        QCOMPARE(inserted.error(), QString());
        const QString id = inserted.value_or(QString());
        QSqlQuery q(catalog::db());
        // The id can be concatenated into the query because it comes from insertProject, which in
        // this test yields a number.
        QVERIFY(q.exec("SELECT PROJECT_NAME, PROJECT_MEMO FROM PROJECT_INFO WHERE PROJECT_ID=" + id));
        QVERIFY(q.next());
        // Null-ness is compared first because toString() gives "" both for NULL and for an empty
        // string.
        QCOMPARE(q.value(0).isNull(), storedName.isNull());
        QCOMPARE(q.value(1).isNull(), storedMemo.isNull());
        QCOMPARE(q.value(0).toString(), storedName.toString());
        QCOMPARE(q.value(1).toString(), storedMemo.toString());
    }

    void updateKeepsTheId()
    {
        QVERIFY(addProjectWithModel(3, "M3"));
        // Only the name and memo change: the project keeps id 3, its model still points at it, and
        // no second row appears. Loading an id that does not exist gives an empty id.
        QVERIFY(updateProject(catalog::db(), "3", "Renamed 'x'", "new memo"));
        const ProjectRow row = loadProject(catalog::db(), "3");
        QCOMPARE(row.id, QString("3"));
        QCOMPARE(row.name, QString("Renamed 'x'"));
        QCOMPARE(row.memo, QString("new memo"));
        QCOMPARE(count("SELECT COUNT(*) FROM PDM_INFO WHERE PROJECT_ID=3"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO"), 1);
        QCOMPARE(loadProject(catalog::db(), "4").id, QString());
    }

    void deleteRemovesOnlyTheProjectsModels()
    {
        QVERIFY(addProjectWithModel(1, "MA"));
        // MB is a second model of project 1 that has only PDM_INFO and diagram rows.
        QVERIFY(exec("INSERT INTO PDM_INFO (PDM_ID,PDM_FILE,PROJECT_ID) VALUES ('MB','b.pdm',1)"));
        QVERIFY(exec("INSERT INTO PDM_PHYSICALDIAGRAMS (PDM_ID,PDIAGRAM_ID,PDIAGRAMR_NAME) VALUES ('MB','D9','d')"));
        QVERIFY(addProjectWithModel(2, "MC"));
        // Rows of a model id no project holds belong to nobody and stay.
        QVERIFY(exec("INSERT INTO TABLE_INFO (PDM_ID,TABLE_NAME) VALUES ('LOOSE','T1')"));

        const Result<void> deleted = deleteProject(catalog::db(), "1");
        QVERIFY2(deleted, qPrintable(deleted.error()));
        // Neither of project 1's models may keep a row in any of the five tables, while project
        // 2's model and the unowned rows stay.
        for (const QString &table : kModelTables) {
            QCOMPARE(modelRows(table, "MA"), 0);
            QCOMPARE(modelRows(table, "MB"), 0);
        }
        QCOMPARE(modelRows("TABLE_FIELDS", "MC"), 3);
        QCOMPARE(modelRows("TABLE_INFO", "MC"), 2);
        QCOMPARE(modelRows("PDM_PDIAGRAMS_TABLE", "MC"), 1);
        QCOMPARE(modelRows("PDM_PHYSICALDIAGRAMS", "MC"), 1);
        QCOMPARE(modelRows("PDM_INFO", "MC"), 1);
        QCOMPARE(modelRows("TABLE_INFO", "LOOSE"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO WHERE PROJECT_ID=1"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO WHERE PROJECT_ID=2"), 1);
    }

    void failedDeleteChangesNothing()
    {
        QVERIFY(addProjectWithModel(1, "MA"));
        // The diagram step fails: the columns and tables removed before it come back.
        QVERIFY(exec("DROP TABLE PDM_PHYSICALDIAGRAMS"));
        const Result<void> deleted = deleteProject(catalog::db(), "1");
        const QString error = deleted.error();
        QVERIFY(!deleted);
        QVERIFY2(error.contains("PDM_PHYSICALDIAGRAMS"), qPrintable(error));
        QCOMPARE(modelRows("TABLE_FIELDS", "MA"), 3);
        QCOMPARE(modelRows("TABLE_INFO", "MA"), 2);
        QCOMPARE(modelRows("PDM_PDIAGRAMS_TABLE", "MA"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO"), 1);
        // The connection is usable afterwards (no transaction left open).
        QCOMPARE(insertProject(catalog::db(), "next", "").value_or(QString()), QString("2"));
    }

    // ---- the project dialog

    void blankNameKeepsTheDialogOpen()
    {
        // Opened with mode 'A' and empty texts; on OK with a name, this mode inserts a new
        // project.
        TfrmProject dlg('A', QString(), QString(), QString());
        dlg.show();
        // OK with a blank name shows only kNameMissing and leaves the dialog open without touching
        // the catalog.
        QTest::mouseClick(dlg.findChild<QPushButton *>("Cmd_OK"), Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{kNameMissing});
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.catalogChanged());
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO"), 0);
    }

    void okAddsTheProject()
    {
        // With id 4 already present, the dialog's new project must get id 5, the same
        // largest-plus-one rule as insertProject.
        QVERIFY(exec("INSERT INTO PROJECT_INFO (PROJECT_ID,PROJECT_NAME) VALUES (4,'old')"));
        TfrmProject dlg('A', QString(), QString(), QString());
        dlg.show();
        // Typed keys are Latin-1 only; the Chinese name is put in as an input method would.
        commitText(dlg.findChild<QLineEdit *>("editProjectName"), "新项目");
        QTest::keyClicks(dlg.findChild<QPlainTextEdit *>("editProjectMemo"), "memo");
        QTest::mouseClick(dlg.findChild<QPushButton *>("Cmd_OK"), Qt::LeftButton);
        QCOMPARE(m_prompts.messages(), QStringList{});
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(dlg.catalogChanged());
        QCOMPARE(dlg.projectId(), QString("5"));
        const ProjectRow row = loadProject(catalog::db(), "5");
        QCOMPARE(row.name, QString("新项目"));
        QCOMPARE(row.memo, QString("memo"));
    }

    // Enter in the name presses the default button; in the remark it is a line break.
    void enterInTheNamePressesOk()
    {
        TfrmProject dlg('A', QString(), QString(), QString());
        dlg.show();
        auto *memo = dlg.findChild<QPlainTextEdit *>("editProjectMemo");
        // In the memo, Return inserts a line break and does not close the dialog.
        QTest::keyClicks(memo, "a");
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, "b");
        QVERIFY(dlg.isVisible());
        QCOMPARE(memo->toPlainText(), QString("a\nb"));
        auto *name = dlg.findChild<QLineEdit *>("editProjectName");
        QTest::keyClicks(name, "entered");
        // In the name edit, Return presses the default OK button, which saves the project and
        // accepts the dialog.
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(loadProject(catalog::db(), dlg.projectId()).name, QString("entered"));
    }

    void escapeAndCancelChangeNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape in the name") << true;
        QTest::newRow("取消") << false;
    }
    void escapeAndCancelChangeNothing()
    {
        QFETCH(bool, escape);
        TfrmProject dlg('A', QString(), QString(), QString());
        dlg.show();
        auto *name = dlg.findChild<QLineEdit *>("editProjectName");
        QTest::keyClicks(name, "abc");
        // Both paths reject the dialog and write nothing to the catalog.
        if (escape)
            QTest::keyClick(name, Qt::Key_Escape);
        else
            QTest::mouseClick(dlg.findChild<QPushButton *>("Cmd_CANCEL"), Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.catalogChanged());
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO"), 0);
    }

    void editsAreLimited()
    {
        TfrmProject dlg('A', QString(), QString(), QString());
        dlg.show();
        auto *name = dlg.findChild<QLineEdit *>("editProjectName");
        // Of 205 typed characters only 200 are kept; the memo keeps 2000 of the 2100 committed
        // characters.
        QTest::keyClicks(name, QString(205, QLatin1Char('n')));
        QCOMPARE(name->text().size(), 200);
        auto *memo = dlg.findChild<QPlainTextEdit *>("editProjectMemo");
        commitText(memo, QString(2100, QChar(0x5B57)));
        QCOMPARE(memo->toPlainText().size(), 2000);
    }

    void modifyShowsAndSavesTheProject()
    {
        QVERIFY(addProjectWithModel(3, "M3"));
        QVERIFY(updateProject(catalog::db(), "3", "旧名", "旧备注"));
        QString shownName, shownMemo;
        // The callback is registered before run is called, because the edits and the OK click must
        // happen while run is showing the dialog.
        onModal<TfrmProject>([&](TfrmProject *dlg) {
            auto *name = dlg->findChild<QLineEdit *>("editProjectName");
            shownName = name->text();
            shownMemo = dlg->findChild<QPlainTextEdit *>("editProjectMemo")->toPlainText();
            // The old name is selected first so the commit replaces it rather than appending to
            // it.
            selectAll(name);
            commitText(name, "新名");
            QTest::mouseClick(dlg->findChild<QPushButton *>("Cmd_OK"), Qt::LeftButton);
        });
        QVERIFY(TfrmProject::run(nullptr, 'M', "3"));
        QCOMPARE(shownName, QString("旧名"));
        QCOMPARE(shownMemo, QString("旧备注"));
        const ProjectRow row = loadProject(catalog::db(), "3");
        QCOMPARE(row.name, QString("新名"));
        // The memo was not edited, so its old text is saved unchanged; the model row stays.
        QCOMPARE(row.memo, QString("旧备注"));
        QCOMPARE(modelRows("PDM_INFO", "M3"), 1);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("OK deletes") << int(msgbox::IdOk) << true;
        QTest::newRow("Cancel keeps") << int(msgbox::IdCancel) << false;
    }
    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        QVERIFY(addProjectWithModel(3, "M3"));
        // The scripted answer replies to the confirmation prompt; OK deletes and Cancel keeps
        // everything.
        m_prompts.messageAnswers = {answer};
        QCOMPARE(TfrmProject::run(nullptr, 'D', "3"), deleted);
        // The confirmation is the fixed question, a line break, then the project's name, here
        // "PM3".
        QCOMPARE(m_prompts.messages(), QStringList{kConfirmDelete + "\nPM3"});
        QCOMPARE(m_prompts.shown.first().flags & msgbox::OkCancel, unsigned(msgbox::OkCancel));
        // The mask keeps only the icon bits of the flags, which must be the information icon.
        QCOMPARE(m_prompts.shown.first().flags & 0xF0u, unsigned(msgbox::IconInformation));
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO"), deleted ? 0 : 1);
        QCOMPARE(modelRows("TABLE_FIELDS", "M3"), deleted ? 0 : 3);
    }

    // The same dialog reached as a user reaches it: the project's node clicked
    // in the main window's tree, then its menu entry.
    void projectMenuEntriesEditAndDelete()
    {
        QVERIFY(addProjectWithModel(3, "M3"));
        QVERIFY(updateProject(catalog::db(), "3", "旧名", "旧备注"));
        catalog::closeCatalog();
        auto w = openMainWindow();
        MainControls ui(w.get());
        // Prompts from opening the main window are dropped before the project menu actions are
        // triggered.
        m_prompts.shown.clear();
        // Clicking the project's node makes it the project that np_mod and np_del act on.
        clickItem(ui.Rtreegrps, treeNode(ui.Rtreegrps, "3"));
        QString shownName;
        onModal<TfrmProject>([&](TfrmProject *dlg) {
            auto *name = dlg->findChild<QLineEdit *>("editProjectName");
            shownName = name->text();
            selectAll(name);
            commitText(name, "新名");
            QTest::mouseClick(dlg->findChild<QPushButton *>("Cmd_OK"), Qt::LeftButton);
        });
        action(w.get(), "np_mod")->trigger();
        QCOMPARE(shownName, QString("旧名"));
        QCOMPARE(loadProject(catalog::db(), "3").name, QString("新名"));
        // After the change, the tree node shows the new name, and the confirmation prompt later
        // uses it too.
        QCOMPARE(treeNode(ui.Rtreegrps, "3")->text(0), QString("新名"));

        m_prompts.messageAnswers = {msgbox::IdOk};
        action(w.get(), "np_del")->trigger();
        QCOMPARE(m_prompts.messages(), QStringList{kConfirmDelete + QStringLiteral("\n新名")});
        QCOMPARE(count("SELECT COUNT(*) FROM PROJECT_INFO"), 0);
        QCOMPARE(modelRows("TABLE_FIELDS", "M3"), 0);
        // Deleting the project also removes its node from the tree.
        QCOMPARE(ui.Rtreegrps->topLevelItemCount(), 0);
    }

    void modifyOrDeleteNeedAProject_data()
    {
        QTest::addColumn<QChar>("mode");
        QTest::newRow("modify") << QChar('M');
        QTest::newRow("delete") << QChar('D');
    }
    void modifyOrDeleteNeedAProject()
    {
        QFETCH(QChar, mode);
        // With no project id, modify and delete show kChooseProject and return false before
        // opening any dialog.
        QVERIFY(!TfrmProject::run(nullptr, mode, QString()));
        QCOMPARE(m_prompts.messages(), QStringList{kChooseProject});
    }

    // ---- the locate dialog

    void arrowsMoveTheSelection_data()
    {
        QTest::addColumn<int>("selected"); // -1: nothing selected
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");
        // With nothing selected, Down selects the second row and Up the first; with a selection,
        // the arrows move it by one row and stop at either end.
        QTest::newRow("Down without selection takes the second row") << -1 << int(Qt::Key_Down) << QStringList{"B"};
        QTest::newRow("Up without selection stays on the first") << -1 << int(Qt::Key_Up) << QStringList{"A"};
        QTest::newRow("Down") << 0 << int(Qt::Key_Down) << QStringList{"B"};
        QTest::newRow("Up") << 2 << int(Qt::Key_Up) << QStringList{"B"};
        QTest::newRow("Up at the first row stays") << 0 << int(Qt::Key_Up) << QStringList{"A"};
        QTest::newRow("Down at the last row stays") << 2 << int(Qt::Key_Down) << QStringList{"C"};
    }
    void arrowsMoveTheSelection()
    {
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(QStringList, expected);
        QTreeWidget list;
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (const char *name : {"A", "B", "C"})
            list.addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
        if (selected >= 0)
            list.topLevelItem(selected)->setSelected(true);
        // The dialog works on the list it is given: keys in its tableName edit change that list's
        // selection directly.
        TfrmTableFind dlg(&list);
        dlg.show();
        QTest::keyClick(dlg.findChild<QLineEdit *>("tableName"), Qt::Key(key));
        QCOMPARE(selectedRows(list), expected);
        QVERIFY(dlg.isVisible());
    }

    void typingLocatesTheTable()
    {
        QTreeWidget list;
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (const char *name : {"ACCOUNT", "CUSTOMER", "CUST", "CUSTOMER_LOG", "ORDERS"})
            list.addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
        // ORDERS starts selected, and typing replaces that selection.
        list.topLevelItem(4)->setSelected(true);
        TfrmTableFind dlg(&list);
        QSignalSpy chosen(&dlg, &TfrmTableFind::tableChosen);
        dlg.show();
        auto *edit = dlg.findChild<QLineEdit *>("tableName");
        QTest::keyClicks(edit, "custo");
        // The edit upper-cases what is typed, so "custo" matches the upper-case names.
        QCOMPARE(edit->text(), QString("CUSTO"));
        // "CUSTO" selects CUSTOMER alone: CUST is too short to match, and CUSTOMER comes before
        // CUSTOMER_LOG.
        QCOMPARE(selectedRows(list), QStringList{"CUSTOMER"});
        QTest::keyClicks(edit, "mer_");
        QCOMPARE(selectedRows(list), QStringList{"CUSTOMER_LOG"});
        // "CUSTOMER_X" matches no row, so the selection is cleared; typing never emits
        // tableChosen.
        QTest::keyClick(edit, 'x');
        QCOMPARE(selectedRows(list), QStringList{});
        QCOMPARE(chosen.count(), 0);

        // Backspace goes back to "CUSTOMER_" and reselects CUSTOMER_LOG; Return then emits
        // tableChosen once and closes the dialog.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(selectedRows(list), QStringList{"CUSTOMER_LOG"});
        QVERIFY(!dlg.isVisible());
    }

    void buttonChoosesAndEscapeCloses()
    {
        QTreeWidget list;
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{"A"}));
        {
            TfrmTableFind dlg(&list);
            QSignalSpy chosen(&dlg, &TfrmTableFind::tableChosen);
            dlg.show();
            QTest::mouseClick(dlg.findChild<QPushButton *>("Button1"), Qt::LeftButton);
            QCOMPARE(chosen.count(), 1);
            QVERIFY(!dlg.isVisible());
        }
        TfrmTableFind dlg(&list);
        QSignalSpy chosen(&dlg, &TfrmTableFind::tableChosen);
        dlg.show();
        // Escape closes the dialog without emitting tableChosen.
        QTest::keyClick(dlg.findChild<QLineEdit *>("tableName"), Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(chosen.count(), 0);
    }
};

// TABULORIX_WIDGET_TEST_MAIN, not the plain TABULORIX_TEST_MAIN, because these tests create and
// show widgets.
TABULORIX_WIDGET_TEST_MAIN(TestProjects)
#include "test_projects.moc"
