#pragma once
// The order in which names are listed for people, one rule for every list and
// for the catalog's ORDER BY: texts compare by their GB18030 bytes (pinyin order
// for the common Chinese characters, as 8-bit GB2312 text compared), with ASCII
// letters compared without letter case; an empty text comes after every other.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Negative, zero or positive like strcmp, by the rule above.
int compareListTexts(QStringView a, QStringView b);
// The same rule on UTF-8 texts (as SQLite hands them to a collation).
int compareListTextsUtf8(const char *a, qsizetype aSize, const char *b, qsizetype bSize);
// A key whose byte order (unsigned, shorter first) is the rule above for
// non-empty texts: sorting by keys encodes each text once.
QByteArray listSortKey(QStringView text);
// The same from UTF-8; ASCII needs no encoding.
QByteArray listSortKeyUtf8(QByteArrayView text);
