/*
 * Two XML readers on libxml2, plus a file opener that admits only regular files. XmlDoc builds a
 * whole tree: libxml2 parses into its own document, convertElement copies it into XmlElement
 * values (name, attributes, concatenated text), and the libxml2 tree is freed; text from
 * internal-subset entities is capped per document. XmlStream instead uses SAX2 callbacks that
 * forward elements, text and top-level nodes to an XmlStreamHandler. It refuses any entity
 * declaration and any overlong text run, and pulls bytes in blocks from a file or an array with
 * progress reports and an optional stop flag. In both readers, ErrorCapture routes libxml2's
 * per-thread error handlers into an ErrorSink that keeps only the first error.
 */
#include "common/xmldoc.h"

#include <QDir>
#include <QFile>

#include <libxml/SAX2.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Parser options for every document we read: no network, no DTD loading, no
// entity substitution (external entities are then never fetched), no default
// attributes from a DTD. Well-formedness errors are fatal (no recovery).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;

// Collects the first error of one parse.
struct ErrorSink {
    // Filled once: hasError keeps later reports from overwriting it.
    XmlError first;
    bool hasError = false;
};

// Warnings, whose level is below XML_ERR_ERROR, are ignored. Only the first error is kept, because
// the reports that follow it are usually consequences of it. For parser errors, libxml2 stores the
// column in int2.
extern "C" void collectStructuredError(void *userData, xmlErrorPtr err)
{
    auto *sink = static_cast<ErrorSink *>(userData);
    if (!sink || !err || sink->hasError || err->level < XML_ERR_ERROR)
        return;
    sink->hasError = true;
    sink->first.message = QString::fromUtf8(err->message ? err->message : "XML error").trimmed();
    sink->first.line = err->line;
    sink->first.column = err->int2;
    sink->first.code = err->code;
}

// Installed as the generic handler, it discards libxml2's printf-style messages, which would
// otherwise go to stderr.
extern "C" void swallowGenericError(void *, const char *, ...) {}

// Ends the parse with a refusal of ours, placed where the parser stands.
void refuse(xmlParserCtxtPtr ctxt, ErrorSink *sink, int code, const QString &message)
{
    // Our message is recorded only when no earlier error was recorded. Stopping the parser makes
    // the parse end as failed, and runParse then reports the message held in the sink.
    if (sink && !sink->hasError) {
        sink->hasError = true;
        sink->first.message = message;
        sink->first.line = ctxt ? xmlSAX2GetLineNumber(ctxt) : 0;
        sink->first.column = ctxt ? xmlSAX2GetColumnNumber(ctxt) : 0;
        sink->first.code = code;
    }
    if (ctxt)
        xmlStopParser(ctxt);
}

QString entityRefusal(const xmlChar *name)
{
    // A null name gives an empty name in the message instead of a crash.
    return QStringLiteral("文件中声明了实体“%1”(<!ENTITY>)。pdm文件不需要DTD,为安全起见程序不展开这样的实体,该文件没有被读取。")
        .arg(QString::fromUtf8(reinterpret_cast<const char *>(name ? name : BAD_CAST "")));
}

// Routes every libxml2 error of the calling thread into a sink for the time
// of one parse, and restores the thread's previous handlers afterwards.
// libxml2 keeps these handlers per thread, so parses on other threads are not
// affected.
class ErrorCapture
{
public:
    // Saves the thread's current handlers before installing its own. In both parsers, the capture
    // is created before the parser context and outlives it, so errors raised while creating or
    // freeing the context also reach the sink.
    explicit ErrorCapture(ErrorSink *sink)
        : m_oldStructured(xmlStructuredError)
        , m_oldStructuredCtx(xmlStructuredErrorContext)
        , m_oldGeneric(xmlGenericError)
        , m_oldGenericCtx(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(sink, collectStructuredError);
        xmlSetGenericErrorFunc(nullptr, swallowGenericError);
    }
    ~ErrorCapture()
    {
        // Restoring in the destructor puts the old handlers back on every return path, including
        // the early returns of parseBytes and runParse.
        xmlSetStructuredErrorFunc(m_oldStructuredCtx, m_oldStructured);
        xmlSetGenericErrorFunc(m_oldGenericCtx, m_oldGeneric);
    }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;

private:
    xmlStructuredErrorFunc m_oldStructured;
    void *m_oldStructuredCtx;
    xmlGenericErrorFunc m_oldGeneric;
    void *m_oldGenericCtx;
};

QString fromXml(const xmlChar *s)
{
    // A null pointer gives a null QString, which is distinct from an empty one.
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

// The text of entities declared in a document's internal subset is expanded
// into the tree, but only up to this many characters per document: nested
// entities could otherwise turn a few hundred bytes into gigabytes.
constexpr qint64 kMaxEntityText = 1024 * 1024;

// Appends the text content of node's children, expanding entity references,
// within budget; false once the budget is spent or the nesting is too deep.
bool appendEntityText(const xmlNode *node, QString &out, qint64 &budget, int depth)
{
    // Nesting deeper than 16 levels fails the whole document, as does running out of budget. The
    // budget is counted in UTF-16 units of QString. For example, from 1048576 units, a 10-unit
    // text leaves 1048566; any text that drives the budget below zero returns false.
    if (depth > 16)
        return false;
    for (const xmlNode *c = node->children; c; c = c->next) {
        switch (c->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            const QString t = fromXml(c->content);
            budget -= t.size();
            if (budget < 0)
                return false;
            out += t;
            break;
        }
        case XML_ENTITY_REF_NODE: {
            // A reference inside an entity is resolved through the document's entity table. A name
            // the table does not know is skipped without error.
            const xmlEntity *ent = xmlGetDocEntity(c->doc, c->name);
            if (ent && !appendEntityText(reinterpret_cast<const xmlNode *>(ent), out, budget, depth + 1))
                return false;
            break;
        }
        case XML_ELEMENT_NODE:
        // An entity declaration reached from a reference is walked through its children, which
        // hold the entity's replacement content.
        case XML_ENTITY_DECL:
            if (!appendEntityText(c, out, budget, depth + 1))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Attribute values are read with xmlNodeListGetString in inline mode, which resolves entity
// references within them. The element's text is the concatenation of all its direct text children,
// including the text between its child elements, with whitespace kept. entityBudget is shared
// across the whole document.
bool convertElement(const xmlNode *node, XmlElement &out, qint64 &entityBudget)
{
    out.localName = fromXml(node->name);
    for (const xmlAttr *a = node->properties; a; a = a->next) {
        xmlChar *value = xmlNodeListGetString(node->doc, a->children, 1);
        out.attributes.insert(fromXml(a->name), fromXml(value));
        xmlFree(value);
    }
    for (const xmlNode *c = node->children; c; c = c->next) {
        switch (c->type) {
        case XML_ELEMENT_NODE:
            // The child is appended first and then filled in place. On failure the partial tree is
            // left behind, and parseBytes discards it.
            out.children.append(XmlElement());
            if (!convertElement(c, out.children.last(), entityBudget))
                return false;
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            out.text += fromXml(c->content);
            break;
        case XML_ENTITY_REF_NODE: {
            // An entity declared in the document's internal subset: its text.
            const xmlEntity *ent = xmlGetDocEntity(c->doc, c->name);
            // Each reference in element text starts again at depth 0 but draws on the same budget.
            if (ent && !appendEntityText(reinterpret_cast<const xmlNode *>(ent), out.text, entityBudget, 0))
                return false;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace

QString XmlError::toString() const
{
    if (line <= 0)
        return message;
    if (column <= 0)
        return QStringLiteral("%1 (line %2)").arg(message).arg(line);
    return QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
}

const XmlElement *XmlElement::child(const QString &name) const
{
    // Returns the first match, compared without regard to case. The pointer points into children
    // and stays valid only while that list is left unchanged.
    for (const XmlElement &c : children)
        if (c.localName.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QList<const XmlElement *> XmlElement::childrenNamed(const QString &name) const
{
    QList<const XmlElement *> found;
    for (const XmlElement &c : children)
        if (c.localName.compare(name, Qt::CaseInsensitive) == 0)
            found.append(&c);
    return found;
}

void XmlDoc::initialize()
{
    // call_once makes xmlInitParser run exactly once per process, even when several threads start
    // parsing together. Both readers call this before their first libxml2 call.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

XmlDoc XmlDoc::parseBytes(const QByteArray &bytes, const QString &sourceName)
{
    initialize();
    XmlDoc result;
    // xmlCtxtReadMemory takes the length as an int.
    if (bytes.size() > INT_MAX) {
        result.m_error.message = QStringLiteral("Document too large");
        return result;
    }

    ErrorSink sink;
    xmlDocPtr doc = nullptr;
    {
        ErrorCapture capture(&sink);
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt) {
            result.m_error.message = QStringLiteral("Out of memory");
            return result;
        }
        const QByteArray url = sourceName.toUtf8();
        // A null encoding lets libxml2 detect it from the bytes. The source name is used as the
        // document's URL, and errors refer to it.
        doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()),
                                url.isEmpty() ? nullptr : url.constData(), nullptr, kParseOptions);
        if (!doc && !sink.hasError) {
            // Errors raised without a handler in reach still land in the context.
            const xmlError *last = xmlCtxtGetLastError(ctxt);
            if (last && last->message) {
                sink.hasError = true;
                sink.first.message = QString::fromUtf8(last->message).trimmed();
                sink.first.line = last->line;
                sink.first.column = last->int2;
                sink.first.code = last->code;
            }
        }
        xmlFreeParserCtxt(ctxt);
    }

    if (!doc) {
        // When no error could be recovered, a generic one is reported, with line, column and code
        // all 0.
        result.m_error = sink.hasError ? sink.first : XmlError{QStringLiteral("Document is not well-formed"), 0, 0, 0};
        return result;
    }
    const xmlNode *root = xmlDocGetRootElement(doc);
    if (!root) {
        xmlFreeDoc(doc);
        result.m_error.message = QStringLiteral("Document has no root element");
        return result;
    }
    // The entity budget is per document, not per element.
    qint64 entityBudget = kMaxEntityText;
    const bool converted = convertElement(root, result.m_root, entityBudget);
    xmlFreeDoc(doc);
    if (!converted) {
        // The partial tree is cleared, so callers see an empty root together with the error.
        result.m_root = XmlElement();
        result.m_error = {QStringLiteral("文件中实体展开后的文字超过%1 KB(或嵌套过深),为安全起见该文件没有被读取。")
                              .arg(kMaxEntityText / 1024),
                          0, 0, XmlError::EntityDeclared};
        return result;
    }
    // m_ok is set only here, after both the parse and the conversion have succeeded.
    result.m_ok = true;
    return result;
}

XmlDoc XmlDoc::parseFile(const QString &path)
{
    QFile f(path);
    QString why;
    bool refused = false;
    // Devices, pipes and folders get the error coded NotARegularFile. Any other open failure
    // carries the system's reason. The whole file is then read into memory before parsing.
    if (!openRegularFile(f, path, &why, &refused)) {
        XmlDoc result;
        if (refused)
            result.m_error = notARegularFileError(path);
        else
            result.m_error.message = QStringLiteral("Cannot read %1: %2").arg(path, why);
        return result;
    }
    return parseBytes(f.readAll(), path);
}

// ---- streaming ---------------------------------------------------------------------

QByteArrayView XmlAttributes::view(QByteArrayView localName) const
{
    // Five pointers per attribute: local name, prefix, URI, value begin, value end.
    const auto *a = static_cast<const xmlChar *const *>(m_raw);
    // Matching is by local name alone, whatever the prefix, and the first match wins.
    for (int i = 0; i < m_count; ++i, a += 5) {
        const char *name = reinterpret_cast<const char *>(a[0]);
        if (name && localName == QByteArrayView(name)) {
            // References in the value are already resolved by the parser.
            const char *begin = reinterpret_cast<const char *>(a[3]);
            const char *end = reinterpret_cast<const char *>(a[4]);
            // An empty value may have no place of its own: it is still not null.
            return begin ? QByteArrayView(begin, end - begin) : QByteArrayView("", 0);
        }
    }
    // A missing attribute gives a null view, so value() can tell it apart from a present but empty
    // one.
    return QByteArrayView();
}

QByteArray XmlAttributes::value(QByteArrayView localName, bool *found) const
{
    const QByteArrayView v = view(localName);
    // found is true even for an empty value, because view never returns null for a present
    // attribute.
    if (found)
        *found = !v.isNull();
    return v.toByteArray();
}

namespace {

// depth counts the open elements, so 0 means outside the root, before or after it. textRun counts
// bytes since the last element boundary, so the limit applies to each stretch of text between
// tags. The sink collects both libxml2 errors and our own refusals.
struct StreamState {
    XmlStreamHandler *handler = nullptr;
    int depth = 0;
    qint64 textRun = 0; // bytes of the text node being read
    ErrorSink sink;
};

extern "C" void onStartElementNs(void *ctx, const xmlChar *localname, const xmlChar *, const xmlChar *, int,
                                 const xmlChar **, int nbAttributes, int, const xmlChar **attributes)
{
    // No user data is given to xmlCreateIOParserCtxt, so libxml2 passes the parser context as ctx
    // to every callback. Each callback reaches StreamState through _private, which runParse sets
    // before parsing starts.
    auto *st = static_cast<StreamState *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    if (st->depth == 0)
        st->handler->topLevelNode(XmlStreamHandler::TopElement, reinterpret_cast<const char *>(localname), {});
    ++st->depth;
    st->textRun = 0;
    st->handler->startElement(reinterpret_cast<const char *>(localname), XmlAttributes(attributes, nbAttributes));
}

extern "C" void onEndElementNs(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
{
    auto *st = static_cast<StreamState *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    --st->depth;
    st->textRun = 0;
    st->handler->endElement();
}

extern "C" void onCharacters(void *ctx, const xmlChar *ch, int len)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto *st = static_cast<StreamState *>(ctxt->_private);
    // Once the document has been refused, no more text reaches the handler.
    if (st->sink.hasError)
        return;
    st->textRun += len;
    // libxml2 may deliver one text node in several calls, and CDATA arrives here too, so the run
    // is summed across calls until the next element boundary.
    if (st->textRun > kMaxTextBytes) {
        refuse(ctxt, &st->sink, XmlError::TextTooLong,
               QStringLiteral("文件第%1行有一段文字超过%2 MB,不是正常的pdm文件,该文件没有被读取。")
                   .arg(xmlSAX2GetLineNumber(ctxt))
                   .arg(kMaxTextBytes / (1024 * 1024)));
        return;
    }
    // Text outside the root element, such as whitespace between top-level nodes, is counted but
    // not forwarded.
    if (st->depth > 0)
        st->handler->characters(QByteArrayView(reinterpret_cast<const char *>(ch), len));
}

extern "C" void onStreamEntityDecl(void *ctx, const xmlChar *name, int, const xmlChar *, const xmlChar *, xmlChar *)
{
    auto *ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto *st = static_cast<StreamState *>(ctxt->_private);
    // Any <!ENTITY> declaration refuses the document, whether or not the entity is ever used.
    refuse(ctxt, &st->sink, XmlError::EntityDeclared, entityRefusal(name));
}

extern "C" void onProcessingInstruction(void *ctx, const xmlChar *target, const xmlChar *data)
{
    auto *st = static_cast<StreamState *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    // Processing instructions and comments inside elements are dropped; only top-level ones reach
    // the handler.
    if (st->depth == 0)
        st->handler->topLevelNode(XmlStreamHandler::TopProcessingInstruction,
                                  reinterpret_cast<const char *>(target),
                                  data ? QByteArrayView(reinterpret_cast<const char *>(data)) : QByteArrayView());
}

extern "C" void onComment(void *ctx, const xmlChar *value)
{
    auto *st = static_cast<StreamState *>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    if (st->depth == 0)
        st->handler->topLevelNode(XmlStreamHandler::TopComment, {},
                                  value ? QByteArrayView(reinterpret_cast<const char *>(value)) : QByteArrayView());
}

extern "C" void onStreamError(void *ctx, xmlErrorPtr err)
{
    auto *pctx = static_cast<xmlParserCtxtPtr>(ctx);
    auto *st = pctx ? static_cast<StreamState *>(pctx->_private) : nullptr;
    if (st)
        collectStructuredError(&st->sink, err);
}

xmlSAXHandler streamSax()
{
    xmlSAXHandler sax;
    memset(&sax, 0, sizeof(sax));
    // XML_SAX2_MAGIC selects the namespace-aware startElementNs and endElementNs callbacks. The
    // members left at zero make libxml2 skip those events.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStartElementNs;
    sax.endElementNs = onEndElementNs;
    sax.characters = onCharacters;
    sax.cdataBlock = onCharacters;
    sax.processingInstruction = onProcessingInstruction;
    sax.comment = onComment;
    sax.serror = onStreamError;
    sax.entityDecl = onStreamEntityDecl;
    return sax;
}

// Where the parser pulls its bytes from: `next` fills a block at a time, the
// parser takes them in the pieces it asks for, and progress is told once a
// block.
struct PullSource {
    // Reads in blocks of 256 KiB. used and size mark the parser's position within the current
    // block. failed records that next returned a negative count.
    static constexpr qint64 kBlock = 256 * 1024;
    const std::function<qint64(char *, qint64)> *next;
    const std::function<void()> *afterBlock;
    QByteArray block = QByteArray(kBlock, Qt::Uninitialized);
    qint64 used = 0, size = 0;
    bool failed = false;
};

extern "C" int pullBytes(void *context, char *buffer, int len)
{
    auto *src = static_cast<PullSource *>(context);
    // The block is refilled only when it is used up. afterBlock runs when a non-empty block has
    // been fully taken, so progress is reported once per block.
    if (src->used == src->size) {
        if (src->size > 0 && *src->afterBlock)
            (*src->afterBlock)();
        src->used = 0;
        // A result of 0 from next means end of input, and 0 is passed on to the parser as end of
        // file.
        src->size = (*src->next)(src->block.data(), PullSource::kBlock);
        if (src->size < 0) {
            src->failed = true;
            src->size = 0;
            // A negative result tells libxml2 that reading failed, and the parse ends.
            return -1;
        }
    }
    // n never exceeds the parser's request or what is left in the block. For example, a request of
    // 4000 bytes takes 66 calls to use up one block.
    const int n = int(qMin(qint64(len), src->size - src->used));
    memcpy(buffer, src->block.constData() + src->used, size_t(n));
    src->used += n;
    return n;
}

// One pass of the parser over the bytes `next` gives, until they run dry or
// the parse fails. The parser pulls the bytes (which costs it less than
// having them pushed in blocks) and detects the encoding from the first ones.
XmlError runParse(XmlStreamHandler &handler, const std::function<qint64(char *, qint64)> &next,
                  const std::function<void()> &afterBlock)
{
    XmlDoc::initialize();
    StreamState st;
    st.handler = &handler;
    xmlSAXHandler sax = streamSax();
    ErrorCapture capture(&st.sink);

    PullSource src{&next, &afterBlock};
    // XML_CHAR_ENCODING_NONE makes libxml2 detect the encoding from the first bytes. No close
    // callback is given, because src lives on this stack frame.
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, nullptr, pullBytes, nullptr, &src, XML_CHAR_ENCODING_NONE);
    if (!ctxt)
        return {QStringLiteral("Out of memory"), 0, 0, 0};
    // Set before parsing starts, so the first callback already finds its state.
    ctxt->_private = &st;
    xmlCtxtUseOptions(ctxt, kParseOptions);
    const int rc = xmlParseDocument(ctxt);
    // The last block never triggers a refill, so its progress is reported here.
    if (src.size > 0 && afterBlock)
        afterBlock();
    const bool readFailed = src.failed;
    // A document counts as well-formed only if the parser says so, the return code is 0, nothing
    // was recorded in the sink, and no read failed.
    const bool wellFormed = ctxt->wellFormed && rc == 0 && !st.sink.hasError && !readFailed;
    if (!wellFormed && !st.sink.hasError && !readFailed) {
        const xmlError *last = xmlCtxtGetLastError(ctxt);
        if (last && last->message)
            collectStructuredError(&st.sink, const_cast<xmlErrorPtr>(last));
    }
    xmlFreeParserCtxt(ctxt);
    // A read failure, including one caused by the stop flag, wins over any parse error it brought
    // about.
    if (readFailed)
        return {QStringLiteral("read error"), 0, 0, 0};
    if (wellFormed)
        return {};
    return st.sink.hasError ? st.sink.first : XmlError{QStringLiteral("Document is not well-formed"), 0, 0, 0};
}

} // namespace

// total is the file's size when it was opened, and done counts the bytes read so far. A set stop
// flag makes the next read fail, so the result is "read error".
XmlError XmlStream::parseFile(const QString &path, XmlStreamHandler &handler, const Progress &progress,
                              const std::atomic<bool> *stop)
{
    QFile f(path);
    QString why;
    bool refused = false;
    if (!openRegularFile(f, path, &why, &refused))
        return refused ? notARegularFileError(path) : XmlError{why, 0, 0, 0};
    const qint64 total = f.size();
    qint64 done = 0;
    return runParse(
        handler,
        [&](char *data, qint64 max) {
            // The flag is checked once per block, so up to one more block of 256 KiB may be parsed
            // after a stop is requested.
            if (stop && stop->load())
                return qint64(-1);
            const qint64 n = f.read(data, max);
            if (n > 0)
                done += n;
            return n;
        },
        [&] {
            if (progress)
                progress(done, total);
        });
}

XmlError XmlStream::parseBytes(const QByteArray &bytes, XmlStreamHandler &handler)
{
    qint64 pos = 0;
    return runParse(
        handler,
        [&](char *data, qint64 max) {
            // Once pos reaches the end, n is 0, which ends the input. No progress is reported for
            // a byte array.
            const qint64 n = qMin(max, qint64(bytes.size()) - pos);
            memcpy(data, bytes.constData() + pos, size_t(n));
            pos += n;
            return n;
        },
        {});
}

// ---- files -------------------------------------------------------------------------

XmlError notARegularFileError(const QString &path)
{
    return {QStringLiteral("%1不是普通文件(可能是设备、管道或文件夹),无法作为pdm文件读取。").arg(QDir::toNativeSeparators(path)),
            0, 0, XmlError::NotARegularFile};
}

bool openRegularFile(QFile &file, const QString &path, QString *error, bool *refused)
{
    // refused is set only when the path exists but is not a regular file. A failed open leaves it
    // false and gives the system's reason.
    if (refused)
        *refused = false;
    // Opening without blocking: a FIFO without a writer would otherwise hang here.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (refused)
            *refused = true;
        if (error)
            *error = notARegularFileError(path).message;
        return false;
    }
    // With the regular file confirmed, non-blocking mode is cleared so that reads behave normally.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // The descriptor is handed to QFile with AutoCloseHandle, so QFile closes it when the file is
    // closed or destroyed.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
