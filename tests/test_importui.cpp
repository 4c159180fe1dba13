/*
 * Drives the import features of the main window the way a user would and checks both the dialogs
 * shown and the rows left in the catalog. Every prompt goes through a ScriptedPrompter: a test
 * queues file and message answers before it triggers an action, then compares what was shown. Each
 * test gets its own temporary folder of model files and a reset program folder, both set up in
 * init and dropped in cleanup. Helpers in the anonymous namespace read the catalog directly or
 * build model files, and private members of the class find nodes in the project tree by the id
 * they keep under Qt::UserRole.
 */
#include "testenv.h"
#include "testwindow.h"
#include "testmodal.h"

#include "app/Unit_app.h"
#include "app/config.h"
#include "browser/pdm_main.h"
#include "browser/projecttreepanel.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/prompter.h"
#include "import/Unit_ImportPDM.h"
#include "import/Unit_checkpdm.h"
#include "import/Unit_waiting.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Expected prompt texts, compared word for word with what the prompter recorded; the tests show
// which action produces each one.
const QString kChooseProject = QStringLiteral("请您选择项目目录!");
const QString kNothingChanged = QStringLiteral("没有要更新的文件!");
const QString kUpdated = QStringLiteral("更新完毕!");
const QString kChooseSource = QStringLiteral("请您选择数据源!");
// The five catalog tables that hold an imported model's rows. The delete test expects each of them
// to have rows for an imported model and none after deletion.
const QStringList kModelTables = {"TABLE_INFO", "TABLE_FIELDS", "PDM_INFO", "PDM_PHYSICALDIAGRAMS", "PDM_PDIAGRAMS_TABLE"};

// Builds the exact question expected before a file that was already read is imported again, with
// the path placed between the quotes.
QString reimportQuestion(const QString &path)
{
    return QStringLiteral("文件'") + path
        + QStringLiteral("'已经被读取过,确认将该文件重新入库吗(重新入库就是将该PDM文件重新读入本地数据库中)?");
}


// Counts a model's rows in one table. The table name is pasted into the SQL while the model id is
// bound, so only names from this file belong here.
int modelRows(const QString &table, const QString &modelId)
{
    return queryScalar(catalog::db(), "SELECT COUNT(*) FROM " + table + " WHERE PDM_ID=?", {modelId}).toInt();
}

// Number of models in the catalog, whatever project they belong to.
int modelCount() { return queryScalar(catalog::db(), "SELECT COUNT(*) FROM PDM_INFO").toInt(); }

// The file is opened read-write because QFileDevice::setFileTime works only on an open file.
// Returns false if either the open or the time change fails.
bool setModified(const QString &path, const QDateTime &when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Ids of the child nodes of a project node, in tree order.
QStringList childIds(const QTreeWidgetItem *node)
{
    // Gives an empty list for a null node, which lets tests compare the children of a project that
    // is missing from the tree.
    QStringList ids;
    for (int i = 0; node && i < node->childCount(); ++i)
        ids << node->child(i)->data(0, Qt::UserRole).toString();
    return ids;
}

// A model of `tables` tables of two columns each, large enough that reading it
// takes a while.
QByteArray generatedModel(int tables)
{
    // The header carries the PowerDesigner signature so the reader treats the text as a real model
    // file.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<?PowerDesigner AppLocale=\"UTF16\" Name=\"big\" Target=\"MySQL 5.0\" signature=\"PDM_DATA_MODEL_XML\" version=\"16.5.0.3982\"?>\n"
                     "<Model xmlns:a=\"attribute\" xmlns:c=\"collection\" xmlns:o=\"object\">\n"
                     "<o:RootObject Id=\"o1\"><c:Children><o:Model Id=\"o2\"><c:Tables>\n";
    // Each table uses three consecutive object ids, one for itself and one for each of its two
    // columns, starting at 10. Table 0 gets o10, o11 and o12, and table 1 gets o13, o14 and o15,
    // so no two objects share an id.
    for (int i = 0, id = 10; i < tables; ++i, id += 3) {
        const QByteArray n = QByteArray::number(i);
        xml += "<o:Table Id=\"o" + QByteArray::number(id) + "\"><a:Name>T" + n + "</a:Name><a:Code>T" + n
            + "</a:Code><a:Comment>generated table " + n + "</a:Comment><c:Columns>"
              "<o:Column Id=\"o" + QByteArray::number(id + 1) + "\"><a:Name>ID</a:Name><a:Code>ID</a:Code><a:DataType>int</a:DataType></o:Column>"
              "<o:Column Id=\"o" + QByteArray::number(id + 2) + "\"><a:Name>NAME</a:Name><a:Code>NAME</a:Code><a:DataType>varchar(20)</a:DataType></o:Column>"
              "</c:Columns></o:Table>\n";
    }
    // Closes the elements opened in the header, so the result is well-formed XML however many
    // tables it holds.
    xml += "</c:Tables></o:Model></c:Children></o:RootObject></Model>\n";
    return xml;
}

// Every row of the catalog's model tables, to compare the catalog before and after.
QStringList modelTablesContent()
{
    // One string per row, prefixed with its table's name, so equal lists mean equal content across
    // all five tables.
    QStringList all;
    for (const QString &table : kModelTables) {
        QSqlQuery q(catalog::db());
        // Sorting on the first two columns gives a fixed row order, so two reads of unchanged
        // tables compare equal. A table that cannot be queried adds a marker line instead of
        // failing the test at once.
        if (!q.exec("SELECT * FROM " + table + " ORDER BY 1, 2"))
            all << QStringLiteral("cannot read ") + table;
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c).toString();
            all << table + QLatin1Char(':') + row.join(QLatin1Char('|'));
        }
    }
    return all;
}
} // namespace

// Each test slot opens its own main window. The members below keep the scripted prompter and the
// folder of model files between init and cleanup.
class TestImportUi : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;
    // Recreated in init so every test starts with an empty folder; resetting it in cleanup deletes
    // the folder and its files.
    std::unique_ptr<QTemporaryDir> m_files;

    // Opens the main window as the program does and forgets what its start-up showed.
    std::unique_ptr<Tfrmmain> openWindow()
    {
        // Start-up may already show prompts. Clearing the record makes later comparisons see only
        // what the test itself triggered.
        auto w = openMainWindow();
        m_prompts.shown.clear();
        return w;
    }

    // A copy of a fixture model file in this test's own folder (tests change files and their times).
    QString modelFile(const QString &name, const QString &fixture = QStringLiteral("pdm/rules.pdm"))
    {
        // The path is built with native separators because the tests compare it with the paths the
        // program stores and shows.
        const QString path = QDir::toNativeSeparators(m_files->filePath(name));
        // An earlier copy under the same name is removed first, since QFile::copy does not
        // overwrite an existing file.
        QFile::remove(path);
        if (!QFile::copy(testenv::fixture(fixture), path))
            qWarning("cannot copy the fixture");
        // Owner read and write are set so the test can later rewrite the file and change its times
        // through setModified.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // Writes raw bytes under the given name, replacing any earlier content. A short write only
    // logs a warning, and the path is returned anyway.
    QString writeModelFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir::toNativeSeparators(m_files->filePath(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qWarning("cannot write the model file");
        return path;
    }

    // Keeps the first half of the fixture's bytes, so a file of 1000 bytes yields 500. The XML
    // then stops partway through and cannot be parsed. An unreadable fixture gives an empty array,
    // which the tests then treat like an empty file.
    QByteArray truncatedModel()
    {
        QFile f(testenv::fixture("pdm/rules.pdm"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        return all.left(all.size() / 2);
    }

    // Adds a project row, reloads the tree and selects the project's node.
    QTreeWidgetItem *addProject(Tfrmmain *w, int id, const QString &name)
    {
        // The row is added straight to the catalog, so the tree only shows it after the reload
        // below.
        QSqlQuery q(catalog::db());
        q.prepare("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (?, ?)");
        q.addBindValue(id);
        q.addBindValue(name);
        if (!q.exec())
            qWarning("cannot add the project");
        reloadProjectTree(w);
        QTreeWidgetItem *node = projectNode(w, QString::number(id));
        // Clicking the node makes the new project the selected one, and imports triggered
        // afterwards go into it.
        clickItem(widget<QTreeWidget>(w, "Rtreegrps"), node);
        return node;
    }

    // An empty id for a null node lets the lookups below compare ids without null checks.
    static QString nodeId(const QTreeWidgetItem *node) { return node ? node->data(0, Qt::UserRole).toString() : QString(); }

    // Searches only the top level of the tree, where the project nodes are. Returns null if no
    // project has the id.
    static QTreeWidgetItem *projectNode(Tfrmmain *w, const QString &id)
    {
        auto *tree = widget<QTreeWidget>(w, "Rtreegrps");
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (nodeId(tree->topLevelItem(i)) == id)
                return tree->topLevelItem(i);
        return nullptr;
    }

    // Searches only the direct children of the project nodes, so it finds model nodes but not the
    // diagram nodes beneath them.
    static QTreeWidgetItem *modelNode(Tfrmmain *w, const QString &modelId)
    {
        auto *tree = widget<QTreeWidget>(w, "Rtreegrps");
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *p = tree->topLevelItem(i);
            for (int k = 0; k < p->childCount(); ++k)
                if (nodeId(p->child(k)) == modelId)
                    return p->child(k);
        }
        return nullptr;
    }

    // The project at or above the tree's current node; empty with none.
    static QString selectedProjectId(Tfrmmain *w)
    {
        // Climbs from the current node to its top-level ancestor; a null current node gives an
        // empty id.
        QTreeWidgetItem *node = widget<QTreeWidget>(w, "Rtreegrps")->currentItem();
        while (node && node->parent())
            node = node->parent();
        return nodeId(node);
    }

    // Imports files through the menu entry, as chosen in one file dialog.
    void importFiles(Tfrmmain *w, const QStringList &paths)
    {
        // The answer is queued before the action fires because the action opens the file dialog at
        // once and takes the next queued answer.
        m_prompts.fileAnswers << paths;
        action(w, "pdm1")->trigger();
    }

private slots:
    void init()
    {
        // A fresh prompter drops the answers and records left over from the previous test before
        // it is installed.
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        testenv::resetProgramDir();
        // The folder name ends in the X placeholder that QTemporaryDir replaces with a unique
        // suffix.
        m_files = std::make_unique<QTemporaryDir>(testenv::root() + "/files-XXXXXX");
    }
    void cleanup()
    {
        // The catalog is closed before the folders go away, so no open connection outlives the
        // test.
        catalog::closeCatalog();
        setPrompter(nullptr);
        m_files.reset();
    }

    void selectedProjectIsTheNodeAtOrAboveTheSelection_data()
    {
        // The level is the depth of the selected node under the second project: -1 selects
        // nothing, 0 the project, 1 its model, 2 the model's diagram.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("project");
        QTest::newRow("nothing selected") << -1 << "";
        QTest::newRow("project node") << 0 << "7";
        QTest::newRow("model node") << 1 << "7";
        QTest::newRow("diagram node") << 2 << "7";
    }

    void selectedProjectIsTheNodeAtOrAboveTheSelection()
    {
        QFETCH(int, level);
        QFETCH(QString, project);
        Tfrmmain w;
        auto *tree = widget<ProjectTreePanel>(&w, "projectTreePanel");
        // Two projects, where only the second, with id 7, has a model, and that model has one
        // diagram, so each level in the data has a node to select.
        tree->applyProjectTree({ProjectNodeData{"3", "First", {}},
                                ProjectNodeData{"7", "Second", {ModelNodeData{"LOCAL_1", "m.pdm", 0, {DiagramNodeData{"-D", "D"}}}}}});
        // Starts at the second project and walks down through first children; with level -1 it
        // stays null and the selection is cleared.
        QTreeWidgetItem *node = level >= 0 ? tree->Rtreegrps->topLevelItem(1) : nullptr;
        for (int i = 0; i < level; ++i)
            node = node->child(0);
        tree->Rtreegrps->setCurrentItem(node);
        QCOMPARE(tree->selectedProjectId(), project);
    }

    // The rows cover the menu entry with and without a project, and the file button of the import
    // dialog when no project exists.
    void importNeedsAProject_data()
    {
        QTest::addColumn<bool>("projectExists");
        QTest::addColumn<bool>("throughDialog");
        QTest::newRow("no project, menu entry") << false << false;
        QTest::newRow("project not selected, menu entry") << true << false;
        QTest::newRow("no project, file button of the import dialog") << false << true;
    }

    void importNeedsAProject()
    {
        QFETCH(bool, projectExists);
        QFETCH(bool, throughDialog);
        auto w = openWindow();
        const MainControls ui(w.get());
        // With a project present, addProject selects it, so the search below is what must clear
        // the selection.
        if (projectExists)
            addProject(w.get(), 1, "P");
        // A search over all nodes leaves no node selected.
        setChecked(ui.CheckBoxAll, true);
        typeText(ui.searchKey, "NO_SUCH_TABLE");
        QTest::mouseClick(ui.btnSearch, Qt::LeftButton);
        QCOMPARE(ui.Rtreegrps->currentItem(), nullptr);
        // A file answer is queued although the file dialog must never open; the prompt count
        // checked below would grow if it did.
        m_prompts.fileAnswers << QStringList{modelFile("rules.pdm")};
        if (throughDialog) {
            // Inside the import dialog the file button is pressed, and then the dialog is closed
            // so that the action returns.
            onModal<TfrmImportPDM>([](TfrmImportPDM *d) {
                QTest::mouseClick(widget<QToolButton>(d, "btnFile"), Qt::LeftButton);
                QTest::mouseClick(widget<QPushButton>(d, "btnClose"), Qt::LeftButton);
            });
            action(w.get(), "pdm2")->trigger();
        } else {
            action(w.get(), "pdm1")->trigger();
        }
        QCOMPARE(m_prompts.messages(), QStringList{kChooseProject});
        // The single prompt is the message asking for a project, so no file dialog was shown.
        QCOMPARE(int(m_prompts.shown.size()), 1); // no file dialog
        QCOMPARE(modelCount(), 0);
    }

    // The second row lists its files out of alphabetical order, so the test can tell the dialog's
    // order from a sorted one.
    void importsChosenFilesIntoSelectedProject_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one file") << QStringList{"rules.pdm"};
        QTest::newRow("two files in one choice, in the dialog's order") << QStringList{"zeta.pdm", "alpha.pdm"};
    }

    void importsChosenFilesIntoSelectedProject()
    {
        QFETCH(QStringList, files);
        auto w = openWindow();
        const MainControls ui(w.get());
        // The project added last is the one left selected, so all imports must go to project 2 and
        // none to project 1.
        addProject(w.get(), 1, "Other");
        addProject(w.get(), 2, "Sales");
        QStringList paths;
        for (const QString &f : files)
            paths << modelFile(f);
        importFiles(w.get(), paths);

        QCOMPARE(m_prompts.shown.first().kind, PromptRequest::OpenFiles);
        QCOMPARE(m_prompts.shown.first().title, QStringLiteral("打开*.PDM(支持同时打开多个文件)"));
        QCOMPARE(m_prompts.shown.first().filter, QStringLiteral("power designer file (*.pdm)"));
        QCOMPARE(m_prompts.messages(), QStringList());
        QVERIFY(w->lastImport().ok);

        QSqlQuery q(catalog::db());
        // Ordered by model id, the file names must come out in the dialog's order, so ids follow
        // the order in which the files were read.
        QVERIFY(q.exec("SELECT PDM_ID, PDM_FILE, LOCAL_DIR, PROJECT_ID FROM PDM_INFO ORDER BY PDM_ID"));
        QStringList ids, names;
        while (q.next()) {
            ids << q.value(0).toString();
            names << q.value(1).toString();
            // Each model records the folder it was read from, in native form, and the project it
            // went into.
            QCOMPARE(q.value(2).toString(), QDir::toNativeSeparators(m_files->path()));
            QCOMPARE(q.value(3).toString(), QStringLiteral("2"));
            // The fixture defines four tables, and each one must bring at least one field row.
            QCOMPARE(modelRows("TABLE_INFO", ids.last()), 4);
            QVERIFY(modelRows("TABLE_FIELDS", ids.last()) > 0);
        }
        QCOMPARE(names, files);
        // The tree shows the models under the selected project only (in its own order).
        QStringList shownIds = childIds(projectNode(w.get(), "2"));
        // Only the set of ids is compared, since the tree may list models in an order of its own.
        shownIds.sort();
        QCOMPARE(shownIds, ids);
        QCOMPARE(childIds(projectNode(w.get(), "1")), QStringList());
        QCOMPARE(modelNode(w.get(), ids.first())->text(0), files.first());
        // QTRY_COMPARE waits for the event loop, since the status text may change after the action
        // returns.
        QTRY_COMPARE(ui.StatusPanel0->text(), QStringLiteral("入库结束"));
    }

    // Cancelling from the waiting window: the reading stops, the catalog is as
    // it was and nothing is shown to the user, who asked for it.
    void cancelInTheWaitingWindowChangesNothing()
    {
        // A small import first gives the catalog content that the cancelled read must leave
        // untouched.
        auto w = openWindow();
        addProject(w.get(), 1, "Sales");
        importFiles(w.get(), {modelFile("rules.pdm")});
        QVERIFY(w->lastImport().ok);
        const QStringList before = modelTablesContent();
        QVERIFY(!before.isEmpty());

        // One hundred thousand generated tables make the read last long enough for the waiting
        // window, and its cancel button, to appear.
        const QString big = writeModelFile("big.pdm", generatedModel(100000));
        m_prompts.shown.clear();
        bool cancelShown = false;
        // The cancel button is looked up rather than assumed, so its absence makes the test fail
        // instead of crashing.
        onModal<Tfrm_waiting>([&](Tfrm_waiting *waiting) {
            auto *cancel = waiting->findChild<QToolButton *>(QStringLiteral("btnCancel"));
            cancelShown = cancel && cancel->isVisible();
            if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        importFiles(w.get(), {big});

        QVERIFY(cancelShown);
        // On failure the import's error text is printed to show why the import was not marked as
        // cancelled.
        QVERIFY2(w->lastImport().cancelled, qPrintable(w->lastImport().error));
        QCOMPARE(modelTablesContent(), before);
        QCOMPARE(m_prompts.messages(), QStringList());
        // No modal window may stay open after the cancel.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void sameFileInTwoProjectsGivesTwoModels()
    {
        // The same path is imported into two projects one after the other. No reimport question is
        // expected, so a file already read counts as the same only within its project.
        auto w = openWindow();
        const QString path = modelFile("rules.pdm");
        addProject(w.get(), 1, "A");
        importFiles(w.get(), {path});
        addProject(w.get(), 2, "B");
        importFiles(w.get(), {path});
        QCOMPARE(m_prompts.messages(), QStringList());
        QCOMPARE(childIds(projectNode(w.get(), "1")).size(), 1);
        QCOMPARE(childIds(projectNode(w.get(), "2")).size(), 1);
        // The two projects must hold different model ids, not one model shared between them.
        QVERIFY(childIds(projectNode(w.get(), "1")) != childIds(projectNode(w.get(), "2")));
    }

    void reimportAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("tablesAfter");
        // The expected table count after the answer: Cancel keeps the three left after the
        // deletion below, and OK reads all four of the fixture's tables again.
        QTest::newRow("Cancel leaves the catalog unchanged") << int(msgbox::IdCancel) << 3;
        QTest::newRow("OK reads the file again into the same model") << int(msgbox::IdOk) << 4;
    }

    void reimportAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, tablesAfter);
        auto w = openWindow();
        addProject(w.get(), 1, "P");
        const QString path = modelFile("rules.pdm");
        importFiles(w.get(), {path});
        const QString id = w->lastImport().modelId;
        QVERIFY(!id.isEmpty());
        // A change of the catalog that a new read would undo.
        QSqlQuery del(catalog::db());
        // Removing one table row gives a difference that only a new read can restore.
        QVERIFY(del.exec("DELETE FROM TABLE_INFO WHERE TABLE_NAME='ORDERS'"));
        QCOMPARE(modelRows("TABLE_INFO", id), 3);

        m_prompts.shown.clear();
        // The queued answer replies to the reimport question.
        m_prompts.messageAnswers << answer;
        importFiles(w.get(), {path});
        QCOMPARE(m_prompts.messages(), QStringList{reimportQuestion(path)});
        QCOMPARE(m_prompts.shown.last().flags, unsigned(msgbox::OkCancel | msgbox::IconInformation));
        // Either answer leaves exactly one model, under the same id, so a new read reuses the
        // existing model instead of adding one.
        QCOMPARE(modelCount(), 1);
        QCOMPARE(queryScalar(catalog::db(), "SELECT PDM_ID FROM PDM_INFO"), id);
        QCOMPARE(modelRows("TABLE_INFO", id), tablesAfter);
        // The result is marked declined exactly when the user chose Cancel.
        QCOMPARE(w->lastImport().declined, answer == msgbox::IdCancel);
    }

    void fileThatCannotBeReadIsNotRegistered_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("imported");
        // Truncated XML and an empty file must not be registered; the text form fixture must be
        // read like an XML model.
        QTest::newRow("truncated XML") << "truncated" << false;
        QTest::newRow("empty file") << "empty" << false;
        QTest::newRow("text form is imported") << "text" << true;
    }

    void fileThatCannotBeReadIsNotRegistered()
    {
        QFETCH(QString, kind);
        QFETCH(bool, imported);
        auto w = openWindow();
        addProject(w.get(), 1, "P");
        QString path;
        if (kind == "truncated")
            path = writeModelFile("broken.pdm", truncatedModel());
        else if (kind == "empty")
            path = writeModelFile("empty.pdm", QByteArray());
        else
            path = modelFile("old.pdm", "textform/model.pdm");
        importFiles(w.get(), {path});
        QCOMPARE(modelCount(), imported ? 1 : 0);
        QCOMPARE(childIds(projectNode(w.get(), "1")).size(), imported ? 1 : 0);
        // The reason is shown to the user; a good file shows nothing.
        QCOMPARE(m_prompts.messages().isEmpty(), imported);
        if (imported)
            QVERIFY(modelRows("TABLE_INFO", w->lastImport().modelId) > 0);
    }

    // Among several files chosen together, a failure's messages name the file;
    // alone, the file's messages keep their words.
    void batchFailuresNameTheirFile_data()
    {
        QTest::addColumn<QString>("kind");
        // The rows describe a file that does not exist and a file the XML parser cannot read.
        QTest::addColumn<QString>("message"); // the words the message keeps after the name
        QTest::newRow("missing file") << "missing" << QStringLiteral("读取pdm文件错误,可能文件丢失或者被占用!");
        QTest::newRow("invalid character") << "invalid" << QStringLiteral("该文件存在怪字符导致无法被XML解析器正确解析");
    }
    void batchFailuresNameTheirFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        auto w = openWindow();
        addProject(w.get(), 1, "P");
        QString bad;
        if (kind == "missing") {
            // The path names a file that is never created.
            bad = QDir::toNativeSeparators(m_files->filePath("gone.pdm"));
        } else {
            QFile f(testenv::fixture("pdm/rules.pdm"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // A vertical tab is inserted into a name; XML 1.0 does not allow that control
            // character, so the parser rejects the file.
            bad = writeModelFile("odd.pdm", f.readAll().replace("<a:Name>ORDER_NO</a:Name>", "<a:Name>ORDER\x0bNO</a:Name>"));
        }
        const QString good = modelFile("good.pdm");

        // The bad file comes first and the good one after it, so the good file must still be
        // imported after a failure in the same batch.
        importFiles(w.get(), {bad, good});
        QCOMPARE(modelCount(), 1);
        QVERIFY(!m_prompts.messages().isEmpty());
        // In a batch, every message begins with the bad file's path and a line break, so none of
        // them is left unattributed.
        for (const QString &m : m_prompts.messages())
            QVERIFY2(m.startsWith(bad + QLatin1Char('\n')), qPrintable(m));
        QVERIFY(m_prompts.messages().first().contains(message));

        m_prompts.shown.clear();
        // Imported alone, the same file's message begins with its own words and has no path in
        // front.
        importFiles(w.get(), {bad});
        QVERIFY(m_prompts.messages().first().startsWith(message));
    }

    void refreshReadsTheModelAgain_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(msgbox::IdOk);
        QTest::newRow("Cancel") << int(msgbox::IdCancel);
    }

    void refreshReadsTheModelAgain()
    {
        QFETCH(int, answer);
        // OK must read the model again and close its open table tabs; Cancel must change nothing.
        const bool ok = answer == msgbox::IdOk;
        auto w = openWindow();
        const MainControls ui(w.get());
        addProject(w.get(), 1, "P");
        importFiles(w.get(), {modelFile("rules.pdm")});
        const QString id = w->lastImport().modelId;
        // Two of its tables open in tabs, the project page in front.
        clickItem(ui.Rtreegrps, modelNode(w.get(), id));
        clickItem(ui.RzListView_PdmDtl, rowWithText(ui.RzListView_PdmDtl, "ORDERS"));
        clickItem(ui.RzListView_PdmDtl, rowWithText(ui.RzListView_PdmDtl, "CUSTOMER"));
        clickTab(ui.PageControlMain, ui.tabSheetProject);
        QSqlQuery del(catalog::db());
        // Clearing every table row gives a difference that only a refresh can undo.
        QVERIFY(del.exec("DELETE FROM TABLE_INFO"));

        m_prompts.shown.clear();
        m_prompts.messageAnswers << answer;
        action(w.get(), "popReInput")->trigger();
        // The question ends with the model's file name on a second line.
        QCOMPARE(m_prompts.messages(), QStringList{"确认刷新重新入库吗?\nrules.pdm"});
        QCOMPARE(m_prompts.shown.last().title, QStringLiteral("提示"));
        QCOMPARE(m_prompts.shown.last().flags, unsigned(msgbox::OkCancel | msgbox::IconInformation));
        QCOMPARE(modelRows("TABLE_INFO", id), ok ? 4 : 0);
        QCOMPARE(modelCount(), 1);
        // After a refresh the table tabs are closed and the model page comes to the front; Cancel
        // leaves both tabs and the project page.
        QCOMPARE(ui.PageControl_favor->count(), ok ? 0 : 2);
        QCOMPARE(ui.PageControlMain->currentWidget(), ok ? ui.TabSheetPdm : ui.tabSheetProject);
    }

    void refreshRefusedForModelReadFromDatabase()
    {
        auto w = openWindow();
        const MainControls ui(w.get());
        addProject(w.get(), 1, "P");
        QSqlQuery ins(catalog::db());
        // A model row with a null LOCAL_DIR has no folder to read from, the form the refresh must
        // refuse.
        QVERIFY(ins.exec("INSERT INTO PDM_INFO (PDM_ID, PDM_FILE, PROJECT_ID, LOCAL_DIR) VALUES ('LOCAL_1', 'prod', 1, NULL)"));
        reloadProjectTree(w.get());
        QTreeWidgetItem *node = modelNode(w.get(), "LOCAL_1");
        QVERIFY(node);
        // The value the tree stores under UserRole + 1 for this row is checked before the refresh
        // is tried.
        QCOMPARE(node->data(0, Qt::UserRole + 1).toInt(), 12);
        clickItem(ui.Rtreegrps, node);
        action(w.get(), "popReInput")->trigger();
        QCOMPARE(m_prompts.messages(), QStringList{"该字典从数据库直接读入，不能进行刷新。请重新导入!"});
        // The read-date column stays empty, so the refused refresh wrote nothing to the model's
        // row.
        QVERIFY(queryScalar(catalog::db(), "SELECT TABULORIX_READ_DATE FROM PDM_INFO WHERE PDM_ID='LOCAL_1'").isEmpty());
    }

    void deleteClearsTheModelButNotItsFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(msgbox::IdOk);
        QTest::newRow("Cancel") << int(msgbox::IdCancel);
    }

    void deleteClearsTheModelButNotItsFile()
    {
        QFETCH(int, answer);
        const bool ok = answer == msgbox::IdOk;
        auto w = openWindow();
        const MainControls ui(w.get());
        addProject(w.get(), 1, "P");
        const QString path = modelFile("rules.pdm");
        importFiles(w.get(), {path});
        const QString id = w->lastImport().modelId;
        // Before the deletion every model table holds rows for the model, so the later check for
        // zero rows means something.
        for (const QString &t : kModelTables)
            QVERIFY2(modelRows(t, id) > 0, qPrintable(t));
        clickItem(ui.Rtreegrps, modelNode(w.get(), id));
        const int listed = ui.RzListView_PdmDtl->topLevelItemCount();
        QCOMPARE(listed, 4); // selecting the model listed its tables

        m_prompts.shown.clear();
        m_prompts.messageAnswers << answer;
        action(w.get(), "popDel")->trigger();
        // The question ends with the model's file name on a second line.
        QCOMPARE(m_prompts.messages(), QStringList{"该删除不会真正删除pdm文件,只会清除该pdm在数据中的信息,确认吗?\nrules.pdm"});
        QCOMPARE(m_prompts.shown.last().flags, unsigned(msgbox::OkCancel | msgbox::IconInformation));
        // OK must empty all five tables for the model; Cancel must leave each of them with rows.
        for (const QString &t : kModelTables)
            QVERIFY2((modelRows(t, id) == 0) == ok, qPrintable(t));
        // The file on disk survives either answer.
        QVERIFY(QFile::exists(path));
        QCOMPARE(childIds(projectNode(w.get(), "1")).size(), ok ? 0 : 1);
        // A deletion also clears the list of the model's tables, and Cancel leaves it as it was.
        QCOMPARE(ui.RzListView_PdmDtl->topLevelItemCount(), ok ? 0 : listed);
        if (ok)
            QCOMPARE(selectedProjectId(w.get()), QStringLiteral("1"));
    }

    void changedFilesAreListedAndReadAgain()
    {
        auto w = openWindow();
        addProject(w.get(), 1, "Sales");
        // Both files get the same modification time before the import, and the later time, one
        // hour on, is set afterwards to make them count as changed.
        const QDateTime before(QDate(2024, 5, 6), QTime(10, 20, 30));
        const QDateTime after = before.addSecs(3600);
        const QStringList paths = {modelFile("a.pdm"), modelFile("b.pdm")};
        for (const QString &p : paths)
            QVERIFY(setModified(p, before));
        importFiles(w.get(), paths);
        QCOMPARE(modelCount(), 2);

        // Right after the import, the check finds no changed file and says so without opening its
        // window.
        action(w.get(), "NCheckChanged")->trigger();
        QCOMPARE(m_prompts.messages(), QStringList{kNothingChanged});

        for (const QString &p : paths)
            QVERIFY(setModified(p, after));
        // A project added behind the tree's back shows once the tree is rebuilt after the re-read.
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (5, 'Later')");
        m_prompts.shown.clear();
        QList<QStringList> rows;
        QStringList headers;
        QList<int> widths;
        bool closedByReread = false;
        // Records the check window's headers, column widths and rows, then presses the re-read
        // button.
        onModal<Tfrmcheckpdm>([&](Tfrmcheckpdm *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("PDM文件更新检查"));
            auto *list = widget<QTreeWidget>(d, "ListView1");
            for (int c = 0; c < list->columnCount(); ++c) {
                headers << list->headerItem()->text(c);
                widths << list->columnWidth(c);
            }
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                QTreeWidgetItem *it = list->topLevelItem(r);
                rows << QStringList{it->text(0), it->text(1), it->text(2), it->text(3)};
            }
            QTest::mouseClick(widget<QPushButton>(d, "btnReread"), Qt::LeftButton);
            // A press of the re-read button must hide the window with an accepted result.
            closedByReread = !d->isVisible() && d->result() == QDialog::Accepted;
        });
        action(w.get(), "NCheckChanged")->trigger();

        QCOMPARE(headers, QStringList({"项目名称", "pdm文件名", "文件修改日期(上次)", "文件修改日期(最近)"}));
        QCOMPARE(widths, QList<int>({150, 180, 150, 173}));
        // The rows are sorted first, so the window's own order does not matter.
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, QList<QStringList>({{"Sales", "a.pdm", "2024-05-06 10:20:30", "2024-05-06 11:20:30"},
                                           {"Sales", "b.pdm", "2024-05-06 10:20:30", "2024-05-06 11:20:30"}}));
        QVERIFY(closedByReread);
        QCOMPARE(m_prompts.messages(), QStringList{kUpdated});
        QVERIFY(projectNode(w.get(), "5"));
        // Both models now store the new modification time, so a third check finds nothing changed.
        QCOMPARE(queryScalar(catalog::db(), "SELECT COUNT(*) FROM PDM_INFO WHERE PDM_EDIT_DATE='2024-05-06 11:20:30'"),
                 QStringLiteral("2"));

        m_prompts.shown.clear();
        action(w.get(), "NCheckChanged")->trigger();
        QCOMPARE(m_prompts.messages(), QStringList{kNothingChanged});
    }

    // A catalog that refuses the model's rows: the user is told, per file, and
    // nothing says the files were read.
    void catalogFailureIsTold_data()
    {
        // The same catalog failure is provoked in an import, a refresh and a re-read from the
        // check window.
        QTest::addColumn<QString>("kind");
        QTest::newRow("import") << "import";
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("changed files read again") << "changed";
    }
    void catalogFailureIsTold()
    {
        QFETCH(QString, kind);
        auto w = openWindow();
        const MainControls ui(w.get());
        addProject(w.get(), 1, "P");
        const QString path = modelFile("a.pdm");
        const QDateTime before(QDate(2024, 5, 6), QTime(10, 20, 30));
        QVERIFY(setModified(path, before));
        QString id;
        // Refresh and re-read need a model that is already imported, so those rows import before
        // the failure is provoked.
        if (kind != "import") {
            importFiles(w.get(), {path});
            id = w->lastImport().modelId;
            QCOMPARE(modelCount(), 1);
        }
        QSqlQuery q(catalog::db());
        // Dropping one of the model tables makes the catalog refuse part of the model's rows.
        QVERIFY(q.exec("DROP TABLE PDM_PDIAGRAMS_TABLE"));
        m_prompts.shown.clear();
        if (kind == "import") {
            importFiles(w.get(), {path});
        } else if (kind == "refresh") {
            clickItem(ui.Rtreegrps, modelNode(w.get(), id));
            m_prompts.messageAnswers << msgbox::IdOk;
            action(w.get(), "popReInput")->trigger();
        } else {
            // The file is made one hour newer, so the check window lists it.
            QVERIFY(setModified(path, before.addSecs(3600)));
            bool stayedOpen = false;
            onModal<Tfrmcheckpdm>([&](Tfrmcheckpdm *d) {
                auto *reread = widget<QPushButton>(d, "btnReread");
                QTest::mouseClick(reread, Qt::LeftButton);
                // After a failed re-read the window stays open with its single row and the re-read
                // button still enabled; Escape then closes it.
                stayedOpen = d->isVisible() && widget<QTreeWidget>(d, "ListView1")->topLevelItemCount() == 1
                    && reread->isEnabled();
                QTest::keyClick(d, Qt::Key_Escape);
            });
            action(w.get(), "NCheckChanged")->trigger();
            QVERIFY(stayedOpen);
        }
        QVERIFY(!w->lastImport().ok);
        // Exactly one message carries the marker text filtered for here and names the file's path,
        // and no message reports that files were updated.
        const QStringList told = m_prompts.messages().filter(QStringLiteral("没有入库"));
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().contains(path));
        QVERIFY(!m_prompts.messages().contains(kUpdated));
        // A failed import registers no model; a failed refresh or re-read keeps the one already
        // there.
        QCOMPARE(modelCount(), kind == "import" ? 0 : 1);
    }

    void startUpOffersChangedFiles()
    {
        QString path;
        {
            auto w = openWindow();
            addProject(w.get(), 1, "Sales");
            path = modelFile("rules.pdm");
            QVERIFY(setModified(path, QDateTime(QDate(2024, 5, 6), QTime(10, 20, 30))));
            importFiles(w.get(), {path});
            QCOMPARE(modelCount(), 1);
            w->close();
        }
        // Making the file newer while no window is open lets the next start-up find it changed.
        QVERIFY(setModified(path, QDateTime(QDate(2024, 5, 6), QTime(12, 0, 0))));
        int listed = -1;
        // The handler is registered before the window opens because the check window appears
        // during start-up.
        onModal<Tfrmcheckpdm>([&](Tfrmcheckpdm *d) {
            listed = widget<QTreeWidget>(d, "ListView1")->topLevelItemCount();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        auto w = openWindow();
        QVERIFY(w->activationDone());
        QCOMPARE(listed, 1);
        // Closed without re-reading: the file is still changed.
        QCOMPARE(queryScalar(catalog::db(), "SELECT PDM_EDIT_DATE FROM PDM_INFO"), QStringLiteral("2024-05-06 10:20:30"));
    }

    void checkPdmFilesReportsXmlErrorsOnly_data()
    {
        QTest::addColumn<QStringList>("kinds");
        // A trailing asterisk in an expected message stands for the parser's own text, matched by
        // prefix in the test.
        QTest::addColumn<QStringList>("messages"); // "*" stands for the parser's error text
        QTest::newRow("well-formed file shows nothing") << QStringList{"good"} << QStringList();
        QTest::newRow("truncated file") << QStringList{"truncated"} << QStringList{"错误信息:*"};
        QTest::newRow("missing file") << QStringList{"missing"}
                                      << QStringList{"错误信息:读取pdm文件错误,可能文件丢失或者被占用!"};
        // The truncated file is chosen between two good ones, and only it may produce a message.
        QTest::newRow("good and truncated chosen together") << QStringList{"good", "truncated", "good"}
                                                            << QStringList{"错误信息:*"};
    }

    void checkPdmFilesReportsXmlErrorsOnly()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, messages);
        auto w = openWindow();
        addProject(w.get(), 1, "P");
        QStringList paths;
        for (const QString &k : kinds) {
            if (k == "good")
                paths << modelFile("good.pdm");
            else if (k == "truncated")
                paths << writeModelFile("broken.pdm", truncatedModel());
            else
                paths << m_files->filePath("gone.pdm");
        }
        m_prompts.fileAnswers << paths;
        action(w.get(), "NCheckPdmFiles")->trigger();
        QCOMPARE(m_prompts.shown.first().kind, PromptRequest::OpenFiles);
        QCOMPARE(m_prompts.shown.first().filter, QStringLiteral("power designer file (*.pdm)"));
        const QStringList shown = m_prompts.messages();
        QCOMPARE(shown.size(), messages.size());
        // Expected and shown messages are paired in order.
        for (int i = 0; i < shown.size(); ++i) {
            if (messages[i].endsWith('*')) {
                QVERIFY2(shown[i].startsWith(messages[i].chopped(1)), qPrintable(shown[i]));
                // The pattern includes the asterisk, so the shown text must be more than six
                // characters longer than the prefix; with a prefix of 5 characters, at least 12
                // are needed.
                QVERIFY2(shown[i].size() > messages[i].size() + 5, qPrintable(shown[i])); // the parser said why
            } else {
                QCOMPARE(shown[i], messages[i]);
            }
        }
        // Checking files never registers a model.
        QCOMPARE(modelCount(), 0);
    }

    void importDialogOffersTheSources_data()
    {
        // The dialog is opened either from a tool button or from a pop-up action, whichever object
        // the name denotes.
        QTest::addColumn<QString>("opener");
        QTest::newRow("tool button 导入数据字典") << "btn_pdm_open";
        QTest::newRow("pop-up entry 导入数据字典") << "pdm2";
    }

    void importDialogOffersTheSources()
    {
        QFETCH(QString, opener);
        auto w = openWindow();
        const MainControls ui(w.get());
        addProject(w.get(), 1, "P");
        const QString path = modelFile("rules.pdm");
        QStringList captions;
        QString title, helpPage;
        int messagesAfterDbButton = -1, messagesAfterDbLabel = -1;
        bool closed = false;
        onModal<TfrmImportPDM>([&](TfrmImportPDM *d) {
            title = d->windowTitle();
            // Group boxes show their caption through the title property and labels and buttons
            // through text, so the property is chosen by type.
            for (QObject *o : QList<QObject *>{widget<QGroupBox>(d, "GroupBoxPdm"), widget<QLabel>(d, "labelFile"),
                                                widget<QGroupBox>(d, "GroupBoxNoPdm"), widget<QLabel>(d, "labelReverse"),
                                                widget<QLabel>(d, "labelFromDb"), widget<QPushButton>(d, "btnClose")})
                captions << o->property(qobject_cast<QGroupBox *>(o) ? "title" : "text").toString();
            // Every expected button is looked up by name, and any that is missing is added to the
            // captions so the comparison fails.
            for (const char *name : {"btnFile", "btnReverse", "btnFromDb", "btnClose"})
                if (!d->findChild<QAbstractButton *>(name))
                    captions << QStringLiteral("missing ") + name;
            // Message counts are taken after the button and again after the label, to show that
            // each of them produces its own message.
            QTest::mouseClick(widget<QToolButton>(d, "btnFromDb"), Qt::LeftButton);
            messagesAfterDbButton = int(m_prompts.messages().size());
            QTest::mouseClick(widget<QLabel>(d, "labelFromDb"), Qt::LeftButton);
            messagesAfterDbLabel = int(m_prompts.messages().size());
            QTest::mouseClick(widget<QToolButton>(d, "btnReverse"), Qt::LeftButton);
            // The reverse-engineering button opens a target instead of a message; the first opened
            // target is kept for checking.
            helpPage = m_prompts.openedTargets().value(0);
            m_prompts.fileAnswers << QStringList{path};
            QTest::mouseClick(widget<QToolButton>(d, "btnFile"), Qt::LeftButton);
            QTest::mouseClick(widget<QPushButton>(d, "btnClose"), Qt::LeftButton);
            closed = !d->isVisible();
        });
        // An action with the given name is triggered; otherwise the name is taken to be a tool
        // button and clicked.
        if (auto *a = w->findChild<QAction *>(opener))
            a->trigger();
        else
            QTest::mouseClick(w->findChild<QToolButton *>(opener), Qt::LeftButton);

        QCOMPARE(title, QStringLiteral("导入数据字典"));
        QCOMPARE(captions, QStringList({"导入PDM", "从PowerDesigner保存的pdm字典文件导入(*.pdm)", "没有PDM的解决方案",
                                        "我没有PDM->用PowerDesigner反向工程生成PDM数据字典(推荐)",
                                        "我没有PDM->用Tabulorix从数据库直接导入(很不推荐)", "关闭"}));
        QCOMPARE(messagesAfterDbButton, 1);
        QCOMPARE(messagesAfterDbLabel, 2);
        // Without a chosen data source both say so.
        QCOMPARE(m_prompts.messages(), QStringList({kChooseSource, kChooseSource}));
        // The help page must lie under makerUrl() and exist as a local file.
        QCOMPARE(helpPage, makerUrl() + "reverse.html");
        QVERIFY2(QFile::exists(QUrl(helpPage).toLocalFile()), qPrintable(helpPage));
        // The file button imports into the selected project.
        QCOMPARE(childIds(projectNode(w.get(), "1")).size(), 1);
        QVERIFY(closed);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestImportUi)
#include "test_importui.moc"
