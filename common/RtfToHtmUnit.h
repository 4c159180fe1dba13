#pragma once
// Converts the RTF that PowerDesigner keeps for table and column descriptions
// into the HTML fragment the catalog stores and the table pages show.
//
// Only the small part of RTF that a rich-text edit control writes is
// understood: font and colour tables, face, size and colour switches, bold,
// italic, underline, paragraph start and alignment, and paragraph marks.
// Everything else is skipped. It is a single pass over 8-bit text, not a
// general RTF parser; malformed input never stops it, and it never reads past
// the end of its input.
//
// Every call works on its own state, so calls may nest or run on several
// threads at once. The one exception is the default font number set by
// \deff: it lives as long as the program, and a conversion whose header does
// not set it uses the number the previous conversion left behind.
#include <QByteArray>
#include <QString>

// Converts the RTF of a description into an HTML fragment; empty for empty
// input, input not starting with '{'.
QString rtfToHtml(const QString &rtf);
// Byte-level form: input bytes in the RTF's code page, output bytes likewise.
QByteArray rtfToHtmlBytes(const QByteArray &rtf);
