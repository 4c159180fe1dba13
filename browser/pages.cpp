#include "browser/pages.h"

#include "app/Unit_app.h"
#include "common/gb18030.h"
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

QByteArray encodePage(const QString &text)
{
    return Gb18030Encoder().encode(text);
}

bool writePageFile(const QString &path, const QString &text)
{
    const QByteArray bytes = encodePage(text);
    // The page is written whole into a new file of a unique name beside it, then
    // renamed to the page's name. The rename replaces whatever has that name,
    // a link included, and never writes through a link to another file.
    QTemporaryFile file(QFileInfo(path).absolutePath() + QStringLiteral("/.page-XXXXXX"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}
