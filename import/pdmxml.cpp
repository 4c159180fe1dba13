/*
 * Reads PowerDesigner XML model files into a ModelBuffer through one streaming pass of XmlStream,
 * with PdmHandler receiving the parser's callbacks. The handler keeps one Frame per open element
 * and, for each reader (newer tables, diagrams, the older dialect, packages), the depths of the
 * containers it is inside, where -1 means not inside. Element text goes into a single capture
 * buffer and is stored when the captured element ends. finish then picks one route of tables,
 * attaches package names to diagrams, takes the target database from a top-level processing
 * instruction and runs primaryKeyPass over the chosen data.
 */
#include "import/pdmxml.h"

#include "common/RtfToHtmUnit.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <vector>

namespace {

// Whether an element's local name is the given one (lower-case letters and
// dots), ignoring the case of letters. An XML name holds no control
// character, so setting bit 0x20 folds exactly the letters A to Z.
template <qsizetype N>
bool is(QByteArrayView name, const char (&lower)[N])
{
    // N counts the terminating NUL, so "table" (N = 6) only matches names of exactly 5 bytes.
    if (name.size() != N - 1)
        return false;
    // Example: "PKey" against "pkey": 'P' (0x50) | 0x20 is 'p' (0x70) and 'K' (0x4B) | 0x20 is 'k'
    // (0x6B); '.' (0x2E) already has the bit and stays as it is.
    for (qsizetype i = 0; i < N - 1; ++i)
        if ((name[i] | 0x20) != lower[i])
            return false;
    return true;
}

// Every attribute value and every captured text except plain column fields is decoded to a QString
// here.
QString text(QByteArrayView utf8) { return QString::fromUtf8(utf8); }

// What the text of the element being captured is for.
enum CaptureKind : unsigned {
    // Each kind is its own bit, so beginCapture can merge the kinds when two readers ask for the
    // same element and endCapture serves all of them from one text.
    CapTableName = 1u << 0,
    CapTableCode = 1u << 1,
    CapTableComment = 1u << 2,
    CapTableDescription = 1u << 3,
    CapKeyCode = 1u << 4,
    CapColumnField = 1u << 5,
    CapDiagramName = 1u << 6,
    CapDiagramCode = 1u << 7,
    CapPackageName = 1u << 8,
    CapPackageCode = 1u << 9,
    CapOldText = 1u << 10,        // a value of the older dialect, into m_oldTarget
    CapOldDescription = 1u << 11, // a description of the older dialect, joined to m_oldTarget
};

// Which column field a CapColumnField capture fills; startInsideTable sets it and endCapture reads
// it.
enum ColumnField { FName, FCode, FDataType, FDefault, FLength, FComment, FMandatory, FListOfValues, FDescription };

// A package's name and code come from its direct Name and Code children; once both have been seen,
// later children of those names are not captured.
struct Package {
    QString name, code;
    bool seenName = false, seenCode = false;
};

// Tables read by one way of finding them, with what belongs to them.
struct Route {
    QList<tableRec> tables;
    QList<columnRec> columns;
    QList<keyColumnRec> keyColumns;
    // Ref values of the tables' primary keys; primaryKeyPass matches them, ignoring case, against
    // the keyId of keyColumns.
    QStringList primaryKeyRefs;
    // Resets every list at once by assigning a fresh Route.
    void clear() { *this = Route(); }
};

// Parser callbacks arrive in document order; m_stack.size() is the depth of the innermost open
// element, and endElement resets any reader depth equal to the depth that closes. With collect
// false only packages and top-level nodes are recorded.
class PdmHandler : public XmlStreamHandler {
public:
    // The sink may be empty; when it is set, tables found under "Tables" are handed to it instead
    // of being kept in primary.
    explicit PdmHandler(bool collect, TableSink sink = {}) : m_collect(collect), m_sink(std::move(sink))
    {
        m_stack.reserve(64);
    }

    // primary holds the children of a "Tables" element; fallback holds "Table" elements found
    // anywhere, and only while no primary table has been read.
    Route primary, fallback;
    Route old; // tables of the older dialect (PowerDesigner 8), wherever they are defined
    bool fallbackOpen = true;  // "Table" elements count only until a table is read from a "tables" element
    QList<PhysicalDiagram> diagrams;
    QList<int> diagramPackage;  // package index per diagram, -1 outside packages
    QList<Package> packages;
    QList<QByteArray> topLevel;  // data of processing instructions / empty for other nodes, in order

    // Every node outside the document element adds exactly one entry, so an index into topLevel
    // follows node order; finish reads entry 0 or 1.
    void topLevelNode(TopLevelKind kind, QByteArrayView, QByteArrayView data) override
    {
        topLevel.append(kind == TopProcessingInstruction ? data.toByteArray() : QByteArray());
    }

    // The depth is computed before the push, so the readers and the package check see the parent's
    // frame as m_stack.back().
    void startElement(QByteArrayView name, const XmlAttributes &attrs) override
    {
        const int depth = int(m_stack.size()) + 1; // the document element has depth 1
        Frame f;
        // The package's index in packages is stored in its frame, so its children and the diagrams
        // reader can find it through the parent frame.
        if (is(name, "package")) {
            f.package = int(packages.size());
            packages.append(Package());
        }
        // The readers run only below the document element; each may set end flags in f, which
        // endElement acts on when this element closes.
        if (m_collect && depth >= 2)
            startForTables(name, attrs, depth, f);
        if (m_collect && depth >= 2)
            startForDiagrams(name, attrs, depth, f);
        if (m_collect && depth >= 2)
            startForOldDialect(name, attrs, depth, f);
        // Direct children of a package give its name and code.
        if (!m_stack.empty() && m_stack.back().package >= 0) {
            // m_stack.back() is still the parent here, so only direct children of a package are
            // captured as its name or code.
            Package &p = packages[m_stack.back().package];
            if (!(p.seenName && p.seenCode)) {
                if (is(name, "name"))
                    beginCapture(CapPackageName, depth, m_stack.back().package);
                else if (is(name, "code"))
                    beginCapture(CapPackageCode, depth, m_stack.back().package);
            }
        }
        // Pushed last, so while the children are visited m_stack.back() is this element's frame
        // and the stack size equals its depth.
        m_stack.push_back(f);
    }

    // The closing element's depth is the stack size before the pop; its captured text is stored
    // first, then whatever objects it opened are finished.
    void endElement() override
    {
        const int depth = int(m_stack.size());
        if (m_capDepth == depth)
            endCapture();
        const Frame f = m_stack.back();
        m_stack.pop_back();
        if (f.endsTable)
            finishTable();
        if (f.endsColumn)
            finishColumn();
        if (f.endsOldColumn)
            finishOldColumn();
        if (f.endsOldTable)
            finishOldTable();
        // Each container marker is released when its element closes, so a later container of the
        // same kind can be found; a second "Tables" element after the first one closes also feeds
        // primary.
        if (depth == m_oldDiagramDepth)
            m_oldDiagramDepth = -1;
        if (depth == m_oldSymbolDepth)
            m_oldSymbolDepth = -1;
        if (depth == m_tablesDepth)
            m_tablesDepth = -1;
        if (depth == m_fallbackDepth)
            m_fallbackDepth = -1;
        if (depth == m_diagramsDepth)
            m_diagramsDepth = -1;
    }

    // Text is kept only while a capture is open; text of elements nested inside the captured one
    // is appended to it as well.
    void characters(QByteArrayView t) override
    {
        if (m_capDepth > 0)
            m_capText.append(t.data(), t.size());
    }

private:
    // What an element must finish when it closes, and its package index if it is a package
    // element.
    struct Frame {
        int package = -1;
        bool endsTable = false;
        bool endsColumn = false;
        bool endsOldTable = false;
        bool endsOldColumn = false;
    };

    // ---- the older dialect (PowerDesigner 8) ----------------------------------------
    // Objects are written where they are first used: a table may be defined
    // inside a diagram's symbol and only referred to (Ref) elsewhere. Every
    // SPdoObjTabl with an Id is a table, wherever it stands; its columns are the
    // SPdoObjColn of its Columns, its keys the SPdoObjKey of its Keys, and its
    // primary key the reference in its PKey. A diagram (SPdmDiagram) shows the
    // tables of its table symbols (SPdmSymTabl with an Id, at any depth).
    void startForOldDialect(QByteArrayView name, const XmlAttributes &attrs, int depth, Frame &f)
    {
        // Diagrams of the older dialect are followed independently of whether a table is open.
        startForOldDiagram(name, attrs, depth);
        // Outside an old table only an SPdoObjTabl with an Id opens one; one without (a Ref) is
        // skipped, and SPdoObjTabl elements nested in an open table never open a second one.
        if (m_oldTableDepth < 0) {
            if (!is(name, "spdoobjtabl"))
                return;
            bool hasId = false;
            const QByteArray id = attrs.value("Id", &hasId);
            if (!hasId)
                return;
            m_oldTableDepth = depth;
            m_old = tableRec();
            m_old.id = text(id);
            // Inner markers are reset so that containers from the previous table do not apply to
            // this one.
            m_oldColumnsDepth = m_oldKeysDepth = m_oldPkDepth = m_oldKeyDepth = m_oldKeyColumnsDepth = -1;
            m_oldColumnDepth = -1;
            f.endsOldTable = true;
            return;
        }
        const int rel = depth - m_oldTableDepth;
        if (rel == 1) {
            // Every direct child resets the three container markers, so only the child currently
            // open counts as Columns, Keys or PKey.
            m_oldColumnsDepth = m_oldKeysDepth = m_oldPkDepth = -1;
            if (is(name, "name"))
                captureOld(&m_old.name, false, depth);
            else if (is(name, "code"))
                captureOld(&m_old.code, false, depth);
            else if (is(name, "cmmt"))
                captureOld(&m_old.comment, false, depth);
            else if (is(name, "desc"))
                captureOld(&m_old.comment, true, depth);
            else if (is(name, "columns"))
                m_oldColumnsDepth = depth;
            else if (is(name, "keys"))
                m_oldKeysDepth = depth;
            else if (is(name, "pkey"))
                m_oldPkDepth = depth;
            return;
        }
        // Inside Columns, a child is a column only when it is an SPdoObjColn with an Id; any other
        // child clears m_oldColumnDepth so that its children are ignored.
        if (m_oldColumnsDepth > 0) {
            if (depth == m_oldColumnsDepth + 1) {
                m_oldColumnDepth = -1;
                bool hasId = false;
                const QByteArray id = attrs.value("Id", &hasId);
                if (!is(name, "spdoobjcoln") || !hasId)
                    return;
                m_oldColumn = columnRec();
                // The same Id fills both id fields.
                m_oldColumn.id = m_oldColumn.id2 = text(id);
                // "0" stays unless a Mand child supplies a value.
                m_oldColumn.mandatory = QStringLiteral("0");
                m_oldColumnDepth = depth;
                f.endsOldColumn = true;
            } else if (m_oldColumnDepth > 0 && depth == m_oldColumnDepth + 1) {
                columnRec &c = m_oldColumn;
                if (is(name, "name"))
                    captureOld(&c.name, false, depth);
                else if (is(name, "code"))
                    captureOld(&c.code, false, depth);
                else if (is(name, "dttp"))
                    captureOld(&c.dataType, false, depth);
                else if (is(name, "mlen"))
                    captureOld(&c.length, false, depth);
                else if (is(name, "mand"))
                    captureOld(&c.mandatory, false, depth);
                else if (is(name, "cmmt"))
                    captureOld(&c.comment, false, depth);
                else if (is(name, "desc"))
                    captureOld(&c.comment, true, depth);
                else if (is(name, "dval"))
                    captureOld(&c.defaultValue, false, depth);
                else if (is(name, "vals"))
                    captureOld(&c.listOfValues, false, depth);
            }
            return;
        }
        if (m_oldKeysDepth > 0) {
            if (depth == m_oldKeysDepth + 1) {
                m_oldKeyDepth = -1;
                if (is(name, "spdoobjkey")) {
                    m_oldKeyDepth = depth;
                    m_oldKeyColumnsDepth = -1;
                    m_oldKeyCode.clear();
                    // The key's Id becomes the keyId of each key column listed under it.
                    m_oldKeyId = text(attrs.value("Id"));
                }
            } else if (m_oldKeyDepth > 0 && depth == m_oldKeyDepth + 1) {
                m_oldKeyColumnsDepth = -1;
                if (is(name, "code"))
                    captureOld(&m_oldKeyCode, false, depth);
                else if (is(name, "key.columns"))
                    m_oldKeyColumnsDepth = depth;
            } else if (m_oldKeyColumnsDepth > 0 && depth == m_oldKeyColumnsDepth + 1) {
                // A key column is either a reference (Ref) or defined in place (Id); either gives
                // the column id.
                bool isRef = false;
                QByteArray ref = attrs.value("Ref", &isRef);
                if (!isRef)
                    ref = attrs.value("Id");
                // The key code is the value stored when the Code element closed, so it is filled
                // only when Code comes before Key.Columns; otherwise it is empty.
                m_oldKeyColumns.append({m_oldKeyCode, m_oldKeyId, text(ref)});
            }
            return;
        }
        // Each child of PKey adds one primary-key reference, Ref first, otherwise Id.
        if (m_oldPkDepth > 0 && depth == m_oldPkDepth + 1) {
            bool isRef = false;
            QByteArray ref = attrs.value("Ref", &isRef);
            if (!isRef)
                ref = attrs.value("Id");
            m_oldPkRefs.append(text(ref));
        }
    }

    // One old diagram is read at a time; an SPdmDiagram nested inside an open one is not opened.
    // Old diagrams get no package (-1).
    void startForOldDiagram(QByteArrayView name, const XmlAttributes &attrs, int depth)
    {
        if (m_oldDiagramDepth < 0) {
            if (is(name, "spdmdiagram")) {
                m_oldDiagramDepth = depth;
                m_oldSymbolDepth = -1;
                diagrams.append(PhysicalDiagram());
                diagramPackage.append(-1);
            }
            return;
        }
        // Name and Code of the diagram itself, as direct children.
        if (depth == m_oldDiagramDepth + 1) {
            if (is(name, "name"))
                beginCapture(CapDiagramName, depth);
            else if (is(name, "code"))
                beginCapture(CapDiagramCode, depth);
            return;
        }
        // Only an SPdmSymTabl carrying an Id opens a symbol; while one is open no other is looked
        // for.
        if (m_oldSymbolDepth < 0) {
            if (is(name, "spdmsymtabl") && attrs.count() > 0) {
                bool hasId = false;
                attrs.value("Id", &hasId);
                if (hasId)
                    m_oldSymbolDepth = depth;
            }
            return;
        }
        // The table of a symbol: Symbol > Object > SPdoObjTabl (defined here, or a reference).
        if (depth == m_oldSymbolDepth + 1) {
            // Set on every direct child of the symbol, so it holds true only while the current
            // child is "Object".
            m_oldSymbolObject = is(name, "object");
        } else if (depth == m_oldSymbolDepth + 2 && m_oldSymbolObject && is(name, "spdoobjtabl")) {
            bool hasId = false;
            const QByteArray id = attrs.value("Id", &hasId);
            // A table defined inside the symbol gives its Id, a referenced one its Ref; either is
            // a table id.
            diagrams.last().tableRefs.append(text(hasId ? id : attrs.value("Ref")));
        }
    }

    // While another capture is open the field is not captured at all, and its target keeps its
    // earlier value.
    void captureOld(QString *target, bool description, int depth)
    {
        if (m_capDepth > 0)
            return;
        // The target points into m_old or m_oldColumn, which stay where they are until their
        // element is finished.
        m_oldTarget = target;
        beginCapture(description ? CapOldDescription : CapOldText, depth);
    }

    void finishOldColumn()
    {
        columnRec &c = m_oldColumn;
        // A column belongs to the old table that encloses it.
        c.tableId = m_old.id;
        settleColumnName(c);
        m_oldColumns.append(c);
        m_oldColumnDepth = -1;
    }

    // A table joins route old with its columns, key columns and primary-key references, wherever
    // in the document it stood; the per-table lists are then emptied for the next table.
    void finishOldTable()
    {
        tableRec &t = m_old;
        settleTable(t);
        old.tables.append(t);
        old.columns.append(m_oldColumns);
        old.keyColumns.append(m_oldKeyColumns);
        old.primaryKeyRefs.append(m_oldPkRefs);
        m_oldColumns.clear();
        m_oldKeyColumns.clear();
        m_oldPkRefs.clear();
        m_oldTableDepth = -1;
    }

    // ---- tables --------------------------------------------------------------------
    void startForTables(QByteArrayView name, const XmlAttributes &attrs, int depth, Frame &f)
    {
        // While a table is open every element below it belongs to that table; a nested "Table" is
        // never a second table.
        if (m_tableDepth > 0) {
            startInsideTable(name, attrs, depth, f);
            return;
        }
        // A primary candidate is a direct child of the open "Tables" element.
        bool primaryCandidate = m_tablesDepth > 0 && depth == m_tablesDepth + 1;
        bool fallbackCandidate = false;
        if (m_tablesDepth < 0 && is(name, "tables")) {
            m_tablesDepth = depth; // its children are the tables; nothing below it is searched again
            return;
        }
        // m_fallbackDepth is set before the Id check, so a "Table" element, with an Id or without,
        // keeps nested "Table" elements from being candidates until it closes.
        if (fallbackOpen && m_fallbackDepth < 0 && is(name, "table")) {
            m_fallbackDepth = depth;
            fallbackCandidate = true;
        }
        // A child of "Tables" named "Table" is a candidate of both kinds; m_tableIsPrimary then
        // records it as primary.
        if (!primaryCandidate && !fallbackCandidate)
            return;
        // The older dialect lists its tables in "Tables" too: they are its reader's.
        if (is(name, "spdoobjtabl"))
            return;
        bool hasId = false;
        const QByteArray id = attrs.value("Id", &hasId);
        if (!hasId)
            return; // a reference to a table defined elsewhere
        m_tableDepth = depth;
        m_tableIsPrimary = primaryCandidate;
        m_table = tableRec();
        m_table.id = text(id);
        // The column texts of the new table start in an empty byte buffer.
        m_tableBytes.clear();
        m_tableColumns.clear();
        m_tableKeyColumns.clear();
        m_tablePkRefs.clear();
        f.endsTable = true;
    }

    void startInsideTable(QByteArrayView name, const XmlAttributes &attrs, int depth, Frame &f)
    {
        const int rel = depth - m_tableDepth;
        if (rel == 1) {
            // As for old tables, each direct child resets the Keys, PrimaryKey and Columns
            // markers.
            m_keysDepth = m_pkDepth = m_columnsDepth = -1;
            if (is(name, "name"))
                beginCapture(CapTableName, depth);
            else if (is(name, "code"))
                beginCapture(CapTableCode, depth);
            else if (is(name, "comment"))
                beginCapture(CapTableComment, depth);
            else if (is(name, "description"))
                beginCapture(CapTableDescription, depth);
            else if (is(name, "keys"))
                m_keysDepth = depth;
            else if (is(name, "primarykey"))
                m_pkDepth = depth;
            else if (is(name, "columns"))
                m_columnsDepth = depth;
            return;
        }
        if (m_keysDepth > 0) {
            if (depth == m_keysDepth + 1) {
                m_keyDepth = -1;
                if (is(name, "key")) {
                    m_keyDepth = depth;
                    m_keyColumnsDepth = -1;
                    m_keyCode.clear();
                    m_keyId = text(attrs.value("Id"));
                }
            } else if (m_keyDepth > 0 && depth == m_keyDepth + 1) {
                m_keyColumnsDepth = -1;
                if (is(name, "code"))
                    beginCapture(CapKeyCode, depth);
                else if (is(name, "key.columns"))
                    m_keyColumnsDepth = depth;
            } else if (m_keyColumnsDepth > 0 && depth == m_keyColumnsDepth + 1) {
                // Each child of Key.Columns records the key's code, the key's id and the column's
                // Ref; the code is filled only when Code closed earlier.
                m_tableKeyColumns.append({m_keyCode, m_keyId, text(attrs.value("Ref"))});
            }
            return;
        }
        if (m_pkDepth > 0) {
            // Each child of PrimaryKey adds its Ref to the table's primary-key references.
            if (depth == m_pkDepth + 1)
                m_tablePkRefs.append(text(attrs.value("Ref")));
            return;
        }
        if (m_columnsDepth > 0) {
            // Unlike the older dialect, every direct child of Columns starts a column, whatever
            // its name or attributes.
            if (depth == m_columnsDepth + 1) {
                m_column = ColumnSlices();
                // Mandatory is "0" unless a Mandatory child overrides it.
                m_column.mandatory = keepColumnText("0");
                m_columnIdAttr = keepColumnText(attrs.view("Id"));
                m_columnHasChild = false;
                m_columnDepth = depth;
                f.endsColumn = true;
            } else if (depth == m_columnDepth + 1) {
                // The id is taken while the column's children are visited.
                if (!m_columnHasChild) {
                    // The Id attribute is copied in only once the column has a child element, so a
                    // column element without children keeps a null id.
                    m_columnHasChild = true;
                    m_column.id = m_columnIdAttr;
                }
                int field = -1;
                if (is(name, "name"))
                    field = FName;
                else if (is(name, "code"))
                    field = FCode;
                else if (is(name, "datatype"))
                    field = FDataType;
                else if (is(name, "defaultvalue"))
                    field = FDefault;
                else if (is(name, "length"))
                    field = FLength;
                else if (is(name, "comment"))
                    field = FComment;
                // Newer files write the flag as "Column.Mandatory".
                else if (is(name, "mandatory") || is(name, "column.mandatory"))
                    field = FMandatory;
                else if (is(name, "listofvalues"))
                    field = FListOfValues;
                else if (is(name, "description"))
                    field = FDescription;
                // Children not listed above are not captured.
                if (field >= 0) {
                    m_columnField = field;
                    beginCapture(CapColumnField, depth);
                }
            }
        }
    }

    // The RTF description is converted to HTML and appended after a CR; for example, comment "A"
    // becomes "A", CR, then the HTML. An empty comment is replaced by the HTML.
    static void joinDescription(QString &comment, const QString &description)
    {
        const QString html = rtfToHtml(description);
        comment = comment.isEmpty() ? html : comment + QLatin1Char('\r') + html;
    }

    // A column named like its code takes its comment as name; both dialects.
    template <typename Text>
    static bool takesCommentAsName(const Text &name, const Text &code, const Text &comment)
    {
        // Works both on QString (older dialect) and on the UTF-8 views of column slices.
        return name == code && !comment.isEmpty();
    }
    // Example: name "ID", code "ID", comment "Key" gives name "Key" and an empty comment.
    static void settleColumnName(columnRec &c)
    {
        if (takesCommentAsName(c.name, c.code, c.comment)) {
            c.name = c.comment;
            c.comment.clear();
        }
    }

    // A table named like its code takes its comment as name, unless that is
    // too long for the catalog; both dialects.
    static void settleTable(tableRec &t)
    {
        // objectId always repeats the table's id.
        t.objectId = t.id;
        // Unlike a column, the table keeps its comment after taking it as its name.
        if (t.name == t.code && !t.comment.isEmpty())
            t.name = t.comment;
        // Example: a 250-character comment taken as name is replaced by the code; so is any name
        // longer than 199 characters.
        if (t.name.size() > 199)
            t.name = t.code;
    }

    // The slices are offsets into m_tableBytes, so moving the comment into the name copies no
    // text.
    void finishColumn()
    {
        ColumnSlices &c = m_column;
        if (takesCommentAsName(columnText(c.name), columnText(c.code), columnText(c.comment))) {
            c.name = c.comment;
            c.comment = TextSlice();
        }
        m_tableColumns.append(c);
        m_columnDepth = -1;
    }

    QByteArrayView columnText(TextSlice s) const
    {
        // A null slice gives a null view, keeping an absent value apart from an empty one.
        return s.isNull() ? QByteArrayView() : QByteArrayView(m_tableBytes.data() + s.offset, s.size);
    }

    TextSlice keepColumnText(QByteArrayView utf8)
    {
        // Slices hold offsets rather than pointers, so they stay valid as m_tableBytes grows and
        // reallocates.
        const TextSlice s{qint32(m_tableBytes.size()), qint32(utf8.size())};
        m_tableBytes.append(utf8.data(), size_t(utf8.size()));
        return s;
    }

    QString columnString(TextSlice s) const
    {
        const QByteArrayView t = columnText(s);
        // A null slice gives a null QString; otherwise the bytes are decoded as UTF-8.
        return t.isNull() ? QString() : QString::fromUtf8(t);
    }

    // The columns of the table being read, as the model buffer holds them.
    QList<columnRec> columnRecords() const
    {
        QList<columnRec> out;
        out.reserve(m_tableColumns.size());
        for (const ColumnSlices &s : m_tableColumns) {
            columnRec c;
            // Both id fields come from the Id attribute; primaryKey stays unset here and is filled
            // by primaryKeyPass.
            c.id = c.id2 = columnString(s.id);
            c.name = columnString(s.name);
            c.code = columnString(s.code);
            c.comment = columnString(s.comment);
            c.tableId = m_table.id;
            c.dataType = columnString(s.dataType);
            c.length = columnString(s.length);
            c.listOfValues = columnString(s.listOfValues);
            c.defaultValue = columnString(s.defaultValue);
            c.mandatory = columnString(s.mandatory);
            out.append(c);
        }
        return out;
    }

    void finishTable()
    {
        tableRec &t = m_table;
        // The first primary table discards every fallback table and closes the fallback route for
        // the rest of the file.
        settleTable(t);
        Route &r = m_tableIsPrimary ? primary : fallback;
        if (m_tableIsPrimary && fallbackOpen) {
            fallback.clear();
            fallbackOpen = false;
        }
        // With a sink, primary tables are handed over and not kept, so in that mode primary stays
        // empty and finish finds no primary tables.
        if (m_tableIsPrimary && m_sink) {
            m_sink(TableBatch{t, std::move(m_tableBytes), std::move(m_tableColumns), std::move(m_tableKeyColumns),
                              std::move(m_tablePkRefs)});
            // The buffers are cleared after the move so the next table starts empty.
            m_tableBytes.clear();
            m_tableColumns.clear();
            m_tableKeyColumns.clear();
            m_tablePkRefs.clear();
        } else if (m_tableIsPrimary || fallbackOpen) {
            r.tables.append(t);
            r.columns.append(columnRecords());
            r.keyColumns.append(m_tableKeyColumns);
            r.primaryKeyRefs.append(m_tablePkRefs);
        }
        m_tableDepth = -1;
        // All inner markers are reset so the next table starts outside any container.
        m_keysDepth = m_pkDepth = m_columnsDepth = m_keyDepth = m_keyColumnsDepth = m_columnDepth = -1;
    }

    // ---- diagrams ------------------------------------------------------------------
    void startForDiagrams(QByteArrayView name, const XmlAttributes &attrs, int depth, Frame &)
    {
        // One PhysicalDiagrams container is followed at a time; its package is that of the element
        // directly containing it, -1 otherwise.
        if (m_diagramsDepth < 0) {
            if (is(name, "physicaldiagrams")) {
                m_diagramsDepth = depth;
                m_diagramsPackage = -1;
                if (!m_stack.empty() && m_stack.back().package >= 0)
                    m_diagramsPackage = m_stack.back().package;
                m_diagramDepth = -1;
            }
            return;
        }
        if (depth == m_diagramsDepth + 1) {
            // Each direct child ends the previous diagram; a PhysicalDiagram appends a diagram and
            // its package index, so diagrams and diagramPackage keep equal lengths and matching
            // indexes.
            m_diagramDepth = -1;
            if (is(name, "physicaldiagram")) {
                m_diagramDepth = depth;
                m_symbolsDepth = m_tableSymbolDepth = m_objectDepth = -1;
                diagrams.append(PhysicalDiagram());
                diagramPackage.append(m_diagramsPackage);
            }
            return;
        }
        if (m_diagramDepth < 0)
            return;
        if (depth == m_diagramDepth + 1) {
            m_symbolsDepth = -1;
            if (is(name, "name"))
                beginCapture(CapDiagramName, depth);
            else if (is(name, "code"))
                beginCapture(CapDiagramCode, depth);
            else if (is(name, "symbols"))
                m_symbolsDepth = depth;
        } else if (m_symbolsDepth > 0 && depth == m_symbolsDepth + 1) {
            // Table references are read along the path Symbols > TableSymbol > Object > Table;
            // each step is checked at exactly one level below the last.
            m_tableSymbolDepth = is(name, "tablesymbol") ? depth : -1;
            m_objectDepth = -1;
        } else if (m_tableSymbolDepth > 0 && depth == m_tableSymbolDepth + 1) {
            m_objectDepth = is(name, "object") ? depth : -1;
        } else if (m_objectDepth > 0 && depth == m_objectDepth + 1) {
            if (is(name, "table"))
                diagrams.last().tableRefs.append(text(attrs.value("Ref")));
        }
    }

    // ---- element text --------------------------------------------------------------
    void beginCapture(unsigned kind, int depth, int package = -1)
    {
        // Only one capture is open at a time; requests for deeper elements are ignored, while a
        // second request for the same element adds its kinds to the one already open.
        if (m_capDepth > 0) {
            if (m_capDepth == depth) { // two readers want the same element
                m_capKinds |= kind;
                if (package >= 0)
                    m_capPackage = package;
            }
            return;
        }
        m_capDepth = depth;
        m_capKinds = kind;
        m_capPackage = package;
        m_capText.clear(); // keeps its capacity for the next element
    }

    void endCapture()
    {
        const unsigned k = m_capKinds;
        // A column's text stays in UTF-8; every other is wanted as a string.
        const bool columnDescription = (k & CapColumnField) && m_columnField == FDescription;
        // The text is decoded only when a kind other than a plain column field wants it, or for a
        // column description, which goes through RTF conversion.
        const QString v = (k & ~unsigned(CapColumnField)) || columnDescription ? text(m_capText) : QString();
        // The capture is closed before storing, so the next element can start a new one.
        m_capDepth = -1;
        m_capKinds = 0;
        if (k & CapTableName)
            m_table.name = v;
        if (k & CapTableCode)
            m_table.code = v;
        if (k & CapTableComment)
            m_table.comment = v;
        if (k & CapTableDescription)
            joinDescription(m_table.comment, v);
        if (k & CapKeyCode)
            m_keyCode = v;
        if (k & CapColumnField) {
            switch (m_columnField) {
            // Plain column fields keep their raw UTF-8, copied into m_tableBytes as a new slice.
            case FName: m_column.name = keepColumnText(m_capText); break;
            case FCode: m_column.code = keepColumnText(m_capText); break;
            case FDataType: m_column.dataType = keepColumnText(m_capText); break;
            case FDefault: m_column.defaultValue = keepColumnText(m_capText); break;
            case FLength: m_column.length = keepColumnText(m_capText); break;
            case FComment: m_column.comment = keepColumnText(m_capText); break;
            case FMandatory: m_column.mandatory = keepColumnText(m_capText); break;
            case FListOfValues: m_column.listOfValues = keepColumnText(m_capText); break;
            case FDescription: {
                // The existing comment is decoded, the description joined to it, and the result
                // stored as a new slice.
                QString comment = columnString(m_column.comment);
                joinDescription(comment, v);
                m_column.comment = keepColumnText(comment.toUtf8());
                break;
            }
            }
        }
        if ((k & CapOldText) && m_oldTarget)
            *m_oldTarget = v;
        if ((k & CapOldDescription) && m_oldTarget)
            joinDescription(*m_oldTarget, v);
        // The target is used once and then dropped, so no later capture writes through it.
        if (k & (CapOldText | CapOldDescription))
            m_oldTarget = nullptr;
        // diagrams.last() is the diagram being read, because a diagram is appended when its
        // element opens.
        if (k & CapDiagramName)
            diagrams.last().name = v;
        if (k & CapDiagramCode)
            diagrams.last().code = v;
        if ((k & (CapPackageName | CapPackageCode)) && m_capPackage >= 0) {
            Package &p = packages[m_capPackage];
            if (k & CapPackageName) {
                p.name = v;
                p.seenName = true;
            }
            if (k & CapPackageCode) {
                p.code = v;
                p.seenCode = true;
            }
        }
    }

    // With m_collect false no table, diagram or old-dialect reader runs.
    const bool m_collect;
    const TableSink m_sink;
    // One Frame per open element; its size is the current depth.
    std::vector<Frame> m_stack;

    // Depth of the open "Tables" element and of the outermost open "Table" element, -1 when not
    // inside one.
    int m_tablesDepth = -1, m_fallbackDepth = -1;
    int m_tableDepth = -1;
    bool m_tableIsPrimary = false;
    tableRec m_table;
    std::string m_tableBytes; // the texts of the table's columns (UTF-8)
    QList<ColumnSlices> m_tableColumns;
    QList<keyColumnRec> m_tableKeyColumns;
    QStringList m_tablePkRefs;
    int m_keysDepth = -1, m_pkDepth = -1, m_columnsDepth = -1, m_keyDepth = -1, m_keyColumnsDepth = -1;
    QString m_keyCode, m_keyId;
    int m_columnDepth = -1;
    ColumnSlices m_column;
    // The Id attribute of the current column, stored before it is known whether the column has
    // children.
    TextSlice m_columnIdAttr;
    bool m_columnHasChild = false;
    int m_columnField = -1;

    int m_diagramsDepth = -1, m_diagramsPackage = -1, m_diagramDepth = -1;
    int m_symbolsDepth = -1, m_tableSymbolDepth = -1, m_objectDepth = -1;

    int m_oldTableDepth = -1, m_oldColumnsDepth = -1, m_oldKeysDepth = -1, m_oldPkDepth = -1;
    int m_oldKeyDepth = -1, m_oldKeyColumnsDepth = -1, m_oldColumnDepth = -1;
    tableRec m_old;
    columnRec m_oldColumn;
    QList<columnRec> m_oldColumns;
    QList<keyColumnRec> m_oldKeyColumns;
    QStringList m_oldPkRefs;
    QString m_oldKeyCode, m_oldKeyId;
    int m_oldDiagramDepth = -1, m_oldSymbolDepth = -1;
    bool m_oldSymbolObject = false;
    QString *m_oldTarget = nullptr;

    // Depth of the element whose text is being captured, -1 when none; m_capKinds says who
    // receives the text.
    int m_capDepth = -1;
    unsigned m_capKinds = 0;
    int m_capPackage = -1;
    std::string m_capText;
};

// Key columns of the primary keys become key columns and mandatory; their
// table learns its key's code.
void primaryKeyPass(ModelBuffer &buf)
{
    // Without primary-key references there is nothing to mark.
    if (buf.primaryKeyRefs.isEmpty())
        return;
    // Key ids are compared in lower case, so "PK1" and "pk1" name the same key.
    QSet<QString> primaryKeys;
    for (const QString &ref : std::as_const(buf.primaryKeyRefs))
        primaryKeys.insert(ref.toLower());
    // The key columns of primary keys, grouped by key; only these columns are looked for.
    QHash<QString, QList<int>> keyColumnsByKey;
    QHash<QString, int> firstColumn;
    // Only key columns of primary keys are kept, grouped by their lower-cased key id.
    for (int k = 0; k < buf.keyColumns.size(); ++k) {
        const QString key = buf.keyColumns[k].keyId.toLower();
        if (!primaryKeys.contains(key))
            continue;
        keyColumnsByKey[key].append(k);
        // -1 marks a wanted column id whose column has not been found yet.
        firstColumn.insert(buf.keyColumns[k].columnId.toLower(), -1);
    }
    if (firstColumn.isEmpty())
        return;
    // Each wanted id gets the index of the first column with that id; the exact lookup only hits
    // ids already in lower case, so "COL1" misses and is then found as "col1".
    for (int i = 0; i < buf.columns.size(); ++i) {
        const QString &id = buf.columns[i].id;
        auto it = firstColumn.find(id);
        if (it == firstColumn.end())
            it = firstColumn.find(id.toLower());
        // A later column with the same id does not replace the first.
        if (it != firstColumn.end() && it.value() < 0)
            it.value() = i;
    }
    QHash<QString, int> tableById;
    // Filled from the end so the first table with a given id wins: tables 0 and 3 with id "t1" map
    // to 0.
    for (int i = int(buf.tables.size()) - 1; i >= 0; --i)
        tableById.insert(buf.tables[i].id, i);
    // Every primary-key reference, in order, marks its key columns mandatory key columns.
    for (const QString &ref : std::as_const(buf.primaryKeyRefs)) {
        const auto group = keyColumnsByKey.constFind(ref.toLower());
        if (group == keyColumnsByKey.constEnd())
            continue;
        for (int k : group.value()) {
            const keyColumnRec &kc = buf.keyColumns[k];
            const int c = firstColumn.value(kc.columnId.toLower(), -1);
            if (c < 0)
                continue;
            columnRec &col = buf.columns[c];
            col.primaryKey = QStringLiteral("1");
            col.mandatory = QStringLiteral("1");
            // The table is found by the column's tableId, compared exactly, not in lower case.
            const auto t = tableById.constFind(col.tableId);
            if (t != tableById.constEnd())
                buf.tables[t.value()].keyCode = kc.keyCode;
        }
    }
}

// Example: UTF-16LE bytes FF FE 3C 00 3F 00 ... lose their zero bytes, leaving FF FE "<?", and
// after the mark is dropped "<?xml" is matched. The marks have no zero bytes, so they survive the
// removal.
bool startsWithXmlDeclaration(const QByteArray &head)
{
    QByteArray b = head;
    if (b.startsWith("\xEF\xBB\xBF"))
        b = b.mid(3);
    b.replace('\0', QByteArray()); // UTF-16 ASCII text without its zero bytes
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF"))
        b = b.mid(2);
    return b.startsWith("<?xml");
}

XmlModelRead finish(PdmHandler &h, const XmlError &err, bool hasDeclaration, ModelBuffer &buf)
{
    XmlModelRead r;
    r.error = err;
    // The instruction after the XML declaration names the target database.
    const int index = hasDeclaration ? 0 : 1;
    // Entry 0 is used when the file starts with a declaration, entry 1 otherwise; an entry of
    // another kind of node is empty, and too few entries give "ORACLE".
    buf.targetDbType = h.topLevel.size() > index ? targetDbTypeFromInstruction(text(h.topLevel[index]))
                                                 : QStringLiteral("ORACLE");
    // The fallback route is used only while no primary table was read: a file with only "Table"
    // elements outside "Tables" uses it.
    Route *chosen = (h.primary.tables.isEmpty() && h.fallbackOpen) ? &h.fallback : &h.primary;
    // A file of the older dialect has none of the newer tables.
    if (chosen->tables.isEmpty() && !h.old.tables.isEmpty())
        chosen = &h.old;
    Route &route = *chosen;
    buf.tables = std::move(route.tables);
    buf.columns = std::move(route.columns);
    buf.keyColumns = std::move(route.keyColumns);
    buf.primaryKeyRefs = std::move(route.primaryKeyRefs);
    // Diagrams inside a package take that package's name and code.
    for (int i = 0; i < h.diagrams.size(); ++i) {
        const int p = h.diagramPackage[i];
        if (p >= 0) {
            h.diagrams[i].packageName = h.packages[p].name;
            h.diagrams[i].packageCode = h.packages[p].code;
        }
    }
    buf.diagrams = std::move(h.diagrams);
    // Primary-key columns are marked only among the tables of the chosen route.
    primaryKeyPass(buf);
    return r;
}

// Each read starts from an empty buffer, so a failed read leaves no content from an earlier one.
void resetContent(ModelBuffer &buf)
{
    buf.tables.clear();
    buf.columns.clear();
    buf.keyColumns.clear();
    buf.primaryKeyRefs.clear();
    buf.diagrams.clear();
    buf.targetDbType.clear();
}

} // namespace

QString targetDbTypeFromInstruction(const QString &instructionValue)
{
    // Example: Target="ABC 10" other="x" becomes TARGET="ABC 10" OTHER="X"; the cut after the
    // closing quote that a space follows leaves TARGET="ABC 10"; after the equals sign, with
    // quotes removed, "ABC 10" splits into words and gives "ABC".
    QString v = instructionValue.toUpper();
    const int t = int(v.indexOf(QLatin1String("TARGET")));
    // No TARGET anywhere in the value gives "ORACLE"; so do a missing equals sign and an empty
    // value.
    if (t < 0)
        return QStringLiteral("ORACLE");
    v = v.mid(t);
    const int q = int(v.indexOf(QLatin1String("\" ")));
    if (q >= 0)
        v = v.left(q + 1);
    const int eq = int(v.indexOf(QLatin1Char('=')));
    if (eq < 0)
        return QStringLiteral("ORACLE");
    v = v.mid(eq + 1);
    v.remove(QLatin1Char('"'));
    const QStringList words = v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QStringLiteral("ORACLE") : words.first();
}

namespace {
XmlModelRead readFile(const QString &path, ModelBuffer &buf, bool collect, const TableSink &sink,
                      const XmlStream::Progress &progress, const std::atomic<bool> *stop = nullptr)
{
    resetContent(buf);
    // The file is opened only to test that it can be read and to look at its first 256 bytes; the
    // parser opens it again by path.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        XmlModelRead r;
        r.fileUnreadable = true;
        r.error.message = f.errorString();
        // An unreadable file still leaves a target database type in the buffer.
        buf.targetDbType = QStringLiteral("ORACLE");
        return r;
    }
    const bool decl = startsWithXmlDeclaration(f.read(256));
    f.close();
    PdmHandler h(collect, sink);
    const XmlError err = XmlStream::parseFile(path, h, progress, stop);
    XmlModelRead r = finish(h, err, decl, buf);
    r.fileUnreadable = !err.isNull() && err.code == 0 && err.line == 0;
    return r;
}
} // namespace

XmlModelRead readXmlModel(const QString &path, ModelBuffer &buf, bool collect, const XmlStream::Progress &progress)
{
    // No sink and no stop flag: every table is kept in the buffer.
    return readFile(path, buf, collect, {}, progress);
}

XmlModelRead readXmlModelStreaming(const QString &path, ModelBuffer &buf, const TableSink &tableSink,
                                   const XmlStream::Progress &progress, const std::atomic<bool> *stop)
{
    // Always collects; tables found under "Tables" go to the sink and not to buf.tables.
    return readFile(path, buf, true, tableSink, progress, stop);
}

XmlModelRead readXmlModelBytes(const QByteArray &bytes, ModelBuffer &buf, bool collect)
{
    resetContent(buf);
    PdmHandler h(collect);
    const XmlError err = XmlStream::parseBytes(bytes, h);
    // The declaration is looked for in the first 256 bytes, as for files; fileUnreadable keeps its
    // default.
    return finish(h, err, startsWithXmlDeclaration(bytes.left(256)), buf);
}

QString readTargetDbType(const QString &path)
{
    ModelBuffer buf;
    // With collect false only the top-level nodes matter; an empty result becomes "ORACLE".
    readXmlModel(path, buf, false);
    return buf.targetDbType.isEmpty() ? QStringLiteral("ORACLE") : buf.targetDbType;
}
