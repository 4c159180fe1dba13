// Access: the tables and columns of an .mdb/.accdb file, read straight from
// the file's own catalog with mdbtools' libmdb (Jet 3, Jet 4 and ACE files).
// Types are reported as the ADO type names a Jet provider gives the columns.
//
// libmdb keeps process-wide state (options read once from the environment,
// the environment lookups of its text conversion when a file is opened), so
// every use of it runs under one lock, each call with a handle of its own.
// glib first: mdbtools.h includes it inside extern "C", where its C++ parts cannot go.
#include <glib.h>
#include <mdbtools.h>

#include "livedb/readerfields.h"
#include "livedb/windbreaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <array>
#include <memory>
#include <utility>

namespace livedb {

namespace {

// ADO's DataTypeEnum codes the Jet types map to.
enum AdoType {
    adSmallInt = 2, adInteger = 3, adSingle = 4, adDouble = 5, adCurrency = 6, adDate = 7, adBoolean = 11,
    adUnsignedTinyInt = 17, adGUID = 72, adBinary = 128, adWChar = 130, adNumeric = 131, adVarWChar = 202,
    adLongVarWChar = 203, adVarBinary = 204, adLongVarBinary = 205,
    adUnknownType = -1 // no ADO type: complex (attachment, multi-value) and unknown Jet types
};

// The names of ADO's DataTypeEnum, from adEmpty to adLongVarBinary.
constexpr std::array<std::pair<int, const char *>, 40> kAdoTypeNames{{
    {0, "adEmpty"},           {2, "adSmallInt"},        {3, "adInteger"},        {4, "adSingle"},
    {5, "adDouble"},          {6, "adCurrency"},        {7, "adDate"},           {8, "adBSTR"},
    {9, "adIDispatch"},       {10, "adError"},          {11, "adBoolean"},       {12, "adVariant"},
    {13, "adIUnknown"},       {14, "adDecimal"},        {16, "adTinyInt"},       {17, "adUnsignedTinyInt"},
    {18, "adUnsignedSmallInt"}, {19, "adUnsignedInt"},  {20, "adBigInt"},        {21, "adUnsignedBigInt"},
    {64, "adFileTime"},       {72, "adGUID"},           {128, "adBinary"},       {129, "adChar"},
    {130, "adWChar"},         {131, "adNumeric"},       {132, "adUserDefined"},  {133, "adDBDate"},
    {134, "adDBTime"},        {135, "adDBTimeStamp"},   {136, "adChapter"},      {137, "adDBFileTime"},
    {138, "adPropVariant"},   {139, "adVarNumeric"},    {200, "adVarChar"},      {201, "adLongVarChar"},
    {202, "adVarWChar"},      {203, "adLongVarWChar"},  {204, "adVarBinary"},    {205, "adLongVarBinary"},
}};

// A Jet column type as the Jet OLE DB provider reports it: its ADO type code
// and, for types of a fixed size, that size in bytes (ADO's DefinedSize).
struct JetType {
    int adoType;
    int fixedSize; // -1: the size comes from the column
};

JetType jetType(const MdbColumn &col)
{
    switch (col.col_type) {
    case MDB_BOOL: return {adBoolean, 2};
    case MDB_BYTE: return {adUnsignedTinyInt, 1};
    case MDB_INT: return {adSmallInt, 2};
    case MDB_LONGINT: return {adInteger, 4};
    case MDB_MONEY: return {adCurrency, 8};
    case MDB_FLOAT: return {adSingle, 4};
    case MDB_DOUBLE: return {adDouble, 8};
    case MDB_DATETIME: return {adDate, 8};
    case MDB_BINARY: return {col.is_fixed ? adBinary : adVarBinary, -1};
    case MDB_TEXT: return {col.is_fixed ? adWChar : adVarWChar, -1};
    case MDB_OLE: return {adLongVarBinary, 0};
    case MDB_MEMO: return {adLongVarWChar, 0};
    case MDB_REPID: return {adGUID, 16};
    case MDB_NUMERIC: return {adNumeric, -1};
    default: return {adUnknownType, 0};
    }
}

QMutex &libmdbLock()
{
    static QMutex lock;
    return lock;
}

// One open Access file; closed when it goes out of scope. Texts come out of
// libmdb in its target character set (UTF-8 unless the environment says else).
class AccessFile {
public:
    AccessFile() = default;
    AccessFile(const AccessFile &) = delete;
    AccessFile &operator=(const AccessFile &) = delete;
    ~AccessFile()
    {
        if (m_mdb)
            mdb_close(m_mdb);
    }

    Result<void> open(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            return ResultError(QStringLiteral("找不到Access数据库文件%1。").arg(QDir::toNativeSeparators(path)));
        m_mdb = mdb_open(QFile::encodeName(info.absoluteFilePath()).constData(), MDB_NOFLAGS);
        if (!m_mdb)
            return ResultError(QStringLiteral("%1不是可以读取的Access数据库文件。").arg(QDir::toNativeSeparators(path)));
        m_decoder = QStringDecoder(mdb_target_charset(m_mdb));
        if (!m_decoder.isValid())
            m_decoder = QStringDecoder(QStringDecoder::Utf8);
        if (!mdb_read_catalog(m_mdb, MDB_TABLE))
            return ResultError(QStringLiteral("读不出Access数据库文件%1的表目录。").arg(QDir::toNativeSeparators(path)));
        return resultOk();
    }

    QString text(const char *s) { return s ? m_decoder.decode(QByteArrayView(s)) : QString(); }

    // The tables of the catalog read by open(), in catalog order.
    QList<MdbCatalogEntry *> tables() const
    {
        QList<MdbCatalogEntry *> list;
        for (guint i = 0; i < m_mdb->num_catalog; ++i) {
            auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type == MDB_TABLE)
                list.append(entry);
        }
        return list;
    }

    // The table of that name: its exact spelling first, else the first whose
    // name differs only in letter case (as Access itself finds tables). A form
    // or query of the same name is never taken.
    MdbCatalogEntry *table(const QString &name)
    {
        MdbCatalogEntry *caseless = nullptr;
        for (MdbCatalogEntry *entry : tables()) {
            const QString entryName = text(entry->object_name);
            if (entryName == name)
                return entry;
            if (!caseless && entryName.compare(name, Qt::CaseInsensitive) == 0)
                caseless = entry;
        }
        return caseless;
    }

private:
    MdbHandle *m_mdb = nullptr;
    QStringDecoder m_decoder;
};

struct TableDefCloser {
    void operator()(MdbTableDef *t) const { mdb_free_tabledef(t); }
};

bool isSystemTable(AccessFile &file, MdbCatalogEntry *entry)
{
    return mdb_is_system_table(entry)
        || file.text(entry->object_name).left(4).compare(QLatin1String("MSys"), Qt::CaseInsensitive) == 0;
}


// The column numbers of the table's primary key, read from its definition.
// libmdb pairs each logical index with the next real index in turn, which
// gives the wrong columns (or none) once two logical indexes share a real one,
// as they do in files Access 2007 and later wrote; each logical index names
// its real index, so the key is read through that number here.
QList<int> primaryKeyColumns(const MdbTableDef &table)
{
    MdbHandle *mdb = table.entry->mdb;
    const MdbFormatConstants &fmt = *mdb->fmt;
    const bool jet3 = IS_JET3(mdb);

    // The definition spans a chain of pages; each page after the first adds
    // what follows its 8-byte header.
    QByteArray def;
    guint32 page = static_cast<guint32>(table.entry->table_pg);
    for (int pages = 0; page != 0 && pages < 256; ++pages) {
        if (mdb_read_pg(mdb, page) != fmt.pg_size)
            return {};
        const char *buf = reinterpret_cast<const char *>(mdb->pg_buf);
        if (def.isEmpty())
            def.append(buf, fmt.pg_size);
        else
            def.append(buf + 8, fmt.pg_size - 8);
        page = static_cast<guint32>(mdb_get_int32(mdb->pg_buf, 4));
    }
    const auto byteAt = [&](qsizetype at) { return static_cast<unsigned char>(def.at(at)); };
    const auto int16At = [&](qsizetype at) { return byteAt(at) | (byteAt(at + 1) << 8); };
    const auto int32At = [&](qsizetype at) { return int16At(at) | (int16At(at + 2) << 16); };

    // Skip the real-index counts, the column entries and the column names.
    qsizetype pos = fmt.tab_cols_start_offset + qsizetype(table.num_real_idxs) * fmt.tab_ridx_entry_size
        + qsizetype(table.num_cols) * fmt.tab_col_entry_size;
    for (guint i = 0; i < table.num_cols; ++i) {
        if (pos + 2 > def.size())
            return {};
        pos += jet3 ? 1 + byteAt(pos) : 2 + int16At(pos);
    }
    const qsizetype realStart = pos;
    const int realSize = jet3 ? 39 : 52;     // column map of 10 (number, order) pairs, pages, flags
    const int logicalSize = jet3 ? 20 : 28;  // numbers, relationship, type
    const int realNumberAt = jet3 ? 4 : 8;
    const int typeAt = jet3 ? 19 : 23;
    const qsizetype logicalStart = realStart + qsizetype(table.num_real_idxs) * realSize;
    if (logicalStart + qsizetype(table.num_idxs) * logicalSize > def.size())
        return {};

    QList<int> columns;
    for (guint i = 0; i < table.num_idxs; ++i) {
        const qsizetype logical = logicalStart + qsizetype(i) * logicalSize;
        if (byteAt(logical + typeAt) != 1)
            continue;
        const int real = int32At(logical + realNumberAt);
        if (real < 0 || guint(real) >= table.num_real_idxs)
            continue;
        const qsizetype map = realStart + qsizetype(real) * realSize + (jet3 ? 0 : 4);
        for (int k = 0; k < MDB_MAX_IDX_COLS; ++k) {
            const int columnNumber = int16At(map + 3 * k);
            if (columnNumber != 0xFFFF && !columns.contains(columnNumber))
                columns.append(columnNumber);
        }
    }
    return columns;
}

} // namespace

QString adoTypeName(int typeCode)
{
    for (const auto &[code, name] : kAdoTypeNames)
        if (code == typeCode)
            return QString::fromLatin1(name).toUpper();
    return QStringLiteral("ADVARWCHAR");
}

Result<DBTableInfos> listAccessTables(const QString &accessFile)
{
    const QMutexLocker locker(&libmdbLock());
    AccessFile file;
    if (const Result<void> opened = file.open(accessFile); !opened)
        return ResultError(opened.error());
    DBTableInfos tables;
    for (MdbCatalogEntry *entry : file.tables()) {
        if (isSystemTable(file, entry))
            continue;
        DBTableInfo t;
        t.name = file.text(entry->object_name);
        t.description = t.name;
        tables.append(t);
    }
    return tables;
}

Result<DBFieldInfos> readAccessColumns(const QString &accessFile, const QString &tableName)
{
    const QMutexLocker locker(&libmdbLock());
    AccessFile file;
    if (const Result<void> opened = file.open(accessFile); !opened)
        return ResultError(opened.error());
    MdbCatalogEntry *entry = file.table(tableName);
    if (!entry)
        return ResultError(QStringLiteral("Access数据库文件%1中没有表%2。")
                               .arg(QDir::toNativeSeparators(accessFile), tableName));
    const std::unique_ptr<MdbTableDef, TableDefCloser> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()))
        return ResultError(QStringLiteral("读不出Access数据库文件%1中表%2的定义。")
                               .arg(QDir::toNativeSeparators(accessFile), tableName));

    DBFieldInfos fields;
    fields.reserve(table->num_cols);
    QList<int> columnNumbers; // libmdb's number of each column, to match index keys
    for (guint i = 0; i < table->num_cols; ++i) {
        const auto *col = static_cast<const MdbColumn *>(g_ptr_array_index(table->columns, i));
        const JetType type = jetType(*col);
        DBFieldInfo f;
        f.name = file.text(col->name).toUpper();
        f.type = adoTypeName(type.adoType);
        f.description = readerfields::commentOrName(file.text(mdb_col_get_prop(col, "Description")), f.name);
        // A Yes/No column never holds NULL; any other column does unless Required.
        const QString required = file.text(mdb_col_get_prop(col, "Required"));
        f.canNull = col->col_type != MDB_BOOL && !required.startsWith(QLatin1Char('y'), Qt::CaseInsensitive);
        f.defaultValue = file.text(mdb_col_get_prop(col, "DefaultValue"));
        f.order = static_cast<int>(i) + 1;
        if (type.fixedSize >= 0)
            f.length = type.fixedSize;
        else if (col->col_type == MDB_TEXT && !IS_JET3(table->entry->mdb))
            f.length = col->col_size / 2; // Jet 4 and later store text as UCS-2
        else
            f.length = col->col_size;
        fields.append(f);
        columnNumbers.append(col->col_num);
    }

    // Members of the primary-key index are keys, and never NULL.
    for (const int columnNumber : primaryKeyColumns(*table)) {
        const int at = columnNumbers.indexOf(columnNumber);
        if (at >= 0) {
            fields[at].isKey = true;
            fields[at].canNull = false;
        }
    }
    return fields;
}

} // namespace livedb
