#include "testenv.h"

#include "app/Unit_app.h"
#include "catalog/PubAccess.h"
#include "catalog/Unit_dm.h"
#include "common/PubUtils.h"
#include "common/prompter.h"
#include "import/importmessages.h"
#include "import/pdmimport.h"

#include <QDirIterator>
#include <QSet>
#include <QSqlQuery>
#include <QXmlStreamReader>

namespace {

// What a model file holds, counted with Qt's own XML reader, independently of
// the program's reader: tables of "Tables" elements (or, in PowerDesigner 8's
// dialect, every SPdoObjTabl that defines a table, wherever it stands), their
// columns, mandatory columns outside the primary key, and physical diagrams.
struct Expected {
    bool wellFormed = false;
    double version = 0;
    int tables = 0, columns = 0, mandatoryNonKey = 0, diagrams = 0;
};

Expected countModel(const QString &path)
{
    Expected e;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return e;
    QXmlStreamReader x(&f);
    QStringList stack;
    QSet<QString> tableCodes, columnKeys;
    int columnsWithoutKey = 0;
    // Current table.
    bool inTable = false;
    int tableDepth = 0;
    QString tableCode;
    struct Col { QString id, code, mandatory; };
    QList<Col> cols;
    QHash<QString, QStringList> keyCols;
    QString keyId;
    QStringList pkRefs;
    Col *col = nullptr;
    QString text;
    bool versionSeen = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isProcessingInstruction() && !versionSeen && x.processingInstructionTarget() == QLatin1String("PowerDesigner")) {
            versionSeen = true;
            const QString d = x.processingInstructionData().toString();
            const int p = int(d.lastIndexOf(QLatin1String("version=\"")));
            const QStringList parts = d.mid(p + 9).section(QLatin1Char('"'), 0, 0).split(QLatin1Char('.'));
            e.version = parts.size() >= 2 ? (parts[0] + "." + parts[1]).toDouble() : parts.value(0).toDouble();
        } else if (x.isStartElement()) {
            const QString name = x.name().toString().toLower();
            const QString parent = stack.isEmpty() ? QString() : stack.last();
            const auto attrs = x.attributes();
            stack << name;
            text.clear();
            const bool oldTable = name == QLatin1String("spdoobjtabl");
            if (!inTable && attrs.hasAttribute("Id") && (oldTable || parent == QLatin1String("tables"))) {
                inTable = true;
                tableDepth = int(stack.size());
                tableCode.clear();
                cols.clear();
                keyCols.clear();
                pkRefs.clear();
            } else if (inTable && (name == QLatin1String("column") || name == QLatin1String("spdoobjcoln"))
                       && parent == QLatin1String("columns") && int(stack.size()) == tableDepth + 2) {
                cols.append({attrs.value("Id").toString(), {}, {}});
                col = &cols.last();
            } else if (inTable && (name == QLatin1String("key") || name == QLatin1String("spdoobjkey"))
                       && parent == QLatin1String("keys")) {
                keyId = attrs.value("Id").toString().toLower();
            } else if (inTable && parent == QLatin1String("key.columns")) {
                keyCols[keyId] << attrs.value("Ref").toString().toLower();
            } else if (inTable && (parent == QLatin1String("primarykey") || parent == QLatin1String("pkey"))) {
                pkRefs << attrs.value("Ref").toString().toLower();
            } else if ((name == QLatin1String("physicaldiagram") && parent == QLatin1String("physicaldiagrams"))
                       || name == QLatin1String("spdmdiagram")) {
                ++e.diagrams;
            }
        } else if (x.isCharacters()) {
            text += x.text();
        } else if (x.isEndElement()) {
            const QString name = stack.takeLast();
            const QString parent = stack.isEmpty() ? QString() : stack.last();
            if (inTable && int(stack.size()) == tableDepth && name == QLatin1String("code"))
                tableCode = text;
            if (col && (parent == QLatin1String("column") || parent == QLatin1String("spdoobjcoln"))) {
                if (name == QLatin1String("code"))
                    col->code = text;
                else if (name == QLatin1String("mandatory") || name == QLatin1String("column.mandatory")
                         || name == QLatin1String("mand"))
                    col->mandatory = text;
            }
            if ((name == QLatin1String("column") || name == QLatin1String("spdoobjcoln")) && parent == QLatin1String("columns"))
                col = nullptr;
            if (inTable && int(stack.size()) == tableDepth - 1) {
                inTable = false;
                tableCodes.insert(tableCode.trimmed().toUpper());
                QSet<QString> keyColumnIds;
                for (const QString &k : pkRefs)
                    for (const QString &c : keyCols.value(k))
                        keyColumnIds.insert(c);
                QHash<QString, bool> nonKeyMandatory;
                for (const Col &c : cols) {
                    const QString t = tableCode.toUpper().trimmed(), fc = c.code.toUpper().trimmed();
                    const bool mand = c.mandatory.trimmed() == QLatin1String("1") && !keyColumnIds.contains(c.id.toLower());
                    if (t.isEmpty() || fc.isEmpty()) {
                        ++columnsWithoutKey;
                        e.mandatoryNonKey += mand;
                    } else {
                        columnKeys.insert(t + QChar(0) + fc);
                        nonKeyMandatory[t + QChar(0) + fc] = mand; // the last column of a code stays
                    }
                }
                for (bool m : nonKeyMandatory)
                    e.mandatoryNonKey += m;
            }
        }
    }
    e.wellFormed = !x.hasError();
    e.tables = int(tableCodes.size());
    e.columns = int(columnKeys.size()) + columnsWithoutKey;
    return e;
}

int count(const QString &sql, const QString &modelId)
{
    QSqlQuery q(catalog::db());
    q.prepare(sql);
    q.addBindValue(modelId);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestCorpus : public QObject {
    Q_OBJECT
    ScriptedPrompter m_prompts;

private slots:
    void initTestCase()
    {
        testenv::resetProgramDir();
        QVERIFY(startup::prepareProgramFolder());
        QVERIFY(catalog::openCatalog());
        QVERIFY(upgradeSchema(catalog::db()).complete);
        QSqlQuery(catalog::db()).exec("INSERT INTO PROJECT_INFO (PROJECT_ID, PROJECT_NAME) VALUES (1, 'corpus')");
    }
    void cleanupTestCase() { catalog::closeCatalog(); }

    void everyCorpusFile_data()
    {
        QTest::addColumn<QString>("path");
        const QString dir = qEnvironmentVariable("TABULORIX_TEST_CORPUS") + "/pdm";
        QStringList files;
        QDirIterator it(dir, {"*.pdm", "*.PDM"}, QDir::Files);
        while (it.hasNext())
            files << it.next();
        files.sort();
        if (files.isEmpty())
            QTest::newRow("no corpus") << QString();
        for (const QString &f : files)
            QTest::newRow(qPrintable(QFileInfo(f).fileName())) << f;
    }

    void everyCorpusFile()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("the corpus of model files is not beside this checkout");
        m_prompts = ScriptedPrompter();
        setPrompter(&m_prompts);
        const Expected e = countModel(path);
        ImportRequest req;
        req.projectId = "1";
        req.path = path;
        req.lookupFn = [](const QString &p) { return confirmReread(lookupModelForImport(catalog::db(), p, "1"), p); };
        const ImportResult r = writepdminfo(catalog::db(), req);
        tellImportOutcome(r); // what the windows show once the import has ended
        setPrompter(nullptr);
        if (!e.wellFormed) {
            // Broken, binary and empty files: a message, and no model.
            QVERIFY(!r.ok);
            QVERIFY(r.modelId.isEmpty());
            QVERIFY(!m_prompts.messages().isEmpty());
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.error));
        // Files of PowerDesigner 8 are read in their own dialect, like the newer ones.
        if (e.version < 9)
            QVERIFY(e.tables > 0);
        QCOMPARE(count("SELECT count(*) FROM TABLE_INFO WHERE PDM_ID=?", r.modelId), e.tables);
        QCOMPARE(count("SELECT count(*) FROM TABLE_FIELDS WHERE PDM_ID=?", r.modelId), e.columns);
        QCOMPARE(r.tables, e.tables);
        QCOMPARE(r.columns, e.columns);
        QCOMPARE(count("SELECT count(*) FROM PDM_PHYSICALDIAGRAMS WHERE PDM_ID=?", r.modelId), e.diagrams);
        // Mandatory columns outside the key keep their flag, however the file spells it.
        QCOMPARE(count("SELECT count(*) FROM TABLE_FIELDS WHERE PDM_ID=? AND CAN_NULL='1' AND IS_PKEY='0'", r.modelId),
                 e.mandatoryNonKey);
        // Every table shown on a diagram is a table of the model.
        QCOMPARE(count("SELECT count(*) FROM PDM_PDIAGRAMS_TABLE d WHERE PDM_ID=? AND NOT EXISTS "
                       "(SELECT 1 FROM TABLE_INFO t WHERE t.PDM_ID=d.PDM_ID AND t.TABLE_NAME=d.TABLE_NAME)", r.modelId),
                 0);
        QVERIFY(m_prompts.messages().isEmpty());
    }
};

TABULORIX_TEST_MAIN(TestCorpus)
#include "test_corpus.moc"
