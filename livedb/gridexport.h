#pragma once
// Exports of the data browser's result: csv, txt, htm, rtf, xls and xlsx files
// written as the rows are read, in constant memory, with progress and a stop.
// A file appears under the chosen name only when the export succeeded: a stop,
// a failing row source or a failed write leaves an existing file as it was
// and no new one (and no temporary file behind).
#include "common/result.h"
#include "livedb/rowsource.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace livedb {

enum class GridFormat { Csv, Txt, Htm, Rtf, Xls, Xlsx };

// "csv", "txt", "htm", "rtf", "xls", "xlsx".
QString gridFormatKind(GridFormat format);
// The format of a kind (letter case ignored); none for an unknown kind.
std::optional<GridFormat> gridFormatFromKind(const QString &kind);
// The save dialog's filter for the kind, e.g. "Excel 文档 (*.xls *.XLS)".
QString gridExportFilter(GridFormat format);
// The file name an export writes: the chosen name, with "." + kind appended
// when the name's last characters (as many as the kind has) differ from the
// kind without regard to letter case.
QString gridExportFileName(const QString &chosen, GridFormat format);

// How an export reports and is stopped. Both are used on the exporting thread.
struct ExportControl {
    // Rows written so far: every few thousand rows and once at the end.
    std::function<void(qint64 rows)> progress;
    // Checked before every row; once true the export stops and writes nothing.
    const std::atomic_bool *cancel = nullptr;
};

// What an export did.
struct ExportReport {
    qint64 rows = 0;     // data rows written (the caption row not counted)
    int sheets = 1;      // worksheets of an xls or xlsx file
    qint64 cutCells = 0; // cells cut to the 32,767 characters a spreadsheet cell holds
    // What the user should know beside success (sheets added, cells cut); may be empty.
    QStringList notes() const;
};

// The text of a cell as every export and the INSERT script write it: NULL is
// empty; a date and time is "yyyy-MM-dd hh:mm:ss", or "yyyy-MM-dd" at
// midnight; a date "yyyy-MM-dd", a time "hh:mm:ss"; numbers in the shortest
// text that reads back to the same value, without exponent between 1e-5 and
// 1e15; true/false as 1/0; binary values as 0x and upper-case hex. NUL
// characters are dropped (no text format or spreadsheet cell can carry them).
QString cellText(const QVariant &value);

// Writes the rows of source, from its current row to its end, with its
// captions as the first row, into fileName (used as given; see
// gridExportFileName). title names the xls/xlsx sheets and the htm page.
// The number of rows written, or why nothing was written.
[[nodiscard]] Result<ExportReport> exportGrid(GridFormat format, const QString &fileName, RowSource &source,
                                              const QString &title = QString(),
                                              const ExportControl &control = {});

// The message of a stopped export.
QString exportCancelledText();

} // namespace livedb
