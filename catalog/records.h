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

// One column of a table (TABLE_FIELDS).
struct DBFieldInfo {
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
