/*
 * Splits a column's data type text into base type, precision and scale. numberPrecision checks the
 * base type with baseDataType, cuts the bracket text with precisionText and reads each part with
 * readInteger.
 */
#include "import/datatypes.h"

#include <QStringList>

#include <limits>
#include <optional>

namespace {

// An integer as the precision and scale texts are read: blanks before it are
// skipped, then an optional sign and at least one digit, and nothing after.
std::optional<int> readInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // An empty text, blanks only or a lone sign give no number.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // The bound is one above the int maximum so that "-2147483648" still reads; the sign comes
        // afterwards, and a positive "2147483648" passes here but is refused below.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

QString baseDataType(const QString &typeText)
{
    const qsizetype paren = typeText.indexOf(QLatin1Char('('));
    const QString base = paren < 0 ? typeText : typeText.first(paren);
    if (base == QLatin1StringView("NUMBER"))
        return typeText.contains(QLatin1Char(',')) ? base : QStringLiteral("LONG");
    return base;
}

QString precisionText(const QString &typeText)
{
    QString s = typeText.toUpper();
    // Full-width parentheses become ASCII ones before the "(" is searched for.
    s.replace(QChar(0xFF08), QLatin1Char('(')).replace(QChar(0xFF09), QLatin1Char(')'));
    s = s.trimmed();
    const qsizetype paren = s.indexOf(QLatin1Char('('));
    if (paren < 0)
        return QStringLiteral("0,0");
    // From behind the "(" up to, not including, the last character (the ")").
    const qsizetype start = paren + 1;
    const qsizetype end = s.size() - 1;
    // "NUMBER(10)" gives start 7 and end 9, so the inner text is "10" and the result is "10,0";
    // "NUMBER()" has end equal to start and gives "0,0".
    if (end <= start)
        return QStringLiteral("0,0");
    QString inner = s.sliced(start, end - start);
    if (!inner.contains(QLatin1Char(',')))
        inner += QStringLiteral(",0");
    return inner;
}

Precision numberPrecision(const QString &typeText)
{
    Precision p;
    if (baseDataType(typeText.toUpper()) != QLatin1StringView("NUMBER"))
        return p;
    const QStringList parts = precisionText(typeText).split(QLatin1Char(','));
    // "10,2,3" splits into three parts and gives (0,0).
    if (parts.size() != 2)
        return p;
    const std::optional<int> precision = readInteger(parts.at(0));
    if (!precision)
        return p;
    p.precision = *precision;
    p.scale = readInteger(parts.at(1)).value_or(0);
    return p;
}
