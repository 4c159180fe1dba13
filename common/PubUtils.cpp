#include "common/PubUtils.h"

#include "common/apppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <climits>

// Trimming removes every leading and trailing character
// whose code is 32 or less (blanks, tabs, line breaks, other control characters).
// QString::trimmed() is not used: it would also remove non-ASCII spaces such as
// the ideographic space, which must pass through unchanged.
QString trimControl(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

namespace {


bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Length of the UTF-16 unit at i that starts a character: 2 for a surrogate pair, else 1.
qsizetype charUnits(const QString &s, qsizetype i)
{
    return (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
}

// The first n characters of s (a surrogate pair counts as one character and is never split).
QString leftChars(const QString &s, int n)
{
    qsizetype i = 0;
    for (int count = 0; i < s.size() && count < n; ++count)
        i += charUnits(s, i);
    return s.left(i);
}

// Lines of a text: a line ends at CR, at LF or at CR LF; a final break adds
// no empty line and an empty text has no lines.
QStringList textLines(const QString &text)
{
    QStringList lines;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text.at(i) != QLatin1Char('\r') && text.at(i) != QLatin1Char('\n'))
            ++i;
        lines.append(text.mid(start, i - start));
        if (i < n && text.at(i) == QLatin1Char('\r'))
            ++i;
        if (i < n && text.at(i) == QLatin1Char('\n'))
            ++i;
    }
    return lines;
}

// Shared body of textToHtml and textToHtmlKeepTags.
QString linesToHtml(const QString &text, bool keepTags)
{
    static const QString crlf = QStringLiteral("\r\n");
    QString out = QStringLiteral("<span>") + crlf;
    for (const QString &line : textLines(text)) {
        QStringList runs;
        splitWhitespaceRuns(line, runs);
        QString html;
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const QString &run = runs.at(r);
            if (run.isEmpty())
                continue;
            if (isBlankOrTab(run.at(0))) {
                // A single blank or tab between words stays a blank; indentation
                // and longer runs keep their width as non-breaking spaces.
                if (run.size() == 1 && r != 0)
                    html += QLatin1Char(' ');
                else
                    html += QStringLiteral("&nbsp;").repeated(run.size());
                continue;
            }
            for (QChar c : run) {
                if (c == QLatin1Char('&'))
                    html += QStringLiteral("&amp;");
                else if (c == QLatin1Char('<') && !keepTags)
                    html += QStringLiteral("&lt;");
                else if (c == QLatin1Char('>') && !keepTags)
                    html += QStringLiteral("&gt;");
                else
                    html += c;
            }
        }
        out += html + QStringLiteral("<br>") + crlf;
    }
    out += QStringLiteral("</span>") + crlf;
    return out;
}

} // namespace

QString normalizeDir(const QString &path)
{
    QString dir = trimControl(path);
    if (dir.isEmpty())
        return dir;
    const QChar sep = QDir::separator();
    while (dir.endsWith(sep))
        dir.chop(1);
    return dir + sep;
}

void splitText(const QString &text, QChar sep, QStringList &list)
{
    list.clear();
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(sep, from);
        if (at < 0) {
            list.append(text.mid(from));
            break;
        }
        list.append(text.mid(from, at - from));
        from = at + 1;
    }
}

QString windowsDir() { return normalizeDir(QStringLiteral("/etc")); }

QString tempDir()
{
    const QString dir = normalizeDir(QDir::toNativeSeparators(QDir::tempPath()));
    // The long form replaces the folder only when it is at least as long.
    const QString longForm = longPathOf(dir);
    return longForm.size() >= dir.size() ? longForm : dir;
}

QString longPathOf(const QString &path) { return path; }

QDateTime fileModifiedTime(const QString &fileName)
{
    {
        // Append without ExistingOnly would create the file, and plain WriteOnly
        // would truncate it: this opening neither changes the file nor its time.
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly))
            return {};
        // A file marked read-only counts as not writable even for a user whom
        // the system lets write anyway (the administrator).
        if (!(f.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
            return {};
    }
    const QDateTime t = QFileInfo(fileName).lastModified().toLocalTime();
    if (!t.isValid())
        return {};
    // Two-second resolution: drop the milliseconds and an odd second.
    const QTime tod = t.time();
    return t.addMSecs(-(qint64(tod.msec()) + (tod.second() % 2) * 1000));
}

void splitWhitespaceRuns(const QString &line, QStringList &list)
{
    if (line.size() < 2) {
        list.append(line);
        return;
    }
    qsizetype start = 0;
    while (start < line.size()) {
        const bool blank = isBlankOrTab(line.at(start));
        qsizetype end = start + 1;
        while (end < line.size() && isBlankOrTab(line.at(end)) == blank)
            ++end;
        list.append(line.mid(start, end - start));
        start = end;
    }
}

QString textToHtml(const QString &text) { return linesToHtml(text, false); }

QString textToHtmlKeepTags(const QString &text) { return linesToHtml(text, true); }

QString sqlQuote(const QString &value)
{
    QString v = trimControl(value);
    if (v.isEmpty())
        return QStringLiteral("null");
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString sqlQuoteMax(const QString &value, int maxLen)
{
    if (maxLen <= 0)
        return sqlQuote(value);
    return sqlQuote(leftChars(value, maxLen));
}

QString padRight(const QString &text, int width)
{
    // Column width as the GB2312 bytes of the text: one for ASCII, two otherwise.
    int columns = 0;
    for (qsizetype i = 0; i < text.size(); i += charUnits(text, i))
        columns += text.at(i).unicode() < 0x80 ? 1 : 2;
    const int blanks = width - columns - 1;
    if (blanks <= 0)
        return text;
    return text + QString(blanks, QLatin1Char(' '));
}

QStringList listFiles(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    names.removeAll(QStringLiteral("Thumbs.db"));
    return names;
}

QString urlEncode(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The percent sign goes first so that the escapes of later steps are not encoded again.
    // "\n\r" is replaced before "\r\n": two CR LF breaks in a row leave the second LF behind.
    static const struct {
        const char *from;
        const char *to;
    } steps[] = {
        {"%", "%25"}, {"+", "%2B"}, {" ", "%20"}, {"/", "%2F"},
        {"?", "%3F"}, {"#", "%23"}, {"&", "%26"}, {"=", "%3D"},
        {"\n\r", "%0D%0A"}, {"\r\n", "%0D%0A"}, {"\r", "%0D%0A"},
    };
    QString s = text;
    for (const auto &step : steps)
        s.replace(QLatin1String(step.from), QLatin1String(step.to));
    return s;
}

QString textFileText(const QStringList &lines)
{
    if (lines.size() < 2)
        return {};
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    // A memo's own breaks come out as LF too, as the script windows' editor gives them.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

Result<void> saveTextFile(const QString &fileName, const QStringList &lines)
{
    if (lines.size() < 2)
        return {};
    const Result<void> written = writeWholeFile(fileName, textFileText(lines).toUtf8());
    if (!written)
        return ResultError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(fileName), written.error()));
    return {};
}

Result<void> writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return ResultError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return ResultError(reason);
    }
    if (!file.commit())
        return ResultError(file.errorString());
    return {};
}

int toIntDefault(const QString &text, int def)
{
    const QString t = trimControl(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= t.size())
        return def;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return def;
        value = value * 10 + (c - u'0');
        if (value > qint64(INT_MAX) + 1)
            return def;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return def;
    return int(value);
}
