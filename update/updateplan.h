#pragma once
// What the updater downloads: the entries of the published list that differ
// from the local list, where each comes from and where it goes, and the
// texts of the list's size and progress columns.
#include "common/result.h"
#include "update/updatelist.h"

#include <QList>
#include <QString>

// The remote entries to download, in the published list's order: those whose
// name and dir match a local entry with another ver, and those no local entry
// matches by name and dir. Local entries not in the published list are left alone.
QList<UpdateFile> buildDownloadList(const QList<UpdateFile> &remote, const QList<UpdateFile> &local);

// x rounded to that many decimals, halves away from zero.
double roundTo(int decimals, double x);
// A number written without trailing zeros (15 significant digits).
QString numberText(double x);
// The size column: bytes as KB with at most two decimals, "1536" gives "1.5",
// "1000" gives "0.98"; an error when the size is not a number.
Result<QString> sizeInKb(const QString &size);
// The progress column while bytes of the declared size have arrived: the
// percentage (two decimals of the fraction, at most 100) and "%"; empty when
// the declared size is "0" or not a positive number (no running percentage).
QString progressText(qint64 bytesReceived, const QString &size);

// download_dir + "/" + dir + name.
QString downloadSource(const QString &downloadDir, const UpdateFile &file);
// Where an entry lands: program folder + dir + name, refused when dir or name
// is absolute, contains "..", or the place resolves (through links too)
// outside the program folder.
Result<QString> downloadTarget(const QString &programDir, const UpdateFile &file);
