#pragma once
// Writing one model into the catalog: a session opens one write transaction,
// clears the model's old rows, takes its tables and columns as they come, marks
// the key columns, writes the diagrams and the model row's times, and commits.
// Nothing is written unless finish() commits. The session never asks or tells
// the user anything: a row the catalog refuses ends the session with the reason
// and the statement (with its values) for the caller to show.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

// A table made ready for the catalog: code upper-cased, texts trimmed (a null
// text is stored as NULL).
struct PreparedTable {
    QString code, name, memo; // code: TABLE_NAME
    int replaces = -1;        // index of an earlier table of the same code, whose row this one replaces
};

// A column made ready for the catalog.
struct PreparedColumn {
    QString texts[10]; // TABLE_NAME .. IS_PKEY, in statement order after PDM_ID
    int order = 0, precision = 0, scale = 0;
    int replaces = -1; // index of an earlier column of the same table and column code
};

// A physical diagram with the codes of the tables it shows (each a table of the model).
struct PreparedDiagram {
    QString id, name;
    QStringList tableCodes;
};

class NativeStatement;
namespace catalog {

class SearchIndexWriter;
class Transaction;

class ModelWriteSession {
public:
    explicit ModelWriteSession(const QSqlDatabase &db);
    // Rolls back what finish() did not commit.
    ~ModelWriteSession();
    ModelWriteSession(const ModelWriteSession &) = delete;
    ModelWriteSession &operator=(const ModelWriteSession &) = delete;

    // Opens the transaction, creates the project (when *projectId is empty: the
    // project named projectName, unless one of that name exists by now) and the
    // model row of a new model (when *modelId is empty; path is its file), and
    // clears the model's old rows.
    bool begin(QString *modelId, const QString &path, QString *projectId, const QString &projectName);
    // Tables and columns are numbered in the order they are added; a row that
    // replaces an earlier one removes that one's row first, so a code met twice
    // keeps its last row.
    bool addTable(const PreparedTable &table);
    bool addColumn(const PreparedColumn &column);
    // The columns (by number) of primary keys become mandatory key columns; a
    // column whose row a later one replaced is passed over.
    bool markKeyColumns(const QList<int> &columnIndexes);
    // Writes the diagrams and the model row's file time and database family, and commits.
    bool finish(const QList<PreparedDiagram> &diagrams, const QString &path, const QString &dbType);
    // Ends the session without keeping anything.
    void rollback();

    int tables() const { return m_tableCount; }
    int columns() const { return m_columnCount; }
    QString errorText() const { return m_error; }

    // The row that the catalog refused, when that ended the session.
    enum RefusedRow { NoRow, TableRow, ColumnRow };
    RefusedRow refusedRow() const { return m_refusedRow; }
    // The refused statement with its values written in, for display.
    QString refusedStatement() const { return m_refusedStatement; }

private:
    bool deleteRow(NativeStatement &del, qint64 row);

    QSqlDatabase m_db;
    std::unique_ptr<NativeStatement> m_insTable, m_delTable, m_insColumn, m_delColumn;
    std::unique_ptr<SearchIndexWriter> m_index;
    std::unique_ptr<Transaction> m_transaction;
    QString m_model;
    QList<qint64> m_tableRows, m_columnRows; // by number; -1 once replaced
    int m_tableCount = 0;
    int m_columnCount = 0;
    QString m_error;
    RefusedRow m_refusedRow = NoRow;
    QString m_refusedStatement;
};

} // namespace catalog
