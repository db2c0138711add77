/*
 * Parses XML or HTML bytes with libxml2 and answers XPath queries on the result. Both parsing
 * entry points end in initWithDocument, which takes over the raw document and strips default
 * namespaces before it can be queried. The document is held by a shared pointer that is also
 * handed to the nodes built from it, so those nodes may outlive this object. The XPath context is
 * cached between queries and must be freed before its document.
 */
#include "sync/http/QBXMLDocument.h"

#include "sync/http/QBXMLNode.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <climits>

namespace {

void initializeLibxml()
{
    // Once, before any thread parses.
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(initialized);
}

// libxml2 takes lengths as int. Larger data gives -1, which the callers reject together with 0 for
// empty data.
int bufferSize(const QByteArray& data)
{
    return data.size() > INT_MAX ? -1 : int(data.size());
}

} // namespace

namespace QB {
void removeDefaultNamespace(_xmlNode* node)
{
    // Iterative: HTML documents are not bounded in depth by the parser.
    xmlNode* current = node;
    while (current) {
        if (current->type == XML_ELEMENT_NODE && current->ns && !current->ns->prefix)
            current->ns = nullptr;
        // Only elements are entered: the children of an entity reference lead to the entity's
        // declaration, outside this subtree.
        if (current->type == XML_ELEMENT_NODE && current->children) {
            current = current->children;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling, but not past node. With a holding b
        // and d, and b holding c: c climbs to b and moves on to d, d climbs to a, and the walk
        // ends.
        while (current && current != node && !current->next)
            current = current->parent;
        if (!current || current == node)
            break;
        current = current->next;
    }
}
} // namespace QB

std::unique_ptr<QBXMLDocument> QBXMLDocument::documentWithXMLData(const QByteArray& data)
{
    initializeLibxml();
    const int size = bufferSize(data);
    if (size <= 0)
        return nullptr;
    return initWithDocument(xmlReadMemory(data.constData(), size, nullptr, nullptr,
                                          XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

std::unique_ptr<QBXMLDocument> QBXMLDocument::documentWithHTMLData(const QByteArray& data)
{
    initializeLibxml();
    const int size = bufferSize(data);
    if (size <= 0)
        return nullptr;
    return initWithDocument(htmlReadMemory(data.constData(), size, nullptr, nullptr,
                                           HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR
                                               | HTML_PARSE_NOWARNING));
}

std::unique_ptr<QBXMLDocument> QBXMLDocument::initWithDocument(_xmlDoc* document)
{
    if (!document)
        return nullptr;
    xmlNode* root = xmlDocGetRootElement(document);
    if (!root) {
        xmlFreeDoc(document);
        return nullptr;
    }
    QB::removeDefaultNamespace(root);
    return std::unique_ptr<QBXMLDocument>(new QBXMLDocument(document));
}

QBXMLDocument::QBXMLDocument(_xmlDoc* document)
    : document_(document, xmlFreeDoc)
{
}

QBXMLDocument::~QBXMLDocument()
{
    // Runs before document_ is released, because the context points into the document.
    freeXPathContext();
}

void QBXMLDocument::freeXPathContext() const
{
    if (XPathContext_)
        xmlXPathFreeContext(XPathContext_);
    XPathContext_ = nullptr;
}

void QBXMLDocument::setDocument(_xmlDoc* document)
{
    // A second shared pointer made from the same raw document would free it twice.
    if (document == document_.get())
        return;
    freeXPathContext();
    document_ = document ? std::shared_ptr<_xmlDoc>(document, xmlFreeDoc) : nullptr;
}

std::unique_ptr<QBXMLNode> QBXMLDocument::rootNode() const
{
    if (!document_)
        return nullptr;
    return QBXMLNode::nodeWithNode(xmlDocGetRootElement(document_.get()), document_);
}

std::optional<std::vector<std::unique_ptr<QBXMLNode>>> QBXMLDocument::nodesForXPath(const QString& expression,
                                                                                    _xmlNode* currentNode) const
{
    if (!document_)
        return std::nullopt;
    if (!XPathContext_) {
        XPathContext_ = xmlXPathNewContext(document_.get());
        if (!XPathContext_)
            return std::nullopt;
        XPathContext_->error = [](void*, xmlError*) {}; // a broken expression answers nullopt, quietly
    }
    xmlXPathContext* context = XPathContext_;
    context->node = currentNode;
    const QByteArray text = expression.toUtf8();
    xmlXPathObject* result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(text.constData()), context);
    std::optional<std::vector<std::unique_ptr<QBXMLNode>>> nodes;
    // Numbers, strings and booleans leave nodes unset; a node set without matches gives an empty
    // vector.
    if (result && result->type == XPATH_NODESET) {
        nodes.emplace();
        for (int index = 0; result->nodesetval && index < result->nodesetval->nodeNr; ++index) {
            xmlNode* node = result->nodesetval->nodeTab[index];
            // Namespace entries are really xmlNs structures, which lack the doc field read below.
            if (!node || node->type == XML_NAMESPACE_DECL)
                continue;
            // A result inside a context copy (not in this document) gets its own copy.
            nodes->push_back(node->doc == document_.get() ? QBXMLNode::nodeWithNode(node, document_)
                                                          : QBXMLNode::nodeWithNode(node));
        }
    }
    if (result)
        xmlXPathFreeObject(result);
    // The cached context must not keep a node that the caller may free before the next query.
    context->node = nullptr;
    return nodes;
}
