// The main window on a catalog kept in PostgreSQL: a model that another
// program imports appears in the tree without a restart, the user's
// selection stays where it was, and the window writes the model's search
// entries.
#include "testenv.h"
#include "testwindow.h"

#include "liveservers.h"

#include "browser/pdm_main.h"
#include "common/apppaths.h"
#include "common/prompter.h"

#include <QProcess>
#include <QTreeWidget>

using liveservers::postgres;

namespace {

int importElsewhere(const QString &catalog, const QString &project, const QString &file)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TABULORIX_HOME", testenv::programDir());
    env.insert("TABULORIX_CATALOG", catalog);
    p.setProcessEnvironment(env);
    p.start(testenv::buildBinDir() + "/tabulorix-cli", {"import", "--project", project, file});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestCatalogPgWindow : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;

private slots:
    void initTestCase()
    {
        LIVESERVERS_REQUIRE(postgres(), false);
        QVERIFY(postgres().sql("postgres", "DROP DATABASE IF EXISTS shared; CREATE DATABASE shared").has_value());
        setPrompter(&m_prompts);
    }

    void modelImportedElsewhereShowsUp()
    {
        const QString url = postgres().url("shared");
        QCOMPARE(importElsewhere(url, "甲", testenv::fixture("pdm/rules.pdm")), 0);
        apppaths::setCatalogChoice(url);
        auto w = openMainWindow();
        auto *tree = widget<QTreeWidget>(w.get(), "Rtreegrps");
        QTreeWidgetItem *first = treeNode(tree, "LOCAL_1");
        QVERIFY(first);
        tree->setCurrentItem(first);
        QVERIFY(!treeNode(tree, "LOCAL_2"));

        QCOMPARE(importElsewhere(url, "乙", testenv::fixture("pdm/pd8.pdm")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(treeNode(tree, "LOCAL_2") != nullptr, 10000);
        QVERIFY(tree->currentItem());
        QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), QString("LOCAL_1"));
        QCOMPARE(tree->topLevelItemCount(), 2);
        // The window writes the search entries of both models in the
        // background: the first at start, the second when it hears of it.
        const auto indexed = [] {
            const Result<QList<QStringList>> rows = postgres().rows("shared", "SELECT pdm_id FROM search_models ORDER BY 1");
            return rows ? *rows : QList<QStringList>{{rows.error()}};
        };
        QTRY_COMPARE_WITH_TIMEOUT(indexed(), (QList<QStringList>{{"LOCAL_1"}, {"LOCAL_2"}}), 10000);
        QVERIFY(m_prompts.messages().isEmpty());
        w.reset();
        apppaths::setCatalogChoice(QString());
    }

    void cleanupTestCase()
    {
        setPrompter(nullptr);
        liveservers::stopAll();
    }
};

TABULORIX_WIDGET_TEST_MAIN(TestCatalogPgWindow)
#include "test_catalogpgwindow.moc"
