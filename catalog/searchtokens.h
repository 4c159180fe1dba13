#pragma once
// The tokenizer of the catalog's search index (see searchindexddl.h).
//
// A document is texts separated by U+0001. Every character position of every
// text starts a token: the text from there, at most kSearchTokenChars
// characters long, with the letters A to Z lower-cased. A term of
// kSearchTokenMinChars to kSearchTokenChars characters is then a piece of one
// of the texts, as LIKE '%term%' compares them, exactly when some token
// starts with the lower-cased term: the search is one prefix query, with no
// text read back. The last pieces of a text, shorter than
// kSearchTokenMinChars, are left out: no such term can start with them
// (shorter terms are not looked up in the index).
//
// A query string is one token: its first kSearchTokenChars characters, with
// A to Z lower-cased in the same way.
//
// Every connection that reads or writes the index must have the tokenizer
// registered before it touches the index's tables.

struct sqlite3;

namespace catalog {

inline constexpr int kSearchTokenChars = 16;
inline constexpr int kSearchTokenMinChars = 3;
inline constexpr const char *kSearchTokenizer = "tabulorix_pieces";

// Registers the tokenizer on the connection; SQLITE_OK or SQLite's error code.
int registerSearchTokenizer(sqlite3 *db);

} // namespace catalog
