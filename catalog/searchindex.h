#pragma once
// Upkeep of the catalog's search index (see searchindexddl.h for its shape):
// the writers of this program keep each model's entries as they write its
// rows; the builder indexes the models written some other way, or before the
// catalog had the index.
#include "common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class NativeStatement;

namespace catalog {

// Whether the catalog has the whole index (see pgsearchindex.h for the
// index of a catalog in PostgreSQL, which the calls below keep there).
bool hasSearchIndex(const QSqlDatabase &db);
// Gives a catalog the index, in the caller's write transaction; an index left
// incomplete (some of its objects dropped) is made anew.
[[nodiscard]] Result<void> createSearchIndex(const QSqlDatabase &db);

// Appends the three UTF-8 texts of a row (a null view counts as empty) to a
// document's text, each after a U+0001 unless the text was empty before.
void appendSearchTexts(std::string &doc, QByteArrayView a, QByteArrayView b, QByteArrayView c);

// The index side of a write transaction on one model. Without the index in the
// catalog every call does nothing and succeeds; so do all but forgetModel() on
// a catalog in PostgreSQL, whose models are indexed by the builder below.
class SearchIndexWriter {
public:
    explicit SearchIndexWriter(const QSqlDatabase &db);
    ~SearchIndexWriter();
    SearchIndexWriter(const SearchIndexWriter &) = delete;
    SearchIndexWriter &operator=(const SearchIndexWriter &) = delete;

    // Before the model's rows are deleted or written anew: takes its documents
    // out and the model off the list.
    bool forgetModel(const QString &model);
    // A document for a table row just written (rowid as the catalog gave it),
    // with the row's own texts in UTF-8; its number, or -1 on an error.
    qint64 addTable(qint64 rowid, const QByteArray &model, QByteArrayView name, QByteArrayView memo, QByteArrayView desc);
    // The text of the table's column rows for the document numbered doc
    // (appendSearchTexts of each row's name, description and memo).
    bool addColumns(qint64 doc, QByteArrayView text);
    // Takes a document out again, its table row being deleted.
    bool dropTable(qint64 doc);
    // Replaces a document by a new one made from the table row (by rowid) and
    // its column rows as stored; the new document's number, or -1 on an error.
    qint64 remakeTable(qint64 doc, qint64 rowid);
    // Documents for every table row of the model as stored, replacing any it had.
    bool addModelRows(const QString &model);
    // Puts the model on the list: every row of it has its document.
    bool markIndexed(const QString &model);
    // Whether the model was on the list when asked.
    bool isIndexed(const QString &model);
    // Whether the catalog has the index (else every call does nothing).
    bool isEnabled() const { return m_enabled; }

    QString errorText() const { return m_error; }

private:
    bool fail(const NativeStatement &s);

    QSqlDatabase m_db;
    bool m_enabled = false;
    // On a catalog in PostgreSQL the writers of rows take the model's entries
    // out, and the builder writes them anew after the rows are committed: its
    // trigram indexes cost several times what the rows cost to write.
    bool m_pgIndex = false;
    std::unique_ptr<NativeStatement> m_addDoc, m_addTable, m_addColumns;
    std::string m_text; // the document being written
    QString m_error;
};

// Models with rows in the catalog that are not on the list, in the order of their ids.
QStringList unindexedModels(const QSqlDatabase &db);
// Adds the entries of every row of one model and puts it on the list, in one
// write transaction of its own (or the caller's).
[[nodiscard]] Result<void> indexModel(const QSqlDatabase &db, const QString &model);
// Indexes every model not on the list, one transaction each, telling progress
// as (models done, models in all); stops between models when cancel is set.
[[nodiscard]] Result<void> buildSearchIndex(const QSqlDatabase &db, const std::function<void(int, int)> &progress = {},
                                            const std::atomic_bool *cancel = nullptr);

} // namespace catalog
