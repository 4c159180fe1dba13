#pragma once
// Writing one model into the catalog: a session opens one write transaction,
// clears the model's old rows, takes its tables and columns as they come, marks
// the key columns, writes the diagrams and the model row's times, and commits.
// Nothing is written unless finish() commits. The session never asks or tells
// the user anything: a row the catalog refuses ends the session with the reason
// and the statement (with its values) for the caller to show.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <unordered_map>

// Where a text of prepared rows lies in their bytes; a text stored as NULL has
// no place (offset -1).
struct TextSlice {
    qint32 offset = -1;
    qint32 size = 0;
    bool isNull() const { return offset < 0; }
};

// A table made ready for the catalog: code upper-cased, texts trimmed (NULL
// when nothing is left).
struct PreparedTable {
    TextSlice code, name, memo; // TABLE_NAME, TABLE_DESC, TABLE_MEMO
    int replaces = -1;          // index of an earlier table of the same code, whose row this one replaces
};

// A column made ready for the catalog.
struct PreparedColumn {
    TextSlice texts[10]; // TABLE_NAME .. IS_PKEY, in statement order after PDM_ID
    int order = 0, precision = 0, scale = 0;
    int replaces = -1; // index of an earlier column of the same table and column code
};

// Rows made ready for the catalog, every text in UTF-8 in one block of bytes:
// the texts are bound as they lie there, with no copy and no conversion, so
// that the thread writing the catalog does nothing but write.
struct PreparedRows {
    std::string bytes;
    QList<PreparedTable> tables;
    QList<PreparedColumn> columns;

    // The text of a slice; a null view for NULL.
    QByteArrayView text(TextSlice s) const
    {
        return s.isNull() ? QByteArrayView() : QByteArrayView(bytes.data() + s.offset, s.size);
    }
    // Appends a text (which must not lie in bytes itself) and tells where it is.
    TextSlice append(QByteArrayView utf8)
    {
        const TextSlice s{qint32(bytes.size()), qint32(utf8.size())};
        bytes.append(utf8.data(), size_t(utf8.size()));
        return s;
    }
};

// A physical diagram with the codes of the tables it shows (each a table of the model).
struct PreparedDiagram {
    QString id, name;
    QStringList tableCodes;
};

class NativeStatement;
namespace catalog {

class PgBulkRows;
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
    // Tables and columns are numbered in the order they are added (the tables
    // of the rows first, then their columns); a row that replaces an earlier
    // one removes that one's row first, so a code met twice keeps its last row.
    bool addRows(const PreparedRows &rows);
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
    bool addTable(const PreparedRows &rows, const PreparedTable &table);
    bool addColumn(const PreparedRows &rows, const PreparedColumn &column);
    // The columns from..to (none replacing a row) with one statement.
    bool addColumns(const PreparedRows &rows, qsizetype from, qsizetype to);
    void bindColumn(NativeStatement &s, int first, const PreparedRows &rows, const PreparedColumn &c);
    // Keeps what a column adds to its table's search document.
    void noteColumnTexts(const PreparedRows &rows, const PreparedColumn &c);
    // Writes the column texts of the rows just added into the search documents
    // of their tables (see m_names).
    bool addColumnDocuments();
    // Makes the documents of the tables whose columns came in pieces again,
    // from their rows as stored.
    bool remakeDocuments();
    // Ends the session on a column row the catalog refused; false.
    bool refuseColumn(const QString &why, const PreparedRows &rows, const PreparedColumn &c);
    bool deleteRow(NativeStatement &del, qint64 row);
    // Sends the rows waiting for COPY (PostgreSQL) before another statement.
    bool flushBulk();
    void switchTriggers(bool on);

    QSqlDatabase m_db;
    std::unique_ptr<NativeStatement> m_insTable, m_delTable, m_insColumn, m_delColumn;
    // Column rows inserted by one statement: at most this many, each count its statement.
    static constexpr int kRowsPerInsert = 32;
    std::unique_ptr<NativeStatement> m_insColumns[kRowsPerInsert + 1];
    bool m_severalRowsPerInsert = false;
    qint64 m_rowBytesLimit = 0; // the catalog's length limit of a value and of a row
    std::unique_ptr<SearchIndexWriter> m_index;
    std::unique_ptr<PgBulkRows> m_bulk; // the rows' way into a PostgreSQL catalog
    std::unique_ptr<Transaction> m_transaction;
    QString m_model;
    QByteArray m_modelUtf8;
    bool m_triggersOff = false; // switched off by this session, to be switched on again
    QList<qint64> m_tableRows, m_columnRows; // by number; -1 once replaced
    // The search documents. Per table (by number): its document's number.
    // Per table name: the tables of that name and whether column texts of
    // the name went into their documents. The column texts of each addRows()
    // go in together at its end; a name whose columns or tables come in more
    // than one addRows(), or whose column row was replaced, has its documents
    // made again from the stored rows when the session finishes.
    QList<qint64> m_tableDocs;
    struct NameDocs {
        QList<qsizetype> tables;
        bool columnsWritten = false;
        bool remake = false;
    };
    std::unordered_map<std::string, NameDocs> m_names;
    // The column texts of the current addRows(): each column's number, its
    // table's name and its texts, in m_docTexts.
    struct ColumnDoc {
        qsizetype column;
        TextSlice table, texts;
    };
    QList<ColumnDoc> m_columnDocs;
    std::string m_docTexts;
    int m_tableCount = 0;
    int m_columnCount = 0;
    QString m_error;
    RefusedRow m_refusedRow = NoRow;
    QString m_refusedStatement;
};

} // namespace catalog
