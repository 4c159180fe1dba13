/*
 * Builds the HTML fragments the pages share and writes page files in GB18030. PageTextWriter
 * encodes text into a device one slice at a time. writePageFile drives it over a temporary file
 * beside the target, and renames that file into place only after every piece was written and
 * flushed.
 */
#include "browser/pages.h"

#include "app/Unit_app.h"
#include "common/htmlsanitize.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

QString pageHead(const QString &title)
{
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                          "<title>Tabulorix数据字典阅读器-")
        + escapeHtml(title) + QStringLiteral("</title></head><body>");
}

QString gridOpen()
{
    return QStringLiteral("<table border=\"1\" width=\"100%\" style=\"") + startup::tableStyle
        + QStringLiteral("\" cellspacing=\"0\" cellpadding=\"0\" align=\"center\" height=\"1\" "
                         "bordercolordark=\"#000000\" bordercolorlight=\"#000000\">\r");
}

QStringList sharedGridStyles() { return {startup::cellStyle, startup::rowStyle}; }

QString advertFrame(const RADDtl &advert, bool heightInPercent)
{
    if (advert.url.isEmpty())
        return QString();
    return QStringLiteral("<br><div ><iframe id=\"AD_BIG\" frameBorder=\"0\" width=\"") + advert.width
        + QStringLiteral("\" scrolling=\"no\" height=\"") + advert.height
        + (heightInPercent ? QStringLiteral("%") : QString()) + QStringLiteral("\" src=\"") + advert.url
        + QStringLiteral("\" name=\"I1\"></iframe></div>");
}

bool PageTextWriter::write(QStringView text)
{
    // Slices are 64 Ki UTF-16 units; m_bytes is emptied without freeing it, so each slice reuses
    // the same buffer, and an empty text writes nothing and returns true.
    constexpr qsizetype kSlice = 64 * 1024;
    for (qsizetype from = 0; from < text.size(); from += kSlice) {
        m_bytes.resize(0);
        m_encoder.encode(text.mid(from, qMin(kSlice, text.size() - from)), m_bytes);
        if (m_device->write(m_bytes) != m_bytes.size())
            return false;
    }
    return true;
}

bool writePageFile(const QString &path, const QString &text) { return writePageFile(path, {QStringView(text)}); }

bool writePageFile(const QString &path, std::initializer_list<QStringView> pieces)
{
    // The page is written whole into a new file of a unique name beside it, then
    // renamed to the page's name. The rename replaces whatever has that name,
    // a link included, and never writes through a link to another file.
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.page-XXXXXX"));
    if (!file.open())
        return false;
    PageTextWriter writer(&file);
    for (const QStringView piece : pieces)
        if (!writer.write(piece))
            return false;
    // Buffered bytes must reach the file before the rename, or the page under the final name would
    // be cut short.
    if (!file.flush())
        return false;
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // On any earlier return the temporary file is removed at destruction and the old page stays;
    // after the rename the temporary name no longer exists, so removal is turned off.
    file.setAutoRemove(false);
    return true;
}
