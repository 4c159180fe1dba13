#pragma once
// GB18030 encoding of large texts (pages, exported documents). The bytes are
// exactly those QStringEncoder("GB18030") writes for the same text, given in
// one piece or in several: ASCII is copied as it is, every other character of
// the 16-bit range is looked up in a table filled once from that encoder, and
// only surrogates go through it, so that a pair split between two pieces and
// a lone surrogate come out as the encoder writes them.
#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>

class Gb18030Encoder {
public:
    Gb18030Encoder();

    // Appends the bytes of text to out. Successive calls encode the pieces of
    // one text: a high surrogate ending one piece pairs with a low surrogate
    // starting the next (a lone high surrogate at the very end is dropped, as
    // the encoder does).
    void encode(QStringView text, QByteArray &out);
    QByteArray encode(QStringView text)
    {
        QByteArray out;
        encode(text, out);
        return out;
    }

private:
    QStringEncoder m_surrogates; // sees every surrogate with the character after it
    bool m_pending = false;      // a high surrogate ended the last piece
};
