#include "common/xmldoc.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>

namespace {

// Parser options for every document we read: no network, no DTD loading, no
// entity substitution (external entities are then never fetched), no default
// attributes from a DTD. Well-formedness errors are fatal (no recovery).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;

// Collects the first error of one parse.
struct ErrorSink {
    XmlError first;
    bool hasError = false;
};

extern "C" void collectStructuredError(void *userData, xmlErrorPtr err)
{
    auto *sink = static_cast<ErrorSink *>(userData);
    if (!sink || !err || sink->hasError || err->level < XML_ERR_ERROR)
        return;
    sink->hasError = true;
    sink->first.message = QString::fromUtf8(err->message ? err->message : "XML error").trimmed();
    sink->first.line = err->line;
    sink->first.column = err->int2;
}

extern "C" void swallowGenericError(void *, const char *, ...) {}

// Routes every libxml2 error of the calling thread into a sink for the time
// of one parse, and restores the thread's previous handlers afterwards.
// libxml2 keeps these handlers per thread, so parses on other threads are not
// affected.
class ErrorCapture
{
public:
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
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

void convertElement(const xmlNode *node, XmlElement &out)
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
            out.children.append(XmlElement());
            convertElement(c, out.children.last());
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            out.text += fromXml(c->content);
            break;
        case XML_ENTITY_REF_NODE: {
            // An entity declared in the document's internal subset: its text.
            xmlChar *content = xmlNodeGetContent(c);
            out.text += fromXml(content);
            xmlFree(content);
            break;
        }
        default:
            break;
        }
    }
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
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

XmlDoc XmlDoc::parseBytes(const QByteArray &bytes, const QString &sourceName)
{
    initialize();
    XmlDoc result;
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
            }
        }
        xmlFreeParserCtxt(ctxt);
    }

    if (!doc) {
        result.m_error = sink.hasError ? sink.first : XmlError{QStringLiteral("Document is not well-formed"), 0, 0};
        return result;
    }
    const xmlNode *root = xmlDocGetRootElement(doc);
    if (!root) {
        xmlFreeDoc(doc);
        result.m_error.message = QStringLiteral("Document has no root element");
        return result;
    }
    convertElement(root, result.m_root);
    xmlFreeDoc(doc);
    result.m_ok = true;
    return result;
}

XmlDoc XmlDoc::parseFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        XmlDoc result;
        result.m_error.message = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return result;
    }
    return parseBytes(f.readAll(), path);
}
