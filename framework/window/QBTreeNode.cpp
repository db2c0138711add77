#include "window/QBTreeNode.h"

#include "foundation/QBObjectSlab.h"
#include "foundation/QBPrefetch.h"
#include "platform/QBClass.h"
#include "window/QBTreeNodesDataSource.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

// A row's node stays small: a list holds one per row.
static_assert(sizeof(QBTreeNode) <= 104);

QB_DEFINE_RUNTIME_CLASS(QBTreeNode, QBRuntimeObject, [](QBClassBuilder<QBTreeNode>& c) {
    c.property("leaf", &QBTreeNode::isLeaf, &QBTreeNode::setLeaf);
    c.property("expanded", &QBTreeNode::isExpanded, &QBTreeNode::setExpanded);
    c.property("selected", &QBTreeNode::isSelected, &QBTreeNode::setSelected);
    c.property("representedObject", &QBTreeNode::representedObject);
    c.property("ID", &QBTreeNode::ID);
    c.property("viewIdentifier", &QBTreeNode::viewIdentifier);
    c.property("fullID", &QBTreeNode::fullID);
})

QBTreeNode::QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& ID, QWidget* view)
    : representedObject_(representedObject)
    , ID_(ID)
    , leaf_(leaf)
{
    setView(view);
}

QBTreeNode::QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& ID,
                       const QString& viewIdentifier)
    : representedObject_(representedObject)
    , ID_(ID)
    , leaf_(leaf)
{
    setViewIdentifier(viewIdentifier);
}

QBTreeNode::QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& viewIdentifier)
    : representedObject_(representedObject)
    , leaf_(leaf)
    , IDPending_(true)
{
    setViewIdentifier(viewIdentifier);
}

void* QBTreeNode::operator new(std::size_t bytes)
{
    return QBObjectSlab::usingSlabNew<QBTreeNode>(bytes);
}

void QBTreeNode::operator delete(void* storage, std::size_t bytes)
{
    QBObjectSlab::usingSlabDelete<QBTreeNode>(storage, bytes);
}

QBTreeNode::~QBTreeNode()
{
    for (QBTreeNode* child : nodes()) {
        if (child->parentNode_ == this)
            child->parentNode_ = nullptr;
        child->previousNode_ = nullptr;
        child->nextNode_ = nullptr;
    }
}

void QBTreeNode::setExpanded(bool expanded)
{
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    invalidateDataSourceRows();
}

const QList<QBTreeNode*>& QBTreeNode::noNodes()
{
    static const QList<QBTreeNode*> none;
    return none;
}

const QString& QBTreeNode::noIdentifier()
{
    static const QString none;
    return none;
}

QBTreeNode::Extras& QBTreeNode::extras()
{
    if (!extras_)
        extras_ = std::make_unique<Extras>();
    return *extras_;
}

QList<QBTreeNode*>& QBTreeNode::mutableNodes()
{
    return extras().nodes;
}

void QBTreeNode::setView(QWidget* view)
{
    if (view || extras_)
        extras().view = view;
}

void QBTreeNode::setViewIdentifier(const QString& identifier)
{
    if (viewIdentifier_ ? *viewIdentifier_ == identifier : identifier.isEmpty())
        return;
    if (identifier.isEmpty()) {
        viewIdentifier_ = nullptr;
        return;
    }
    // A list names all its rows' cells alike (a node may be named twice as it is made):
    // the last few identifiers answer most nodes without the lock and the hash. Each is
    // kept for good and never changes, so any thread may read one.
    constexpr size_t recentCount = 4;
    static std::atomic<const QString*> recent[recentCount] = {};
    static std::atomic<size_t> nextRecent = 0;
    // Most callers pass a copy of the kept text itself: its characters are those kept.
    const auto same = [&](const QString& known) {
        return known.size() == identifier.size()
            && (known.constData() == identifier.constData() || known == identifier);
    };
    for (const std::atomic<const QString*>& entry : recent)
        if (const QString* known = entry.load(std::memory_order_acquire); known && same(*known)) {
            viewIdentifier_ = known;
            return;
        }
    // Kept for the program's life: identifiers name cell kinds, a handful in all.
    static std::mutex lock;
    static auto* identifiers = new std::unordered_set<QString>;
    const std::lock_guard<std::mutex> locked(lock);
    viewIdentifier_ = &*identifiers->insert(identifier).first;
    recent[nextRecent.fetch_add(1, std::memory_order_relaxed) % recentCount].store(viewIdentifier_,
                                                                                    std::memory_order_release);
}

void QBTreeNode::invalidateDataSourceRows()
{
    if (parentDataSource_)
        parentDataSource_->invalidateRows();
}

void QBTreeNode::insertNodes(const QList<QBTreeNode*>& nodes, const QList<qint64>& indexes)
{
    const qsizetype count = std::min(nodes.size(), indexes.size());
    QList<QBTreeNode*>& children = mutableNodes();
    for (qsizetype i = 0; i < count; ++i) {
        QBTreeNode* node = nodes[i];
        children.insert(std::clamp<qsizetype>(indexes[i], 0, children.size()), node);
        node->parentNode_ = this;
    }
    invalidateDataSourceRows();
}

void QBTreeNode::removeNodesAtIndexes(const QList<qint64>& indexes)
{
    for (qsizetype i = indexes.size() - 1; extras_ && i >= 0; --i) {
        const qint64 index = indexes[i];
        QList<QBTreeNode*>& children = extras_->nodes;
        if (index < 0 || index >= children.size())
            continue;
        children[index]->parentNode_ = nullptr;
        children.removeAt(index);
    }
    invalidateDataSourceRows();
}

QList<QBTreeNode*> QBTreeNode::allParentNodes() const
{
    QList<QBTreeNode*> parents;
    for (QBTreeNode* parent = parentNode_; parent && !parents.contains(parent); parent = parent->parentNode_)
        parents.append(parent);
    return parents;
}

QList<QBTreeNode*> QBTreeNode::descendantNodes() const
{
    QList<QBTreeNode*> descendants;
    if (leaf_)
        return descendants;
    for (QBTreeNode* child : nodes()) {
        descendants.append(child);
        descendants += child->descendantNodes();
    }
    return descendants;
}

QList<QBTreeNode*> QBTreeNode::visibleDescendantNodes() const
{
    QList<QBTreeNode*> descendants;
    appendVisibleDescendantNodes(descendants);
    return descendants;
}

void QBTreeNode::appendVisibleDescendantNodes(QList<QBTreeNode*>& out) const
{
    if (leaf_ || !expanded_ || !extras_)
        return;
    for (QBTreeNode* child : extras_->nodes) {
        out.append(child);
        child->appendVisibleDescendantNodes(out);
    }
}

QString QBTreeNode::fullID() const
{
    const QString name = parentDataSource_ ? parentDataSource_->name() : QString();
    return QStringLiteral("%1.%2").arg(name, ID());
}

void QBTreeNode::readIDOfObject() const
{
    ID_ = QBTreeNodesDataSource::IDOfObject(representedObject_);
    IDPending_ = false;
}

void QBTreeNode::readIDsOfObjects(std::span<const std::unique_ptr<QBTreeNode>> nodes)
{
    // Three steps per node, each a stride of nodes before the next: its object (the lines of
    // its first 64 bytes, which hold its class and its ID and, objects lying side by side
    // whatever their size, often straddle two), then its ID's text (found in the object,
    // and kept for the read), then the read.
    constexpr size_t stride = 8;
    const QString* fetched[stride] = {};
    QBTreeNodesDataSource::StoredObjectTest isStored;
    const auto waits = [&](size_t i) { return i < nodes.size() && nodes[i]->IDPending_; };
    for (size_t i = 0; i < nodes.size() + 2 * stride; ++i) {
        if (waits(i))
            QB::prefetchObject<64>(nodes[i]->representedObject_);
        // The read frees the slot that the fetch below fills: node i - 2 * stride's.
        if (i >= 2 * stride && waits(i - 2 * stride)) {
            QBTreeNode& node = *nodes[i - 2 * stride];
            if (const QString* ID = fetched[i % stride]) {
                // A pending node's ID is empty: a copy moved in counts one reference, inline,
                // where assigning calls into the library to drop the old text as well.
                node.ID_ = QString(*ID);
                node.IDPending_ = false;
            } else {
                node.readIDOfObject();
            }
        }
        if (i >= stride && waits(i - stride))
            fetched[i % stride] = QBTreeNodesDataSource::fetchIDOfObject(nodes[i - stride]->representedObject_, isStored);
    }
}

std::pair<QString, QString> QBTreeNode::splitFullID(const QString& fullID)
{
    const qsizetype stop = fullID.indexOf(u'.');
    if (stop < 0)
        return {};
    return {fullID.left(stop), fullID.mid(stop + 1)};
}

qsizetype QBTreeNode::indexInParent() const
{
    const QList<QBTreeNode*>* siblings = parentNode_ ? &parentNode_->nodes()
                                        : parentDataSource_ ? &parentDataSource_->nodes()
                                                            : nullptr;
    if (!siblings)
        return -1;
    if (indexHint_ >= 0 && indexHint_ < siblings->size() && siblings->at(indexHint_) == this)
        return indexHint_;
    // Moves shift neighbours by one: look there first.
    for (const qsizetype near : {indexHint_ - 1, indexHint_ + 1})
        if (near >= 0 && near < siblings->size() && siblings->at(near) == this)
            return indexHint_ = qint32(near);
    // The list changed further: one pass gives every sibling its place, so asking each of
    // them in turn (a view walking its rows) stays linear instead of one search apiece.
    indexHint_ = -1;
    for (qsizetype i = 0; i < siblings->size(); ++i)
        siblings->at(i)->indexHint_ = qint32(i);
    return indexHint_;
}
