#include "import/modelprep.h"

#include "catalog/nativestmt.h"
#include "import/datatypes.h"

// Upper-casing of the letters a to z only, as data type texts are stored.
QString upperAZ(const QString &s)
{
    const QChar *d = s.constData();
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && !(d[i].unicode() >= 'a' && d[i].unicode() <= 'z'))
        ++i;
    if (i == n)
        return s; // nothing to change: no copy
    QString out = s;
    QChar *o = out.data();
    for (; i < n; ++i)
        if (o[i].unicode() >= 'a' && o[i].unicode() <= 'z')
            o[i] = QChar(o[i].unicode() - 32);
    return out;
}

namespace {
QString lowerIfNeeded(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            return s.toLower();
    return s;
}
} // namespace

qint64 numericId(const QString &id)
{
    const qsizetype n = id.size();
    if (n < 2 || n > 18 || (id.at(0) != QLatin1Char('o') && id.at(0) != QLatin1Char('O')))
        return -1;
    qint64 v = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const char16_t c = id.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    // "o007" and "o7" are different ids: keep them apart.
    return id.at(1) == QLatin1Char('0') && n > 2 ? -1 : v;
}

void ColumnIdIndex::add(const QString &id, int index)
{
    if (id.isEmpty())
        return;
    const qint64 num = numericId(id);
    if (num >= 0) {
        if (!m_numeric.contains(num))
            m_numeric.insert(num, index);
    } else {
        const QString key = lowerIfNeeded(id);
        if (!m_text.contains(key))
            m_text.insert(key, index);
    }
}

int ColumnIdIndex::first(const QString &id) const
{
    const qint64 num = numericId(id);
    return num >= 0 ? m_numeric.value(num, -1) : m_text.value(id.toLower(), -1);
}

void normalizeTexts(TableBatch &b)
{
    for (columnRec &c : b.columns) {
        c.code = storedString(upperCode(c.code));
        c.dataType = storedString(upperAZ(c.dataType));
        c.name = storedString(c.name);
        c.length = storedString(c.length);
        c.mandatory = storedString(c.mandatory);
        c.listOfValues = storedString(c.listOfValues);
        c.comment = storedString(c.comment);
        c.defaultValue = storedString(c.defaultValue);
    }
}

PreparedTable Preparer::table(const tableRec &t)
{
    if (!m_codeById.contains(t.id))
        m_codeById.insert(t.id, t.code);
    const QString lowerId = lowerIfNeeded(t.id);
    if (!codeByLowerId.contains(lowerId))
        codeByLowerId.insert(lowerId, t.code);
    PreparedTable p;
    const QString code = storedString(upperCode(t.code));
    p.code = code;
    p.name = storedString(t.name);
    p.memo = storedString(t.comment);
    const int index = m_tables++;
    if (!code.isNull()) {
        auto it = m_tableByCode.find(code);
        if (it != m_tableByCode.end()) {
            p.replaces = it.value();
            it.value() = index;
        } else {
            m_tableByCode.insert(code, index);
        }
    }
    return p;
}

PreparedColumn Preparer::column(const columnRec &c)
{
    // The first table of an id gives the code; the order counts from 1 in
    // each run of columns of one table.
    const QString tableCode = (m_haveColumn && c.tableId == m_previousTableId) ? m_previousCode : m_codeById.value(c.tableId);
    if (!m_haveColumn || tableCode != m_previousCode)
        m_counter = 0;
    ++m_counter;
    m_haveColumn = true;
    m_previousTableId = c.tableId;
    m_previousCode = tableCode;

    PreparedColumn p;
    const QString table = storedString(upperCode(tableCode)), field = storedString(upperCode(c.code));
    const QString type = storedString(upperAZ(c.dataType));
    const Precision pr = numberPrecision(type);
    static const QString zero = QStringLiteral("0");
    p.texts[0] = table;
    p.texts[1] = field;
    p.texts[2] = storedString(c.name);
    p.texts[3] = type;
    p.texts[4] = storedString(c.length);
    p.texts[5] = storedString(c.mandatory);
    p.texts[6] = storedString(c.listOfValues);
    p.texts[7] = storedString(c.comment);
    p.texts[8] = storedString(c.defaultValue);
    p.texts[9] = c.primaryKey.isEmpty() ? zero : storedString(c.primaryKey);
    p.order = m_counter;
    p.precision = pr.precision;
    p.scale = pr.scale;
    const int index = m_columns++;
    if (!table.isNull() && !field.isNull()) {
        // Columns come table by table: the look-up of the table's own columns is kept at hand.
        if (!m_fields || table != m_fieldsTable) {
            m_fields = &m_columnsByTable[table];
            m_fieldsTable = table;
        }
        auto it = m_fields->find(field);
        if (it != m_fields->end()) {
            p.replaces = it.value();
            it.value() = index;
        } else {
            m_fields->insert(field, index);
        }
    }
    firstColumnById.add(c.id, index);
    return p;
}

PreparedBatch Preparer::batch(const TableBatch &b)
{
    PreparedBatch p;
    p.table = table(b.table);
    p.columns.reserve(b.columns.size());
    for (const columnRec &c : b.columns)
        p.columns.append(column(c));
    p.keyColumns = b.keyColumns;
    p.primaryKeyRefs = b.primaryKeyRefs;
    return p;
}
