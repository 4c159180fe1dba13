#pragma once
// Dictionary search in the catalog: tables found by their own text or by their
// columns' text, and table names containing a text.
#include "catalog/records.h"
#include "common/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace catalog {

class SearchRepository {
public:
    explicit SearchRepository(const QSqlDatabase &db) : m_db(db) {}

    // Tables whose name, description or memo (columns == false), or one of whose
    // columns' name, description or memo (columns == true), contains term,
    // letter case of ASCII letters ignored; every table once, by table name.
    // % and _ in the term match themselves. On a catalog error, the reason.
    [[nodiscard]] Result<QList<SearchRow>> findTables(const QString &term, bool columns,
                                                      const SearchScope &scope) const;
    // Distinct table names of the whole catalog containing text (% and _
    // literal), in the order the catalog returns them.
    QStringList tableNamesContaining(const QString &text) const;

private:
    QSqlDatabase m_db;
};

} // namespace catalog
