#pragma once
// The program's one wrapper of libxml2.
//
// XmlDoc parses a small document (settings, lists) into a tree of XmlElement
// values. Parsing honours the document's declared encoding (UTF-8, UTF-16 with
// a byte-order mark, GB2312, GBK, GB18030), never touches the network, never
// loads a DTD or an external entity, and never writes to stderr. A document
// that is not well-formed gives an XmlError with libxml2's message and the
// place of the fault; nothing is thrown. Parses may run on several threads at
// once: each parse collects its own errors.
//
// Hostile documents are bounded: a document that declares entities in a DTD is
// refused (model and settings files never need one, and nested entities can
// expand a small file into gigabytes), one text node may hold at most
// kMaxTextBytes, and only regular files are opened (a FIFO or a device such as
// /dev/zero is refused at once instead of blocking or reading forever).
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

struct XmlError {
    QString message; // libxml2's message, without the trailing line break
    int line = 0;    // 1-based; 0 when the fault has no place (a file that cannot be read)
    int column = 0;  // 1-based; 0 when unknown
    int code = 0;    // libxml2's error number; 0 when the fault is not the parser's; < 0: refused by us

    // Our own refusals (code), each with a message for the user.
    enum Refusal { EntityDeclared = -1, TextTooLong = -2, NotARegularFile = -3 };
    bool isRefusal() const { return code < 0; }

    bool isNull() const { return message.isEmpty(); }
    // "message (line L, column C)", or only the message when there is no place.
    QString toString() const;
};

class QFile;

// The most bytes (UTF-8) one text node of a document may hold.
constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;

// Opens path for reading only when it is a regular file (after following
// links), without ever blocking on a FIFO or a device. On failure *error holds
// the reason (for a file that is not regular: the refusal's message) and, when
// given, *refused tells that the file exists but is not a regular file.
bool openRegularFile(QFile &file, const QString &path, QString *error, bool *refused = nullptr);
// The refusal of a path that is not a regular file, as an XmlError.
XmlError notARegularFileError(const QString &path);

struct XmlElement {
    QString localName;
    QHash<QString, QString> attributes; // by local name, as written
    QString text;                       // direct text and CDATA children, concatenated
    QList<XmlElement> children;         // child elements in document order

    // The attribute's value (exact local name), or empty text.
    QString attribute(const QString &name) const { return attributes.value(name); }
    bool hasAttribute(const QString &name) const { return attributes.contains(name); }
    // The first child element whose local name equals name, ignoring letter case; nullptr if none.
    const XmlElement *child(const QString &name) const;
    // Every child element whose local name equals name, ignoring letter case.
    QList<const XmlElement *> childrenNamed(const QString &name) const;
};

class XmlDoc
{
public:
    // Parses the bytes; sourceName only names the document in libxml2's bookkeeping.
    static XmlDoc parseBytes(const QByteArray &bytes, const QString &sourceName = QString());
    // Reads the whole file and parses it; a file that cannot be read is an error.
    static XmlDoc parseFile(const QString &path);

    bool ok() const { return m_ok; }
    const XmlError &error() const { return m_error; }
    // The document element; an empty element when !ok().
    const XmlElement &root() const { return m_root; }

    // Initialises libxml2 once for the process; safe to call from any thread.
    // Every entry point of this class calls it, so callers need not.
    static void initialize();

private:
    bool m_ok = false;
    XmlError m_error;
    XmlElement m_root;
};

// Attributes of an element met by XmlStream, valid during startElement only.
class XmlAttributes
{
public:
    XmlAttributes(const void *raw, int count) : m_raw(raw), m_count(count) {}
    // The value of the attribute with this local name (exact), and whether it exists.
    QByteArray value(QByteArrayView localName, bool *found = nullptr) const;
    // The same without a copy: valid during startElement only; null when absent.
    QByteArrayView view(QByteArrayView localName) const;
    int count() const { return m_count; }

private:
    const void *m_raw;
    int m_count;
};

// Receives the events of one streaming parse. Names and texts are UTF-8.
class XmlStreamHandler
{
public:
    virtual ~XmlStreamHandler() = default;
    virtual void startElement(QByteArrayView localName, const XmlAttributes &attributes) = 0;
    virtual void endElement() = 0;
    // Text and CDATA content, possibly in several pieces.
    virtual void characters(QByteArrayView text) = 0;
    // Nodes outside the document element, in document order (the XML declaration is not one).
    enum TopLevelKind { TopProcessingInstruction, TopComment, TopElement };
    virtual void topLevelNode(TopLevelKind kind, QByteArrayView target, QByteArrayView data)
    {
        Q_UNUSED(kind)
        Q_UNUSED(target)
        Q_UNUSED(data)
    }
};

// One streaming pass over a document of any size, in constant memory, with the
// same guarantees as XmlDoc (declared encoding honoured, no network, no DTD or
// external entity, no output on stderr, one error collector per parse).
class XmlStream
{
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Parses the file; a null XmlError when it is well-formed. The handler sees
    // every event up to the first fault. A file that cannot be opened or read
    // gives an error with code 0 and no line, and so does a parse stopped by
    // setting *stop (from any thread).
    static XmlError parseFile(const QString &path, XmlStreamHandler &handler, const Progress &progress = {},
                              const std::atomic<bool> *stop = nullptr);
    static XmlError parseBytes(const QByteArray &bytes, XmlStreamHandler &handler);
};
