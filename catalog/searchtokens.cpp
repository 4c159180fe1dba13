#include "catalog/searchtokens.h"

#include <sqlite3.h>

#include <string>

namespace catalog {

namespace {

// The length of the character starting at text[i] (before end), read as
// SQLite reads UTF-8 for LIKE: a lead byte takes the continuation bytes that
// follow it (as many as it announces, at most), anything else is one byte.
inline int charBytes(const char *text, int i, int end)
{
    const auto c = static_cast<unsigned char>(text[i]);
    const int announced = c < 0xC0 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    int n = 1;
    while (n <= announced && i + n < end && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// Where the text from..end ends after at most kSearchTokenChars characters;
// *count (when given) tells how many it has.
inline int pieceEnd(const char *text, int from, int end, int *count = nullptr)
{
    int i = from, chars = 0;
    for (; i < end && chars < kSearchTokenChars; ++chars)
        i += charBytes(text, i, end);
    if (count)
        *count = chars;
    return i < end ? i : end;
}

struct Tokenizer {
    std::string folded; // the text being tokenized, lower-cased
};

int create(void *, const char **, int, Fts5Tokenizer **out)
{
    *out = reinterpret_cast<Fts5Tokenizer *>(new Tokenizer);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer *t) { delete reinterpret_cast<Tokenizer *>(t); }

int tokenize(Fts5Tokenizer *self, void *ctx, int flags, const char *text, int size,
             int (*token)(void *, int, const char *, int, int, int))
{
    std::string &folded = reinterpret_cast<Tokenizer *>(self)->folded;
    folded.assign(text, size_t(size > 0 ? size : 0));
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    const char *t = folded.data();
    const int n = int(folded.size());
    if (flags & FTS5_TOKENIZE_QUERY) {
        const int end = pieceEnd(t, 0, n);
        return end > 0 ? token(ctx, 0, t, end, 0, end) : SQLITE_OK;
    }
    for (int start = 0; start < n;) {
        int end = start;
        while (end < n && t[end] != '\x01')
            ++end;
        // LIKE reads a text up to its first NUL character.
        int seen = start;
        while (seen < end && t[seen] != '\0')
            ++seen;
        for (int s = start; s < seen; s += charBytes(t, s, seen)) {
            int chars = 0;
            const int e = pieceEnd(t, s, seen, &chars);
            if (chars < kSearchTokenMinChars)
                break; // the text's last pieces are shorter still
            if (const int rc = token(ctx, 0, t + s, e - s, s, e); rc != SQLITE_OK)
                return rc;
        }
        start = end + 1;
    }
    return SQLITE_OK;
}

fts5_api *fts5Api(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(st, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    return api;
}

} // namespace

int registerSearchTokenizer(sqlite3 *db)
{
    fts5_api *api = fts5Api(db);
    if (!api)
        return SQLITE_ERROR;
    fts5_tokenizer methods{create, destroy, tokenize};
    return api->xCreateTokenizer(api, kSearchTokenizer, nullptr, &methods, nullptr);
}

} // namespace catalog
