/*
 * Holds the settings document and the outside tool paths in process-wide state guarded by mutexes.
 * A load starts from the defaults, reads bytes from the local file or the server, parses them,
 * lays the elements found over the defaults, saves the bytes as the local copy and then publishes
 * the whole result at once. Readers take a copy under a short lock and get the defaults until a
 * load has published anything. Tool paths are read from the settings store, may be filled in from
 * the desktop's default program, and are kept in memory for later callers.
 */
#include "app/config.h"

#include "common/settingsstore.h"
#include "common/apppaths.h"
#include "common/netfetch.h"
#include "common/xdgapps.h"
#include "common/xmldoc.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QUrl>

#include <optional>

namespace {

constexpr int kSettingsFetchTimeoutMs = 15000;

// Holding this for a whole load keeps two loads from interleaving their reads and saves of the
// local file. g_settingsMutex is held only to copy values in or out, so readers never wait on a
// network fetch.
QMutex g_loadMutex;     // one load at a time
QMutex g_settingsMutex; // guards g_settings
std::optional<AppSettings> g_settings;

QMutex g_toolsMutex;
ToolPaths g_tools;

QString localConfigPath() { return apppaths::configDir() + QStringLiteral("config.xml"); }

// Sets the values of the elements present in the document; absent elements
// and attributes keep what s already holds (the defaults).
void applyDocument(const XmlElement &root, AppSettings &s)
{
    // Each dtl element is applied in document order, so a value in a later one overwrites the same
    // value from an earlier one.
    for (const XmlElement *dtl : root.childrenNamed(QStringLiteral("dtl"))) {
        for (const XmlElement &e : dtl->children) {
            // Names are lower-cased before comparing, so "homeURL" and "HomeUrl" both set homeUrl.
            const QString name = e.localName.toLower();
            const QString value = e.text.trimmed();
            if (name == QLatin1String("homeurl"))
                s.homeUrl = value;
            else if (name == QLatin1String("updatememo"))
                s.updateMemo = value;
            else if (name == QLatin1String("serverver"))
                s.serverVer = value;
            else if (name == QLatin1String("runurl"))
                s.runURL = value;
            else if (name == QLatin1String("recommenderurl"))
                s.recommenderURL = value;
            else if (name == QLatin1String("updatexml"))
                s.updateXML = value;
            else if (name == QLatin1String("ad")) {
                for (const XmlElement &a : e.children) {
                    const QString entry = a.localName.toLower();
                    RADDtl *frame = nullptr;
                    // The top entry is a bare text and has no frame size.
                    if (entry == QLatin1String("top")) {
                        s.ad.top = a.text.trimmed();
                        continue;
                    }
                    if (entry == QLatin1String("home"))
                        frame = &s.ad.home;
                    else if (entry == QLatin1String("pdm"))
                        frame = &s.ad.pdm;
                    else if (entry == QLatin1String("pdmfull"))
                        frame = &s.ad.pdmFull;
                    else if (entry == QLatin1String("data"))
                        frame = &s.ad.data;
                    // Children of AD with any other name are skipped.
                    if (!frame)
                        continue;
                    frame->url = a.text.trimmed();
                    // An attribute that is absent leaves the default: a pdm element without width
                    // keeps "100%" from defaultSettings.
                    if (a.hasAttribute(QStringLiteral("width")))
                        frame->width = a.attribute(QStringLiteral("width"));
                    if (a.hasAttribute(QStringLiteral("height")))
                        frame->height = a.attribute(QStringLiteral("height"));
                }
            }
        }
    }
}

bool readSource(SettingsSource src, QByteArray *bytes)
{
    if (src == SettingsSource::Server)
        return fetchBytes(QUrl(makerUrl() + QStringLiteral("sysconfig.xml")), bytes, kSettingsFetchTimeoutMs);
    QFile f(localConfigPath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    // A read error after a successful open counts as failure even when some bytes arrived.
    return f.error() == QFileDevice::NoError;
}

bool saveLocalCopy(const QByteArray &bytes)
{
    if (!QDir().mkpath(apppaths::configDir()))
        return false;
    // QSaveFile writes to a separate file and replaces config.xml only on commit; a short write
    // cancels, so the old file stays whole.
    QSaveFile f(localConfigPath());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

void publish(const AppSettings &s)
{
    QMutexLocker lock(&g_settingsMutex);
    g_settings = s;
}

} // namespace


AppSettings defaultSettings()
{
    const QString maker = makerUrl();
    AppSettings s;
    s.homeUrl = maker + QStringLiteral("index.html");
    s.updateMemo = maker + QStringLiteral("updatememo.html");
    s.serverVer = QStringLiteral("0");
    // No advertising unless a settings document names an address.
    s.ad.pdm.width = QStringLiteral("100%");
    s.ad.pdm.height = QStringLiteral("36%");
    s.ad.pdmFull.width = QStringLiteral("100%");
    s.ad.pdmFull.height = QStringLiteral("36%");
    return s;
}

AppSettings currentSettings()
{
    {
        // The inner braces release the lock before the defaults are built.
        QMutexLocker lock(&g_settingsMutex);
        if (g_settings)
            return *g_settings;
    }
    return defaultSettings();
}

bool loadSettings(SettingsSource src)
{
    QMutexLocker lock(&g_loadMutex);
    AppSettings s = defaultSettings();
    bool ok = false;
    QByteArray bytes;
    if (readSource(src, &bytes)) {
        const XmlDoc doc = XmlDoc::parseBytes(bytes);
        // Malformed XML leaves ok false, so nothing half-applied is published.
        if (doc.ok()) {
            applyDocument(doc.root(), s);
            // The loaded document, as it came, becomes the local settings file.
            ok = saveLocalCopy(bytes);
        }
    }
    // A failed load replaces any settings loaded earlier with the defaults.
    publish(ok ? s : defaultSettings());
    return ok;
}

ToolPaths readToolPaths()
{
    ToolPaths paths;
    paths.plsql = settingsstore::value(QStringLiteral("tool_plsql"));
    paths.powerDesigner = settingsstore::value(QStringLiteral("tool_powerdesigner"));
    // A program found this way is stored, so later starts take the stored path; an empty lookup
    // stores nothing.
    if (paths.powerDesigner.isEmpty()) {
        const QString program = xdgapps::defaultProgramFor(xdgapps::modelFileMimeTypes());
        if (!program.isEmpty()) {
            settingsstore::setValue(QStringLiteral("tool_powerdesigner"), program);
            paths.powerDesigner = program;
        }
    }
    // PL/SQL Developer has no desktop registration to look up: stored path only.
    setToolPaths(paths);
    return paths;
}

ToolPaths currentToolPaths()
{
    QMutexLocker lock(&g_toolsMutex);
    return g_tools;
}

void setToolPaths(const ToolPaths &paths)
{
    QMutexLocker lock(&g_toolsMutex);
    g_tools = paths;
}
