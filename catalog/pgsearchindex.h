#pragma once
// The search index of a catalog kept in PostgreSQL, on trigram indexes
// (pg_trgm), which answer LIKE '%term%' from the index and then confirm each
// candidate with the LIKE itself.
//
//   search_models (pdm_id)              the models whose entries agree with their rows
//   search_texts (pdm_id, t, table_rows) each distinct text of a model's column rows (name,
//                                       description, memo), with the table rows whose
//                                       column rows hold it (by model and table name)
//   search_tables (pdm_id, table_row, t) each table row's name, memo and description
//
// The texts t are stored with A to Z lower-cased, as the search folds them; a
// table row's texts are joined by U+0001, which a term served by the index
// never holds. The writers of this program take a model's entries out before
// they write its rows and leave the new ones to the builder (see
// searchindex.h); a statement of any other writer on the table or column rows
// takes every model off search_models, its triggers knowing no better which.
#include "common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

namespace catalog::pgsearch {

// Whether the catalog's schema has the index.
bool present(const QSqlDatabase &db);
// Gives the schema the index when it lacks it and pg_trgm is there or can be
// installed; run by whoever holds the schema lock. A catalog whose server
// cannot have the index stays without it (its searches scan the rows): the
// reason is returned, and the caller's transaction is left usable.
[[nodiscard]] Result<void> create(const QSqlDatabase &db);

// Models with rows that are not on the list.
QStringList unindexedModels(const QSqlDatabase &db);
// Takes the model's entries out and the model off the list; the caller's
// transaction then keeps the list itself for what it writes.
[[nodiscard]] Result<void> forgetModel(const QSqlDatabase &db, const QString &model);

// The entries of one model, read from its rows as stored and written in one go.
class Entries {
public:
    // Forgets everything gathered, then gathers the model's rows as stored.
    [[nodiscard]] Result<void> readModel(const QSqlDatabase &db, const QString &model);
    // Replaces the model's entries by those gathered and puts it on the list.
    [[nodiscard]] Result<void> write(const QSqlDatabase &db, const QString &model);

private:
    void clear();
    // A table row's texts.
    void addTable(qint64 rowid, QByteArrayView name, QByteArrayView memo, QByteArrayView desc);
    // One text of a column row of the table named table.
    void addColumnText(QByteArrayView table, QByteArrayView text);
    quint32 nameId(QByteArrayView name);

    struct Table {
        qint64 rowid;
        std::string text; // folded, joined by U+0001
        quint32 name;
        bool hasName;
    };
    std::vector<Table> m_tables;
    std::vector<std::string> m_names;
    std::unordered_map<std::string, quint32> m_nameIds;
    // Each folded text, with the ids of the table names whose column rows
    // hold it (the last one added last, so that a table's many rows add it once).
    std::unordered_map<std::string, std::vector<quint32>> m_texts;
};

// The text as an array literal of PostgreSQL ({"a","b"}), for binding a list.
QByteArray arrayLiteral(const QStringList &items);

} // namespace catalog::pgsearch
