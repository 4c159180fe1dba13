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

// Whether the catalog has the whole index.
bool hasSearchIndex(const QSqlDatabase &db);
// Gives a catalog the index, in the caller's write transaction; an index left
// incomplete (some of its objects dropped) is made anew.
[[nodiscard]] Result<void> createSearchIndex(const QSqlDatabase &db);

// An entry's text, appended to out: three UTF-8 texts (a null view counts as
// empty) joined by U+0001, ASCII letters lower-cased.
void appendSearchEntry(std::string &out, QByteArrayView a, QByteArrayView b, QByteArrayView c);

// The index side of a write transaction on one model. Without the index in the
// catalog every call does nothing and succeeds.
class SearchIndexWriter {
public:
    explicit SearchIndexWriter(const QSqlDatabase &db);
    ~SearchIndexWriter();
    SearchIndexWriter(const SearchIndexWriter &) = delete;
    SearchIndexWriter &operator=(const SearchIndexWriter &) = delete;

    // Before the model's rows are deleted: takes their entries out (only a
    // model on the list has entries that match its rows).
    bool forgetModel(const QString &model);
    // Entries of rows just written (rowid as the catalog gave it), from the
    // row's texts as stored, in UTF-8.
    bool addColumn(qint64 rowid, QByteArrayView name, QByteArrayView desc, QByteArrayView memo);
    bool addTable(qint64 rowid, QByteArrayView name, QByteArrayView memo, QByteArrayView desc);
    bool addColumn(qint64 rowid, const QString &name, const QString &desc, const QString &memo)
    {
        return addColumn(rowid, QByteArrayView(name.toUtf8()), desc.toUtf8(), memo.toUtf8());
    }
    bool addTable(qint64 rowid, const QString &name, const QString &memo, const QString &desc)
    {
        return addTable(rowid, QByteArrayView(name.toUtf8()), memo.toUtf8(), desc.toUtf8());
    }
    // Puts the model on the list: every row of it has its entry.
    bool markIndexed(const QString &model);
    // Whether the model was on the list when asked.
    bool isIndexed(const QString &model);

    QString errorText() const { return m_error; }

private:
    bool fail(const NativeStatement &s);

    QSqlDatabase m_db;
    bool m_enabled = false;
    bool add(std::unique_ptr<NativeStatement> &statement, const char *sql, qint64 rowid, QByteArrayView a,
             QByteArrayView b, QByteArrayView c);

    std::unique_ptr<NativeStatement> m_addColumn, m_addTable;
    std::string m_entry; // the entry being written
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
