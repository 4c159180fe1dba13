/*
 * Opens the code generator for one table. It checks that coder.html exists in the program folder,
 * writes the table's script beside it, then loads the window module on first use and calls its
 * exported entry with the page URL and a caption. Each failure is shown in a message box and ends
 * the call before any window opens. The module path set by setCoderModulePath and the resolved
 * entry are kept for the whole run and shared by every later call.
 */
#include "common/coderwindow.h"

#include "common/apppaths.h"
#include "common/prompter.h"
#include "common/tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QUrl>

namespace {
QString g_modulePath;

using ShowCoder = void (*)(QWidget *, const QUrl *, const QString *);

QStringList moduleCandidates()
{
    if (!g_modulePath.isEmpty())
        return {g_modulePath};
    const QString bin = QCoreApplication::applicationDirPath();
    // The candidates are tried in this order. QLibrary also tries the platform's library prefix
    // and suffix, so a bare name is enough.
    return {bin + QStringLiteral("/tabulorix_coder"), bin + QStringLiteral("/../lib/tabulorix/tabulorix_coder")};
}

// Loads the window module the first time; it stays loaded for the rest of the run.
ShowCoder coderEntry(QString *error)
{
    static ShowCoder entry = nullptr;
    if (entry)
        return entry;
    QStringList reasons;
    for (const QString &candidate : moduleCandidates()) {
        // The QLibrary object is destroyed without unload(), so the module stays loaded and the
        // resolved entry stays callable after the loop.
        QLibrary module(candidate);
        if (!module.load()) {
            reasons << module.errorString();
            continue;
        }
        entry = reinterpret_cast<ShowCoder>(module.resolve("tabulorixShowCoder"));
        if (entry)
            return entry;
        reasons << module.errorString();
    }
    *error = reasons.join(QLatin1Char('\n'));
    return nullptr;
}
} // namespace

void setCoderModulePath(const QString &path) { g_modulePath = path; }

void openCoderWindow(QWidget *parent, const QSqlDatabase &db, const QString &modelId, const QString &tableName)
{
    const QString page = apppaths::programFile(QStringLiteral("coder.html"));
    if (!QFileInfo(page).isFile()) {
        appMessageBox(QStringLiteral("找不到代码生成器的页面：%1").arg(QDir::toNativeSeparators(page)),
                      msgbox::IconInformation);
        return;
    }
    const Result<void> saved = tools::saveCoderScript(apppaths::programFile(QStringLiteral("dbinfo.js")),
                                                      tools::buildCoderScript(db, modelId, tableName));
    if (!saved) {
        appMessageBox(saved.error(), msgbox::IconInformation);
        return;
    }
    QString error;
    const ShowCoder show = coderEntry(&error);
    if (!show) {
        appMessageBox(QStringLiteral("代码生成器无法加载：%1").arg(error), msgbox::IconInformation);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(page);
    const QString caption = QStringLiteral("代码生成器 - ") + tableName;
    show(parent, &url, &caption);
}
