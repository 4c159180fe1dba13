#include "import/modelprep.h"

#include "catalog/searchindex.h"
#include "import/datatypes.h"

#include <bit>
#include <string_view>
#include <utility>

namespace {

bool isAscii(QByteArrayView utf8)
{
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void upperAZInPlace(char *begin, char *end)
{
    for (char *c = begin; c != end; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - ('a' - 'A'));
}

// A text as the catalog stores it: without the characters up to U+0020 at
// either end (in UTF-8 exactly the bytes up to 0x20), NULL when nothing is left.
TextSlice trimmed(const std::string &bytes, TextSlice s)
{
    if (s.isNull())
        return s;
    qint32 b = s.offset, e = s.offset + s.size;
    while (b < e && static_cast<unsigned char>(bytes[size_t(b)]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(bytes[size_t(e - 1)]) <= 32)
        --e;
    return b == e ? TextSlice() : TextSlice{b, e - b};
}

QString lowerIfNeeded(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            return s.toLower();
    return s;
}

size_t textHash(QByteArrayView text) { return std::hash<std::string_view>()(std::string_view(text.data(), size_t(text.size()))); }

} // namespace

TextNumbers::Slot &TextNumbers::slot(QByteArrayView text)
{
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    const size_t hash = textHash(text);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &s = m_slots[i];
        if (s.offset < 0) {
            s = Slot{hash, qint64(m_texts.size()), qint32(text.size()), -1};
            m_texts.append(text.data(), size_t(text.size()));
            ++m_count;
            return s;
        }
        if (s.hash == hash && s.size == text.size() && text == QByteArrayView(m_texts.data() + s.offset, s.size))
            return s;
    }
}

int TextNumbers::exchange(QByteArrayView text, int value) { return std::exchange(slot(text).value, value); }

int TextNumbers::findOrAdd(QByteArrayView text, int value)
{
    Slot &s = slot(text);
    if (s.value >= 0)
        return s.value;
    s.value = value;
    return -1;
}

void TextNumbers::grow()
{
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(qMax<size_t>(64, 2 * m_slots.size())));
    const size_t mask = m_slots.size() - 1;
    for (const Slot &s : old) {
        if (s.offset < 0)
            continue;
        size_t i = s.hash & mask;
        while (m_slots[i].offset >= 0)
            i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

size_t FirstByNumber::place(qint64 key) const
{
    // Object ids are numbered nearly in the order they are written: runs of
    // 16 neighbouring keys keep neighbouring places (they are added one after
    // another), and the runs are spread by Fibonacci hashing.
    const int runBits = std::countr_zero(m_slots.size()) - 4; // 64 slots at least
    const quint64 run = (quint64(key) >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(((run >> (64 - runBits)) << 4) | (quint64(key) & 15));
}

void FirstByNumber::addIfNew(qint64 key, int value)
{
    if (2 * (m_count + 1) > m_slots.size()) {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(qMax<size_t>(64, 2 * m_slots.size())));
        m_count = 0;
        for (const Slot &s : old)
            if (s.key >= 0)
                addIfNew(s.key, s.value);
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t i = place(key);; i = (i + 1) & mask) {
        Slot &s = m_slots[i];
        if (s.key == key)
            return;
        if (s.key < 0) {
            s = Slot{key, value};
            ++m_count;
            return;
        }
    }
}

int FirstByNumber::value(qint64 key) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = place(key);; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.key == key)
            return s.value;
        if (s.key < 0)
            return -1;
    }
}

qint64 numericId(QByteArrayView id)
{
    const qsizetype n = id.size();
    if (n < 2 || n > 18 || (id[0] != 'o' && id[0] != 'O'))
        return -1;
    qint64 v = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const char c = id[i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    // "o007" and "o7" are different ids: keep them apart.
    return id[1] == '0' && n > 2 ? -1 : v;
}

void ColumnIdIndex::add(QByteArrayView id, int index)
{
    if (id.isEmpty())
        return;
    const qint64 num = numericId(id);
    if (num >= 0) {
        m_numeric.addIfNew(num, index);
    } else {
        const QString key = lowerIfNeeded(QString::fromUtf8(id));
        if (!m_text.contains(key))
            m_text.insert(key, index);
    }
}

int ColumnIdIndex::first(const QString &id) const
{
    const qint64 num = numericId(id.toUtf8());
    return num >= 0 ? m_numeric.value(num) : m_text.value(id.toLower(), -1);
}

// Precision and scale of a stored data type text. Only a NUMBER type with a
// scale has any; an ASCII text (upper-cased already) can only be one when it
// starts with "NUMBER(", so the others are decided without the full rule,
// and the rule's answer is kept for the next column of the same type.
Precision Preparer::typePrecision(QByteArrayView type)
{
    if (type.isEmpty() || (isAscii(type) && !type.startsWith("NUMBER(")))
        return Precision();
    const int known = m_precisionByType.findOrAdd(type, int(m_precisions.size()));
    if (known >= 0)
        return m_precisions[size_t(known)];
    m_precisions.push_back(numberPrecision(QString::fromUtf8(type)));
    return m_precisions.back();
}

TextSlice Preparer::storedCode(TextSlice read, PreparedRows &out)
{
    const TextSlice t = trimmed(out.bytes, read);
    if (t.isNull())
        return t;
    char *begin = out.bytes.data() + t.offset;
    if (!isAscii(QByteArrayView(begin, t.size)))
        return out.append(upperCode(QString::fromUtf8(begin, t.size)).toUtf8());
    // ASCII: the full case mapping changes the letters a to z only.
    upperAZInPlace(begin, begin + t.size);
    return t;
}

TextNumbers &Preparer::columnsOf(QByteArrayView storedTableCode)
{
    const int known = m_columnTableByCode.findOrAdd(storedTableCode, int(m_columnsByCode.size()));
    if (known >= 0)
        return m_columnsByCode[size_t(known)];
    m_columnsByCode.emplace_back();
    return m_columnsByCode.back();
}

void Preparer::addTable(const tableRec &t, PreparedRows &out)
{
    if (!m_codeById.contains(t.id))
        m_codeById.insert(t.id, t.code);
    const QString lowerId = lowerIfNeeded(t.id);
    if (!codeByLowerId.contains(lowerId))
        codeByLowerId.insert(lowerId, t.code);
    PreparedTable p;
    p.code = storedCode(out.append(t.code.toUtf8()), out);
    p.name = trimmed(out.bytes, out.append(t.name.toUtf8()));
    p.memo = trimmed(out.bytes, out.append(t.comment.toUtf8()));
    const int index = m_tableCount++;
    if (!p.code.isNull())
        p.replaces = m_tableByCode.exchange(out.text(p.code), index);
    out.tables.append(p);
}

void Preparer::column(const ColumnSlices &c, QByteArrayView tableId, PreparedRows &out)
{
    // The first table of an id gives the code; the order counts from 1 in
    // each run of columns of one table code.
    if (!m_haveColumn || tableId != QByteArrayView(m_previousTableId)) {
        const QString tableCode = m_codeById.value(QString::fromUtf8(tableId));
        if (!m_haveColumn || tableCode != m_previousCode) {
            m_counter = 0;
            PreparedRows code;
            m_previousStoredCode = code.text(storedCode(code.append(tableCode.toUtf8()), code)).toByteArray();
            m_columns = nullptr;
        }
        m_haveColumn = true;
        m_previousTableId = tableId.toByteArray();
        m_previousCode = tableCode;
    }
    ++m_counter;

    PreparedColumn &p = out.columns.emplace_back();
    if (!m_previousStoredCode.isEmpty())
        p.texts[0] = out.append(m_previousStoredCode);
    p.texts[1] = storedCode(c.code, out);
    p.texts[2] = trimmed(out.bytes, c.name);
    p.texts[3] = trimmed(out.bytes, c.dataType); // letters a to z upper-cased
    if (!p.texts[3].isNull())
        upperAZInPlace(out.bytes.data() + p.texts[3].offset, out.bytes.data() + p.texts[3].offset + p.texts[3].size);
    p.texts[4] = trimmed(out.bytes, c.length);
    p.texts[5] = trimmed(out.bytes, c.mandatory);
    p.texts[6] = trimmed(out.bytes, c.listOfValues);
    p.texts[7] = trimmed(out.bytes, c.comment);
    p.texts[8] = trimmed(out.bytes, c.defaultValue);
    p.texts[9] = c.primaryKey.size == 0 ? out.append("0") : trimmed(out.bytes, c.primaryKey);
    const Precision pr = typePrecision(out.text(p.texts[3]));
    p.order = m_counter;
    p.precision = pr.precision;
    p.scale = pr.scale;

    const int index = m_columnCount++;
    if (!p.texts[0].isNull() && !p.texts[1].isNull()) {
        if (!m_columns)
            m_columns = &columnsOf(m_previousStoredCode);
        p.replaces = m_columns->exchange(out.text(p.texts[1]), index);
    }
    firstColumnById.add(out.text(c.id), index);
}

PreparedBatch Preparer::batch(TableBatch &&b)
{
    PreparedBatch p;
    PreparedRows &out = p.rows;
    // The columns' texts as read stay where they are; the table's texts and
    // each column's table code come after them.
    out.bytes = std::move(b.bytes);
    out.bytes.reserve(out.bytes.size() + 32 * size_t(b.columns.size()) + 512);
    out.columns.reserve(b.columns.size());
    addTable(b.table, out);
    const QByteArray tableId = b.table.id.toUtf8();
    for (const ColumnSlices &c : std::as_const(b.columns))
        column(c, tableId, out);
    p.keyColumns = std::move(b.keyColumns);
    p.primaryKeyRefs = std::move(b.primaryKeyRefs);
    return p;
}

void Preparer::addColumn(const columnRec &c, PreparedRows &out)
{
    const auto read = [&out](const QString &text) { return text.isNull() ? TextSlice() : out.append(text.toUtf8()); };
    ColumnSlices s;
    s.id = read(c.id);
    s.name = read(c.name);
    s.code = read(c.code);
    s.comment = read(c.comment);
    s.dataType = read(c.dataType);
    s.length = read(c.length);
    s.listOfValues = read(c.listOfValues);
    s.defaultValue = read(c.defaultValue);
    s.mandatory = read(c.mandatory);
    s.primaryKey = read(c.primaryKey);
    column(s, c.tableId.toUtf8(), out);
}
