// The .xlsx export through libxlsxwriter in its constant-memory mode: each
// row goes to the worksheet's temporary file as it is written, so memory stays
// flat at any size. The workbook is made in a private temporary file and copied
// into place only when it is complete. Numbers are numbers, dates and times are
// day numbers under a date format, texts are inline strings. A sheet holds
// 1,048,576 rows; a longer result continues on further sheets, each starting
// with the caption row.
#include "livedb/gridsink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>

namespace livedb {

namespace {

constexpr int kMaxColumns = 16384;
constexpr lxw_row_t kRowsPerSheet = 1048576; // the caption row included

class XlsxSink : public GridSink {
public:
    XlsxSink(const QString &fileName, const QString &title) : m_fileName(fileName), m_title(title) {}
    ~XlsxSink() override
    {
        // Never finished: drop the workbook without writing it.
        if (m_workbook)
            lxw_workbook_free(m_workbook);
    }

    Result<void> begin(const QStringList &captions, const QList<QMetaType> &types) override
    {
        if (captions.size() > kMaxColumns)
            return ResultError(QStringLiteral("Excel 工作表最多%1列，查询结果有%2列。").arg(kMaxColumns).arg(captions.size()));
        m_captions = captions;
        m_types = types;
        m_temp.setFileTemplate(QDir::tempPath() + QStringLiteral("/tabulorix-xlsx-XXXXXX"));
        if (!m_temp.open())
            return ResultError(writeFailedText(m_temp.fileTemplate(), m_temp.errorString()));
        m_tempDir = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempDir.data();
        m_workbook = workbook_new_opt(QFile::encodeName(m_temp.fileName()).constData(), &options);
        if (!m_workbook)
            return ResultError(writeFailedText(m_fileName, QStringLiteral("无法创建工作簿")));
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
        m_dateTime = workbook_add_format(m_workbook);
        format_set_num_format(m_dateTime, "yyyy-mm-dd hh:mm:ss");
        m_date = workbook_add_format(m_workbook);
        format_set_num_format(m_date, "yyyy-mm-dd");
        return startSheet();
    }

    Result<void> row(const QVariantList &cells) override
    {
        if (m_row == kRowsPerSheet)
            if (Result<void> started = startSheet(); !started)
                return started;
        for (int col = 0; col < cells.size(); ++col) {
            const SheetCell cell = sheetCell(cells.at(col), m_types.value(col));
            lxw_error error = LXW_NO_ERROR;
            switch (cell.kind) {
            case SheetCell::Empty:
                continue;
            case SheetCell::Number:
                error = worksheet_write_number(m_sheet, m_row, lxw_col_t(col), cell.number, nullptr);
                break;
            case SheetCell::DateTime:
                error = worksheet_write_number(m_sheet, m_row, lxw_col_t(col), cell.number, m_dateTime);
                break;
            case SheetCell::Date:
                error = worksheet_write_number(m_sheet, m_row, lxw_col_t(col), cell.number, m_date);
                break;
            case SheetCell::Text:
                error = worksheet_write_string(m_sheet, m_row, lxw_col_t(col), cell.text.toUtf8().constData(), nullptr);
                m_cut += cell.cut;
                break;
            }
            if (error != LXW_NO_ERROR)
                return ResultError(writeFailedText(m_fileName, QString::fromUtf8(lxw_strerror(error))));
        }
        ++m_row;
        if (m_row % 4096 == 0)
            return checkSheetFile();
        return resultOk();
    }

    Result<void> finish(ExportReport &report) override
    {
        if (Result<void> checked = checkSheetFile(); !checked)
            return checked;
        const lxw_error error = workbook_close(m_workbook);
        m_workbook = nullptr; // freed by workbook_close, written or not
        if (error != LXW_NO_ERROR)
            return ResultError(writeFailedText(m_fileName, QString::fromUtf8(lxw_strerror(error))));
        if (Result<void> placed = copyIntoPlace(m_temp.fileName(), m_fileName); !placed)
            return placed;
        report.sheets = m_sheets;
        report.cutCells = m_cut;
        return resultOk();
    }

private:
    // In constant-memory mode the library writes each finished row to the
    // sheet's temporary file without looking whether the write succeeded; a
    // full disk would give a workbook with rows missing. So look here.
    Result<void> checkSheetFile()
    {
        FILE *file = m_sheet ? m_sheet->file : nullptr;
        if (!file || std::fflush(file) != 0 || std::ferror(file))
            return ResultError(writeFailedText(m_fileName, QStringLiteral("临时文件写入失败（磁盘空间不足？）")));
        return resultOk();
    }

    Result<void> startSheet()
    {
        if (m_sheet)
            if (Result<void> checked = checkSheetFile(); !checked)
                return checked;
        ++m_sheets;
        m_sheet = workbook_add_worksheet(m_workbook, sheetName(m_title, m_sheets).toUtf8().constData());
        if (!m_sheet)
            return ResultError(writeFailedText(m_fileName, QStringLiteral("无法添加工作表")));
        if (!m_captions.isEmpty())
            worksheet_set_column(m_sheet, 0, lxw_col_t(m_captions.size() - 1), 16, nullptr);
        m_row = 0;
        for (int col = 0; col < m_captions.size(); ++col) {
            const QString caption = m_captions.at(col).left(kMaxCellChars);
            if (!caption.isEmpty())
                worksheet_write_string(m_sheet, 0, lxw_col_t(col), caption.toUtf8().constData(), m_bold);
        }
        m_row = 1;
        return resultOk();
    }

    QString m_fileName;
    QString m_title;
    QStringList m_captions;
    QList<QMetaType> m_types;
    QTemporaryFile m_temp;
    QByteArray m_tempDir;
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_date = nullptr;
    lxw_row_t m_row = 0;
    int m_sheets = 0;
    qint64 m_cut = 0;
};

} // namespace

std::unique_ptr<GridSink> makeXlsxSink(const QString &fileName, const QString &title)
{
    return std::make_unique<XlsxSink>(fileName, title);
}

} // namespace livedb
