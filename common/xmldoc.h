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
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

struct XmlError {
    QString message; // libxml2's message, without the trailing line break
    int line = 0;    // 1-based; 0 when the fault has no place (a file that cannot be read)
    int column = 0;  // 1-based; 0 when unknown

    bool isNull() const { return message.isEmpty(); }
    // "message (line L, column C)", or only the message when there is no place.
    QString toString() const;
};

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
