#pragma once
// The catalog's search index, as SQL. Kept apart from the code that uses it so
// that the build tool making the empty catalog runs the same statements.
//
// Each table row has one document, numbered in SEARCH_DOCS (never a number
// used before, so nothing left over from an older document can ever be taken
// for a newer one), which names the table row and its model and holds a copy
// of the row's texts, so that a search reads the tables it finds from the
// documents alone. Two full-text
// indexes hold the document's texts, cut into pieces by the tokenizer of
// searchtokens.h:
// - SEARCH_TABLES: the table row's name, memo and description;
// - SEARCH_COLUMNS: name, description and memo of every column row of the
//   table (same model and table name, as the column search joins them).
// The indexes keep no text of their own.
//
// SEARCH_MODELS lists the models whose documents are all there and agree with
// their rows. Whoever writes the catalog through this program keeps the
// documents and the list; the triggers below take a model off the list
// whenever one of its rows is written any other way (another program, an
// older version, a hand-made statement). A search uses only documents of
// models on the list, and reads the rows of models off the list by a plain
// scan until the index builder has made their documents again.

#include <string>

namespace catalog::searchddl {

namespace detail {
inline std::string staleTriggers(const std::string &source, const std::string &prefix, const char *const (&texts)[3])
{
    std::string changed = "old.rowid IS NOT new.rowid OR old.PDM_ID IS NOT new.PDM_ID OR old.TABLE_NAME IS NOT new.TABLE_NAME";
    for (const char *t : texts)
        changed += std::string(" OR old.") + t + " IS NOT new." + t;
    return "CREATE TRIGGER " + prefix + "_INSERT AFTER INSERT ON " + source
        + " BEGIN DELETE FROM SEARCH_MODELS WHERE PDM_ID=new.PDM_ID; END;\n"
          "CREATE TRIGGER " + prefix + "_DELETE AFTER DELETE ON " + source
        + " BEGIN DELETE FROM SEARCH_MODELS WHERE PDM_ID=old.PDM_ID; END;\n"
          "CREATE TRIGGER " + prefix + "_UPDATE AFTER UPDATE ON " + source + " WHEN " + changed
        + " BEGIN DELETE FROM SEARCH_MODELS WHERE PDM_ID IN (old.PDM_ID, new.PDM_ID); END;\n";
}
} // namespace detail

inline constexpr const char *kFieldTexts[3] = {"FIELD_NAME", "FILED_DESC", "FILED_MEMO"};
inline constexpr const char *kTableTexts[3] = {"TABLE_NAME", "TABLE_MEMO", "TABLE_DESC"};

// A document's text from the row named by alias, whose texts are columns: the
// three texts joined by U+0001, NULL as empty.
inline std::string documentText(const std::string &alias, const char *const (&texts)[3])
{
    std::string s;
    for (int i = 0; i < 3; ++i)
        s += std::string(i ? "||char(1)||" : "") + "coalesce(" + alias + "." + texts[i] + ",'')";
    return s;
}

// The whole index on a catalog that has none. Models already in the catalog
// are not on the list: the builder indexes them.
inline std::string createSql()
{
    const std::string fts = " USING fts5(X, content='', columnsize=0, detail='none', tokenize='tabulorix_pieces');\n";
    return "CREATE TABLE SEARCH_MODELS (PDM_ID VARCHAR(50) NOT NULL PRIMARY KEY) WITHOUT ROWID;\n"
           "CREATE TABLE SEARCH_DOCS (DOC_ID INTEGER PRIMARY KEY AUTOINCREMENT, TABLE_ROW INTEGER NOT NULL, "
           "PDM_ID VARCHAR(50) NOT NULL, TABLE_NAME VARCHAR(200), TABLE_DESC VARCHAR(200), TABLE_MEMO TEXT);\n"
           "CREATE INDEX IX_SEARCH_DOCS ON SEARCH_DOCS (PDM_ID);\n"
           "CREATE VIRTUAL TABLE SEARCH_TABLES" + fts + "CREATE VIRTUAL TABLE SEARCH_COLUMNS" + fts
        + detail::staleTriggers("TABLE_FIELDS", "SEARCH_COLUMNS", kFieldTexts)
        + detail::staleTriggers("TABLE_INFO", "SEARCH_TABLES", kTableTexts);
}

// Every object of the index, for checking that it is whole and for dropping it.
inline constexpr const char *kTriggers[] = {"SEARCH_COLUMNS_INSERT", "SEARCH_COLUMNS_DELETE", "SEARCH_COLUMNS_UPDATE",
                                            "SEARCH_TABLES_INSERT", "SEARCH_TABLES_DELETE", "SEARCH_TABLES_UPDATE"};
inline constexpr const char *kTables[] = {"SEARCH_COLUMNS", "SEARCH_TABLES", "SEARCH_DOCS", "SEARCH_MODELS"};
// What earlier versions of the index had beside these, dropped when the index is made anew.
inline constexpr const char *kRetiredTriggers[] = {"SEARCH_FIELDS_INSERT", "SEARCH_FIELDS_DELETE", "SEARCH_FIELDS_UPDATE"};
inline constexpr const char *kRetiredTables[] = {"SEARCH_FIELDS"};

} // namespace catalog::searchddl
