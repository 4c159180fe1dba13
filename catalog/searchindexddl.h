#pragma once
// The catalog's search index, as SQL. Kept apart from the code that uses it so
// that the build tool making the empty catalog runs the same statements.
//
// Two trigram indexes serve the contains-searches: SEARCH_FIELDS over each
// column row's name, description and memo, SEARCH_TABLES over each table row's
// name, memo and description, keyed by the row's rowid. An entry's text is the
// row's three texts joined by U+0001 with ASCII letters lower-cased, as
// SQLite's lower() does and as LIKE compares them: every three-character piece
// of a text that LIKE can find a term in is in the entry. The indexes keep no
// text of their own. A search takes the rows whose entries hold the term's
// pieces and confirms each with LIKE on the row itself, so an entry left over
// from an older text can only cost time, never change a result.
//
// SEARCH_MODELS lists the models whose rows all have their entries. Whoever
// writes the catalog through this program keeps the entries and the list; the
// triggers below take a model off the list whenever one of its rows is
// written any other way (another program, an older version, a hand-made
// statement), and a search reads the rows of models off the list by a plain
// scan until the index builder has added their entries again.

#include <string>

namespace catalog::searchddl {

namespace detail {
inline std::string staleTriggers(const std::string &source, const std::string &prefix, const char *const (&texts)[3])
{
    std::string changed = "old.rowid IS NOT new.rowid OR old.PDM_ID IS NOT new.PDM_ID";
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

// An entry's text for the row named by alias, whose texts are columns.
inline std::string entryText(const std::string &alias, const char *const (&texts)[3])
{
    std::string s = "lower(";
    for (int i = 0; i < 3; ++i)
        s += std::string(i ? "||char(1)||" : "") + "coalesce(" + alias + "." + texts[i] + ",'')";
    return s + ")";
}

// The whole index on a catalog that has none. Models already in the catalog
// are not on the list: the builder indexes them.
inline std::string createSql()
{
    const std::string fts = " USING fts5(X, content='', columnsize=0, detail='none', tokenize='trigram case_sensitive 1');\n";
    return "CREATE TABLE SEARCH_MODELS (PDM_ID VARCHAR(50) NOT NULL PRIMARY KEY) WITHOUT ROWID;\n"
           "CREATE VIRTUAL TABLE SEARCH_FIELDS" + fts + "CREATE VIRTUAL TABLE SEARCH_TABLES" + fts
        + detail::staleTriggers("TABLE_FIELDS", "SEARCH_FIELDS", kFieldTexts)
        + detail::staleTriggers("TABLE_INFO", "SEARCH_TABLES", kTableTexts);
}

// Every object of the index, for checking that it is whole and for dropping it.
inline constexpr const char *kTriggers[] = {"SEARCH_FIELDS_INSERT", "SEARCH_FIELDS_DELETE", "SEARCH_FIELDS_UPDATE",
                                            "SEARCH_TABLES_INSERT", "SEARCH_TABLES_DELETE", "SEARCH_TABLES_UPDATE"};
inline constexpr const char *kTables[] = {"SEARCH_FIELDS", "SEARCH_TABLES", "SEARCH_MODELS"};

} // namespace catalog::searchddl
