#pragma once
// Small stateless helpers shared by the main program and the updater:
// escaping (HTML, URL, SQL literals), splitting and padding, paths and
// folders, file times, message boxes and
// handing targets to the desktop.
#include "common/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The text without leading and trailing characters of code 32 or less (blanks,
// tabs, line breaks, other control characters); non-ASCII spaces such as the
// ideographic space stay.
QString trimControl(const QString &s);
// Trimmed path ending in exactly one separator; empty stays empty.
QString normalizeDir(const QString &path);
// Clears list, then splits text at every sep (see the rules in the source).
void splitText(const QString &text, QChar sep, QStringList &list);
// There is no Windows folder here: returns the system configuration folder
// ("/etc" followed by a separator) so callers that join names to it still get a valid folder.
QString windowsDir();
// The user's temporary folder (TMPDIR or the platform's), normalised, with a trailing separator.
QString tempDir();
// Long form of a path; no short names exist here, so the path comes back as given.
QString longPathOf(const QString &path);
// Last-write time in local time, seconds rounded down to an even number;
// an invalid QDateTime (standing for 0) when the file cannot be opened for writing.
QDateTime fileModifiedTime(const QString &fileName);
// Appends the line's alternating runs of blanks/tabs and other characters.
void splitWhitespaceRuns(const QString &line, QStringList &list);
// Plain text as an HTML fragment keeping line breaks and indentation.
QString textToHtml(const QString &text);
// The same, but '<' and '>' are copied so that markup in the text takes effect.
QString textToHtmlKeepTags(const QString &text);
// "null" for empty/blank, else the trimmed value with quotes doubled, in single quotes.
QString sqlQuote(const QString &value);
// sqlQuote after cutting the value to its first maxLen characters (0 or less: no cut);
// the cut comes before trimming and quote doubling and never splits a character.
QString sqlQuoteMax(const QString &value, int maxLen);
// Appends blanks until the text is width - 1 columns wide (a character outside
// ASCII counts two columns, as in GB2312); a wider text is returned unchanged.
QString padRight(const QString &text, int width);
// Names of the plain files directly in folder (hidden ones too), without "Thumbs.db"
// (exact case); a missing folder, or an empty folder name, gives an empty list.
QStringList listFiles(const QString &folder);
// Percent-encodes % + blank / ? # & = and CR line breaks; everything else unchanged.
QString urlEncode(const QString &text);
// The text of a text file for people: with two or more lines, each line ended
// by LF, and any CR LF or CR inside a line turned into LF; fewer than two lines
// give an empty text.
QString textFileText(const QStringList &lines);
// With two or more lines, writes textFileText(lines) whole, as UTF-8 without a
// byte-order mark. Fewer than two lines: nothing written, success. On failure
// the reason, and an existing file keeps its old content.
[[nodiscard]] Result<void> saveTextFile(const QString &fileName, const QStringList &lines);
// Writes bytes as the whole file through QSaveFile: when anything fails the
// file stays as it was. The error is the reason alone, for the caller's message.
[[nodiscard]] Result<void> writeWholeFile(const QString &path, const QByteArray &bytes);
// Trimmed text as a signed 32-bit decimal integer, else def.
int toIntDefault(const QString &text, int def);
