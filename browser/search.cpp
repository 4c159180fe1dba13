/*
 * Search helpers over the catalog. runSearch cleans the text with searchTerm and skips the query
 * when nothing remains. suggestTables queries only once the text reaches three GB2312-width bytes,
 * and locateRow is the table list's prefix match.
 */
#include "browser/search.h"

#include "catalog/nativestmt.h"
#include "catalog/searchstore.h"

QString searchTerm(const QString &text) { return storedString(text); }

Result<QList<SearchRow>> runSearch(const QSqlDatabase &db, const QString &text, bool columns,
                                   const SearchScope &scope)
{
    const QString term = searchTerm(text);
    if (term.isEmpty())
        return QList<SearchRow>();
    return catalog::SearchRepository(db).findTables(term, columns, scope);
}

int gbByteLength(const QString &text)
{
    // Example: "ab中" counts 1 + 1 + 2 = 4, enough for suggestions; a character made of a surrogate
    // pair counts 2, not 4.
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            bytes += 1;
        } else {
            bytes += 2;
            // A character outside the basic plane is one character of two units.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
    }
    return bytes;
}

QStringList suggestTables(const QSqlDatabase &db, const QString &text)
{
    if (gbByteLength(text) < 3)
        return {};
    return catalog::SearchRepository(db).tableNamesContaining(text);
}

int locateRow(const QStringList &captions, const QString &typed)
{
    const QString key = typed.toUpper();
    for (qsizetype i = 0; i < captions.size(); ++i) {
        const QString &c = captions.at(i);
        // The upper-cased key is compared case-sensitively, so a caption "abc" does not match
        // typed "ab".
        if (c.size() >= key.size() && QStringView(c).left(key.size()) == key)
            return int(i);
    }
    return -1;
}
