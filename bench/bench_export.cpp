// Runs one grid export the way the data browser does (livedb::exportQuery: a
// session of the source, the statement, its rows streamed into the chosen format). Or, with
// --generate, the same export from rows made up in memory (no server needed).
// Prints "rows=N seconds=S" on stdout; run_export.py times it against psql.
//
//   bench_export --host SOCKETDIR --db NAME [--user U] --query SQL --format csv|xlsx|... --out FILE
//   bench_export --generate ROWS --format csv --out FILE
// --fetch-only reads the query's rows into values and writes nothing (the driver's share).
#include "livedb/gridexport.h"
#include "livedb/queryexport.h"
#include "common/processenv.h"
#include "livedb/rowsource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

namespace {

// Ten columns like a business table: keys, amounts, names, dates, a NULL in every seventh row.
class GeneratedRows : public livedb::RowSource {
public:
    explicit GeneratedRows(qint64 count) : m_count(count) {}
    QStringList captions() const override
    {
        return {QStringLiteral("id"), QStringLiteral("customer_id"), QStringLiteral("amount"), QStringLiteral("name"),
                QStringLiteral("city"), QStringLiteral("created"), QStringLiteral("birthday"), QStringLiteral("ratio"),
                QStringLiteral("status"), QStringLiteral("remark")};
    }
    QList<QMetaType> columnTypes() const override
    {
        return {QMetaType(QMetaType::Int),       QMetaType(QMetaType::LongLong), QMetaType(QMetaType::Double),
                QMetaType(QMetaType::QString),   QMetaType(QMetaType::QString),  QMetaType(QMetaType::QDateTime),
                QMetaType(QMetaType::QDate),     QMetaType(QMetaType::Double),   QMetaType(QMetaType::Int),
                QMetaType(QMetaType::QString)};
    }
    Result<bool> next(QVariantList &row) override
    {
        if (m_done == m_count)
            return false;
        const qint64 i = ++m_done;
        static const QDateTime base(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        row = {int(i),
               i * 7919 % 100000,
               QString::number(double(i % 100000) / 100.0, 'f', 2),
               QStringLiteral("客户%1").arg(i),
               QStringLiteral("城市%1").arg(i % 300),
               base.addSecs(i * 37),
               base.date().addDays(i % 20000),
               double(i % 1000) / 7.0,
               int(i % 5),
               i % 7 == 0 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QStringLiteral("备注 row %1, \"quoted\"").arg(i))};
        return true;
    }

private:
    qint64 m_count;
    qint64 m_done = 0;
};

QString option(const QStringList &args, const QString &name, const QString &fallback = QString())
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    processenv::settleLocalTimeZone();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    const auto format = livedb::gridFormatFromKind(option(args, QStringLiteral("--format"), QStringLiteral("csv")));
    const QString out = option(args, QStringLiteral("--out"));
    if (!format || out.isEmpty()) {
        err << "usage: bench_export (--host DIR --db NAME [--user U] --query SQL | --generate ROWS) --format KIND --out FILE\n";
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    Result<livedb::ExportReport> report = ResultError(QString());
    if (args.contains(QStringLiteral("--generate"))) {
        GeneratedRows rows(option(args, QStringLiteral("--generate")).toLongLong());
        report = livedb::exportGrid(*format, out, rows, QStringLiteral("bench"));
    } else if (!args.contains(QStringLiteral("--fetch-only"))) {
        // The data browser's own path: a session of the source, the statement, the rows streamed.
        livedb::QueryExportRequest request;
        request.source.key = QStringLiteral("bench");
        request.source.dbType = QStringLiteral("POSTGRESQL");
        request.source.connStr = QStringLiteral("postgresql://%1@/%2?host=%3")
                                     .arg(option(args, QStringLiteral("--user"), QStringLiteral("postgres")),
                                          option(args, QStringLiteral("--db")), option(args, QStringLiteral("--host")));
        request.sql = option(args, QStringLiteral("--query"));
        report = livedb::exportQuery(request, *format, out, QStringLiteral("bench"));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
        db.setHostName(option(args, QStringLiteral("--host")));
        db.setDatabaseName(option(args, QStringLiteral("--db")));
        db.setUserName(option(args, QStringLiteral("--user"), QStringLiteral("postgres")));
        if (!db.open()) {
            err << "cannot connect: " << db.lastError().text() << "\n";
            return 1;
        }
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec(option(args, QStringLiteral("--query")))) {
            err << "query failed: " << query.lastError().text() << "\n";
            return 1;
        }
        livedb::QueryRowSource rows(query);
        if (args.contains(QStringLiteral("--fetch-only"))) {
            // Only the driver's part: fetch every row into values, write nothing.
            livedb::ExportReport fetched;
            QVariantList row;
            for (Result<bool> more = rows.next(row); more && *more; more = rows.next(row))
                ++fetched.rows;
            report = fetched;
        } else {
            report = livedb::exportGrid(*format, out, rows, QStringLiteral("bench"));
        }
    }
    if (!report) {
        err << report.error() << "\n";
        return 1;
    }
    std::printf("rows=%lld seconds=%.3f\n", static_cast<long long>(report->rows), timer.elapsed() / 1000.0);
    return 0;
}
