// The .xls export: an Excel 97-2003 workbook, BIFF8 records in the "Workbook"
// stream of an OLE2 compound file whose container libgsf writes.
//
// The workbook's globals (fonts, formats, the sheet list and the shared
// string table) come before the sheets in the stream, yet they are known only
// when the last row is in. So the cell records of every sheet go to a private
// temporary file as the rows come, the strings into the shared table in
// memory (each distinct short text once), and at the end the stream is
// assembled: globals, then each sheet's records copied from the spool.
//
// Texts are LABELSST cells pointing into the shared string table, written as
// UTF-16 so every script survives; numbers are NUMBER records; dates and
// times are day numbers shown through a date format. A sheet holds 65,536
// rows, so a longer result continues on further sheets, each starting with
// the caption row. More than 256 columns cannot be written.
#include "livedb/gridsink.h"

#include <QDir>
#include <QHash>
#include <QTemporaryFile>
#include <QtEndian>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace livedb {

namespace {

constexpr int kMaxColumns = 256;
constexpr int kRowsPerSheet = 65536;    // the caption row included
constexpr int kMaxRecordData = 8224;    // bytes of data one BIFF8 record carries
constexpr qsizetype kSpoolBuffer = 256 * 1024;
constexpr int kDedupChars = 256;        // texts up to this length are stored once

// Record types.
enum : quint16 {
    rBOF = 0x0809, rEOF = 0x000A, rCODEPAGE = 0x0042, rWINDOW1 = 0x003D, rDATEMODE = 0x0022,
    rFONT = 0x0031, rFORMAT = 0x041E, rXF = 0x00E0, rSTYLE = 0x0293, rBOUNDSHEET = 0x0085,
    rSST = 0x00FC, rCONTINUE = 0x003C, rEXTSST = 0x00FF, rDIMENSIONS = 0x0200, rWINDOW2 = 0x023E,
    rLABELSST = 0x00FD, rNUMBER = 0x0203, rCOLINFO = 0x007D,
};

// Cell formats (XF indexes) after the 15 style XFs and the default cell XF.
enum : quint16 { xfDefault = 15, xfDateTime = 16, xfDate = 17, xfCaption = 18 };
// Custom number formats.
enum : quint16 { fmtDateTime = 164, fmtDate = 165 };

class Bytes {
public:
    QByteArray data;
    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    }
    void f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        data.append(b, 8);
    }
    void utf16(const QString &s)
    {
        for (const QChar c : s)
            u16(c.unicode());
    }
    // One record: type, length, data.
    void record(quint16 type, const QByteArray &body)
    {
        u16(type);
        u16(quint16(body.size()));
        data.append(body);
    }
};

QByteArray bofBody(quint16 kind)
{
    Bytes b;
    b.u16(0x0600); // BIFF8
    b.u16(kind);   // 0x0005 globals, 0x0010 worksheet
    b.u16(0x0DBB); // build
    b.u16(0x07CC); // year
    b.u32(0);      // file history
    b.u32(0x0006); // lowest BIFF version that can read it
    return b.data;
}

QByteArray fontBody(bool bold)
{
    Bytes b;
    b.u16(200);    // 10 point
    b.u16(0);      // no italic, strike-out ...
    b.u16(0x7FFF); // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);      // no super-/subscript
    b.u8(0);       // no underline
    b.u8(0);       // family
    b.u8(1);       // default character set
    b.u8(0);
    const QString name = QStringLiteral("Arial");
    b.u8(quint8(name.size()));
    b.u8(0x01); // UTF-16
    b.utf16(name);
    return b.data;
}

QByteArray formatBody(quint16 index, const QString &code)
{
    Bytes b;
    b.u16(index);
    b.u16(quint16(code.size()));
    b.u8(0x01);
    b.utf16(code);
    return b.data;
}

// An XF record: style XFs have no parent; cell XFs name which of their
// attributes differ from the Normal style (number format 0x04, font 0x08).
QByteArray xfBody(quint16 font, quint16 format, bool style, quint8 usedAttributes)
{
    Bytes b;
    b.u16(font);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001); // locked; a style XF with no parent, or a cell XF of style 0
    b.u8(0x20);                     // aligned general, bottom
    b.u8(0);                        // no rotation
    b.u8(0);                        // no indent
    b.u8(usedAttributes);
    b.u32(0);                       // no borders
    b.u32(0);
    b.u16(0x20C0);                  // pattern colours: system foreground and background
    return b.data;
}

class XlsSink : public GridSink {
public:
    XlsSink(const QString &fileName, const QString &title) : m_fileName(fileName), m_title(title) {}

    Result<void> begin(const QStringList &captions, const QList<QMetaType> &types) override
    {
        if (captions.size() > kMaxColumns)
            return ResultError(QStringLiteral("Excel 97-2003 工作表最多%1列，查询结果有%2列；请导出为 xlsx。")
                                   .arg(kMaxColumns).arg(captions.size()));
        m_captions = captions;
        m_types = types;
        m_spool.setFileTemplate(QDir::tempPath() + QStringLiteral("/tabulorix-xls-XXXXXX"));
        if (!m_spool.open())
            return ResultError(writeFailedText(m_spool.fileTemplate(), m_spool.errorString()));
        return startSheet();
    }

    Result<void> row(const QVariantList &cells) override
    {
        if (m_sheetRow == kRowsPerSheet) {
            if (Result<void> ended = endSheet(); !ended)
                return ended;
            if (Result<void> started = startSheet(); !started)
                return started;
        }
        for (int col = 0; col < cells.size(); ++col) {
            const SheetCell cell = sheetCell(cells.at(col), m_types.value(col));
            switch (cell.kind) {
            case SheetCell::Empty:
                continue;
            case SheetCell::Number:
                putNumber(col, cell.number, xfDefault);
                break;
            case SheetCell::DateTime:
                putNumber(col, cell.number, xfDateTime);
                break;
            case SheetCell::Date:
                putNumber(col, cell.number, xfDate);
                break;
            case SheetCell::Text:
                putText(col, cell.text, xfDefault);
                m_cut += cell.cut;
                break;
            }
        }
        ++m_sheetRow;
        if (m_buffer.data.size() >= kSpoolBuffer)
            return flushSpool();
        return resultOk();
    }

    Result<void> finish(ExportReport &report) override
    {
        if (Result<void> ended = endSheet(); !ended)
            return ended;
        QTemporaryFile out(QDir::tempPath() + QStringLiteral("/tabulorix-xls-XXXXXX"));
        if (!out.open())
            return ResultError(writeFailedText(out.fileTemplate(), out.errorString()));
        if (Result<void> written = writeCompoundFile(out); !written)
            return written;
        if (Result<void> placed = copyIntoPlace(out.fileName(), m_fileName); !placed)
            return placed;
        report.sheets = int(m_sheets.size());
        report.cutCells = m_cut;
        return resultOk();
    }

private:
    struct Sheet {
        qint64 spoolStart = 0; // where its cell records begin in the spool
        qint64 spoolBytes = 0;
        int rows = 0;
    };

    Result<void> startSheet()
    {
        Sheet sheet;
        sheet.spoolStart = m_spool.pos() + m_buffer.data.size();
        m_sheets.append(sheet);
        m_sheetRow = 0;
        for (int col = 0; col < m_captions.size(); ++col)
            if (!m_captions.at(col).isEmpty())
                putText(col, m_captions.at(col).left(kMaxCellChars), xfCaption);
        ++m_sheetRow;
        return resultOk();
    }

    Result<void> endSheet()
    {
        if (Result<void> flushed = flushSpool(); !flushed)
            return flushed;
        Sheet &sheet = m_sheets.last();
        sheet.spoolBytes = m_spool.pos() - sheet.spoolStart;
        sheet.rows = m_sheetRow;
        return resultOk();
    }

    Result<void> flushSpool()
    {
        if (!m_buffer.data.isEmpty() && m_spool.write(m_buffer.data) != m_buffer.data.size())
            return ResultError(writeFailedText(m_spool.fileName(), m_spool.errorString()));
        m_buffer.data.resize(0);
        return resultOk();
    }

    void putNumber(int col, double value, quint16 xf)
    {
        m_buffer.u16(rNUMBER);
        m_buffer.u16(14);
        m_buffer.u16(quint16(m_sheetRow));
        m_buffer.u16(quint16(col));
        m_buffer.u16(xf);
        m_buffer.f64(value);
    }

    void putText(int col, const QString &text, quint16 xf)
    {
        m_buffer.u16(rLABELSST);
        m_buffer.u16(10);
        m_buffer.u16(quint16(m_sheetRow));
        m_buffer.u16(quint16(col));
        m_buffer.u16(xf);
        m_buffer.u32(stringIndex(text));
    }

    // The text's index in the shared string table, adding it when new.
    quint32 stringIndex(const QString &text)
    {
        ++m_sstTotal;
        if (text.size() <= kDedupChars) {
            const auto found = m_sstIndex.constFind(text);
            if (found != m_sstIndex.constEnd())
                return found.value();
            m_sstIndex.insert(text, m_sstCount);
        }
        Bytes s;
        s.u16(quint16(text.size()));
        s.utf16(text);
        m_sstStrings.append(s.data);
        return m_sstCount++;
    }

    // The shared string table as SST and CONTINUE records, and the EXTSST
    // index of every dsst-th string's place. A string's character count and
    // flags never split; its characters may, and then the CONTINUE record
    // starts with the flags byte again.
    void appendSharedStrings(Bytes &globals) const
    {
        const quint32 perBucket = qMax<quint32>(8, m_sstCount / 128 + 1);
        struct Place {
            quint32 streamPos;
            quint16 recordOffset;
        };
        QList<Place> places;

        qsizetype recordStart = globals.data.size();
        globals.u16(rSST);
        globals.u16(0);
        globals.u32(m_sstTotal);
        globals.u32(m_sstCount);
        auto used = [&] { return int(globals.data.size() - recordStart - 4); };
        auto closeRecord = [&] {
            qToLittleEndian(quint16(used()), globals.data.data() + recordStart + 2);
        };
        auto newContinue = [&] {
            closeRecord();
            recordStart = globals.data.size();
            globals.u16(rCONTINUE);
            globals.u16(0);
        };

        qsizetype at = 0;
        for (quint32 index = 0; index < m_sstCount; ++index) {
            const quint16 chars = qFromLittleEndian<quint16>(m_sstStrings.constData() + at);
            const char *text = m_sstStrings.constData() + at + 2;
            at += 2 + qsizetype(chars) * 2;
            if (kMaxRecordData - used() < 3 + (chars ? 2 : 0))
                newContinue();
            if (index % perBucket == 0)
                places.append({quint32(globals.data.size()), quint16(globals.data.size() - recordStart)});
            globals.u16(chars);
            globals.u8(0x01);
            qsizetype left = qsizetype(chars) * 2;
            while (left > 0) {
                qsizetype room = (kMaxRecordData - used()) & ~qsizetype(1);
                if (room <= 0) {
                    newContinue();
                    globals.u8(0x01);
                    room = (kMaxRecordData - used()) & ~qsizetype(1);
                }
                const qsizetype take = qMin(room, left);
                globals.data.append(text, take);
                text += take;
                left -= take;
            }
        }
        closeRecord();

        Bytes ext;
        ext.u16(quint16(perBucket));
        for (const Place &p : places) {
            ext.u32(p.streamPos);
            ext.u16(p.recordOffset);
            ext.u16(0);
        }
        globals.record(rEXTSST, ext.data);
    }

    // The globals with each sheet's stream position patched in afterwards.
    QByteArray globalsBytes(QList<qsizetype> &sheetPosFields) const
    {
        Bytes g;
        g.record(rBOF, bofBody(0x0005));
        Bytes codepage;
        codepage.u16(1200); // UTF-16
        g.record(rCODEPAGE, codepage.data);
        Bytes window;
        window.u16(0);      // position
        window.u16(0);
        window.u16(0x4000); // size
        window.u16(0x2000);
        window.u16(0x0038); // horizontal and vertical scroll bars, sheet tabs
        window.u16(0);      // the first sheet is active
        window.u16(0);
        window.u16(1);      // one sheet selected
        window.u16(0x0258); // tab bar width
        g.record(rWINDOW1, window.data);
        Bytes dateMode;
        dateMode.u16(0); // the 1900 date system
        g.record(rDATEMODE, dateMode.data);
        // Font 4 does not exist in BIFF: fonts 0-3 are the normal one, 5 the bold one.
        for (int i = 0; i < 4; ++i)
            g.record(rFONT, fontBody(false));
        g.record(rFONT, fontBody(true));
        g.record(rFORMAT, formatBody(fmtDateTime, QStringLiteral("yyyy-mm-dd hh:mm:ss")));
        g.record(rFORMAT, formatBody(fmtDate, QStringLiteral("yyyy-mm-dd")));
        g.record(rXF, xfBody(0, 0, true, 0x00));
        for (int i = 1; i < 15; ++i)
            g.record(rXF, xfBody(i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, 0xF4));
        g.record(rXF, xfBody(0, 0, false, 0x00));           // 15: default cell
        g.record(rXF, xfBody(0, fmtDateTime, false, 0x04)); // 16
        g.record(rXF, xfBody(0, fmtDate, false, 0x04));     // 17
        g.record(rXF, xfBody(5, 0, false, 0x08));           // 18: captions in bold
        Bytes style;
        style.u16(0x8000); // built-in style of XF 0
        style.u8(0);       // Normal
        style.u8(0xFF);
        g.record(rSTYLE, style.data);
        for (int i = 0; i < m_sheets.size(); ++i) {
            const QString name = sheetName(m_title, i + 1);
            Bytes b;
            sheetPosFields.append(g.data.size() + 4);
            b.u32(0); // patched
            b.u8(0);  // visible
            b.u8(0);  // worksheet
            b.u8(quint8(name.size()));
            b.u8(0x01);
            b.utf16(name);
            g.record(rBOUNDSHEET, b.data);
        }
        appendSharedStrings(g);
        g.record(rEOF, {});
        return g.data;
    }

    QByteArray sheetHead(const Sheet &sheet) const
    {
        Bytes s;
        s.record(rBOF, bofBody(0x0010));
        Bytes colinfo; // wider columns than the default, to show dates whole
        colinfo.u16(0);
        colinfo.u16(quint16(qMax<qsizetype>(1, m_captions.size()) - 1));
        colinfo.u16(16 * 256);
        colinfo.u16(xfDefault);
        colinfo.u16(0);
        colinfo.u16(0);
        s.record(rCOLINFO, colinfo.data);
        Bytes dims;
        dims.u32(0);
        dims.u32(quint32(sheet.rows));
        dims.u16(0);
        dims.u16(quint16(m_captions.size()));
        dims.u16(0);
        s.record(rDIMENSIONS, dims.data);
        return s.data;
    }

    QByteArray sheetTail(bool first) const
    {
        Bytes s;
        Bytes window;
        window.u16(first ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; the first sheet selected and shown
        window.u16(0);
        window.u16(0);
        window.u16(64); // grid line colour: automatic
        window.u16(0);
        window.u16(0);
        window.u16(0);
        window.u32(0);
        s.record(rWINDOW2, window.data);
        s.record(rEOF, {});
        return s.data;
    }

    Result<void> writeCompoundFile(QTemporaryFile &out)
    {
        static const bool initialised = [] {
            gsf_init();
            return true;
        }();
        Q_UNUSED(initialised);

        QList<qsizetype> posFields;
        QByteArray globals = globalsBytes(posFields);
        qint64 pos = globals.size();
        QList<QByteArray> heads, tails;
        for (int i = 0; i < m_sheets.size(); ++i) {
            qToLittleEndian(quint32(pos), globals.data() + posFields.at(i));
            heads.append(sheetHead(m_sheets.at(i)));
            tails.append(sheetTail(i == 0));
            pos += heads.last().size() + m_sheets.at(i).spoolBytes + tails.last().size();
        }
        if (pos > 0xFFFFFFFFLL)
            return ResultError(QStringLiteral("查询结果超过 Excel 97-2003 工作簿的大小上限（4 GB）；请导出为 xlsx。"));

        const int fd = ::dup(out.handle());
        FILE *file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (!file) {
            if (fd >= 0)
                ::close(fd);
            return ResultError(writeFailedText(out.fileName(), QString::fromLocal8Bit(strerror(errno))));
        }
        const QByteArray path = QFile::encodeName(out.fileName());
        GsfOutput *sink = gsf_output_stdio_new_FILE(path.constData(), file, FALSE);
        GsfOutfile *ole = gsf_outfile_msole_new(sink);
        GsfOutput *stream = gsf_outfile_new_child(ole, "Workbook", FALSE);

        bool ok = gsf_output_write(stream, globals.size(), reinterpret_cast<const guint8 *>(globals.constData()));
        qint64 written = globals.size();
        QString spoolError;
        for (int i = 0; ok && i < m_sheets.size(); ++i) {
            const Sheet &sheet = m_sheets.at(i);
            ok = gsf_output_write(stream, heads.at(i).size(), reinterpret_cast<const guint8 *>(heads.at(i).constData()));
            if (ok && !m_spool.seek(sheet.spoolStart)) {
                spoolError = m_spool.errorString();
                ok = false;
            }
            for (qint64 left = sheet.spoolBytes; ok && left > 0;) {
                const QByteArray chunk = m_spool.read(qMin<qint64>(left, 1 << 20));
                if (chunk.isEmpty()) {
                    spoolError = m_spool.errorString();
                    ok = false;
                    break;
                }
                ok = gsf_output_write(stream, chunk.size(), reinterpret_cast<const guint8 *>(chunk.constData()));
                left -= chunk.size();
            }
            ok = ok && gsf_output_write(stream, tails.at(i).size(), reinterpret_cast<const guint8 *>(tails.at(i).constData()));
            written += heads.at(i).size() + sheet.spoolBytes + tails.at(i).size();
        }
        // A stream under 4096 bytes would go to the compound file's small-block
        // area, where some readers do not look for a workbook: pad it.
        if (ok && written < 4096) {
            const QByteArray pad(4096 - written, '\0');
            ok = gsf_output_write(stream, pad.size(), reinterpret_cast<const guint8 *>(pad.constData()));
        }
        ok = gsf_output_close(stream) && ok;
        g_object_unref(stream);
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
        // Closing the compound file may close its sink too.
        if (!gsf_output_is_closed(sink))
            ok = gsf_output_close(sink) && ok;
        QString reason;
        if (const GError *error = gsf_output_error(sink))
            reason = QString::fromUtf8(error->message);
        g_object_unref(sink);
        if (!ok) {
            if (!spoolError.isEmpty())
                reason = spoolError;
            return ResultError(writeFailedText(out.fileName(), reason.isEmpty() ? QStringLiteral("写入失败") : reason));
        }
        return resultOk();
    }

    QString m_fileName;
    QString m_title;
    QStringList m_captions;
    QList<QMetaType> m_types;
    QTemporaryFile m_spool;
    Bytes m_buffer; // cell records not yet in the spool
    QList<Sheet> m_sheets;
    int m_sheetRow = 0;
    qint64 m_cut = 0;
    // The shared string table: each string as its character count and UTF-16 units.
    QByteArray m_sstStrings;
    QHash<QString, quint32> m_sstIndex;
    quint32 m_sstCount = 0;
    quint32 m_sstTotal = 0;
};

} // namespace

std::unique_ptr<GridSink> makeXlsSink(const QString &fileName, const QString &title)
{
    return std::make_unique<XlsSink>(fileName, title);
}

} // namespace livedb
