#pragma once
// The program's settings: the settings document cfg/config.xml (addresses of
// the maker's pages and the advertising frames) and the paths of the outside
// tools PowerDesigner and PL/SQL Developer.
//
// The settings document looks like
//   <config><dtl>
//     <homeUrl>…</homeUrl> <updateMemo>…</updateMemo> <serverVer>…</serverVer>
//     <runURL/> <recommenderURL/> <updateXML/>
//     <AD><top>…</top> <home width=".." height="..">…</home> <pdm …/> <pdmFull …/> <data …/></AD>
//   </dtl></config>
// Element names are matched without regard to letter case; the document
// element may have any name.
#include "common/settingsstore.h" // makerUrl()

#include <QString>
#include <QStringList>

struct RADDtl {
    QString url;
    QString width;
    QString height;
    bool operator==(const RADDtl &) const = default;
};

// The advertising part of the settings.
struct RADInfo {
    QString top;
    RADDtl home;
    RADDtl pdm;
    RADDtl pdmFull;
    RADDtl data;
    bool operator==(const RADInfo &) const = default;
};

struct AppSettings {
    QString homeUrl;
    QString updateMemo;
    QString serverVer;
    QString runURL;
    QString recommenderURL;
    QString updateXML;
    RADInfo ad;
    bool operator==(const AppSettings &) const = default;
};


// The values used when no settings document could be loaded.
AppSettings defaultSettings();

// A copy of the current settings. Before the first load these are the defaults.
AppSettings currentSettings();

enum class SettingsSource { LocalFile, Server };

// Loads the settings document from cfg/config.xml (LocalFile) or from
// makerUrl() + "sysconfig.xml" (Server: http, https or file address, 15 s
// timeout), then saves the loaded bytes unchanged as cfg/config.xml. Elements
// missing from the document keep their default values. On any failure (no
// file, no connection, malformed XML, a save that fails) the settings become
// the defaults, silently, and false is returned. Loads run one at a time; the
// settings are replaced as one whole.
bool loadSettings(SettingsSource src);

struct ToolPaths {
    QString powerDesigner;
    QString plsql;
    bool operator==(const ToolPaths &) const = default;
};

// Reads tool_powerdesigner and tool_plsql from the settings store. When no
// PowerDesigner path is stored, looks up the desktop's default program for
// model files (*.pdm) and stores it as tool_powerdesigner. The result also
// becomes the current tool paths. All failures are ignored (paths stay empty).
ToolPaths readToolPaths();
// The tool paths in memory (read at start-up, changed by the options dialog).
ToolPaths currentToolPaths();
void setToolPaths(const ToolPaths &paths);
