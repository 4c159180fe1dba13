// Build tool: makes the empty catalog file from its SQL script and the search index.
// Usage: mkcatalog SCRIPT.sql OUTPUT
#include "catalog/searchindexddl.h"
#include "catalog/searchtokens.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Returns 2 on wrong usage, 1 on any other failure, and 0 once OUTPUT holds the new catalog.
int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkcatalog SCRIPT.sql OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkcatalog: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string out = argv[2];
    // The catalog is built under OUTPUT.part and renamed only after the whole script has run, so a
    // failed build leaves OUTPUT untouched. A leftover .part file is removed first, so
    // sqlite3_open starts from a new file.
    const std::string tmp = out + ".part";
    std::remove(tmp.c_str());
    sqlite3 *db = nullptr;
    if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "mkcatalog: cannot create %s\n", tmp.c_str());
        return 1;
    }
    char *err = nullptr;
    // The tokenizer has to be registered before the search index's DDL in the script names it.
    if (catalog::registerSearchTokenizer(db) != SQLITE_OK) {
        std::fprintf(stderr, "mkcatalog: cannot register the search index's tokenizer\n");
        sqlite3_close(db);
        std::remove(tmp.c_str());
        return 1;
    }
    // The tables, then the search index over them.
    const std::string script = ss.str() + catalog::searchddl::createSql();
    // sqlite3_exec runs the script's statements in turn and stops at the first error, whose
    // message lands in err.
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "mkcatalog: %s\n", err ? err : "error");
        sqlite3_free(err);
        sqlite3_close(db);
        std::remove(tmp.c_str());
        return 1;
    }
    // The database is closed before the rename, so its file is complete when it takes the final
    // name.
    sqlite3_close(db);
    if (std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "mkcatalog: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
