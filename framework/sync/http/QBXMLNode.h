#pragma once

#include "platform/QBClass.h"
#include "platform/QBError.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBRuntimeObject.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct _xmlNode;

// A plain element tree: name, text, attributes and ordered children, each child owned
// by its parent and pointing back to it (the link is cleared when it leaves). Built by
// hand, from libxml2 (nodeWithNode, XPath results) or by QBXMLParser; edited through
// "/"-separated paths with "@" for attributes; written as indented XML with CDATA text.
//
// A node built from libxml2 refers to its source node and makes its own deep copy
// (node()) only when first asked, as for an XPath context: building a tree costs no copy
// per node. Trees are bounded in depth: deeper subtrees are dropped and logged.
class QBXMLNode : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(QBXMLNode)

public:
    static constexpr int QBXMLMaximumDepth = 256;
    using Attributes = QMap<QString, QString>;
    using Children = std::vector<std::unique_ptr<QBXMLNode>>;

    QBXMLNode();
    explicit QBXMLNode(const QString& name, const Attributes& attributes = {});
    ~QBXMLNode() override;
    QBXMLNode(const QBXMLNode&) = delete;
    QBXMLNode& operator=(const QBXMLNode&) = delete;

    // The tree of a libxml2 node (elements become children; other children add their
    // text to their parent's, each piece trimmed). Null for no node.
    static std::unique_ptr<QBXMLNode> nodeWithNode(const _xmlNode* node);
    // The same, keeping owner alive for the lazy copies (the document the node is in).
    static std::unique_ptr<QBXMLNode> nodeWithNode(const _xmlNode* node, std::shared_ptr<void> owner);

    QBXMLNode* parent() const { return parent_; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    // A null text means none.
    const QString& text() const { return text_; }
    void setText(const QString& text) { text_ = text; }
    Attributes& attributes() { return attributes_; }
    const Attributes& attributes() const { return attributes_; }
    void setAttributes(const Attributes& attributes) { attributes_ = attributes; }

    const Children& children() const { return children_; }
    QList<QBXMLNode*> childNodes() const;
    // Appends and becomes the child's parent; answers the child.
    QBXMLNode* addChild(std::unique_ptr<QBXMLNode> child);
    // Takes the child out (its parent cleared); null when it is not a child.
    std::unique_ptr<QBXMLNode> removeChild(QBXMLNode* child);
    // The list becomes the children; answers the old ones, their parent cleared.
    Children setChildren(Children children);

    // First child whose name equals name exactly, or null.
    QBXMLNode* childNamed(const QString& name) const;
    QList<QBXMLNode*> childrenNamed(const QString& name) const;
    // Null text when absent.
    QString attributeNamed(const QString& name) const;

    // Paths: components separated by "/", an empty one standing for the node itself;
    // lookups compare names as written, creation names nodes with their valid-tag form.
    QBXMLNode* nodeWithPath(const QString& path, bool createIfNeeded);
    QBXMLNode* addNodeWithPath(const QString& path);
    // The text of the node at path, or the attribute for a last component "@name";
    // null when anything is missing.
    QString valueForPath(const QString& path);
    // Sets that text or attribute, creating what is missing; a null value removes an attribute.
    void setValue(const QString& value, const QString& path);

    // Depth first, each node before its children; paths relative to this node.
    void enumerateAllChildrenUsingBlock(const std::function<void(QBXMLNode* node, const QString& path, bool& stop)>& block);

    // Indented XML: no declaration, no line feed after the closing tag. Attribute values
    // and texts are escaped so that any XML reader gives back the same tree.
    QString description() const { return descriptionWithIndentation(QString()); }
    QString descriptionWithIndentation(const QString& prefix) const;

    // The node's own parentless deep copy of the libxml2 node it was built from, made on
    // first use; null for nodes built by hand.
    _xmlNode* node();
    // Keeps a deep copy of node (none for null); the same node again changes nothing.
    void setNode(const _xmlNode* node);
    // libxml2's location path of node(): "/" and the name; null without a node.
    QString nodePath();

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;
    static QByteArray archivedData(const QBXMLNode& node, QBError* error = nullptr);
    // Only nodes are decoded; null with the error for anything else.
    static std::unique_ptr<QBXMLNode> nodeFromArchivedData(const QByteArray& data, QBError* error = nullptr);

private:
    static std::unique_ptr<QBXMLNode> build(const _xmlNode* node, const std::shared_ptr<void>& owner, int depth);
    QBXMLNode* childForCreation(const QString& component);
    void freeNode();

    QBXMLNode* parent_ = nullptr;
    QString name_;
    QString text_;
    Attributes attributes_;
    Children children_;
    const _xmlNode* source_ = nullptr;
    std::shared_ptr<void> sourceOwner_;
    _xmlNode* node_ = nullptr;
    QList<QBXMLNode*> decodedChildren_;
};
