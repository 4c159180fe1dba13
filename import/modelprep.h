#pragma once
// Making a model's tables and columns ready for the catalog: codes upper-cased
// and texts trimmed as they are stored, tables and columns numbered in the
// order they are written, and every look-up by code or id decided, so that
// the writer only stores rows. Needs no catalog: it runs on whichever thread
// reads the model.
#include "catalog/modelsession.h"
#include "import/modelbuffer.h"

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

// Upper-casing of the letters a to z only, as data type texts are stored.
QString upperAZ(const QString &s);

// A table with its columns made ready for the catalog. Preparing needs no
// catalog, so it runs on the reading thread while the writing thread stores
// what came before.
struct PreparedBatch {
    PreparedTable table;
    QList<PreparedColumn> columns;
    QList<keyColumnRec> keyColumns;
    QStringList primaryKeyRefs;
};

// Object ids are nearly always "o" and a number; those are looked up as
// numbers, which is much cheaper than hashing text. Returns -1 for other ids.
qint64 numericId(const QString &id);

// Index of the first column of each id; ids compare without letter case.
class ColumnIdIndex {
public:
    void add(const QString &id, int index);
    int first(const QString &id) const;

private:
    QHash<qint64, int> m_numeric;
    QHash<QString, int> m_text;
};

// Texts trimmed as they are stored and codes upper-cased, in place. Needs no
// state, so it can run on the reading thread.
void normalizeTexts(TableBatch &b);

// Tables and columns are numbered in the order they are written; everything
// that needs a look-up by code or id is decided here, so that the writer only
// stores rows.
class Preparer {
public:
    // Lower-cased table id -> code, the first table of an id winning (diagrams).
    QHash<QString, QString> codeByLowerId;
    // The first column of each id (keys refer to it).
    ColumnIdIndex firstColumnById;

    PreparedTable table(const tableRec &t);
    PreparedColumn column(const columnRec &c);
    PreparedBatch batch(const TableBatch &b);

private:
    QHash<QString, QString> m_codeById;
    QHash<QString, int> m_tableByCode;
    QHash<QString, QHash<QString, int>> m_columnsByTable; // table code -> column code -> index
    QHash<QString, int> *m_fields = nullptr;
    QString m_fieldsTable;
    int m_tables = 0, m_columns = 0;
    bool m_haveColumn = false;
    QString m_previousTableId, m_previousCode;
    int m_counter = 0;
};
