#include "window/QBTreeNodesDataSource.h"

#include "platform/QBClass.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "window/QBColumn.h"
#include "window/QBFiltersBar.h"
#include "window/QBSectionsControllerProtocol.h"

#include <QAbstractButton>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <array>



Q_LOGGING_CATEGORY(lcQBLists, "qb.window.lists")

QB_DEFINE_RUNTIME_CLASS(QBTreeNodesDataSource, QBRuntimeObject, [](QBClassBuilder<QBTreeNodesDataSource>& c) {
    c.property("name", &QBTreeNodesDataSource::name);
    c.property("hidden", &QBTreeNodesDataSource::isHidden, &QBTreeNodesDataSource::setHidden);
    c.property("canEdit", &QBTreeNodesDataSource::canEdit, &QBTreeNodesDataSource::setCanEdit);
    c.property("canAdd", &QBTreeNodesDataSource::canAdd).dependsOn({"canEdit"});
    c.property("canAddGroup", &QBTreeNodesDataSource::canAddGroup).dependsOn({"canEdit", "canAdd"});
    c.property("canRemove", &QBTreeNodesDataSource::canRemove).dependsOn({"canEdit", "selectedNodes"});
    c.property("selectedNodes", &QBTreeNodesDataSource::selectedNodes);
    c.property("selectedObjects", &QBTreeNodesDataSource::selectedObjects).dependsOn({"selectedNodes"});
    c.property("searchString", &QBTreeNodesDataSource::searchString, &QBTreeNodesDataSource::setSearchString);
})

namespace {

// Ascending indexes split into runs of consecutive values.
QList<QList<qint64>> consecutiveRuns(const QList<qint64>& indexes)
{
    QList<QList<qint64>> runs;
    for (const qint64 index : indexes) {
        if (runs.isEmpty() || runs.last().last() + 1 != index)
            runs.append(QList<qint64>());
        runs.last().append(index);
    }
    return runs;
}

QList<qint64> indexRange(qint64 count)
{
    QList<qint64> indexes;
    indexes.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        indexes.append(i);
    return indexes;
}

} // namespace

struct QBTreeNodesDataSource::Owner {
    QBRuntimeObject* object = nullptr;
    QString keyPath;
    QList<QBRuntimeObject*> members;
};

// A re-sorted list arrives as one move per passed row, each to the next
// place in the new order: done on the list itself that is quadratic. Past a
// short distance the list is split into its placed front and the rest (a
// Fenwick tree over the rest's slots finds the n-th remaining node), and
// rebuilt once when the moves of the run end.
struct QBTreeNodesDataSource::Reordering {
    QList<QBTreeNode*> placed;
    QList<QBTreeNode*> rest;
    std::vector<qint32> tree; // Fenwick tree: 1 per slot of rest still there
    qsizetype remaining = 0;

    Reordering(const QList<QBTreeNode*>& list, qsizetype front)
        : placed(list.mid(0, front))
        , rest(list.mid(front))
        , tree(size_t(rest.size()) + 1, 0)
        , remaining(rest.size())
    {
        for (qsizetype i = 1; i <= rest.size(); ++i) {
            tree[size_t(i)] += 1;
            const qsizetype parent = i + (i & -i);
            if (parent <= rest.size())
                tree[size_t(parent)] += tree[size_t(i)];
        }
    }
    // The slot of the n-th remaining node (0-based).
    qsizetype slotOf(qsizetype n) const
    {
        qsizetype position = 0;
        qsizetype step = 1;
        while (step * 2 <= rest.size())
            step *= 2;
        for (; step > 0; step /= 2)
            if (position + step <= rest.size() && tree[size_t(position + step)] <= n) {
                position += step;
                n -= tree[size_t(position)];
            }
        return position; // 0-based slot
    }
    QBTreeNode* take(qsizetype n)
    {
        const qsizetype slot = slotOf(n);
        for (qsizetype i = slot + 1; i <= rest.size(); i += i & -i)
            tree[size_t(i)] -= 1;
        --remaining;
        return std::exchange(rest[slot], nullptr);
    }
    // Applies the move when it follows the pattern; false leaves the caller to do it.
    bool move(qsizetype from, qsizetype to)
    {
        if (to < placed.size())
            return false;
        const qsizetype offset = from - to; // the position among the rest once the front is placed
        if (offset < 0 || offset >= remaining - (to - placed.size()))
            return false;
        while (placed.size() < to)
            placed.append(take(0));
        placed.append(take(offset));
        return true;
    }
    bool insert(qsizetype at, QBTreeNode* node)
    {
        if (at < placed.size() || at - placed.size() > remaining)
            return false;
        while (placed.size() < at)
            placed.append(take(0));
        placed.append(node);
        return true;
    }
    // The removed node, or nullptr when the removal does not follow the pattern.
    QBTreeNode* remove(qsizetype at)
    {
        if (at < placed.size() || at - placed.size() >= remaining)
            return nullptr;
        while (placed.size() < at)
            placed.append(take(0));
        return take(0);
    }
    qsizetype size() const { return placed.size() + remaining; }
    QList<QBTreeNode*> result() const
    {
        QList<QBTreeNode*> list = placed;
        list.reserve(placed.size() + remaining);
        for (QBTreeNode* node : rest)
            if (node)
                list.append(node);
        return list;
    }
};

QBTreeNodesDataSource::QBTreeNodesDataSource(const QString& name)
    : name_(name)
{
}

QBTreeNodesDataSource::~QBTreeNodesDataSource()
{
    *alive_ = false;
    // The bar keeps a plain pointer to the list it filters.
    if (filtersBar_ && filtersBar_->dataSource() == this)
        filtersBar_->setDataSource(nullptr);
    observerObservations_.clear();
    if (observer_ && observer_->delegate() == this)
        observer_->setDelegate(nullptr);
    for (QBTreeNode* node : std::as_const(nodes_)) {
        node->previousNode_ = nullptr;
        node->nextNode_ = nullptr;
    }
    // Nodes point at each other: unlink them all before any goes.
    for (const std::unique_ptr<QBTreeNode>& node : ownedNodes_) {
        node->parentDataSource_ = nullptr;
        node->forgetNodes();
    }
}

// Nodes ----------------------------------------------------------------------

QString QBTreeNodesDataSource::IDOfObject(const QBRuntimeObject* object)
{
    if (!object)
        return {};
    // The runtime class answers what a dynamic cast would, without the cast's cost per row.
    if (object->objectClass().isSubclassOf(QBDatabaseObject::staticClass()))
        return static_cast<const QBDatabaseObject*>(object)->ID();
    return object->valueForKey(QStringLiteral("ID")).toString();
}

bool QBTreeNodesDataSource::StoredObjectTest::operator()(const QBRuntimeObject& object)
{
    const std::type_info* type = &typeid(object);
    if (type != type_) {
        type_ = type;
        stored_ = object.objectClass().isSubclassOf(QBDatabaseObject::staticClass());
    }
    Q_ASSERT(stored_ == object.objectClass().isSubclassOf(QBDatabaseObject::staticClass()));
    return stored_;
}

const QString* QBTreeNodesDataSource::fetchIDOfObject(const QBRuntimeObject* object, StoredObjectTest& isStored)
{
    if (!object || !isStored(*object))
        return nullptr;
    const QString& ID = static_cast<const QBDatabaseObject*>(object)->ID();
    // The text's header is written (a copy counts a reference), its characters read.
    __builtin_prefetch(const_cast<QString::DataPointer&>(ID.data_ptr()).d_ptr(), 1);
    __builtin_prefetch(ID.constData());
    return &ID;
}

std::unique_ptr<QBTreeNode> QBTreeNodesDataSource::createNodeWithRepresentedObject(QBRuntimeObject* object)
{
    return createNodeWithViewIdentifier(object, name_);
}

std::unique_ptr<QBTreeNode> QBTreeNodesDataSource::createNodeWithViewIdentifier(QBRuntimeObject* object,
                                                                                const QString& viewIdentifier)
{
    // A flat list's objects are all leaves: no lookup in the observer's tree per row.
    const bool flat = observer_ && observer_->childrenKeyPath().isEmpty() && observer_->leafKeyPath().isEmpty();
    const bool leaf = !observer_ || flat || observer_->isLeaf(object);
    // The ID is read when the node is registered, with the other nodes of its burst.
    return std::make_unique<QBTreeNode>(leaf, object, viewIdentifier);
}

QBTreeNode* QBTreeNodesDataSource::adoptNode(std::unique_ptr<QBTreeNode> node)
{
    if (!node)
        return nullptr;
    QBTreeNode* adopted = node.get();
    if (adopted->ownerSlot_ >= 0)
        return adopted;
    registry(); // the nodes waiting for it are the last owned ones
    adopted->ownerSlot_ = qint32(ownedNodes_.size());
    ownedNodes_.push_back(std::move(node));
    return adopted;
}

QBTreeNode* QBTreeNodesDataSource::adoptTopLevelNode(std::unique_ptr<QBTreeNode> node)
{
    QBTreeNode* adopted = adoptNode(std::move(node));
    registerNodes({adopted});
    insertNodes({adopted}, {qint64(nodes_.size())});
    return adopted;
}

const QBTreeNodeRegistry& QBTreeNodesDataSource::registry() const
{
    if (unregisteredNodes_ > 0) {
        const std::span<const std::unique_ptr<QBTreeNode>> waiting = std::span(ownedNodes_).last(unregisteredNodes_);
        QBTreeNode::readIDsOfObjects(waiting);
        map_.insert(waiting);
        unregisteredNodes_ = 0;
        unreadIDs_ = 0;
    }
    return map_;
}

void QBTreeNodesDataSource::registerNodes(const QList<QBTreeNode*>& nodes)
{
    QBTreeNodeRegistry& nodesByID = registry();
    if (nodes.size() == 1)
        nodesByID.insert(nodes.first());
    else
        nodesByID.insert(std::span<QBTreeNode* const>(nodes.constData(), size_t(nodes.size())));
    for (QBTreeNode* node : nodes)
        node->parentDataSource_ = this;
}

void QBTreeNodesDataSource::unregisterNodes(const QList<QBTreeNode*>& nodes)
{
    QBTreeNodeRegistry& nodesByID = registry();
    for (QBTreeNode* node : nodes) {
        node->parentDataSource_ = nullptr;
        // A node that a later one replaced under its ID leaves that one registered.
        nodesByID.remove(node);
    }
}

namespace {

bool showsNoDescendants(const QBTreeNode* node)
{
    return node->isLeaf() || !node->isExpanded() || node->numberOfNodes() == 0;
}

} // namespace

bool QBTreeNodesDataSource::releaseRowsSharedWithNodes()
{
    // Rows that are the top-level list itself share its data: let go of it, so that the
    // list changes in place instead of being copied, and share it again after.
    if (!rows_ || !rowsAreTopLevel_ || !rows_->isSharedWith(nodes_))
        return false;
    *rows_ = QList<QBTreeNode*>();
    return true;
}

void QBTreeNodesDataSource::insertNodes(const QList<QBTreeNode*>& nodes, const QList<qint64>& indexes)
{
    const qsizetype count = std::min(nodes.size(), indexes.size());
    for (qsizetype i = 0; i < count; ++i)
        insertTopLevelNode(indexes[i], nodes[i]);
}

void QBTreeNodesDataSource::insertTopLevelNode(qint64 index, QBTreeNode* node)
{
    const qsizetype at = std::clamp<qsizetype>(index, 0, nodes_.size());
    const bool shared = showsNoDescendants(node) && releaseRowsSharedWithNodes();
    nodes_.insert(at, node);
    if (shared) {
        *rows_ = nodes_;
        rowsAreTopLevel_ = true;
        linkInsertedRow(at);
    } else if (!insertTopLevelRow(at, node)) {
        invalidateRows();
    }
}

// While the rows are exactly the top-level nodes, a top-level node without visible
// descendants is also a row at its own index: patching the rows there costs one move of
// the list, where recomputing them walks every node.
bool QBTreeNodesDataSource::insertTopLevelRow(qsizetype at, QBTreeNode* node)
{
    if (!rows_ || !rowsAreTopLevel_ || at > rows_->size() || rows_->size() + 1 != nodes_.size()
        || !showsNoDescendants(node))
        return false;
    rows_->insert(at, node);
    linkInsertedRow(at);
    return true;
}

void QBTreeNodesDataSource::linkInsertedRow(qsizetype at)
{
    ++rowsGeneration_;
    if (!updatesSiblings())
        return;
    QBTreeNode* node = rows_->at(at);
    QBTreeNode* previous = at > 0 ? rows_->at(at - 1) : nullptr;
    QBTreeNode* next = at + 1 < rows_->size() ? rows_->at(at + 1) : nullptr;
    node->previousNode_ = previous;
    node->nextNode_ = next;
    if (previous)
        previous->nextNode_ = node;
    if (next)
        next->previousNode_ = node;
}

bool QBTreeNodesDataSource::removeTopLevelRow(qsizetype at, QBTreeNode* node)
{
    if (!rows_ || !rowsAreTopLevel_ || at >= rows_->size() || rows_->at(at) != node || !showsNoDescendants(node))
        return false;
    rows_->removeAt(at);
    ++rowsGeneration_;
    unlinkRemovedRow(node, at > 0 ? rows_->at(at - 1) : nullptr, at < rows_->size() ? rows_->at(at) : nullptr);
    return true;
}

void QBTreeNodesDataSource::unlinkRemovedRow(QBTreeNode* node, QBTreeNode* previous, QBTreeNode* next)
{
    if (!updatesSiblings())
        return;
    if (previous)
        previous->nextNode_ = next;
    if (next)
        next->previousNode_ = previous;
    node->previousNode_ = nullptr;
    node->nextNode_ = nullptr;
}

void QBTreeNodesDataSource::forgetTopLevelNodes()
{
    nodes_.clear();
    if (!selectedNodes_.isEmpty())
        setSelectedNodes({});
    rows_ = QList<QBTreeNode*>();
    ++rowsGeneration_;
}

void QBTreeNodesDataSource::setTopLevelNodes(const QList<QBTreeNode*>& nodes)
{
    nodes_ = nodes;
    invalidateRows();
    if (std::all_of(nodes_.cbegin(), nodes_.cend(), showsNoDescendants))
        computeRows();
}

void QBTreeNodesDataSource::removeNodesAtIndexes(const QList<qint64>& indexes)
{
    for (qsizetype i = indexes.size() - 1; i >= 0; --i)
        if (indexes[i] >= 0 && indexes[i] < nodes_.size()) {
            const bool shared = releaseRowsSharedWithNodes();
            QBTreeNode* removed = nodes_.takeAt(indexes[i]);
            if (shared) {
                // The rows were these nodes: they are again, and the removed one leaves its neighbours.
                *rows_ = nodes_;
                rowsAreTopLevel_ = true;
                ++rowsGeneration_;
                unlinkRemovedRow(removed, removed->previousNode_, removed->nextNode_);
                continue;
            }
            if (!removeTopLevelRow(indexes[i], removed))
                invalidateRows();
        }
}

void QBTreeNodesDataSource::destroyNode(QBTreeNode* node)
{
    const qsizetype slot = node->ownerSlot_;
    if (slot < 0 || slot >= qsizetype(ownedNodes_.size()) || ownedNodes_[size_t(slot)].get() != node)
        return;
    // A node no data source holds was unregistered already.
    if (node->parentDataSource_)
        registry().remove(node);
    else
        registry(); // the nodes waiting for it are the last owned ones
    std::unique_ptr<QBTreeNode> last = std::move(ownedNodes_.back());
    ownedNodes_.pop_back();
    if (last.get() != node) {
        last->ownerSlot_ = qint32(slot);
        ownedNodes_[size_t(slot)] = std::move(last);
    }
}

void QBTreeNodesDataSource::destroyRemovedNodes()
{
    if (removedNodes_.isEmpty())
        return;
    const QList<QBTreeNode*> removed = std::exchange(removedNodes_, {});
    if (!selectedNodes_.isEmpty()) {
        const QSet<QBTreeNode*> gone(removed.begin(), removed.end());
        QList<QBTreeNode*> kept;
        for (QBTreeNode* node : std::as_const(selectedNodes_))
            if (!gone.contains(node))
                kept.append(node);
        if (kept.size() != selectedNodes_.size())
            setSelectedNodes(kept);
    }
    // A removed node's children may go in the same batch: unlink first.
    for (QBTreeNode* node : removed) {
        for (QBTreeNode* child : node->nodes())
            if (child->parentNode_ == node)
                child->parentNode_ = nullptr;
        node->forgetNodes();
    }
    for (QBTreeNode* node : removed)
        destroyNode(node);
}

void QBTreeNodesDataSource::destroyAllNodes()
{
    removedNodes_.clear();
    if (!selectedNodes_.isEmpty())
        setSelectedNodes({});
    // A rebuild brings a node per shown object of the observer's tree: keep room for
    // them, so that the map, the list and the owners' vector do not grow step by step.
    qsizetype expected = 0;
    if (observer_)
        for (const QBObserverObject* object : observer_->objectsMap().objects())
            expected += object->isHidden() ? 0 : 1;
    unregisteredNodes_ = 0;
    unreadIDs_ = 0;
    map_.clear();
    map_.reserve(expected);
    nodes_.clear();
    nodes_.reserve(expected);
    std::vector<std::unique_ptr<QBTreeNode>> owned = std::move(ownedNodes_);
    ownedNodes_.clear();
    ownedNodes_.reserve(size_t(expected));
    for (const std::unique_ptr<QBTreeNode>& node : owned) {
        node->forgetNodes(); // every node goes: no child to unlink
        node->parentDataSource_ = nullptr;
    }
}

// Rows -----------------------------------------------------------------------

const QList<QBTreeNode*>& QBTreeNodesDataSource::rows()
{
    if (!rows_)
        computeRows();
    static const QList<QBTreeNode*> none;
    return rows_ ? *rows_ : none;
}

void QBTreeNodesDataSource::computeRows()
{
    if (rows_)
        return;
    // A flat list's rows are its top-level list, shared rather than copied.
    if (std::all_of(nodes_.cbegin(), nodes_.cend(), showsNoDescendants)) {
        setRows(nodes_);
        rowsAreTopLevel_ = true;
        return;
    }
    QList<QBTreeNode*> rows;
    rows.reserve(qsizetype(ownedNodes_.size()));
    for (QBTreeNode* node : std::as_const(nodes_)) {
        rows.append(node);
        node->appendVisibleDescendantNodes(rows);
    }
    const bool topLevel = rows.size() == nodes_.size();
    setRows(rows);
    rowsAreTopLevel_ = topLevel;
}

bool QBTreeNodesDataSource::invalidateRows()
{
    if (!rows_)
        return false;
    setRows(std::nullopt);
    return true;
}

void QBTreeNodesDataSource::setRows(const std::optional<QList<QBTreeNode*>>& rows)
{
    if (rows_.has_value() == rows.has_value() && (!rows_ || rows_->isSharedWith(*rows)))
        return;
    const bool siblings = updatesSiblings();
    // Clearing every current row and relinking the new ones leaves the rows
    // that left the list without links, at no cost of a lookup.
    if (siblings && rows_)
        for (QBTreeNode* node : std::as_const(*rows_)) {
            node->previousNode_ = nullptr;
            node->nextNode_ = nullptr;
        }
    rows_ = rows;
    rowsAreTopLevel_ = false;
    ++rowsGeneration_;
    if (siblings && rows_) {
        QBTreeNode* previous = nullptr;
        for (QBTreeNode* node : std::as_const(*rows_)) {
            if (previous)
                previous->nextNode_ = node;
            node->previousNode_ = previous;
            node->nextNode_ = nullptr;
            previous = node;
        }
    }
}

// Configuration ----------------------------------------------------------------

void QBTreeNodesDataSource::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    if (!controller_) {
        hidden_ = hidden;
    } else if (!shouldUpdateTreeView() || !hidden) {
        // Suspended, the toolkit still learns that the rows changed; shown
        // again, the rows come back with a reload.
        controller_->willReloadData();
        hidden_ = hidden;
        controller_->didReloadData(false);
        if (!hidden && shouldUpdateTreeView())
            controller_->restoreExpandedItems();
    } else if (nodes_.isEmpty()) {
        hidden_ = hidden;
    } else {
        void* parent = controller_->parentForDataSource(this);
        const QList<qint64> indexes = controller_->convertIndexes(indexRange(nodes_.size()), this);
        controller_->willRemoveItems(parent, indexes.first(), indexes.last());
        hidden_ = hidden;
        controller_->didRemoveItems(parent, indexes.first(), indexes.last());
    }
    didChangeValueForKey(u"hidden");
}

void QBTreeNodesDataSource::setCanEdit(bool value)
{
    setAndNotify(canEdit_, value, u"canEdit");
}

void QBTreeNodesDataSource::setGroupsClass(const QBClass* cls)
{
    if (groupsClass_ == cls)
        return;
    groupsClass_ = cls;
    didChangeValueForKey(u"canAddGroup");
}

void QBTreeNodesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    if (databaseManager_ == manager)
        return;
    databaseManager_ = manager;
    if (filtersBar_)
        filtersBar_->setDatabaseManager(manager);
}

// Observer ---------------------------------------------------------------------

void QBTreeNodesDataSource::setObserver(std::unique_ptr<QBObserver> observer)
{
    if (observer_ == observer)
        return;
    observerObservations_.clear();
    if (observer_ && observer_->delegate() == this)
        observer_->setDelegate(nullptr);
    observer_ = std::move(observer);
    if (!observer_)
        return;
    for (const QString& keyPath : {QStringLiteral("observedObjects"), QStringLiteral("sortDescriptors")})
        observerObservations_.push_back(observer_->observe(
            keyPath, [this](QBRuntimeObject*, const QString& path, const QBKeyValueChange&) {
                observerPropertyChanged(path);
            }));
    observer_->setDelegate(this);
}

void QBTreeNodesDataSource::observerPropertyChanged(const QString& keyPath)
{
    if (keyPath == u"observedObjects") {
        didChangeValueForKey(u"canAdd");
        observedObjectsDidChange();
    } else {
        sortDescriptorsDidChange();
    }
}

void QBTreeNodesDataSource::observedObjectsDidChange()
{
    if (controller_ && shouldUpdateTreeView())
        controller_->scrollRowToVisible(0);
}

QBTreeNode* QBTreeNodesDataSource::nodeOfAssociatedObject(const QVariant& associatedObject)
{
    // Read without touching the node: an object the observer keeps hidden
    // may still carry a node of an earlier rebuild.
    return associatedObject.metaType() == QMetaType::fromType<QBTreeNode*>() ? associatedObject.value<QBTreeNode*>()
                                                                               : nullptr;
}

void* QBTreeNodesDataSource::outlineParent(QBTreeNode* parentNode)
{
    return parentNode ? static_cast<void*>(parentNode) : controller_->parentForDataSource(this);
}

QList<qint64> QBTreeNodesDataSource::outlineIndexes(QBTreeNode* parentNode, const QList<qint64>& indexes)
{
    return parentNode ? indexes : controller_->convertIndexes(indexes, this);
}

void QBTreeNodesDataSource::noteUnannouncedChange()
{
    if (burst_ == Burst::Incremental || burst_ == Burst::Quiet || resetOpen_ || !controller_)
        return;
    controller_->willReloadData();
    resetOpen_ = true;
}

void QBTreeNodesDataSource::observerWillBeginUpdates(QBObserver* observer)
{
    if (!isOwnObserver(observer))
        return;
    flushPendingMoves(); // left, as the splices, by a batch another pass cut short
    applyTopLevelSplices();
    destroyRemovedNodes();
    resetOpen_ = false;
    constexpr int rowMovesPerBurst = 32;
    rowMovesLeft_ = rowMovesPerBurst;
    if (!observer->batchIsIncremental()) {
        burst_ = Burst::Reset;
        noteUnannouncedChange();
        invalidateRows();
        destroyAllNodes();
        if (QBObjectSlab::usesSlabs && !nodeSlots_)
            nodeSlots_.emplace(QBObjectSlab::of<QBTreeNode>());
    } else if (!announcesIncrementalBursts()) {
        burst_ = Burst::Quiet;
    } else if (shouldUpdateTreeView()) {
        burst_ = Burst::Incremental;
        if (controller_)
            controller_->beginUpdates();
    } else {
        burst_ = Burst::None;
    }
}

bool QBTreeNodesDataSource::isInOutline(const QBTreeNode* node) const
{
    for (; node; node = node->parentNode())
        if (node->parentDataSource() != this)
            return false;
    return true;
}

void QBTreeNodesDataSource::insertNodesAnnounced(QBTreeNode* parentNode, const QList<QBTreeNode*>& nodes,
                                                 const QList<qint64>& indexes)
{
    const auto insert = [&](const QList<QBTreeNode*>& some, const QList<qint64>& at) {
        if (parentNode)
            parentNode->insertNodes(some, at);
        else
            insertNodes(some, at);
    };
    if (!announcesChanges() || !isInOutline(parentNode)) {
        if (isInOutline(parentNode))
            noteUnannouncedChange();
        insert(nodes, indexes);
        return;
    }
    void* parent = outlineParent(parentNode);
    qsizetype offset = 0;
    for (const QList<qint64>& run : consecutiveRuns(indexes)) {
        const QList<qint64> converted = outlineIndexes(parentNode, run);
        controller_->willInsertItems(parent, converted.first(), converted.last());
        insert(nodes.mid(offset, run.size()), run);
        controller_->didInsertItems(parent, converted.first(), converted.last());
        offset += run.size();
    }
}

void QBTreeNodesDataSource::removeNodesAnnounced(QBTreeNode* parentNode, const QList<qint64>& indexes)
{
    const auto remove = [&](const QList<qint64>& at) {
        if (parentNode)
            parentNode->removeNodesAtIndexes(at);
        else
            removeNodesAtIndexes(at);
    };
    // The descendants of a removed node left the outline with it.
    if (!announcesChanges() || !isInOutline(parentNode)) {
        if (isInOutline(parentNode))
            noteUnannouncedChange();
        remove(indexes);
        return;
    }
    void* parent = outlineParent(parentNode);
    const QList<QList<qint64>> runs = consecutiveRuns(indexes);
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        const QList<qint64> converted = outlineIndexes(parentNode, *run);
        controller_->willRemoveItems(parent, converted.first(), converted.last());
        remove(*run);
        controller_->didRemoveItems(parent, converted.first(), converted.last());
    }
}

QVariant QBTreeNodesDataSource::observerDidAddChild(QBObserver* observer, QBRuntimeObject*,
                                                    const QVariant& parentAssociatedObject, QBRuntimeObject* child,
                                                    qint64 index)
{
    if (!isOwnObserver(observer))
        return {};
    flushPendingMoves();
    QBTreeNode* parentNode = nodeOfAssociatedObject(parentAssociatedObject);
    if (burst_ == Burst::Reset && !parentNode)
        return QVariant::fromValue(addRebuiltTopLevelNode(child, index));
    if (burst_ == Burst::Quiet && !parentNode)
        return QVariant::fromValue(addQuietTopLevelNode(child, index));
    QBTreeNode* node = adoptNode(createNodeWithRepresentedObject(child));
    registerNodes({node});

    if (pendingRun_.active && pendingRun_.parent == parentNode
        && index == pendingRun_.first + pendingRun_.nodes.size()) {
        pendingRun_.nodes.append(node);
    } else {
        flushDeferredChanges(); // may turn the burst into a mass change
        if (burst_ == Burst::Mass) {
            QList<QBTreeNode*>& list = parentNode ? parentNode->mutableNodes() : nodes_;
            const qsizetype at = std::clamp<qsizetype>(index, 0, listSize(list));
            if (!reorderingOf(list, at).insert(at, node)) {
                finishReordering(list);
                list.insert(at, node);
            }
            node->parentNode_ = parentNode;
            invalidateRows();
        } else if (announcesChanges() && isInOutline(parentNode)) {
            pendingRun_ = {parentNode, index, {node}, true};
        } else {
            finishReorderings();
            insertNodesAnnounced(parentNode, {node}, {index});
        }
    }
    return QVariant::fromValue(node);
}


QBTreeNode* QBTreeNodesDataSource::adoptNodeRegisteredLater(std::unique_ptr<QBTreeNode> made)
{
    QBTreeNode* node = made.get();
    if (node->ownerSlot_ < 0) {
        node->ownerSlot_ = qint32(ownedNodes_.size());
        ownedNodes_.push_back(std::move(made));
        ++unregisteredNodes_;
        ++unreadIDs_;
        node->parentDataSource_ = this;
    } else { // adopted already: only a node owned last waits for the registry
        adoptNode(std::move(made));
        registerNodes({node});
    }
    return node;
}

QBTreeNode* QBTreeNodesDataSource::adoptTopLevelNodeAt(QBRuntimeObject* object, qint64 index)
{
    QBTreeNode* node = adoptNodeRegisteredLater(createNodeWithRepresentedObject(object));
    // Written while the new node is at hand: a list made in order then needs no pass that
    // renumbers every row when the view first asks a row's place.
    node->indexHint_ = qint32(index);
    return node;
}

QBTreeNode* QBTreeNodesDataSource::addQuietTopLevelNode(QBRuntimeObject* object, qint64 index)
{
    QBTreeNode* node = adoptTopLevelNodeAt(object, index);
    if (!takeTopLevelAddition(index, node)) {
        flushDeferredChanges();
        finishReorderings();
        insertNodesAnnounced(nullptr, {node}, {index});
    }
    return node;
}

QBTreeNode* QBTreeNodesDataSource::addRebuiltTopLevelNode(QBRuntimeObject* object, qint64 index)
{
    // A rebuild hears its rows one by one: they join the registry together, and each its
    // list without the lists of one that the general path makes.
    QBTreeNode* node = adoptTopLevelNodeAt(object, index);
    // Asked once per row: after the first row nothing waits and the reload is open.
    if (hasDeferredChanges()) {
        flushDeferredChanges();
        finishReorderings();
    }
    noteUnannouncedChange();
    insertTopLevelNode(index, node);
    return node;
}

void QBTreeNodesDataSource::moveWithinList(QList<QBTreeNode*>& list, qint64 from, qint64 to)
{
    constexpr qint64 shortDistance = 64;
    auto found = reorderings_.find(&list);
    if (found == reorderings_.end() && std::abs(from - to) <= shortDistance) {
        list.move(from, to);
        return;
    }
    if (found == reorderings_.end())
        found = reorderings_.emplace(&list, std::make_unique<Reordering>(list, std::min(from, to))).first;
    if (found->second->move(from, to))
        return;
    list = found->second->result();
    reorderings_.erase(found);
    list.move(from, to);
}

void QBTreeNodesDataSource::finishPendingChanges()
{
    flushDeferredChanges();
    finishReorderings();
}

void QBTreeNodesDataSource::finishReorderings()
{
    // Asked once a row in a burst, nearly always with nothing to finish: clearing the
    // table would still wipe its buckets each time.
    if (reorderings_.empty())
        return;
    for (auto& [list, reordering] : reorderings_)
        *list = reordering->result();
    reorderings_.clear();
}

qsizetype QBTreeNodesDataSource::listSize(const QList<QBTreeNode*>& list) const
{
    const auto found = reorderings_.find(const_cast<QList<QBTreeNode*>*>(&list));
    return found == reorderings_.end() ? list.size() : found->second->size();
}

QBTreeNodesDataSource::Reordering& QBTreeNodesDataSource::reorderingOf(QList<QBTreeNode*>& list, qsizetype front)
{
    auto found = reorderings_.find(&list);
    if (found == reorderings_.end())
        found = reorderings_.emplace(&list, std::make_unique<Reordering>(list, front)).first;
    return *found->second;
}

void QBTreeNodesDataSource::finishReordering(QList<QBTreeNode*>& list)
{
    const auto found = reorderings_.find(&list);
    if (found == reorderings_.end())
        return;
    list = found->second->result();
    reorderings_.erase(found);
}

void QBTreeNodesDataSource::noteAnnouncedRun()
{
    // Past this many runs in one burst the toolkit hears one reload instead,
    // and the lists take the rest of the burst in n log n.
    constexpr int massChangeRuns = 256;
    if (++announcedRuns_ <= massChangeRuns || burst_ != Burst::Incremental || !controller_)
        return;
    controller_->endUpdates();
    controller_->willReloadData();
    resetOpen_ = true;
    burst_ = Burst::Mass;
}

void QBTreeNodesDataSource::flushPendingRemovals()
{
    if (!pendingRemoval_.active)
        return;
    PendingRemoval run = std::exchange(pendingRemoval_, {});
    QList<qint64> indexes;
    indexes.reserve(run.nodes.size());
    for (qsizetype i = 0; i < run.nodes.size(); ++i)
        indexes.append(run.first + i);
    removeNodesAnnounced(run.parent, indexes);
    unregisterNodes(run.nodes);
    removedNodes_ += run.nodes;
    noteAnnouncedRun();
}

bool QBTreeNodesDataSource::hasDeferredChanges() const
{
    return pendingMoves_.active || pendingRun_.active || pendingRemoval_.active || !topLevelSplices_.removed.empty()
           || !topLevelSplices_.added.empty() || !reorderings_.empty();
}

void QBTreeNodesDataSource::flushDeferredChanges()
{
    flushPendingMoves();
    applyTopLevelSplices();
    if (burst_ != Burst::Mass)
        finishReorderings();
    flushPendingInsertions();
    flushPendingRemovals();
}

std::optional<std::vector<qsizetype>> QBTreeNodesDataSource::placesOfRemovals(const std::vector<qsizetype>& heard)
{
    std::vector<qsizetype> places;
    places.reserve(heard.size());
    const bool fromTheFront = heard.size() > 1 && heard[1] >= heard[0];
    for (size_t k = 0; k < heard.size(); ++k) {
        if (heard[k] < 0 || (k > 0 && (fromTheFront ? heard[k] < heard[k - 1] : heard[k] >= heard[k - 1])))
            return std::nullopt;
        // From the front, each removal before it moved it one place up.
        places.push_back(fromTheFront ? heard[k] + qsizetype(k) : heard[k]);
    }
    if (!fromTheFront)
        std::reverse(places.begin(), places.end());
    return places;
}

bool QBTreeNodesDataSource::takeTopLevelRemoval(qint64 index)
{
    if (burst_ != Burst::Quiet || pendingRun_.active || pendingRemoval_.active) {
        applyTopLevelSplices();
        return false;
    }
    TopLevelSplices& splices = topLevelSplices_;
    if (!splices.added.empty())
        applyTopLevelSplices(); // a removal after additions starts a new batch
    finishReorderings();
    if (splices.removed.empty())
        splices.size = nodes_.size();
    if (index < 0 || index >= splices.size) {
        applyTopLevelSplices();
        return false;
    }
    // From the end, each place is one in the list as it stands; from the front, each is
    // past the removals before it.
    qsizetype place = index;
    if (!splices.removed.empty()) {
        const bool first = splices.removed.size() == 1;
        if (index < splices.last && (first || !splices.fromTheFront)) {
            splices.fromTheFront = false;
        } else if (index >= splices.last && (first || splices.fromTheFront)) {
            splices.fromTheFront = true;
            place = index + qsizetype(splices.removed.size());
        } else {
            applyTopLevelSplices();
            splices.size = nodes_.size();
        }
    }
    QBTreeNode* node = nodes_.at(place);
    // Out of the data source at once; out of the registry when the splices apply.
    node->parentDataSource_ = nullptr;
    removedNodes_.append(node);
    splices.removed.push_back(place);
    splices.last = index;
    --splices.size;
    return true;
}

bool QBTreeNodesDataSource::takeTopLevelAddition(qint64 index, QBTreeNode* node)
{
    if (burst_ != Burst::Quiet || pendingRun_.active || pendingRemoval_.active) {
        applyTopLevelSplices();
        return false;
    }
    TopLevelSplices& splices = topLevelSplices_;
    if (!splices.added.empty() && index <= splices.added.back().first)
        applyTopLevelSplices();
    finishReorderings();
    if (splices.removed.empty() && splices.added.empty()) {
        splices.size = nodes_.size();
        // A list shown afresh adds every row of the observer's tree: room for them at once.
        if (nodes_.isEmpty() && observer_)
            splices.added.reserve(size_t(observer_->objectsMap().count()));
    }
    if (index < 0 || index > splices.size) {
        applyTopLevelSplices();
        return false;
    }
    splices.added.emplace_back(qsizetype(index), node);
    node->parentNode_ = nullptr;
    ++splices.size;
    return true;
}

void QBTreeNodesDataSource::applyTopLevelSplices()
{
    if (topLevelSplices_.removed.empty() && topLevelSplices_.added.empty())
        return;
    TopLevelSplices splices = std::exchange(topLevelSplices_, {});
    if (!splices.fromTheFront)
        std::reverse(splices.removed.begin(), splices.removed.end());
    // A flat list registers exactly its nodes: when many go, registering the rest anew (in
    // one batch) costs less than removing each. The nodes waiting for the registry need it
    // only when some go one by one: a list shown afresh registers its rows when the registry
    // is first read, and one emptied soon after never hashes them.
    const qsizetype staying = nodes_.size() - qsizetype(splices.removed.size());
    const bool registerAnew = !splices.removed.empty() && observer_ && observer_->childrenKeyPath().isEmpty()
        && qsizetype(splices.removed.size()) * 4 > staying
        && map_.size() + qsizetype(unregisteredNodes_) == nodes_.size() + qsizetype(splices.added.size());
    if (!registerAnew && !splices.removed.empty()) {
        QBTreeNodeRegistry& byID = registry();
        for (const qsizetype place : splices.removed)
            byID.remove(nodes_.at(place));
    }
    std::vector<qsizetype> added;
    added.reserve(splices.added.size());
    for (const auto& entry : splices.added)
        added.push_back(entry.first);
    const bool rowsFollow = beginSplicingRows(splices.removed, added, [&](qsizetype k) { return splices.added[size_t(k)].second; });
    // In place: the nodes that stay close up from the first removal on, then move apart
    // from the end for the additions; only the list past the first change moves.
    if (!splices.removed.empty()) {
        QBTreeNode** data = nodes_.data();
        qsizetype write = splices.removed.front();
        for (size_t k = 0; k < splices.removed.size(); ++k) {
            const qsizetype from = splices.removed[k] + 1;
            const qsizetype to = k + 1 < splices.removed.size() ? splices.removed[k + 1] : nodes_.size();
            std::copy(data + from, data + to, data + write);
            write += to - from;
        }
        nodes_.resize(write);
    }
    if (!splices.added.empty()) {
        const qsizetype kept = nodes_.size();
        nodes_.resize(kept + qsizetype(splices.added.size()));
        QBTreeNode** data = nodes_.data();
        qsizetype source = kept;
        qsizetype target = nodes_.size();
        for (auto entry = splices.added.crbegin(); entry != splices.added.crend(); ++entry) {
            const qsizetype after = target - (entry->first + 1); // nodes that stay, past this one
            std::copy_backward(data + source - after, data + source, data + target);
            source -= after;
            data[entry->first] = entry->second;
            target = entry->first;
        }
    }
    Q_ASSERT(nodes_.size() == splices.size);
    if (registerAnew) {
        // The nodes that waited are among these or gone.
        unregisteredNodes_ = 0;
        unreadIDs_ = 0;
        map_.clear();
        map_.insert(std::span<QBTreeNode* const>(nodes_.constData(), size_t(nodes_.size())));
    }
    endSplicingRows(rowsFollow, added);
}

bool QBTreeNodesDataSource::beginSplicingRows(const std::vector<qsizetype>& removed, const std::vector<qsizetype>& added,
                                              const std::function<QBTreeNode*(qsizetype)>& addedNode)
{
    // Rows that are the top-level list stay it when every added node shows no descendants;
    // only the neighbours of the rows that came or went are linked again.
    bool rowsFollow = rows_ && rowsAreTopLevel_ && rows_->size() == nodes_.size();
    for (qsizetype k = 0; rowsFollow && k < qsizetype(added.size()); ++k)
        rowsFollow = showsNoDescendants(addedNode(k));
    if (!rowsFollow)
        return false;
    for (const qsizetype place : removed) {
        QBTreeNode* leaving = nodes_.at(place);
        unlinkRemovedRow(leaving, leaving->previousNode_, leaving->nextNode_);
    }
    releaseRowsSharedWithNodes();
    return true;
}

void QBTreeNodesDataSource::endSplicingRows(bool rowsFollow, const std::vector<qsizetype>& added)
{
    if (!rowsFollow) {
        invalidateRows();
        return;
    }
    *rows_ = nodes_;
    rowsAreTopLevel_ = true;
    ++rowsGeneration_;
    for (const qsizetype at : added)
        linkInsertedRow(at);
}

bool QBTreeNodesDataSource::spliceTopLevelNodes(const QList<QBTreeNode*>& nodes)
{
    // The list in both, in order: a current node no longer registered with its data source
    // left, a node met only in the new list came.
    std::vector<qsizetype> removed;
    std::vector<qsizetype> added;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < nodes_.size() || j < nodes.size()) {
        if (i < nodes_.size() && j < nodes.size() && nodes_.at(i) == nodes.at(j)) {
            ++i;
            ++j;
        } else if (i < nodes_.size() && !nodes_.at(i)->parentDataSource()) {
            removed.push_back(i++);
        } else if (j < nodes.size()) {
            added.push_back(j++);
        } else {
            return false; // a node that stays is missing: not a splice of this list
        }
    }
    const bool rowsFollow = beginSplicingRows(removed, added, [&](qsizetype k) { return nodes.at(added[size_t(k)]); });
    nodes_ = nodes;
    endSplicingRows(rowsFollow, added);
    return true;
}

void QBTreeNodesDataSource::flushPendingInsertions()
{
    if (!pendingRun_.active)
        return;
    PendingRun run = std::exchange(pendingRun_, {});
    QList<qint64> indexes;
    indexes.reserve(run.nodes.size());
    for (qsizetype i = 0; i < run.nodes.size(); ++i)
        indexes.append(run.first + i);
    insertNodesAnnounced(run.parent, run.nodes, indexes);
    noteAnnouncedRun();
}

void QBTreeNodesDataSource::observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject*,
                                                      const QVariant& parentAssociatedObject,
                                                      const QList<qint64>& indexes)
{
    if (!isOwnObserver(observer))
        return;
    flushPendingMoves();
    flushPendingInsertions();
    QBTreeNode* parentNode = nodeOfAssociatedObject(parentAssociatedObject);
    if (!parentNode && indexes.size() == 1 && takeTopLevelRemoval(indexes.first()))
        return;
    QList<QBTreeNode*>& list = parentNode ? parentNode->mutableNodes() : nodes_;
    const qint64 single = indexes.size() == 1 ? indexes.first() : -1;
    if (single >= 0 && single < listSize(list)) {
        // Removals at one place in a row (a filtered block) make one run.
        if (pendingRemoval_.active && pendingRemoval_.parent == parentNode && pendingRemoval_.first == single
            && single + pendingRemoval_.nodes.size() < list.size()) {
            pendingRemoval_.nodes.append(list.at(single + pendingRemoval_.nodes.size()));
            return;
        }
        flushDeferredChanges(); // may turn the burst into a mass change
        if (burst_ == Burst::Mass) {
            QBTreeNode* node = reorderingOf(list, single).remove(single);
            if (!node) {
                finishReordering(list);
                node = list.takeAt(single);
            }
            if (node->parentNode_ == parentNode)
                node->parentNode_ = nullptr;
            invalidateRows();
            unregisterNodes({node});
            removedNodes_.append(node);
            return;
        }
        if (announcesChanges() && isInOutline(parentNode)) {
            pendingRemoval_ = {parentNode, single, {list.at(single)}, true};
            return;
        }
    }
    flushDeferredChanges();
    finishReorderings();
    QList<qint64> valid;
    QList<QBTreeNode*> removed;
    for (const qint64 index : indexes)
        if (index >= 0 && index < list.size() && !valid.contains(index))
            valid.append(index);
    std::sort(valid.begin(), valid.end());
    for (const qint64 index : std::as_const(valid))
        removed.append(list.at(index));
    // Unregistered once out of the outline: until then the toolkit may still
    // ask for the removed rows' parents.
    removeNodesAnnounced(parentNode, valid);
    unregisterNodes(removed);
    removedNodes_ += removed;
}

namespace {

using RowMove = std::pair<qsizetype, qsizetype>; // from, to (the list's move semantics)

// The one row move that a row move and the move after it make together, when they make
// one. A move by one place is also its neighbour's move the other way, so each is tried
// both ways: a row that passes its neighbours one at a time sums to its own long move.
std::optional<RowMove> joinedMoves(const RowMove& first, const RowMove& second)
{
    const auto ways = [](const RowMove& move) {
        std::array<RowMove, 2> both = {move, move};
        if (std::abs(move.first - move.second) == 1)
            both[1] = {move.second, move.first};
        return both;
    };
    for (const RowMove& earlier : ways(first))
        for (const RowMove& later : ways(second))
            if (later.first == earlier.second)
                return RowMove{earlier.first, later.second};
    return std::nullopt;
}

} // namespace

bool QBTreeNodesDataSource::takeMove(QBTreeNode* parent, qsizetype from, qsizetype to)
{
    PendingMoves& run = pendingMoves_;
    if (rowMovesLeft_ <= 0)
        return false;
    if (!run.active) {
        finishReordering(parent ? parent->mutableNodes() : nodes_);
        run = {parent, from, to, true};
        return true;
    }
    if (run.from == run.to) {
        run.from = from;
        run.to = to;
        return true;
    }
    if (const std::optional<RowMove> joined = joinedMoves({run.from, run.to}, {from, to})) {
        std::tie(run.from, run.to) = *joined;
        return true;
    }
    // More than one row moves: the rest of the burst's moves go inside one change of layout,
    // starting with what the run summed so far.
    rowMovesLeft_ = 0;
    announceSummedMove(std::exchange(run, {}), false);
    return false;
}

void QBTreeNodesDataSource::flushPendingMoves()
{
    if (!pendingMoves_.active)
        return;
    const PendingMoves run = std::exchange(pendingMoves_, {});
    if (run.from == run.to)
        return; // the moves came back to where they started
    QList<QBTreeNode*>& list = run.parent ? run.parent->mutableNodes() : nodes_;
    if (!controller_) { // let go of between two bursts
        moveOneRow(list, run.parent, run.from, run.to);
        return;
    }
    --rowMovesLeft_;
    announceSummedMove(run, true);
    noteAnnouncedRun();
}

void QBTreeNodesDataSource::announceSummedMove(const PendingMoves& sum, bool asRowMove)
{
    QList<QBTreeNode*>& list = sum.parent ? sum.parent->mutableNodes() : nodes_;
    void* item = outlineParent(sum.parent);
    const qint64 fromRow = outlineIndexes(sum.parent, {sum.from}).value(0, sum.from);
    const qint64 toRow = outlineIndexes(sum.parent, {sum.to}).value(0, sum.to);
    const auto apply = [&] { moveOneRow(list, sum.parent, sum.from, sum.to); };
    if (asRowMove && controller_->moveItem(item, fromRow, item, toRow, apply))
        return;
    controller_->willMoveItem(item, fromRow, item, toRow);
    apply();
    controller_->didMoveItem(item, fromRow, item, toRow);
}

void QBTreeNodesDataSource::moveOneRow(QList<QBTreeNode*>& list, QBTreeNode* parent, qsizetype from, qsizetype to)
{
    // Rows that are the top-level list stay it: only the moved row's neighbours change.
    const bool rowsFollow = !parent && rows_ && rowsAreTopLevel_ && rows_->size() == nodes_.size();
    QBTreeNode* node = list.at(from);
    if (rowsFollow) {
        unlinkRemovedRow(node, node->previousNode_, node->nextNode_);
        releaseRowsSharedWithNodes();
    }
    list.move(from, to);
    if (!rowsFollow) {
        invalidateRows();
        return;
    }
    *rows_ = nodes_;
    rowsAreTopLevel_ = true;
    linkInsertedRow(to);
}

void QBTreeNodesDataSource::observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject*,
                                                 const QVariant& oldParentAssociatedObject, qint64 newIndex,
                                                 QBRuntimeObject*, const QVariant& newParentAssociatedObject)
{
    if (!isOwnObserver(observer))
        return;
    QBTreeNode* oldParent = nodeOfAssociatedObject(oldParentAssociatedObject);
    QBTreeNode* newParent = nodeOfAssociatedObject(newParentAssociatedObject);
    if (pendingMoves_.active && (oldParent != newParent || pendingMoves_.parent != oldParent))
        flushPendingMoves();
    if (!pendingMoves_.active) { // nothing else waits while a run of moves does
        applyTopLevelSplices();
        flushPendingInsertions();
        flushPendingRemovals();
    }
    QList<QBTreeNode*>& from = oldParent ? oldParent->mutableNodes() : nodes_;
    if (oldParent != newParent)
        finishReorderings();
    if (oldIndex < 0 || oldIndex >= listSize(from))
        return;
    const qsizetype targetSize = oldParent == newParent ? listSize(from) - 1 : (newParent ? newParent->nodes() : nodes_).size();
    newIndex = std::clamp<qint64>(newIndex, 0, targetSize);

    const bool inOutline = isInOutline(oldParent) || isInOutline(newParent);
    const bool announced = announcesChanges() && inOutline;
    if (announced && oldParent == newParent && takeMove(oldParent, oldIndex, newIndex))
        return;
    void* oldItem = nullptr;
    void* newItem = nullptr;
    qint64 oldRow = oldIndex;
    qint64 newRow = newIndex;
    if (announced) {
        oldItem = outlineParent(oldParent);
        newItem = outlineParent(newParent);
        oldRow = outlineIndexes(oldParent, {oldIndex}).value(0, oldIndex);
        newRow = outlineIndexes(newParent, {newIndex}).value(0, newIndex);
        controller_->willMoveItem(oldItem, oldRow, newItem, newRow);
    } else if (inOutline) {
        noteUnannouncedChange();
    }
    if (oldParent == newParent) {
        moveWithinList(from, oldIndex, newIndex);
    } else {
        finishReorderings();
        QBTreeNode* node = from.takeAt(oldIndex);
        QList<QBTreeNode*>& into = newParent ? newParent->mutableNodes() : nodes_;
        into.insert(newIndex, node);
        node->parentNode_ = newParent;
    }
    invalidateRows();
    if (announced)
        controller_->didMoveItem(oldItem, oldRow, newItem, newRow);
}

void QBTreeNodesDataSource::observerDidEndUpdates(QBObserver* observer)
{
    if (!isOwnObserver(observer))
        return;
    flushDeferredChanges();
    finishReorderings();
    computeRows();
    // The burst's nodes that wait for the registry take their objects' IDs as they are now.
    if (unreadIDs_ > 0)
        QBTreeNode::readIDsOfObjects(std::span(ownedNodes_).last(std::exchange(unreadIDs_, 0)));
    nodeSlots_.reset();
    const Burst burst = std::exchange(burst_, Burst::None);
    const bool reset = std::exchange(resetOpen_, false);
    announcedRuns_ = 0;
    if (controller_) {
        if (burst == Burst::Incremental)
            controller_->endUpdates();
        else if (reset)
            controller_->didReloadData((burst == Burst::Reset || burst == Burst::Mass) && shouldUpdateTreeView());
    }
    destroyRemovedNodes();
}

// Selection --------------------------------------------------------------------

void QBTreeNodesDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    selectedNodes_ = nodes;
    didChangeValueForKey(u"selectedNodes");
}

QList<QBRuntimeObject*> QBTreeNodesDataSource::selectedObjects() const
{
    QList<QBRuntimeObject*> objects;
    objects.reserve(selectedNodes_.size());
    for (QBTreeNode* node : selectedNodes_)
        objects.append(node->representedObject());
    return objects;
}

void QBTreeNodesDataSource::setSelectedObjects(const QList<QBRuntimeObject*>& objects, bool updateScrollLocation)
{
    if (controller_)
        controller_->expandDataSource(this);
    QList<QBTreeNode*> nodes;
    for (QBRuntimeObject* object : objects) {
        QBTreeNode* node = nodeWithID(IDOfObject(object));
        if (!node)
            continue;
        nodes.append(node);
        const QList<QBTreeNode*> ancestors = node->allParentNodes();
        for (auto ancestor = ancestors.crbegin(); ancestor != ancestors.crend(); ++ancestor) {
            if (controller_)
                controller_->expandItem(*ancestor);
            else
                (*ancestor)->setExpanded(true);
        }
    }
    // Without a scroll, the rows are selected by their items: a row's number may measure
    // every row above it.
    const bool byItems = controller_ && !updateScrollLocation;
    if (byItems) {
        setSelectedNodes(nodes);
        if (controller_->selectNodes(nodes))
            return;
    }
    // Rows are read once every ancestor is expanded: an expansion for a later
    // object moves the rows of the earlier ones.
    QList<qint64> rows;
    QSet<qint64> taken;
    for (QBTreeNode* node : std::as_const(nodes)) {
        const qint64 row = controller_ ? controller_->rowForItem(node) : -1;
        if (row >= 0 && !taken.contains(row)) {
            rows.append(row);
            taken.insert(row);
        }
    }
    if (!byItems)
        setSelectedNodes(nodes);
    if (!controller_)
        return;
    QList<qint64> current = controller_->selectedRows();
    QList<qint64> wanted = rows;
    std::sort(current.begin(), current.end());
    std::sort(wanted.begin(), wanted.end());
    if (current != wanted)
        controller_->selectRows(wanted);
    if (updateScrollLocation)
        for (const qint64 row : std::as_const(rows))
            controller_->scrollRowToVisible(row);
}

void QBTreeNodesDataSource::selectAllNodes()
{
    if (!controller_)
        return;
    controller_->expandDataSource(this);
    QList<qint64> rows;
    for (QBTreeNode* node : registry().values()) {
        const qint64 row = controller_->rowForItem(node);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    controller_->selectRows(rows);
}

// Outline hooks ------------------------------------------------------------------

QBRuntimeObject* QBTreeNodesDataSource::objectForItem(QBTreeNode* node) const
{
    return node ? node->representedObject() : nullptr;
}

double QBTreeNodesDataSource::heightOfRowByItem(QBTreeNode* node) const
{
    if (!controller_)
        return 0;
    if (!node || !controller_->hasColumnWithIdentifier(QStringLiteral("QBTreeNode")))
        return controller_->rowHeight();
    if (node->view()) {
        const QVariant height = node->view()->property("rowHeight");
        if (height.isValid())
            return height.toDouble();
    }
    return controller_->rowHeightForViewIdentifier(node->viewIdentifier());
}

QWidget* QBTreeNodesDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (node && (columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode"))
        return node->view();
    return nullptr;
}

QWidget* QBTreeNodesDataSource::rowViewForItem(QBTreeNode*) const
{
    return nullptr;
}

bool QBTreeNodesDataSource::shouldShowOutlineCellForItem(QBTreeNode*) const
{
    return true;
}

bool QBTreeNodesDataSource::validateProposedFirstResponder(QWidget* responder, QWidget*, QBTreeNode*,
                                                           const QString&) const
{
    if (!responder)
        return true;
    if (responder->inherits("QBObserverPopUpButton"))
        return false;
    if (qobject_cast<QAbstractButton*>(responder) && responder->parentWidget()
        && responder->parentWidget()->inherits("QBTextField"))
        return false;
    return true;
}

void QBTreeNodesDataSource::reloadData()
{
    if (!controller_ || !shouldUpdateTreeView())
        return;
    for (QBTreeNode* node : std::as_const(nodes_))
        if (controller_->rowForItem(node) >= 0)
            controller_->reloadItem(node);
}

QWidget* QBTreeNodesDataSource::previewViewControllerForObjects(const QList<QBRuntimeObject*>&) const
{
    return nullptr;
}

// Editing -------------------------------------------------------------------------

bool QBTreeNodesDataSource::canAdd() const
{
    return canEdit_ && observer_ && observer_->observedObjects().size() == 1;
}

bool QBTreeNodesDataSource::canAddGroup() const
{
    return canAdd() && groupsClass_;
}

bool QBTreeNodesDataSource::canRemove() const
{
    return canEdit_ && !selectedNodes_.isEmpty();
}

bool QBTreeNodesDataSource::canOrder() const
{
    return canBeOrdered_ && observer_ && observer_->observedObjects().size() == 1;
}

QBRuntimeObject* QBTreeNodesDataSource::newObject()
{
    return objectsClass_ && databaseManager_ ? QBDatabaseObject::create(*objectsClass_, databaseManager_) : nullptr;
}

QBRuntimeObject* QBTreeNodesDataSource::newGroup()
{
    return groupsClass_ && databaseManager_ ? QBDatabaseObject::create(*groupsClass_, databaseManager_) : nullptr;
}

void QBTreeNodesDataSource::add()
{
    if (canAdd())
        addNewObject(newObject());
}

void QBTreeNodesDataSource::addGroup()
{
    if (canAddGroup())
        addNewObject(newGroup());
}

void QBTreeNodesDataSource::addNewObject(QBRuntimeObject* object)
{
    if (!object)
        return;
    addObjects({object});
    if (observer_)
        observer_->makeUpdates();
    setSelectedObjects({object}, false);
    if (callDoubleClickHandlerOnAddNewObject_ && doubleClickHandler_)
        doubleClickHandler_(this, nodeWithID(IDOfObject(object)), object);
}

QString QBTreeNodesDataSource::capitalized(const QString& key)
{
    return key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1);
}

namespace {

// Walks the parent down every component before the last full stop; answers
// the object that holds the last component (none when a step gives none).
QBRuntimeObject* reduceKeyPath(QBRuntimeObject* parent, QString& keyPath)
{
    while (parent && keyPath.contains(u'.')) {
        const qsizetype stop = keyPath.indexOf(u'.');
        parent = qbUnwrap(parent->valueForKey(keyPath.left(stop)));
        keyPath = keyPath.mid(stop + 1);
    }
    return parent;
}

bool isCollection(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList;
}

} // namespace

void QBTreeNodesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                          const std::optional<QList<qint64>>& indexes)
{
    if (!observer_ || objects.isEmpty())
        return;
    QString key = observer_->childrenKeyPath();
    if (!parent) {
        parent = observer_->observedObject();
        key = observer_->observedObjectsChildrenKeyPath();
    }
    parent = reduceKeyPath(parent, key);
    if (!parent || key.isEmpty())
        return;
    const QBProperty* property = parent->objectClass().property(key);
    const QVariant value = parent->valueForKey(key);
    if (!property || !property->isToMany() || !isCollection(value)) {
        qCWarning(lcQBLists) << "List" << name_ << ": no list or set under" << key << "to insert into";
        return;
    }
    const QList<QBRuntimeObject*> children = qbUnwrapList(value);

    if (property->kind == QBProperty::Kind::Set) {
        if (property->add) {
            for (QBRuntimeObject* object : objects)
                parent->addValueForKey(key, qbWrap(object));
        } else if (property->set) {
            QVariantList members = value.toList();
            for (QBRuntimeObject* object : objects)
                if (!children.contains(object))
                    members.append(qbWrap(object));
            parent->setValueForKey(members, key);
        }
        return;
    }

    QList<qint64> targets;
    if (indexes) {
        targets = indexes->mid(0, objects.size());
        std::sort(targets.begin(), targets.end());
        // Shown indexes become indexes among all children: every hidden child
        // at or below a target pushes it one further.
        for (qsizetype i = 0; i < children.size(); ++i)
            if (observer_->isHidden(children[i]))
                for (qint64& target : targets)
                    if (target >= i)
                        ++target;
    } else {
        for (qsizetype i = 0; i < objects.size(); ++i)
            targets.append(children.size() + i);
    }
    const qsizetype count = std::min(objects.size(), targets.size());
    if (property->insert) {
        for (qsizetype i = 0; i < count; ++i)
            parent->insertValueForKey(key, qbWrap(objects[i]), std::clamp<qsizetype>(targets[i], 0, children.size() + i));
    } else if (property->set) {
        QVariantList members = value.toList();
        for (qsizetype i = 0; i < count; ++i)
            members.insert(std::clamp<qsizetype>(targets[i], 0, members.size()), qbWrap(objects[i]));
        parent->setValueForKey(members, key);
    }
}

QList<QBTreeNodesDataSource::Owner> QBTreeNodesDataSource::ownersOf(const QList<QBRuntimeObject*>& objects) const
{
    QList<Owner> owners;
    if (!observer_)
        return owners;
    QHash<QBRuntimeObject*, QSet<QBRuntimeObject*>> membersOf;
    for (QBRuntimeObject* object : objects) {
        QBRuntimeObject* owner = nullptr;
        QString keyPath;
        QBTreeNode* node = nodeWithID(IDOfObject(object));
        if (node && node->parentNode() && node->parentNode()->parentDataSource() == this) {
            owner = node->parentNode()->representedObject();
            keyPath = observer_->childrenKeyPath();
        } else {
            keyPath = observer_->observedObjectsChildrenKeyPath();
            for (QBRuntimeObject* observed : observer_->observedObjects()) {
                if (!observed)
                    continue;
                // Each observed object's members are read once per call.
                auto members = membersOf.find(observed);
                if (members == membersOf.end()) {
                    const QList<QBRuntimeObject*> list = qbUnwrapList(qbValueForKeyPath(observed, keyPath));
                    members = membersOf.insert(observed, QSet<QBRuntimeObject*>(list.cbegin(), list.cend()));
                }
                if (members->contains(object)) {
                    owner = observed;
                    break;
                }
            }
            if (owner)
                owner = reduceKeyPath(owner, keyPath);
        }
        auto group = std::find_if(owners.begin(), owners.end(), [&](const Owner& o) { return o.object == owner; });
        if (group == owners.end()) {
            owners.append({owner, keyPath, {}});
            group = owners.end() - 1;
        }
        group->members.append(object);
    }
    return owners;
}

void QBTreeNodesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    for (const Owner& owner : ownersOf(objects)) {
        if (!owner.object)
            continue;
        const QBProperty* property = owner.object->objectClass().property(owner.keyPath);
        const QVariant value = owner.object->valueForKey(owner.keyPath);
        if (!property || !property->isToMany() || !isCollection(value))
            continue;
        const QList<QBRuntimeObject*> children = qbUnwrapList(value);
        if (property->kind == QBProperty::Kind::List && property->removeAt) {
            const QSet<QBRuntimeObject*> members(owner.members.cbegin(), owner.members.cend());
            QList<qsizetype> positions;
            for (qsizetype at = 0; at < children.size(); ++at)
                if (members.contains(children.at(at)))
                    positions.append(at);
            std::sort(positions.begin(), positions.end(), std::greater<>());
            for (const qsizetype at : std::as_const(positions))
                owner.object->removeValueForKeyAtIndex(owner.keyPath, at);
        } else if (property->kind == QBProperty::Kind::Set && property->remove) {
            for (QBRuntimeObject* member : owner.members)
                owner.object->removeValueForKey(owner.keyPath, qbWrap(member));
        } else if (property->set) {
            const QSet<QBRuntimeObject*> members(owner.members.cbegin(), owner.members.cend());
            QVariantList kept;
            for (QBRuntimeObject* child : children)
                if (!members.contains(child))
                    kept.append(qbWrap(child));
            owner.object->setValueForKey(kept, owner.keyPath);
        }
    }
    if (forMoving || !deleteObjectsOnRemove_)
        return;
    for (QBRuntimeObject* object : objects)
        if (auto* stored = dynamic_cast<QBDatabaseObject*>(object))
            stored->deleteObject();
}

void QBTreeNodesDataSource::remove()
{
    if (!canRemove())
        return;
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    if (!showsRemoveConfirmation_ || defaults->boolForKey(SuppressRemoveConfirmationKey)) {
        removeNamed(selectedObjects());
        return;
    }
    if (!controller_)
        return; // nowhere to ask: nothing is removed unconfirmed
    const QString message = QBFrameworkLocalizedString(QStringLiteral("SureRemove")) + QStringLiteral("\n\n")
        + QBFrameworkLocalizedString(QStringLiteral("RemoveInfo"));
    // The objects of this moment: a synchronization or an import while the
    // alert is open may change the selection.
    const QList<QBRuntimeObject*> captured = selectedObjects();
    const std::weak_ptr<bool> alive = alive_;
    controller_->confirmRemoval(message, QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                                QBFrameworkLocalizedString(QStringLiteral("OK")),
                                QBFrameworkLocalizedString(QStringLiteral("RemoveSuppression")),
                                [this, alive, captured](bool confirmed, bool suppress) {
                                    const std::shared_ptr<bool> living = alive.lock();
                                    if (!living || !*living)
                                        return;
                                    if (confirmed)
                                        removeConfirmedObjects(captured);
                                    QBUserDefaults::standardUserDefaults()->setBool(suppress,
                                                                                  SuppressRemoveConfirmationKey);
                                });
}

void QBTreeNodesDataSource::removeConfirmedObjects(const QList<QBRuntimeObject*>& objects)
{
    // Only objects still registered: one deleted meanwhile may be gone from memory.
    QList<QBRuntimeObject*> remaining;
    for (QBRuntimeObject* object : objects) {
        const auto* stored = dynamic_cast<const QBDatabaseObject*>(object);
        const bool registered = stored ? databaseManager_ && databaseManager_->objectWithID(stored->ID()) == stored
                                       : nodeWithID(IDOfObject(object)) != nullptr;
        if (registered)
            remaining.append(object);
    }
    removeNamed(remaining);
}

void QBTreeNodesDataSource::removeNamed(const QList<QBRuntimeObject*>& objects)
{
    QBUndoManager* undo = databaseManager_ ? databaseManager_->undoManager() : nullptr;
    if (!undo) {
        removeObjects(objects, false);
        return;
    }
    // Named first: a list that names its own removal step keeps its name.
    undo->beginUndoGrouping();
    undo->setActionName(QBFrameworkLocalizedString(QStringLiteral("DeleteAction")));
    removeObjects(objects, false);
    undo->endUndoGrouping();
}

QList<const QBClass*> QBTreeNodesDataSource::archivedClasses() const
{
    QList<const QBClass*> classes;
    if (objectsClass_)
        classes.append(objectsClass_);
    if (groupsClass_)
        classes.append(groupsClass_);
    return classes;
}

void QBTreeNodesDataSource::duplicateSelectedObjects()
{
    if (!databaseManager_)
        return;
    const QList<QBRuntimeObject*> selected = selectedObjects();
    if (selected.isEmpty())
        return;
    // One archive per object: the manager's archives hold one stored object at their root.
    // A copy takes the tree its original owns (a rule's conditions and actions, an account's
    // checkbooks), so the classes its own archive encoded are admitted beside the list's:
    // the archive was written here, it is no outside input.
    QList<QByteArray> archives;
    QList<const QBClass*> allowed = archivedClasses();
    QBError error;
    for (QBRuntimeObject* object : selected) {
        QList<const QBClass*> encoded;
        const QByteArray data = databaseManager_->archivedDataWithRootObject(object, &encoded, &error);
        if (data.isEmpty()) {
            qCWarning(lcQBLists) << "List" << name_ << ": duplication failed:" << error.message();
            return;
        }
        archives.append(data);
        for (const QBClass* objectClass : std::as_const(encoded))
            if (!allowed.contains(objectClass))
                allowed.append(objectClass);
    }
    QList<QBRuntimeObject*> objects;
    for (const QByteArray& data : std::as_const(archives)) {
        if (QBRuntimeObject* copy = databaseManager_->unarchiveObjectWithData(data, allowed, &error))
            objects.append(copy);
        else
            qCWarning(lcQBLists) << "List" << name_ << ": duplication failed:" << error.message();
    }
    if (objects.isEmpty())
        return;
    addObjects(objects);
    if (observer_)
        observer_->makeUpdates();
    setSelectedObjects(objects, true);
}

bool QBTreeNodesDataSource::validateMenuItem(const QString& action) const
{
    if (action == u"add:")
        return canAdd();
    if (action == u"remove:")
        return canRemove();
    if (action == u"print:")
        return !fileNameForExporting().isEmpty();
    static const QSet<QString> answered = {QStringLiteral("addGroup:"), QStringLiteral("duplicateSelectedObjects:"),
                                           QStringLiteral("editSortDescriptors:"), QStringLiteral("selectAll:")};
    return answered.contains(action);
}

// Sorting and filtering -------------------------------------------------------------

QString QBTreeNodesDataSource::keyPathForColumn(const QBColumn* column) const
{
    if (!column)
        return {};
    QStringList components = column->name().split(u'.');
    for (QString& component : components)
        if (!component.isEmpty())
            component[0] = component[0].toLower();
    return components.join(u'.');
}

QString QBTreeNodesDataSource::sortDescriptorsDefaultsKey() const
{
    const QString autosaveName = controller_ ? controller_->autosaveName() : QString();
    if (autosaveName.isEmpty())
        return {};
    return QStringLiteral("QBTreeNodesDataSource %1 %2").arg(autosaveName, name_);
}

void QBTreeNodesDataSource::updateSortDescriptors(const QList<QBSortDescriptor>& descriptors)
{
    if (observer_)
        observer_->setSortDescriptors(descriptors);
    saveSortDescriptors();
}

namespace {

const char* comparisonName(QBSortDescriptor::Comparison comparison)
{
    switch (comparison) {
    case QBSortDescriptor::Comparison::CaseInsensitiveCompare:
        return "caseInsensitiveCompare";
    case QBSortDescriptor::Comparison::LocalizedStandardCompare:
        return "localizedStandardCompare";
    case QBSortDescriptor::Comparison::Compare:
        break;
    }
    return "compare";
}

QBSortDescriptor::Comparison comparisonNamed(const QString& name)
{
    if (name == u"caseInsensitiveCompare")
        return QBSortDescriptor::Comparison::CaseInsensitiveCompare;
    if (name == u"localizedStandardCompare")
        return QBSortDescriptor::Comparison::LocalizedStandardCompare;
    return QBSortDescriptor::Comparison::Compare;
}

std::optional<bool> storedTruth(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        if (value.toString() == u"true")
            return true;
        if (value.toString() == u"false")
            return false;
    }
    return std::nullopt;
}

} // namespace

void QBTreeNodesDataSource::saveSortDescriptors()
{
    const QString key = sortDescriptorsDefaultsKey();
    if (key.isEmpty() || !observer_)
        return;
    QVariantList stored;
    for (const QBSortDescriptor& descriptor : observer_->sortDescriptors())
        stored.append(QVariantMap{{QStringLiteral("key"), descriptor.key()},
                                  {QStringLiteral("ascending"), descriptor.ascending()},
                                  {QStringLiteral("comparison"), QString::fromLatin1(comparisonName(descriptor.comparison()))}});
    QBUserDefaults::standardUserDefaults()->setObject(stored, key);
}

void QBTreeNodesDataSource::restoreSortDescriptors()
{
    const QString key = sortDescriptorsDefaultsKey();
    if (key.isEmpty() || !observer_)
        return;
    const QVariant stored = QBUserDefaults::standardUserDefaults()->objectForKey(key);
    if (stored.typeId() != QMetaType::QVariantList)
        return; // absent, or not of the shape this list writes
    const std::optional<QStringList> allowed = sortKeyPaths();
    QList<QBSortDescriptor> descriptors;
    for (const QVariant& entry : stored.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = entry.toMap();
        const QVariant keyPath = fields.value(QStringLiteral("key"));
        const std::optional<bool> ascending = storedTruth(fields.value(QStringLiteral("ascending")));
        if (keyPath.typeId() != QMetaType::QString || keyPath.toString().isEmpty() || !ascending)
            continue;
        if (allowed && !allowed->contains(keyPath.toString()))
            continue;
        descriptors.append(QBSortDescriptor(keyPath.toString(), *ascending,
                                            comparisonNamed(fields.value(QStringLiteral("comparison")).toString())));
    }
    observer_->setSortDescriptors(descriptors);
}

void QBTreeNodesDataSource::columnsSetColumnWasClicked(QBColumnsSet*, QBColumn* column)
{
    const QString keyPath = sortKeyPathForColumn(column);
    const std::optional<QStringList> allowed = sortKeyPaths();
    if (!observer_ || !allowed || !allowed->contains(keyPath))
        return;
    QList<QBSortDescriptor> descriptors = observer_->sortDescriptors();
    bool ascending = true;
    const auto found = std::find_if(descriptors.begin(), descriptors.end(),
                                    [&](const QBSortDescriptor& d) { return d.key() == keyPath; });
    if (found != descriptors.end()) {
        const bool primary = found == descriptors.begin();
        ascending = primary ? !found->ascending() : found->ascending();
        descriptors.erase(found);
    }
    descriptors.prepend(QBSortDescriptor(keyPath, ascending));
    updateSortDescriptors(descriptors);
}

void QBTreeNodesDataSource::setSearchString(const QString& searchString)
{
    if (searchString_ == searchString && searchString_.isNull() == searchString.isNull())
        return;
    searchString_ = searchString;
    didChangeValueForKey(u"searchString");
    updateFilterPredicate();
}

void QBTreeNodesDataSource::setFiltersBar(QBFiltersBar* bar)
{
    if (filtersBar_ == bar)
        return;
    if (filtersBar_ && filtersBar_->dataSource() == this)
        filtersBar_->setDataSource(nullptr);
    filtersBar_ = bar;
    if (bar) {
        // The bar's choices come back to this list.
        bar->setDataSource(this);
        bar->setDatabaseManager(databaseManager_);
    }
}

void QBTreeNodesDataSource::updateFilterPredicate()
{
    if (!observer_)
        return;
    const std::optional<QBPredicate> predicate = filtersBar_ ? filtersBar_->predicate() : std::nullopt;
    observer_->setFilterPredicate(predicate ? QBObserverFilter(*predicate) : QBObserverFilter());
}
