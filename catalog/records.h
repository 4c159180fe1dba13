#pragma once
// Plain records of the catalog's content. Pages, scripts, exports, search and
// the command line work on these; the repositories of catalog/catalogstore.h
// fill them from the catalog, and a reader of a live database can fill the same
// records. Every text is as stored: a NULL reads as an empty text.
#include <QList>
#include <QString>

// A project (PROJECT_INFO). id empty: no such project.
struct ProjectRow {
    QString id, name, memo;
};

// A model (PDM_INFO). id empty: no such model.
struct ModelInfo {
    QString id;
    QString file;      // PDM_FILE: the file name, or the data-source key of a model read from a database
    QString editDate;  // PDM_EDIT_DATE, the file time stored at the last read
    QString projectId;
    QString dbType;    // DB_TYPE, empty when the model did not name one
    QString localDir;  // LOCAL_DIR, the file's folder; empty for a model read from a database
};

// One table of a model (TABLE_INFO).
struct TableInfo {
    QString modelId;
    QString name; // TABLE_NAME, the upper-cased code
    QString desc; // TABLE_DESC
    QString memo; // TABLE_MEMO
};

// One column of a table as the catalog stores it (TABLE_FIELDS).
struct ColumnInfo {
    QString name;         // FIELD_NAME
    QString desc;         // FILED_DESC
    QString dataType;     // DATA_TYPE
    QString dataLength;   // DATA_LENGTH
    QString canNull;      // CAN_NULL: "0" for a mandatory column
    QString check;        // FIELD_CHECK
    QString memo;         // FILED_MEMO
    QString defaultValue; // F_DEFAULT_VALUE
    QString isPkey;       // IS_PKEY: "1" for a key column
};

// One table of a live database: its name as the database reports it and its
// comment (the name when the comment is empty).
struct DBTableInfo {
    QString name;
    QString description;
};
using DBTableInfos = QList<DBTableInfo>;

// One column of a live database as a metadata reader reports it, or of the
// dictionary when it is compared with a database.
struct DBFieldInfo {
    QString name;        // as the reader reports it (see each reader)
    QString description; // the comment; the column name when the comment is empty
    QString type;        // the type name
    int length = 0;      // length or precision as the reader reports it
    bool isKey = false;  // member of the primary key
    bool canNull = false; // read from a database: the column accepts NULL
    QString defaultValue;
    QString memo;        // empty from every database reader
    int order = 0;       // 1-based position in the reader's result
    int precision = 0;   // digits before the decimal point (0 when unknown)
    int scale = 0;       // digits after the decimal point
};
using DBFieldInfos = QList<DBFieldInfo>;

// A physical diagram of a model (PDM_PHYSICALDIAGRAMS).
struct DiagramInfo {
    QString id;   // PDIAGRAM_ID
    QString name; // PDIAGRAMR_NAME
};

// A model as the change check sees it: its file and its project.
struct ModelFileRow {
    QString projectId, projectName, modelId;
    QString pdmFile;
    QString editDate;
    QString fullFileName; // folder, separator and file; null for a model read from a database
};

// Where a search looks. A diagram node searches its whole model: the caller
// passes Model with the diagram's parent (model) id.
struct SearchScope {
    enum Kind { All, Project, Model } kind = All;
    QString id; // PROJECT_ID for Project, PDM_ID for Model
};

// One table found, with the names the result list shows beside it.
struct SearchRow {
    QString tableName, tableDesc, projectName, modelFile, modelId;
};
