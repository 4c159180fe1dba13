#pragma once
// The model buffer: what one read of a model file yields, before it is written
// into the catalog. Both model-file forms (XML and the older text form) fill it.
//
// The text form lists a table as 26 values and a column as 41 values; the
// fields below name the positions that carry meaning (kTable* / kColumn*).
#include "catalog/modelsession.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

struct tableRec {
    QString objectId;  // position 1: object id of the table
    QString id;        // position 2: object id again; look-ups by table id use this one
    QString name;      // position 4: display name (after the substitutions of the reader)
    QString code;      // position 5: code, the physical table name
    QString comment;   // position 7: comment, then the converted description
    QString keyCode;   // position 20: code of the table's primary key (XML only, not stored)
};

struct columnRec {
    QString id;           // position 1: object id of the column
    QString id2;          // position 2: object id again
    QString name;         // position 3: display name
    QString code;         // position 4: code, the physical column name
    QString comment;      // position 6: comment, then the converted description
    QString tableId;      // position 8: object id of the owning table (matches tableRec::id)
    QString dataType;     // position 10: data type text, e.g. VARCHAR2(50) or NUMBER(10,2)
    QString length;       // position 11: length text
    QString listOfValues; // position 23: list of values text
    QString primaryKey;   // position 26: "1" for a key column, else empty (stored as "0")
    QString defaultValue; // position 27: default value text
    QString mandatory;    // position 28: "1" mandatory, "0" when the model gives none
};

// Positions of the meaningful values in the text form's records.
enum TextFormTableSlot { kTableObjectId = 1, kTableId = 2, kTableName = 4, kTableCode = 5, kTableComment = 7,
                         kTableKeyCode = 20, kTableSlots = 26 };
enum TextFormColumnSlot { kColumnId = 1, kColumnId2 = 2, kColumnName = 3, kColumnCode = 4, kColumnComment = 6,
                          kColumnTableId = 8, kColumnDataType = 10, kColumnLength = 11, kColumnListOfValues = 23,
                          kColumnPrimaryKey = 26, kColumnDefault = 27, kColumnMandatory = 28, kColumnSlots = 41 };

struct keyColumnRec {
    QString keyCode;   // code of the key
    QString keyId;     // object id of the key
    QString columnId;  // object id of the column
};

struct PhysicalDiagram {
    QString code;
    QString name;
    QString packageCode;
    QString packageName;
    QStringList tableRefs; // object ids of the tables shown on the diagram
};

// A column as the XML reader reads it: its texts in UTF-8, in the bytes of
// its table's batch (an absent text has no place there). The owning table is
// the batch's. The XML reader gives no primary-key flag.
struct ColumnSlices {
    TextSlice id, name, code, comment, dataType, length, listOfValues, defaultValue, mandatory, primaryKey;
};

// One table as the XML reader completes it, with what belongs to it; handed
// on while the rest of the file is still being read. The columns' texts stay
// in UTF-8, as the parser gives them and as the catalog stores them.
struct TableBatch {
    tableRec table;
    std::string bytes; // the columns' texts, one after another
    QList<ColumnSlices> columns;
    QList<keyColumnRec> keyColumns;
    QStringList primaryKeyRefs;

    QByteArrayView text(TextSlice s) const
    {
        return s.isNull() ? QByteArrayView() : QByteArrayView(bytes.data() + s.offset, s.size);
    }
};

struct ModelBuffer {
    QList<tableRec> tables;
    QList<columnRec> columns;
    QList<keyColumnRec> keyColumns;
    QStringList primaryKeyRefs;
    QList<PhysicalDiagram> diagrams;
    QString format;   // "xml" or "txt"
    QString version;  // version text of the file
    QString targetDbType; // database family, e.g. "ORACLE"

    void clear() { *this = ModelBuffer(); }
};
