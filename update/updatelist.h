#pragma once
// The update list: cfg/list.xml in the program folder and its published copy.
//
//   <anything>
//     <dtl ver="…" url="…" download_dir="…" download_memo="…">
//       <file name="tabulorix" dir="" size="123456" ver="…" sha256="…"/>
//       …
//     </dtl>
//   </anything>
//
// "dtl" is matched without regard to letter case, attribute names exactly.
// Every child element of a dtl (whatever its name) describes one file; the
// header attributes of a later dtl replace those of an earlier one.
#include "common/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// One file entry of an update list.
struct UpdateFile {
    QString name;
    QString dir;    // relative to the program folder, "" for the folder itself, e.g. "cfg/"
    QString size;   // bytes as decimal text, "0" when not given
    QString ver;
    QString sha256; // hex digest of the file; empty when the list gives none
    bool operator==(const UpdateFile &) const = default;
};

struct UpdateListHeader {
    QString ver;
    QString url;          // address of the published list
    QString downloadDir;  // base address of the downloads
    QString downloadMemo; // notes of this update; empty when not given
    bool hasDownloadMemo = false;
};

struct UpdateList {
    UpdateListHeader header;
    QList<UpdateFile> files;
    bool hasDtl = false; // the document has at least one dtl element
};

// Reads a list from the bytes of its document; a document that is not
// well-formed is an error (with the parser's message).
Result<UpdateList> parseUpdateList(const QByteArray &bytes);

// Whether an address may be used for the published list, the notes and the
// downloads: https anywhere; http only to this machine (loopback); file.
bool isAllowedUpdateUrl(const QUrl &url);

// The bytes of an update document: a local path or a file: address is read
// from disk, anything else is fetched (refused unless isAllowedUpdateUrl).
Result<QByteArray> fetchUpdateDocument(const QString &pathOrUrl, int timeoutMs = 15000);

// fetchUpdateDocument + parseUpdateList.
Result<UpdateList> readUpdateList(const QString &pathOrUrl, int timeoutMs = 15000);

// cfg/list.xml of the program folder.
QString localUpdateListPath();
