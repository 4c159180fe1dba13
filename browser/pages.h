#pragma once
// Pieces shared by the generated HTML pages: the page head, the opening of a
// bordered grid, the advert frames at the foot of a page, and writing a page
// file in the pages' code page.
#include "app/config.h"
#include "common/gb18030.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <QStringList>

#include <initializer_list>

// What a page needs beyond the catalog: the search text to highlight, the
// captions of the five plug-in tool slots (an empty caption is a slot without
// a tool), the address of the 16x16 product icon of the table toolbar, and the
// advert settings of model pages and of full-screen pages.
struct PageContext {
    QString highlight;
    QStringList toolCaptions;
    QString iconAddress;
    RADDtl advertPdm;
    RADDtl advertFull;
};

// The address of the product icon placed beside the page files.
inline constexpr char kPageIconAddress[] = "tabulorix16.png";

// "<html><head>...<title>Tabulorix数据字典阅读器-" + title + "</title></head><body>".
QString pageHead(const QString &title);
// Opening of a bordered grid in the page style, ending in CR.
QString gridOpen();
// The inline styles that every cell and row of the grids repeat (borders,
// padding and height only): a page view may read them once, as classes.
QStringList sharedGridStyles();
// The advert frame of a page; empty when no advert address is configured.
// heightInPercent writes a percent sign after the height (full-screen pages).
QString advertFrame(const RADDtl &advert, bool heightInPercent = false);
// Writes the page file whole in the code page the pages declare (gb2312,
// written as GB18030); false when it could not be written (the old file stays).
bool writePageFile(const QString &path, const QString &text);
// The same for a page given in pieces, written one after the other.
bool writePageFile(const QString &path, std::initializer_list<QStringView> pieces);

// Writes page text into a device in the pages' code page as it comes, a
// slice at a time, so that a page is never held whole as bytes.
class PageTextWriter {
public:
    explicit PageTextWriter(QIODevice *device) : m_device(device) {}
    // False when the device did not take every byte.
    bool write(QStringView text);

private:
    QIODevice *m_device;
    Gb18030Encoder m_encoder;
    QByteArray m_bytes;
};
