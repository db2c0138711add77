#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
class QBXMLNode;

// A libxml2 document with every default (unprefixed) namespace removed, so that XPath
// expressions name elements without prefixes, answering queries with QBXMLNode trees.
//
// Bytes are outside input: the network is never reached, entities are not substituted,
// no external DTD is loaded and libxml2's size and depth limits stay on.
class QBXMLDocument {
public:
    // XML read with recovery (as much of a malformed document as can be read); null
    // without a document or a root element.
    static std::unique_ptr<QBXMLDocument> documentWithXMLData(const QByteArray& data);
    // HTML read quietly (names in lower case); null without a root element.
    static std::unique_ptr<QBXMLDocument> documentWithHTMLData(const QByteArray& data);
    // Takes ownership; null for no document (freed when it has no root element).
    static std::unique_ptr<QBXMLDocument> initWithDocument(_xmlDoc* document);

    ~QBXMLDocument();
    QBXMLDocument(const QBXMLDocument&) = delete;
    QBXMLDocument& operator=(const QBXMLDocument&) = delete;

    // A new tree of the root element at each call.
    std::unique_ptr<QBXMLNode> rootNode() const;
    // XPath 1.0, results in document order; currentNode (a QBXMLNode's node()) is the
    // context of a relative expression. nullopt for a broken expression or a result that
    // is not a node set.
    std::optional<std::vector<std::unique_ptr<QBXMLNode>>> nodesForXPath(const QString& expression,
                                                                         _xmlNode* currentNode = nullptr) const;

    _xmlDoc* document() const { return document_.get(); }
    void setDocument(_xmlDoc* document);

private:
    explicit QBXMLDocument(_xmlDoc* document);
    void freeXPathContext() const;

    std::shared_ptr<_xmlDoc> document_;
    // Made once per document: a new context registers every XPath function again.
    mutable struct _xmlXPathContext* XPathContext_ = nullptr;
};

namespace QB {
// Clears the namespace of node and its descendants where it has no prefix.
void removeDefaultNamespace(_xmlNode* node);
} // namespace QB
