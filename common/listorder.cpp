#include "common/listorder.h"

#include <QStringEncoder>

namespace {

char16_t foldAscii(char16_t c) { return c >= 'a' && c <= 'z' ? char16_t(c - ('a' - 'A')) : c; }
char foldAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

// Letters are folded before encoding: the second byte of a two-byte GB18030
// character may fall on an ASCII letter's value and must stay as it is.
QByteArray gbKey(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = QChar(foldAscii(text.at(i).unicode()));
    // One encoder per thread: catalog queries run their collation in the thread
    // of their connection.
    thread_local QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    return encoder.encode(folded);
}

int sign(int c) { return (c > 0) - (c < 0); }

int compareKeys(const QByteArray &a, const QByteArray &b)
{
    // Bytes compare unsigned, as 8-bit text did.
    return sign(QByteArrayView(a).compare(QByteArrayView(b)));
}

int emptyLast(bool aEmpty, bool bEmpty) { return aEmpty == bEmpty ? 0 : (aEmpty ? 1 : -1); }

} // namespace

int compareListTexts(QStringView a, QStringView b)
{
    if (a.isEmpty() || b.isEmpty())
        return emptyLast(a.isEmpty(), b.isEmpty());
    // ASCII is the same in both encodings and sorts before every other
    // character in both, so the common ASCII prefix needs no encoding.
    const qsizetype n = qMin(a.size(), b.size());
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 0x80 || y >= 0x80)
            return compareKeys(gbKey(a.mid(i)), gbKey(b.mid(i)));
        const char16_t fx = foldAscii(x), fy = foldAscii(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareListTextsUtf8(const char *a, qsizetype aSize, const char *b, qsizetype bSize)
{
    if (aSize == 0 || bSize == 0)
        return emptyLast(aSize == 0, bSize == 0);
    const qsizetype n = qMin(aSize, bSize);
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = a[i], y = b[i];
        if (x >= 0x80 || y >= 0x80)
            return compareKeys(gbKey(QString::fromUtf8(a + i, aSize - i)), gbKey(QString::fromUtf8(b + i, bSize - i)));
        const char fx = foldAscii(char(x)), fy = foldAscii(char(y));
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return aSize == bSize ? 0 : (aSize < bSize ? -1 : 1);
}

QByteArray listSortKey(QStringView text) { return gbKey(text); }

QByteArray listSortKeyUtf8(QByteArrayView text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return gbKey(QString::fromUtf8(text));
    QByteArray key(text.data(), text.size());
    for (char &c : key)
        c = foldAscii(c);
    return key;
}
