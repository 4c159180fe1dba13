#pragma once
// Making a model's tables and columns ready for the catalog: codes upper-cased
// and texts trimmed as they are stored, tables and columns numbered in the
// order they are written, and every look-up by code or id decided, so that the
// writer only stores rows. Needs no catalog: an XML model is prepared on the
// thread that reads it, while the catalog's thread writes what came before.
#include "catalog/modelsession.h"
#include "import/datatypes.h"
#include "import/modelbuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <string>
#include <vector>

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

// Numbers by byte string, in one open-addressed table whose strings lie one
// after another in one block: the hundreds of thousands of short codes of a
// large model cost no allocation each and a cheap hash (QHash hashes a key
// shorter than 16 bytes some 20 times slower than this on the machines
// measured).
class TextNumbers {
public:
    // Keeps value for text; returns the value text had, or -1 when it is new.
    int exchange(QByteArrayView text, int value);
    // The value text has; a new text gets value (and -1 is returned).
    int findOrAdd(QByteArrayView text, int value);

private:
    struct Slot {
        size_t hash = 0;
        qint64 offset = -1; // in m_texts; -1: the slot is free
        qint32 size = 0;
        int value = -1;
    };
    void grow();
    // The slot of text; a new text gets a slot with value -1.
    Slot &slot(QByteArrayView text);
    std::vector<Slot> m_slots; // a power of two of them, at most half in use
    std::string m_texts;
    size_t m_count = 0;
};

// Numbers by number (0 or more), in one open-addressed table; the first value
// given for a key stays.
class FirstByNumber {
public:
    void addIfNew(qint64 key, int value);
    int value(qint64 key) const; // -1 when the key was never given

private:
    struct Slot {
        qint64 key = -1; // -1: the slot is free
        int value = -1;
    };
    size_t place(qint64 key) const;
    std::vector<Slot> m_slots; // a power of two of them, at most half in use
    size_t m_count = 0;
};

// Index of the first column of each id; ids compare without letter case.
class ColumnIdIndex {
public:
    void add(QByteArrayView utf8Id, int index);
    int first(const QString &id) const;

private:
    FirstByNumber m_numeric;
    QHash<QString, int> m_text;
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
    // A column whose texts as read lie in out's bytes: the stored texts are
    // those slices trimmed, and the codes and the type are upper-cased where
    // they lie; only what is new is appended.
    void column(const ColumnSlices &c, QByteArrayView tableId, PreparedRows &out);
    static TextSlice storedCode(TextSlice read, PreparedRows &out);
    Precision typePrecision(QByteArrayView storedType);
    TextNumbers &columnsOf(QByteArrayView storedTableCode);

    QHash<QString, QString> m_codeById;
    TextNumbers m_tableByCode;
    // Column numbers by column code, one table for each table code: columns
    // come table by table, and a small table is quick to search.
    TextNumbers m_columnTableByCode;
    std::deque<TextNumbers> m_columnsByCode;
    TextNumbers *m_columns = nullptr; // those of the current table code
    int m_tableCount = 0, m_columnCount = 0;
    // The table of the run of columns being prepared: its id, its code as the
    // model gives it, and that code as stored.
    bool m_haveColumn = false;
    QByteArray m_previousTableId;
    QString m_previousCode;
    QByteArray m_previousStoredCode; // empty for NULL
    int m_counter = 0;
    // Precision and scale by stored data type text: a model has few of them.
    TextNumbers m_precisionByType;
    std::vector<Precision> m_precisions;
};
