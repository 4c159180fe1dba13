#pragma once
// The main program's check for a newer published version, and the hand-off
// to the updater. The check runs on a worker thread at start-up (it only sets
// flags that the window's timers poll) or on the window's thread when the
// user asks for it.
#include "common/result.h"

#include <QString>

#include <atomic>

// A version text read as a number: the first '.' is the decimal point, every
// other '.' is dropped ("1.02.2017.05.21" is 1.0220170521, "1.1.2018.1.1" is
// 1.1201811); a text without '.' is a whole number. Empty text or anything
// that is not a number is an error. (The model reader's version number of a
// model file is another rule, hence the namespace.)
namespace versioncheck {
Result<double> versionNumber(const QString &text);
}

// The version of the published list at this address ("ver" of its last dtl
// element); "0" on any failure (refused address, network, parse, no dtl);
// empty text when the dtl has no "ver".
QString fetchPublishedVersion(const QString &url, int timeoutMs = 15000);

// What the check and the window share. Each is written by one side at a time.
struct VersionCheckFlags {
    std::atomic<bool> newVersionAvailable{false};
    std::atomic<bool> updateConfirmed{false};
    std::atomic<int> checkSucceeded{0};
};

struct VersionCheckResult {
    bool succeeded = false;
    QString publishedVersion; // as fetched ("0" when it could not be)
    QString error;            // why the check failed
};

// The check: reads url from cfg/list.xml, refreshes the settings from their
// published copy, fetches the published version and compares it with
// programVersion. A newer version (and a published text other than "0") sets
// newVersionAvailable; checkSucceeded becomes 1, or 0 on a failure (missing or
// malformed list, a version that is not a number), which changes no other flag.
VersionCheckResult checkVersion(VersionCheckFlags &flags, const QString &programVersion, int timeoutMs = 15000);

// The manual check's message after a successful check: "已经是最新版本…!" when
// the program's version text is not below the published one (compared as
// text), else empty (the confirmation window comes through the flag).
QString upToDateMessage(const QString &programVersion, const QString &publishedVersion);
// The manual check's message when the check failed.
QString checkFailedMessage();

// Whether the updater may replace files in this program folder: it holds the
// updater beside the program and the user may write there. A folder installed
// by a package manager (read-only, or without the updater) is updated through
// the package manager instead.
bool programFolderUpdatable(const QString &programDir);
// What the user is told instead of the confirmation in such a folder.
QString packageManagedMessage(const QString &publishedVersion);

// The updater program in the program folder.
QString updaterPath(const QString &programDir);
// Starts the updater from the program folder, detached, without arguments and
// without a shell; an error when the folder may not be updated or the updater
// cannot be started.
Result<void> startUpdater(const QString &programDir);
