#pragma once
// Dictionary search: tables found by their own text or by their columns' text,
// within the whole catalog, one project or one model; table-name suggestions
// while typing; and the "jump to the first table starting with" rule of the
// table list.
#include "catalog/records.h"
#include "common/result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The search term as the search uses it: the text without surrounding blanks
// (characters up to and including the blank; an ideographic space stays).
QString searchTerm(const QString &text);

// Tables whose name, description or memo (columns == false), or one of whose
// columns' name, description or memo (columns == true), contains the term,
// letter case of ASCII letters ignored; every table once, by table name.
// The term is searchTerm(text); an empty term runs no query and gives an empty
// list. % and _ in the term match themselves. On a catalog error, the reason.
[[nodiscard]] Result<QList<SearchRow>> runSearch(const QSqlDatabase &db, const QString &text, bool columns,
                                                 const SearchScope &scope);

// Length of text in GB2312 bytes: one per ASCII character, two per other character.
int gbByteLength(const QString &text);

// Distinct table names of the whole catalog containing text (as typed, % and _
// literal), in the order the catalog returns them; empty when text is shorter
// than three GB2312 bytes.
QStringList suggestTables(const QSqlDatabase &db, const QString &text);

// Index of the first caption at least as long as the upper-cased typed text
// whose beginning equals it exactly (captions keep their letter case); -1 when
// none does. An empty text matches the first caption.
int locateRow(const QStringList &captions, const QString &typed);
