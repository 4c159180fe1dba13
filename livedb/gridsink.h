#pragma once
// Inside the exports: each file format is a sink that takes the captions, then
// the rows one by one, and puts the file in place when it is finished. A sink
// destroyed before finish() leaves nothing behind. runExport() drives a sink
// from a row source with the progress, the stop and the error texts that every
// export shares.
#include "common/result.h"
#include "livedb/gridexport.h"

#include <QByteArray>
#include <QMetaType>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace livedb {

class GridSink {
public:
    virtual ~GridSink() = default;
    [[nodiscard]] virtual Result<void> begin(const QStringList &captions, const QList<QMetaType> &types) = 0;
    // One row of exactly as many cells as there are captions.
    [[nodiscard]] virtual Result<void> row(const QVariantList &cells) = 0;
    // Whether the sink takes rows as the cells' texts (see RowSource::nextCellTexts).
    virtual bool takesCellTexts() const { return false; }
    // One row of cell texts, a null view for NULL; only when takesCellTexts().
    [[nodiscard]] virtual Result<void> textRow(const QList<QByteArrayView> &cells)
    {
        Q_UNUSED(cells);
        return ResultError(QStringLiteral("text rows not taken"));
    }
    // Ends the file and puts it under its name; adds what the report should say.
    [[nodiscard]] virtual Result<void> finish(ExportReport &report) = 0;
};

[[nodiscard]] Result<ExportReport> runExport(GridSink &sink, RowSource &source, const ExportControl &control);

// "无法写入文件 NAME：REASON".
QString writeFailedText(const QString &fileName, const QString &reason);

// A text file written through QSaveFile with a buffer of its own.
class TextFileSink : public GridSink {
public:
    explicit TextFileSink(const QString &fileName);

protected:
    [[nodiscard]] Result<void> open();
    // Appends to the buffer, writing it out when it is large.
    [[nodiscard]] Result<void> put(const QByteArray &bytes);
    [[nodiscard]] Result<void> put(const QString &text) { return put(text.toUtf8()); }
    // The buffer to append to directly; call written() after each row.
    QByteArray &buffer() { return m_buffer; }
    [[nodiscard]] Result<void> written();
    // Writes what is buffered and renames the file into place.
    [[nodiscard]] Result<void> commit();

private:
    [[nodiscard]] Result<void> flushBuffer();
    QSaveFile m_file;
    QByteArray m_buffer;
};

std::unique_ptr<GridSink> makeTextSink(GridFormat format, const QString &fileName, const QString &title);
std::unique_ptr<GridSink> makeXlsSink(const QString &fileName, const QString &title);
std::unique_ptr<GridSink> makeXlsxSink(const QString &fileName, const QString &title);

// ---- what the two spreadsheet formats share ----------------------------------

// The characters one spreadsheet cell holds.
constexpr int kMaxCellChars = 32767;

// How a value goes into a spreadsheet cell.
struct SheetCell {
    enum Kind { Empty, Number, DateTime, Date, Text };
    Kind kind = Empty;
    double number = 0; // Number; DateTime and Date as the spreadsheet's day number
    QString text;      // Text, at most kMaxCellChars characters
    bool cut = false;  // the text was longer and was cut
};
// Numbers as numbers when a double holds them exactly (integers up to 2^53,
// decimals of up to 15 significant digits), otherwise as text; dates from
// 1900-03-01 on as day numbers (earlier ones as text); everything else as
// the cell's text, cut to kMaxCellChars without splitting a character.
SheetCell sheetCell(const QVariant &value, QMetaType columnType);
// Sheet names for the 1st, 2nd, ... sheet: the title (or "Sheet") without the
// characters a sheet name cannot hold, then " (2)", " (3)" ..., at most 31 characters.
QString sheetName(const QString &title, int number);

// The room writeShortestNumber() needs.
constexpr int kShortestNumberChars = 400;
// A double as cellText() writes it, into out (kShortestNumberChars bytes); the length.
int writeShortestNumber(double value, char *out);

// Copies a finished temporary file into fileName through QSaveFile.
[[nodiscard]] Result<void> copyIntoPlace(const QString &tempPath, const QString &fileName);

} // namespace livedb
