#pragma once
// Downloading one file of an update: the progress callback and the download
// itself. The bytes go to a temporary file beside the target, which replaces
// the target only when the download is complete (and matches its sha256 when
// one is given); a failed or refused download leaves the old file as it was.
#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

// Receives the download's progress notifications; only the number of bytes
// received so far is passed on.
class TBindStatusCallback {
public:
    using Progress = std::function<void(qint64 bytesReceived)>;
    explicit TBindStatusCallback(Progress onProgress) : m_onProgress(std::move(onProgress)) {}
    void OnProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    Progress m_onProgress;
};

struct DownloadOptions {
    QString sha256;                          // expected hex digest; empty: not checked
    TBindStatusCallback *callback = nullptr; // may be null
    const std::atomic<bool> *cancel = nullptr;
    int timeoutMs = 120000; // without any data arriving
};

// Downloads source (https, http on this machine, or file) into target, whose
// folder must exist. Runs in the calling thread (which needs no event loop of
// its own); the bytes received so far go to the callback.
Result<void> downloadFile(const QUrl &source, const QString &target, const DownloadOptions &options = {});

// Writes bytes as target, whole (temporary file, then rename).
Result<void> writeFileWhole(const QString &target, const QByteArray &bytes);
