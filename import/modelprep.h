#pragma once
// Making a model's tables and columns ready for the catalog: codes upper-cased
// and texts trimmed as they are stored, tables and columns numbered in the
// order they are written, search entries made, and every look-up by code or id
// decided, so that the writer only stores rows. Needs no catalog: an XML model
// is prepared on the thread that reads it, while the catalog's thread writes
// what came before.
#include "catalog/modelsession.h"
#include "import/modelbuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Table and column codes are stored upper-cased by one rule in every catalog
// table that holds them (TABLE_INFO, TABLE_FIELDS, PDM_PDIAGRAMS_TABLE): full
// Unicode case mapping, the rule by which the search box and the table finder
// upper-case what is typed. A table coded café or straße is then CAFÉ or
// STRASSE everywhere, and its columns and diagram links are found by its name.
inline QString upperCode(const QString &s) { return s.toUpper(); }

// A table with its columns made ready for the catalog, with the keys that the
// end of the import resolves.
struct PreparedBatch {
    PreparedRows rows;
    QList<keyColumnRec> keyColumns;
    QStringList primaryKeyRefs;
};

// Object ids are nearly always "o" and a number; those are looked up as
// numbers, which is much cheaper than hashing text. Returns -1 for other ids.
qint64 numericId(QByteArrayView utf8Id);

// Index of the first column of each id; ids compare without letter case.
class ColumnIdIndex {
public:
    void add(QByteArrayView utf8Id, int index);
    int first(const QString &id) const;

private:
    QHash<qint64, int> m_numeric;
    QHash<QString, int> m_text;
};

// A column's texts as read, in UTF-8 (a null view: the text is absent).
struct ColumnTexts {
    QByteArrayView id, tableId, name, code, comment, dataType, length, listOfValues, primaryKey, defaultValue, mandatory;
};

// Tables and columns are numbered in the order they are prepared; everything
// that needs a look-up by code or id is decided here, so that the writer only
// stores rows.
class Preparer {
public:
    // Lower-cased table id -> code, the first table of an id winning (diagrams).
    QHash<QString, QString> codeByLowerId;
    // The first column of each id (keys refer to it).
    ColumnIdIndex firstColumnById;

    // One table of the XML reader with its columns.
    PreparedBatch batch(TableBatch &&b);
    // Rows of the model buffer (the text form, tables found outside "tables"
    // elements): appended to out.
    void addTable(const tableRec &t, PreparedRows &out);
    void addColumn(const columnRec &c, PreparedRows &out);

private:
    void column(const ColumnTexts &c, PreparedRows &out);
    // The stored form of a text, appended to out; NULL when nothing is left.
    static TextSlice stored(QByteArrayView utf8, PreparedRows &out);
    static TextSlice storedCode(QByteArrayView utf8, PreparedRows &out);

    QHash<QString, QString> m_codeById;
    QHash<QByteArray, int> m_tableByCode;
    QHash<QByteArray, QHash<QByteArray, int>> m_columnsByTable; // table code -> column code -> index
    QHash<QByteArray, int> *m_fields = nullptr;
    QByteArray m_fieldsTable;
    int m_tables = 0, m_columns = 0;
    // The table of the run of columns being prepared: its id, its code as the
    // model gives it, and that code as stored.
    bool m_haveColumn = false;
    QByteArray m_previousTableId;
    QString m_previousCode;
    QByteArray m_previousStoredCode; // empty for NULL
    int m_counter = 0;
    QByteArray m_scratch; // a column of the model buffer in UTF-8
    QByteArray m_entry;   // the search entry being made
};
