#pragma once
// Model texts in generated pages. A text from a model file or a catalog row is
// data: names, codes, types and defaults are escaped; descriptions and memos
// keep their formatting through one allow-list (the markup the RTF converter
// writes and plain formatting tags), never a script, an event handler or a
// link other than http(s) or mailto.
#include <QString>
#include <QStringView>

// '&', '<', '>' and '"' as entities; everything else unchanged.
QString escapeHtml(const QString &text);
// The same, appended to out.
void appendEscapedHtml(QString &out, QStringView text);

// The fragment with only allowed markup left:
// - formatting tags (b, i, u, font, br, p, span, div, table cells, lists, ...)
//   are rebuilt from their allowed attributes (align, color, face, size,
//   widths, spans, a style without url(), expression(), imports or positioning);
// - script, style, iframe, object and similar elements go with their content;
//   every other tag, comment and declaration goes, its text stays;
// - <a> stays only with an http://, https:// or mailto: address (and only
//   that attribute); any other link loses its tag and keeps its text;
// - a '<' that opens no tag and an '&' that starts no entity are escaped.
// A text without markup comes back unchanged, apart from those escapes.
QString sanitizeHtml(const QString &html);

// True for an address a kept link may carry: http://, https:// or mailto:.
bool isWebLink(const QString &address);
