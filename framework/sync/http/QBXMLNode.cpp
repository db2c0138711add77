/*
 * Turns libxml2 nodes into a tree of Qt values that can be edited, searched by slash-separated
 * paths, printed and archived. Each node owns its children and holds a raw pointer to its parent,
 * which addChild, removeChild and setChildren keep in step. build fills the fields from a libxml2
 * node and remembers that node with a shared owner; node() later makes a private libxml2 copy from
 * it on demand. Archives store name, text, attributes and children, and nodeFromArchivedData
 * restores ownership once decoding is over.
 */
#include "sync/http/QBXMLNode.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBKeyedUnarchiver.h"
#include "sync/http/QBNetworkLogging.h"

#include <libxml/tree.h>

#include <algorithm>
#include <unordered_map>

QB_DEFINE_RUNTIME_CLASS(QBXMLNode, QBRuntimeObject, [](QBClassBuilder<QBXMLNode>& c) {
    c.property(QStringLiteral("name"), &QBXMLNode::name, &QBXMLNode::setName);
    c.property(QStringLiteral("text"), &QBXMLNode::text, &QBXMLNode::setText);
    c.creatable();
})

namespace {

// Null stays a null string, distinct from an empty one; build relies on this to tell "no text yet"
// from "empty text".
QString fromXML(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// Comments and processing instructions count as well, so build adds their content to the parent's
// text.
bool hasOwnContent(const xmlNode* node)
{
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return node->content != nullptr;
    default:
        return false;
    }
}

// Characters XML 1.0 cannot hold at all, even as references.
bool isForbiddenControl(QChar c)
{
    return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// Works character by character, so the ampersands it writes are not escaped again: a quote
// followed by a tab becomes &quot;&#9;.
QString escapedAttribute(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        // Readers turn literal white space in attributes into spaces.
        case '\t': out += QStringLiteral("&#9;"); break;
        case '\n': out += QStringLiteral("&#10;"); break;
        case '\r': out += QStringLiteral("&#13;"); break;
        default:
            if (!isForbiddenControl(c))
                out += c;
        }
    }
    return out;
}

// "]]>" cannot appear inside a section: it is split across two.
QString CDATAContent(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        if (!isForbiddenControl(c))
            clean += c;
    }
    // Splitting comes after the control characters are dropped, because dropping one can join "]]"
    // and ">" into a new terminator. The text a]]>b ends up as two sections, one holding a]] and
    // the other >b.
    return clean.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
}

QString validTag(const QString& component)
{
    QString corrected;
    // The verdict is ignored; only the corrected text is used.
    QB::isValidXMLTag(component, &corrected);
    return corrected;
}

// "a/b/c" gives "a/b" and "c". Without a slash the head is null, which callers take as the node
// itself; "/c" has an empty head, which nodeWithPath also resolves to the node itself.
std::pair<QString, QString> splitAtLast(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QString(), path};
    return {path.left(slash), path.mid(slash + 1)};
}

} // namespace

QBXMLNode::QBXMLNode() = default;

QBXMLNode::QBXMLNode(const QString& name, const Attributes& attributes)
    : name_(name)
    , attributes_(attributes)
{
}

QBXMLNode::~QBXMLNode()
{
    for (auto& child : children_)
        child->parent_ = nullptr;
    freeNode();
}

void QBXMLNode::freeNode()
{
    if (!node_)
        return;
    // An attribute is an xmlAttr, a different structure from xmlNode, and needs its own release
    // function. node_ is the copy made by node(), so the source tree is untouched.
    if (node_->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(reinterpret_cast<xmlAttr*>(node_));
    else
        xmlFreeNode(node_);
    node_ = nullptr;
}

std::unique_ptr<QBXMLNode> QBXMLNode::nodeWithNode(const _xmlNode* node)
{
    if (!node)
        return nullptr;
    // Without an owner the source may go away: work on a copy that the tree keeps.
    xmlNode* copy = node->type == XML_ATTRIBUTE_NODE
                        ? reinterpret_cast<xmlNode*>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttr*>(const_cast<xmlNode*>(node))))
                        : xmlCopyNode(const_cast<xmlNode*>(node), 1);
    if (!copy)
        return nullptr;
    // Every node built from the copy shares this owner, so the copy is freed only when the last of
    // them lets go, even if a child has been moved out of the tree.
    std::shared_ptr<void> owner(copy, [](void* pointer) {
        auto* made = static_cast<xmlNode*>(pointer);
        if (made->type == XML_ATTRIBUTE_NODE)
            xmlFreeProp(reinterpret_cast<xmlAttr*>(made));
        else
            xmlFreeNode(made);
    });
    return build(copy, owner, 0);
}

// Nothing is copied here: the built nodes point into the caller's tree, so owner must keep that
// tree alive.
std::unique_ptr<QBXMLNode> QBXMLNode::nodeWithNode(const _xmlNode* node, std::shared_ptr<void> owner)
{
    if (!node)
        return nullptr;
    return build(node, owner, 0);
}

std::unique_ptr<QBXMLNode> QBXMLNode::build(const _xmlNode* node, const std::shared_ptr<void>& owner, int depth)
{
    auto made = std::make_unique<QBXMLNode>();
    made->name_ = fromXML(node->name);
    if (node->type == XML_ELEMENT_NODE) {
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            // The value is read from the attribute's first child; an attribute without one is left
            // out.
            if (attribute->name && attribute->children && attribute->children->content)
                made->attributes_.insert(fromXML(attribute->name), fromXML(attribute->children->content));
        }
    }
    if (hasOwnContent(node))
        made->text_ = fromXML(node->content);
    made->source_ = node;
    made->sourceOwner_ = owner;
    // xmlAttr and xmlNode begin with the same fields, so an attribute's children can be walked in
    // the same way as an element's.
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_NODE
        || node->type == XML_HTML_DOCUMENT_NODE) {
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                // Bounds the recursion. The root has depth 0, so with a maximum of 3 the root, its
                // children and its grandchildren are kept and anything below is dropped; siblings
                // are still read.
                if (depth + 1 >= QBXMLMaximumDepth) {
                    qCWarning(lcQBNetwork) << "XML tree deeper than" << QBXMLMaximumDepth << "levels: subtree dropped";
                    continue;
                }
                made->addChild(build(child, owner, depth + 1));
            } else if (hasOwnContent(child) || child->type == XML_ENTITY_REF_NODE) {
                // In place: a text of many pieces (split by comments or processing
                // instructions) would otherwise be copied whole at each one.
                const QString piece = hasOwnContent(child) ? fromXML(child->content).trimmed() : QString();
                // Pieces are trimmed one by one and joined without a separator: "one ", an
                // element, then " two" give "onetwo". An entity reference adds nothing, and
                // without any piece the text stays null.
                if (made->text_.isNull())
                    made->text_ = piece;
                else
                    made->text_.append(piece);
            }
        }
    }
    if (!made->text_.isNull())
        made->text_ = made->text_.trimmed();
    return made;
}

// The pointers are borrowed and last only as long as the children themselves.
QList<QBXMLNode*> QBXMLNode::childNodes() const
{
    QList<QBXMLNode*> nodes;
    nodes.reserve(qsizetype(children_.size()));
    for (const auto& child : children_)
        nodes.append(child.get());
    return nodes;
}

QBXMLNode* QBXMLNode::addChild(std::unique_ptr<QBXMLNode> child)
{
    if (!child)
        return nullptr;
    child->parent_ = this;
    children_.push_back(std::move(child));
    // The returned pointer survives later growth of the vector, because only the owning pointers
    // move, not the nodes.
    return children_.back().get();
}

std::unique_ptr<QBXMLNode> QBXMLNode::removeChild(QBXMLNode* child)
{
    auto found = std::find_if(children_.begin(), children_.end(), [child](const auto& entry) { return entry.get() == child; });
    if (found == children_.end())
        return nullptr;
    // Ownership is taken out before the erase, which would otherwise destroy the child. The caller
    // then owns it; a pointer that is not a direct child gives null.
    std::unique_ptr<QBXMLNode> removed = std::move(*found);
    children_.erase(found);
    removed->parent_ = nullptr;
    return removed;
}

// The previous children go back to the caller without a parent. Null entries in the new list are
// skipped by addChild.
QBXMLNode::Children QBXMLNode::setChildren(Children children)
{
    Children old = std::move(children_);
    for (auto& child : old)
        child->parent_ = nullptr;
    children_.clear();
    for (auto& child : children)
        addChild(std::move(child));
    return old;
}

QBXMLNode* QBXMLNode::childNamed(const QString& name) const
{
    for (const auto& child : children_) {
        if (child->name_ == name)
            return child.get();
    }
    return nullptr;
}

QList<QBXMLNode*> QBXMLNode::childrenNamed(const QString& name) const
{
    QList<QBXMLNode*> found;
    for (const auto& child : children_) {
        if (child->name_ == name)
            found.append(child.get());
    }
    return found;
}

// An absent attribute gives a null string, so it can be told from one that is present but empty.
QString QBXMLNode::attributeNamed(const QString& name) const
{
    const auto found = attributes_.constFind(name);
    return found != attributes_.constEnd() ? *found : QString();
}

QBXMLNode* QBXMLNode::childForCreation(const QString& component)
{
    return addChild(std::make_unique<QBXMLNode>(validTag(component)));
}

QBXMLNode* QBXMLNode::nodeWithPath(const QString& path, bool createIfNeeded)
{
    if (path.isNull())
        return nullptr;
    QBXMLNode* current = this;
    for (const QString& component : path.split(u'/')) {
        // Leading, trailing and doubled slashes have no effect: "/a//b/" finds the same node as
        // "a/b", and an empty path is the node itself.
        if (component.isEmpty())
            continue;
        QBXMLNode* next = current->childNamed(component);
        if (!next) {
            if (!createIfNeeded)
                return nullptr;
            // Only the missing part is made: if "a" exists, "a/b/c" adds b to it and then c to b.
            next = current->childForCreation(component);
        }
        current = next;
    }
    return current;
}

QBXMLNode* QBXMLNode::addNodeWithPath(const QString& path)
{
    if (path.isNull())
        return nullptr;
    const auto [head, last] = splitAtLast(path);
    QBXMLNode* container = head.isNull() ? this : nodeWithPath(head, true);
    // The last component is always a new node, while the ones before it are reused: adding
    // "list/item" twice gives one list with two items.
    return container->childForCreation(last);
}

QString QBXMLNode::valueForPath(const QString& path)
{
    if (path.isNull())
        return QString();
    const auto [head, last] = splitAtLast(path);
    QBXMLNode* container = head.isNull() ? this : nodeWithPath(head, false);
    if (!container)
        return QString();
    // "user/@id" reads the attribute id of the child user, and "@id" reads this node's own.
    // Reading creates no nodes, and a missing step gives a null string.
    if (last.startsWith(u'@'))
        return container->attributeNamed(last.mid(1));
    QBXMLNode* node = container->nodeWithPath(last, false);
    return node ? node->text_ : QString();
}

void QBXMLNode::setValue(const QString& value, const QString& path)
{
    if (path.isNull())
        return;
    const auto [head, last] = splitAtLast(path);
    // Missing containers are created first, even when a null value is about to remove an
    // attribute.
    QBXMLNode* container = head.isNull() ? this : nodeWithPath(head, true);
    if (last.startsWith(u'@')) {
        if (value.isNull())
            container->attributes_.remove(last.mid(1));
        else
            container->attributes_.insert(last.mid(1), value);
        return;
    }
    // Cannot be null: the path is not null and creation is allowed. A null value clears the text
    // but keeps the node.
    container->nodeWithPath(last, true)->text_ = value;
}

// Visits descendants parent first, in document order, with paths that leave out this node's own
// name: a holding b, followed by c, gives "a", "a/b", "c".
void QBXMLNode::enumerateAllChildrenUsingBlock(
    const std::function<void(QBXMLNode* node, const QString& path, bool& stop)>& block)
{
    // An explicit stack: hand-built trees are not bounded in depth.
    std::vector<std::pair<QBXMLNode*, QString>> pending;
    // Pushed in reverse, so that the first child is popped first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        pending.emplace_back(it->get(), (*it)->name_);
    bool stop = false;
    while (!pending.empty()) {
        auto [node, path] = std::move(pending.back());
        pending.pop_back();
        block(node, path, stop);
        if (stop)
            return;
        // Children are read after the block returns, so the block may change the children of the
        // node it was given. It must not destroy that node or one still waiting on the stack,
        // which holds raw pointers.
        for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it)
            pending.emplace_back(it->get(), path + u'/' + (*it)->name_);
    }
}

QString QBXMLNode::descriptionWithIndentation(const QString& prefix) const
{
    QString out = prefix + u'<' + name_;
    for (auto it = attributes_.constBegin(); it != attributes_.constEnd(); ++it)
        out += u' ' + it.key() + QStringLiteral("=\"") + escapedAttribute(it.value()) + u'"';
    if (children_.empty() && text_.isEmpty())
        return out + QStringLiteral("/>");
    // Text is written only for a node without children. No line break follows the closing tag; the
    // parent's loop adds it.
    if (!children_.empty()) {
        out += QStringLiteral(">\n");
        const QString childPrefix = prefix + u'\t';
        for (const auto& child : children_)
            out += child->descriptionWithIndentation(childPrefix) + u'\n';
        return out + prefix + QStringLiteral("</") + name_ + u'>';
    }
    return out + QStringLiteral("><![CDATA[") + CDATAContent(text_) + QStringLiteral("]]></") + name_ + u'>';
}

// The copy is made at the first call and then kept. It belongs to this object, so callers must not
// free it. Document and namespace sources, like a node without a source, give null.
_xmlNode* QBXMLNode::node()
{
    if (!node_ && source_) {
        xmlNode* source = const_cast<xmlNode*>(source_);
        if (source->type == XML_ATTRIBUTE_NODE)
            node_ = reinterpret_cast<xmlNode*>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttr*>(source)));
        else if (source->type != XML_DOCUMENT_NODE && source->type != XML_HTML_DOCUMENT_NODE
                 && source->type != XML_NAMESPACE_DECL)
            node_ = xmlCopyNode(source, 1);
    }
    return node_;
}

void QBXMLNode::setNode(const _xmlNode* node)
{
    // Releasing our own copy first would leave nothing to copy from.
    if (node && node == node_)
        return;
    freeNode();
    source_ = node;
    sourceOwner_.reset();
    if (node) {
        // Copied at once, while the caller's node is valid: no owner keeps it alive afterwards, so
        // source_ must not go on pointing to it.
        this->node();
        source_ = nullptr;
    }
}

QString QBXMLNode::nodePath()
{
    xmlNode* own = node();
    if (!own)
        return QString();
    xmlChar* path = xmlGetNodePath(own);
    const QString text = fromXML(path);
    // libxml2 allocated the path, so it is released with xmlFree once its text has been copied.
    xmlFree(path);
    return text;
}

void QBXMLNode::encodeWithCoder(QBKeyedArchiver& coder) const
{
    // An invalid variant stands for a null string, which keeps it apart from an empty one in the
    // archive.
    coder.encodeObject(name_.isNull() ? QVariant() : QVariant(name_), QStringLiteral("name"));
    coder.encodeObject(text_.isNull() ? QVariant() : QVariant(text_), QStringLiteral("text"));
    QVariantMap attributes;
    for (auto it = attributes_.constBegin(); it != attributes_.constEnd(); ++it)
        attributes.insert(it.key(), it.value());
    coder.encodeObject(attributes, QStringLiteral("attributes"));
    QVariantList children;
    for (const auto& child : children_)
        children.append(qbWrap(child.get()));
    coder.encodeObject(children, QStringLiteral("children"));
}

void QBXMLNode::initWithCoder(QBKeyedUnarchiver& coder)
{
    name_ = coder.decodeString(QStringLiteral("name"));
    text_ = coder.decodeString(QStringLiteral("text"));
    const QVariantMap attributes = coder.decodeDictionary(QStringLiteral("attributes"));
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        attributes_.insert(it.key(), it.value().toString());
    // Ownership moves into the tree once the whole archive is decoded.
    decodedChildren_ = coder.decodeArrayOfObjects<QBXMLNode>(QStringLiteral("children"));
}

QByteArray QBXMLNode::archivedData(const QBXMLNode& node, QBError* error)
{
    return QBKeyedArchiver::archivedData(qbWrap(&node), error);
}

std::unique_ptr<QBXMLNode> QBXMLNode::nodeFromArchivedData(const QByteArray& data, QBError* error)
{
    static const bool registered = [] {
        QBKeyedUnarchiver::registerClass(QBXMLNode::staticClass());
        return true;
    }();
    Q_UNUSED(registered);
    // Owns the decoded objects until the tree claims them; whatever it never claims is destroyed
    // on return.
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(data, {&QBXMLNode::staticClass()}, &owned, error);
    auto* rootNode = qbUnwrap<QBXMLNode>(root);
    if (!rootNode) {
        // An error already reported by the unarchiver is kept; this one covers a root that is not
        // an XML node.
        if (error && error->isNull())
            *error = QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCorrupt, QStringLiteral("Not an XML node archive"));
        return nullptr;
    }
    std::unordered_map<QBRuntimeObject*, std::unique_ptr<QBRuntimeObject>> byAddress;
    for (auto& object : owned) {
        QBRuntimeObject* address = object.get();
        byAddress.emplace(address, std::move(object));
    }
    // Hands out each object at most once, so a node gets a single parent and no cycle can form. If
    // the root lists x twice, the first claim moves x into the tree and the second finds nothing.
    auto claim = [&byAddress](QBXMLNode* node) -> std::unique_ptr<QBXMLNode> {
        auto found = byAddress.find(node);
        if (found == byAddress.end())
            return nullptr; // listed twice, or its own ancestor
        std::unique_ptr<QBRuntimeObject> object = std::move(found->second);
        byAddress.erase(found);
        return std::unique_ptr<QBXMLNode>(static_cast<QBXMLNode*>(object.release()));
    };
    std::unique_ptr<QBXMLNode> tree = claim(rootNode);
    // A work list replaces recursion, so the archive's nesting does not consume the call stack.
    // Siblings keep their archived order, because they are attached in that order whichever node
    // is expanded next.
    std::vector<QBXMLNode*> pending{tree.get()};
    while (!pending.empty()) {
        QBXMLNode* node = pending.back();
        pending.pop_back();
        // Emptied as it is read, so no unowned pointers stay behind in the finished tree.
        const QList<QBXMLNode*> decoded = std::exchange(node->decodedChildren_, {});
        for (QBXMLNode* child : decoded) {
            if (std::unique_ptr<QBXMLNode> claimed = child ? claim(child) : nullptr)
                pending.push_back(node->addChild(std::move(claimed)));
        }
    }
    return tree;
}
