// The GB18030 encoder of pages and documents writes the bytes the codec
// writes, for a text in one piece and in several.
#include "testenv.h"

#include "common/gb18030.h"

#include <QRandomGenerator>
#include <QStringEncoder>

namespace {

// The codec's bytes for the pieces of one text, fed in order to one encoder.
QByteArray codecBytes(const QStringList &pieces)
{
    // One codec takes every piece in turn, so whatever it keeps between calls, such as a high
    // surrogate that ends a piece, meets the start of the next piece just as it would in the whole
    // text.
    QStringEncoder codec("GB18030");
    QByteArray out;
    for (const QString &piece : pieces)
        out += codec.encode(piece);
    return out;
}

QByteArray encoderBytes(const QStringList &pieces)
{
    Gb18030Encoder encoder;
    // The encoder appends to the array it is given. The six bytes of "prefix" show that it keeps
    // what is already there, and mid(6) takes them off again before the comparison.
    QByteArray out("prefix");
    for (const QString &piece : pieces)
        encoder.encode(piece, out);
    return out.mid(6);
}

// Builds a text one unit at a time, so lone surrogates and a NUL can sit where a string literal
// would not allow them.
QString units(std::initializer_list<char16_t> list)
{
    QString s;
    for (const char16_t c : list)
        s += QChar(c);
    return s;
}

} // namespace

class TestGb18030 : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsTheCodec_data()
    {
        QTest::addColumn<QString>("text");
        const QString ascii = QStringLiteral("<td style=\"border-left: 1.0pt solid #000000\">COL_001_NAME</td>\r\n");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii, longer than a block") << ascii + ascii;
        QTest::newRow("control characters and DEL") << units({0, 1, 9, 10, 13, 27, 0x7F, 'a'});
        QTest::newRow("chinese") << QStringLiteral("表名:客户订单 字段描述");
        QTest::newRow("chinese inside a long ascii run") << ascii.left(15) + QStringLiteral("表") + ascii + QStringLiteral("名");
        QTest::newRow("two and four byte characters") << units({0x80, 0xA4, 0x20AC, 0xE5E5, 0xFFFF, 0x3000, 0xFF01, 'x'});
        QTest::newRow("pair") << QStringLiteral("a𠀀b😀");
        QTest::newRow("lone high surrogate before ascii") << units({'a', 0xD800, 'b'});
        QTest::newRow("lone low surrogate") << units({'a', 0xDC00, 0x4E00});
        QTest::newRow("high, then a pair") << units({0xD800, 0xD83D, 0xDE00, 'z'});
        QTest::newRow("lone high surrogate at the end") << units({'a', 0x4E00, 0xD83D});
    }

    void sameBytesAsTheCodec()
    {
        QFETCH(QString, text);
        QCOMPARE(encoderBytes({text}), codecBytes({text}));
        // Cut anywhere, a pair included: the pieces give the bytes of the whole.
        for (qsizetype at = 0; at <= text.size(); ++at) {
            // The cut runs from 0 to size, so the first or the last piece may be empty. For the
            // empty text, both pieces are empty.
            const QStringList pieces{text.left(at), text.mid(at)};
            QCOMPARE(encoderBytes(pieces), codecBytes(pieces));
        }
    }

    void everyCharacterOfThe16BitRange()
    {
        // All 65,536 units one by one, lone surrogates among them, as a single piece.
        QString all;
        for (char32_t c = 0; c <= 0xFFFF; ++c)
            all += QChar(char16_t(c));
        QCOMPARE(encoderBytes({all}), codecBytes({all}));
    }

    void mixedTextsAsTheCodec()
    {
        // Texts mixing ASCII, the whole 16-bit range and surrogates, in one
        // piece and in three.
        QRandomGenerator rng(18030);
        for (int round = 0; round < 400; ++round) {
            QString text;
            const int length = int(rng.bounded(1, 120));
            for (int k = 0; k < length; ++k) {
                // Half the units are ASCII. Four in ten come from 0x80 up to 0xFFFF, where
                // surrogates are possible, and one in ten is a surrogate.
                const quint32 kind = rng.bounded(10);
                if (kind < 5)
                    text += QChar(char16_t(rng.bounded(0x80)));
                else if (kind < 9)
                    text += QChar(char16_t(rng.bounded(0x80, 0x10000)));
                else
                    text += QChar(char16_t(rng.bounded(0xD800, 0xE000)));
            }
            // Two cut points in 0..size, taken in either order, give three pieces. For example,
            // size 10 with a = 7 and b = 3 gives left(3), mid(3, 4) and mid(7). When a == b the
            // middle piece is empty.
            const qsizetype a = rng.bounded(text.size() + 1), b = rng.bounded(text.size() + 1);
            const QStringList pieces{text.left(qMin(a, b)), text.mid(qMin(a, b), qAbs(a - b)), text.mid(qMax(a, b))};
            QCOMPARE(encoderBytes({text}), codecBytes({text}));
            QCOMPARE(encoderBytes(pieces), codecBytes(pieces));
        }
    }
};

TABULORIX_TEST_MAIN(TestGb18030)
#include "test_gb18030.moc"
