#pragma once
// How a column's data type text is split into its base type, precision and scale
// when the column is stored. The import applies these to the upper-cased type text.
#include <QString>

// The part before the first "(" (the whole text without one). A NUMBER with a
// scale ("NUMBER(10,2)") stays "NUMBER"; a NUMBER without one ("NUMBER(10)",
// "NUMBER") is "LONG". Every other part is returned as it is, so "NUMBER (12,4)"
// gives "NUMBER " with its blank.
QString baseDataType(const QString &typeText);

// The text between the first "(" and the last character, with ",0" appended when
// it has no comma; "0,0" when there is no "(" or nothing in between. The type is
// upper-cased, full-width parentheses are read as ASCII ones and outer blanks are
// trimmed first.
QString precisionText(const QString &typeText);

// Precision and scale stored with a column.
struct Precision {
    int precision = 0;
    int scale = 0;
};

// (0,0) unless the upper-cased type's base type is NUMBER; then precisionText is
// split at ",": exactly two parts give precision and scale, each read as an
// integer (leading blanks skipped, an optional sign, then digits only). A
// precision that does not read leaves both 0; a scale that does not read leaves
// the scale 0. So NUMBER(10, 2) gives 10,2 and NUMBER(10,2 ) gives 10,0.
Precision numberPrecision(const QString &typeText);
