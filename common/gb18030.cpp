#include "common/gb18030.h"

#include <QString>

#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The bytes of every character from U+0080 to U+FFFF but the surrogates: two
// or four (GB18030 has no other lengths there), written four at a time and
// advanced by their length.
struct CharTable {
    char bytes[0x10000][4];
    quint8 length[0x10000];
};

// Length of the GB18030 character at bytes[at]: one byte below 0x80, four when
// the second byte is a digit, two otherwise.
qsizetype sequenceLength(const QByteArray &bytes, qsizetype at)
{
    if (uchar(bytes[at]) < 0x80)
        return 1;
    if (at + 1 >= bytes.size())
        return 0;
    const uchar second = uchar(bytes[at + 1]);
    return second >= 0x30 && second <= 0x39 ? 4 : 2;
}

std::unique_ptr<CharTable> makeTable()
{
    auto table = std::make_unique<CharTable>();
    std::memset(table.get(), 0, sizeof(CharTable));
    QString all;
    all.reserve(0x10000);
    for (char32_t c = 0x80; c <= 0xFFFF; ++c)
        if (!isSurrogate(char16_t(c)))
            all += QChar(char16_t(c));
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(all);
    // The encoding of the whole range is cut into characters by their lengths;
    // should it ever not split as expected, each character is encoded alone.
    qsizetype at = 0;
    bool split = true;
    for (qsizetype k = 0; k < all.size() && split; ++k) {
        const qsizetype len = at < bytes.size() ? sequenceLength(bytes, at) : 0;
        split = len > 1 && at + len <= bytes.size();
        if (split) {
            const char16_t c = all.at(k).unicode();
            for (qsizetype b = 0; b < len; ++b)
                table->bytes[c][b] = bytes.at(at + b);
            table->length[c] = quint8(len);
            at += len;
        }
    }
    if (!split || at != bytes.size()) {
        for (const QChar ch : std::as_const(all)) {
            QStringEncoder single("GB18030");
            const QByteArray b = single.encode(QStringView(&ch, 1));
            const char16_t c = ch.unicode();
            std::memcpy(table->bytes[c], b.constData(), size_t(qMin<qsizetype>(b.size(), 4)));
            table->length[c] = quint8(qMin<qsizetype>(b.size(), 4));
        }
    }
    return table;
}

const CharTable &charTable()
{
    static const std::unique_ptr<CharTable> table = makeTable();
    return *table;
}

} // namespace

Gb18030Encoder::Gb18030Encoder() : m_surrogates("GB18030") {}

void Gb18030Encoder::encode(QStringView text, QByteArray &out)
{
    if (!m_surrogates.isValid()) {
        out += m_surrogates.encode(text);
        return;
    }
    const CharTable &table = charTable();
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    // Room for every character as one byte; grown when longer ones come.
    qsizetype used = out.size();
    out.resize(used + n);
    char *d = out.data() + used;
    char *end = out.data() + out.size();
    auto makeRoom = [&](qsizetype bytes) {
        if (end - d >= bytes)
            return;
        used = d - out.data();
        out.resize(qMax(out.size() * 2, used + bytes));
        d = out.data() + used;
        end = out.data() + out.size();
    };
    qsizetype i = 0;
    while (i < n) {
        if (!m_pending) {
#if defined(__SSE2__)
            const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
            while (i + 16 <= n) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
                const __m128i high = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_packus_epi16(a, b));
                d += 16;
                i += 16;
            }
#endif
            while (i < n && s[i] < 0x80)
                *d++ = char(s[i++]);
            if (i >= n)
                break;
            const char16_t c = s[i];
            if (!isSurrogate(c)) {
                makeRoom(4 + (n - i - 1));
                std::memcpy(d, table.bytes[c], 4);
                d += table.length[c];
                ++i;
                continue;
            }
        }
        // Surrogates, with the character after them, go to the encoder, which
        // pairs them or writes its replacement for a lone one; a high
        // surrogate ending the text stays with it for the next piece.
        qsizetype j = i;
        while (j < n && isSurrogate(s[j]))
            ++j;
        if (j < n)
            ++j;
        const QByteArray bytes = m_surrogates.encode(QStringView(s + i, j - i));
        m_pending = j == n && QChar::isHighSurrogate(s[j - 1]);
        makeRoom(bytes.size() + (n - j));
        std::memcpy(d, bytes.constData(), size_t(bytes.size()));
        d += bytes.size();
        i = j;
    }
    out.resize(d - out.data());
}
