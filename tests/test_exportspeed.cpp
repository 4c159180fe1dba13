// The csv export of a PostgreSQL result read straight from libpq: the file it
// writes must be byte for byte the one written from the Qt driver's values,
// for every kind of cell, and a failing, stopped or abandoned read must leave
// no file and a connection that still serves.
#include "livedb/gridexport.h"
#include "livedb/pgrowsource.h"
#include "livedb/queryexport.h"
#include "livedb/statementrun.h"
#include "liveservers.h"
#include "testenv.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace livedb;

namespace {

const char kDatabase[] = "exportspeed";

// Every kind of cell whose text the two readers make differently: texts that
// need quotes or not (blanks at the edges, ideographic space, quotes, commas,
// line breaks, tabs, backslashes, empty), NULLs of each type, exact decimals,
// doubles in and out of the fixed range and the special ones, timestamps at
// midnight, with fractions (also at midnight), out of the usual years, dates.
const char kFill[] =
    "CREATE TABLE cell (\n"
    "  id int PRIMARY KEY, small smallint, big bigint, amount numeric, ratio double precision, single real,\n"
    "  flag boolean, code char(6), name varchar(40), remark text, created timestamp, born date);\n"
    "INSERT INTO cell VALUES\n"
    " (1, 1, 9223372036854775807, 12.5, 0.14285714285714285, 1.1, true, 'ab', '张三', '备注, \"引号\"', '2020-01-01 00:00:00', '2020-01-02'),\n"
    " (2, -32768, -9223372036854775808, -0.000001, 1e-7, 3.4e38, false, '', '', '', '2020-01-01 00:00:00.5', '1899-12-30'),\n"
    " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),\n"
    " (4, 0, 0, 0, 1e20, -0.0, true, ' x ', ' 前后空格 ', E'line1\\nline2\\r\\nend', '2020-06-07 08:09:10.123456', '9999-12-31'),\n"
    " (5, 7, 7, 123456789012345.123456, 'NaN', 'Infinity', false, 'tab', E'\\u3000全角空格', E'tab\\there \\\\ back\\\\slash', '2021-02-03 04:05:06', '0001-01-01'),\n"
    " (6, 8, 8, 'NaN', '-Infinity', 2.5, NULL, 'z', 'plain', E'x\\u3000', 'infinity', '-infinity'),\n"
    " (7, 9, 9, 1, 123456.789, 0.1, true, 'q', 'O''Brien', E'\\\"', '0044-03-15 12:00:00 BC', '0044-03-15 BC'),\n"
    " (8, 10, 10, 2, 2.5e-5, 7, true, 'r', 'a\"b', E',', '12345-01-01 00:00:00', '12345-06-01'),\n"
    " (9, 11, 11, 3, 1e15, 8, true, 's', E'\\x01ctl', E'trail\\t', '2000-01-01 00:00:00.0001', '2000-02-29');\n";

DataSourceDef source()
{
    DataSourceDef def;
    def.key = QStringLiteral("pg");
    def.connStr = liveservers::postgres().url(QString::fromLatin1(kDatabase));
    def.dbType = QStringLiteral("POSTGRESQL");
    return def;
}

// The csv file of the statement as the Qt driver reads it (the way every other format is read).
QByteArray qtDriverCsv(const QString &sql, const QString &path)
{
    auto session = LiveSession::open(source());
    if (!session)
        return "open: " + session.error().toUtf8();
    auto query = execStatement(**session, sql, {});
    if (!query)
        return "exec: " + query.error().toUtf8();
    QueryRowSource rows(**query);
    const Result<ExportReport> report = exportGrid(GridFormat::Csv, path, rows);
    if (!report)
        return "export: " + report.error().toUtf8();
    return testenv::readAll(path);
}

bool takenByLibpq(const QString &sql)
{
    auto session = LiveSession::open(source());
    return session && PgRowSource::prepare(**session, sql) != nullptr;
}

} // namespace

class TestExportSpeed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        liveservers::PostgresServer &pg = liveservers::postgres();
        LIVESERVERS_REQUIRE(pg, false);
        QVERIFY(pg.sql("postgres", QStringLiteral("DROP DATABASE IF EXISTS %1").arg(kDatabase)).has_value());
        QVERIFY(pg.sql("postgres", QStringLiteral("CREATE DATABASE %1").arg(kDatabase)).has_value());
        const Result<void> filled = pg.sql(kDatabase, QString::fromUtf8(kFill));
        QVERIFY2(filled, qPrintable(filled.error()));
    }

    // The same bytes from both readers, whether libpq reads the rows (through
    // COPY, or row by row where COPY does not take the statement) or the
    // statement is left to the Qt driver (a type libpq's reader does not know).
    void sameBytesAsTheQtDriver_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("libpq");
        QTest::addColumn<qint64>("rows");
        QTest::newRow("every kind of cell") << "SELECT * FROM cell ORDER BY id" << true << qint64(9);
        QTest::newRow("semicolon at the end") << "SELECT id, remark FROM cell ORDER BY id ;\n " << true << qint64(9);
        QTest::newRow("comment after the semicolon: read row by row")
            << "SELECT id, remark FROM cell ORDER BY id; -- last line" << true << qint64(9);
        QTest::newRow("rows locked") << "SELECT * FROM cell WHERE id > 4 ORDER BY id FOR UPDATE" << true << qint64(5);
        QTest::newRow("no rows") << "SELECT * FROM cell WHERE id < 0" << true << qint64(0);
        QTest::newRow("a type left to the Qt driver") << "SELECT id, to_json(name) AS j FROM cell ORDER BY id" << false
                                                      << qint64(9);
    }
    void sameBytesAsTheQtDriver()
    {
        QFETCH(QString, sql);
        QFETCH(bool, libpq);
        QFETCH(qint64, rows);
        QTemporaryDir dir;
        const QByteArray expected = qtDriverCsv(sql, dir.filePath(QStringLiteral("qt.csv")));
        QVERIFY2(expected.contains('\n'), expected.constData());
        QCOMPARE(takenByLibpq(sql), libpq);

        QueryExportRequest request;
        request.source = source();
        request.sql = sql;
        const QString path = dir.filePath(QStringLiteral("pq.csv"));
        const Result<ExportReport> report = exportQuery(request, GridFormat::Csv, path, QString());
        QVERIFY2(report, qPrintable(report.error()));
        QCOMPARE(testenv::readAll(path), expected);
        QCOMPARE(report->rows, rows);
    }

    // A statement that fails after its first rows, and one stopped by the
    // user: an error, no file, and the previous file kept as it was.
    void failedOrStoppedReadWritesNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("message");
        QTest::newRow("division by zero at row 5000")
            << "SELECT n, 1 / (n - 5000) AS q FROM generate_series(1, 10000) n" << false << "division by zero";
        QTest::newRow("stopped after the first rows")
            << "SELECT n, md5(n::text) FROM generate_series(1, 200000) n" << true << exportCancelledText();
    }
    void failedOrStoppedReadWritesNothing()
    {
        QFETCH(QString, sql);
        QFETCH(bool, stop);
        QFETCH(QString, message);
        QVERIFY(takenByLibpq(sql));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.csv"));
        testenv::writeFile(path, "old");
        std::atomic_bool cancel{false};
        qint64 seen = 0;
        ExportControl control;
        control.cancel = &cancel;
        control.progress = [&](qint64 rows) {
            seen = rows;
            if (stop)
                cancel = true;
        };
        QueryExportRequest request;
        request.source = source();
        request.sql = sql;
        const Result<ExportReport> report = exportQuery(request, GridFormat::Csv, path, QString(), control);
        QVERIFY(!report);
        QVERIFY2(report.error().contains(message), qPrintable(report.error()));
        QVERIFY(seen > 0);
        QCOMPARE(testenv::readAll(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.csv")});
    }

    // A read abandoned half-way (the file could not be written) leaves the
    // session's connection ready for the next statement.
    void abandonedReadLeavesTheConnectionUsable()
    {
        auto session = LiveSession::open(source());
        QVERIFY2(session, qPrintable(session ? QString() : session.error()));
        {
            auto rows = PgRowSource::prepare(**session, QStringLiteral("SELECT n FROM generate_series(1, 500000) n"));
            QVERIFY(rows);
            QVERIFY(rows->start());
            QList<QByteArrayView> cells;
            const Result<bool> first = rows->nextCellTexts(cells);
            QVERIFY(first && *first);
            QCOMPARE(cells.value(0), QByteArrayView("1"));
        }
        auto query = execStatement(**session, QStringLiteral("SELECT count(*) FROM cell"), {});
        QVERIFY2(query, qPrintable(query ? QString() : query.error()));
        QVERIFY((*query)->next());
        QCOMPARE((*query)->value(0).toInt(), 9);
    }
};

TABULORIX_TEST_MAIN(TestExportSpeed)
#include "test_exportspeed.moc"
