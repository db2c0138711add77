#include "foundation/QBObserver.h"

#include "foundation/QBBufferedCaller.h"
#include "foundation/QBObserverCollections.h"
#include "foundation/QBObserverIndexTracker.h"
#include "foundation/QBPrefetch.h"
#include "foundation/QBTaggedPointerTable.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBKeyPathReader.h"
#include "platform/QBClass.h"
#include "platform/QBExpression.h"
#include "platform/QBKeyValueCoding.h"

#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <unordered_map>

QB_DEFINE_RUNTIME_CLASS(QBObserver, QBRuntimeObject, [](QBClassBuilder<QBObserver>& c) {
    // Announced without a property: read through sortDescriptors() by the data sources.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("QBObserver"), {QStringLiteral("sortDescriptors")});
    c.list("observedObjects", &QBObserver::observedObjects, &QBObserver::setObservedObjects);
    c.list("children", &QBObserver::children, &QBObserver::setChildren);
    c.list("objects", &QBObserver::objects);
    c.list("filteredObjects", &QBObserver::filteredObjects);
    c.list("allObjects", &QBObserver::allObjects);
})

namespace {

// A tree's nodes, in chunks that never move, so that a node keeps its address while the
// tree lives. Each chunk holds twice the last, from eight nodes (a deque's every chunk) up
// to 1,024: a long list costs a few hundredths of a deque's allocations, each still small
// enough for the heap to give from what it has (a chunk of the whole list would be
// mapped afresh, every page a fault), and a short one no more room than a deque's.
class NodeChunks {
    struct Chunk {
        QBObserverObject* nodes;
        size_t used;
        size_t capacity;
    };

public:
    NodeChunks() = default;
    NodeChunks(const NodeChunks&) = delete;
    NodeChunks& operator=(const NodeChunks&) = delete;
    ~NodeChunks()
    {
        for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk) {
            std::destroy_n(chunk->nodes, chunk->used);
            std::allocator<QBObserverObject>().deallocate(chunk->nodes, chunk->capacity);
        }
    }

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QBObserverObject;
        using difference_type = std::ptrdiff_t;
        using pointer = QBObserverObject*;
        using reference = QBObserverObject&;

        iterator() = default;
        reference operator*() const { return (*chunks_)[chunk_].nodes[slot_]; }
        pointer operator->() const { return &**this; }
        iterator& operator++()
        {
            ++slot_;
            skipSpent();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return chunk_ == other.chunk_ && slot_ == other.slot_; }

    private:
        friend class NodeChunks;
        iterator(const std::vector<Chunk>* chunks, size_t chunk) : chunks_(chunks), chunk_(chunk) { skipSpent(); }
        // Past the chunk's last node (or in a chunk still empty), on to the next node.
        void skipSpent()
        {
            while (chunk_ < chunks_->size() && slot_ == (*chunks_)[chunk_].used) {
                slot_ = 0;
                ++chunk_;
            }
        }

        const std::vector<Chunk>* chunks_ = nullptr;
        size_t chunk_ = 0;
        size_t slot_ = 0;
    };

    size_t size() const { return size_; }
    iterator begin() const { return {&chunks_, 0}; }
    iterator end() const { return {&chunks_, chunks_.size()}; }

    QBObserverObject& emplace_back(QBRuntimeObject* object, QBObserverObject* parent, qint64 index)
    {
        if (room() == 0)
            addChunk();
        Chunk& chunk = chunks_.back();
        QBObserverObject* node = new (chunk.nodes + chunk.used) QBObserverObject(object, parent, index);
        ++chunk.used;
        ++size_;
        return *node;
    }
    // Drops the node emplaced last.
    void pop_back()
    {
        Chunk& chunk = chunks_.back();
        std::destroy_at(chunk.nodes + --chunk.used);
        --size_;
    }

private:
    static constexpr size_t firstChunkNodes = 8;
    static constexpr size_t mostChunkNodes = 1024;

    size_t room() const { return chunks_.empty() ? 0 : chunks_.back().capacity - chunks_.back().used; }
    void addChunk()
    {
        const size_t capacity = chunks_.empty() ? firstChunkNodes : std::min(2 * chunks_.back().capacity, mostChunkNodes);
        chunks_.push_back({std::allocator<QBObserverObject>().allocate(capacity), 0, capacity});
    }

    std::vector<Chunk> chunks_;
    size_t size_ = 0;
};

} // namespace

struct QBObserver::Tree {
    // Stable addresses; an incremental pass reuses the slots of departed nodes.
    NodeChunks nodes;
    std::vector<QBObserverObject*> free;
    ObjectsMap map;
    // What a pass that keeps the tree needs to know of it (kept by full passes only).
    bool hasRepeats = false; // an object was left out after its first place
    qsizetype hidden = 0;
    // The top-level nodes' input indexes are their places in the list the tree was built
    // from, which the tree's top-level order is the stable sort of (set by full passes).
    bool inputsKnown = false;

    // A flat list's incremental pass writes the place of the nodes it touches only, so that
    // a change costs what it touches: every other node's stored position lies within
    // `drift` of its place in the order, and its index is its place less the filtered
    // nodes before it, counted from one flag per place. Zero drift: every stored place and
    // index is exact, and the flags may be missing.
    static constexpr qsizetype mostDrift = 1024;
    static constexpr qsizetype flagsBlock = 1024;
    qsizetype drift = 0;
    std::vector<char> filteredAt;           // per place in the order, when kept
    std::vector<qint32> filteredBefore = {0}; // per block of flags: filtered places before it
    qsizetype blocksKnown = 0;              // the entries of filteredBefore past the first that hold

    std::vector<QBObserverObject*>& order() { return map.order_; }
    // Appends a node already in the map to the depth-first order.
    void addInOrder(QBObserverObject& node)
    {
        node.position_ = qint32(map.order_.size());
        map.order_.push_back(&node);
    }
    bool flagsKept() const { return filteredAt.size() == map.order_.size(); }
    void keepFlags()
    {
        if (flagsKept())
            return;
        filteredAt.resize(map.order_.size());
        for (size_t k = 0; k < map.order_.size(); ++k)
            filteredAt[k] = map.order_[k]->filtered_;
        forgetFlagsFrom(0);
    }
    void forgetFlagsFrom(qsizetype position)
    {
        blocksKnown = std::min(blocksKnown, position / flagsBlock);
        filteredBefore.resize(size_t(blocksKnown) + 1);
    }
    qsizetype positionOf(const QBObserverObject& node) const
    {
        const std::vector<QBObserverObject*>& order = map.order_;
        const qsizetype stored = node.position_;
        const qsizetype count = qsizetype(order.size());
        for (qsizetype d = 0; d <= drift; ++d) {
            if (stored + d < count && order[size_t(stored + d)] == &node)
                return node.position_ = qint32(stored + d);
            if (d > 0 && stored - d >= 0 && stored - d < count && order[size_t(stored - d)] == &node)
                return node.position_ = qint32(stored - d);
        }
        Q_ASSERT_X(false, "QBObserver", "a node out of its drift");
        const auto found = std::find(order.begin(), order.end(), &node);
        return node.position_ = qint32(found - order.begin());
    }
    qsizetype filteredBeforePosition(qsizetype position)
    {
        // The flags are 0 or 1: a plain sum.
        const auto sum = [this](qsizetype from, qsizetype to) {
            const char* flags = filteredAt.data();
            qint32 count = 0;
            for (qsizetype k = from; k < to; ++k)
                count += flags[k];
            return count;
        };
        const qsizetype block = position / flagsBlock;
        for (; blocksKnown < block; ++blocksKnown)
            filteredBefore.push_back(filteredBefore.back() + sum(blocksKnown * flagsBlock, (blocksKnown + 1) * flagsBlock));
        return filteredBefore[size_t(block)] + sum(block * flagsBlock, position);
    }
    qint64 indexOf(const QBObserverObject& node)
    {
        if (drift == 0 || node.isHidden() || node.parent_)
            return node.index_;
        const qsizetype position = positionOf(node);
        return position - filteredBeforePosition(position);
    }
    // Every stored place and index exact again.
    void settle()
    {
        if (drift == 0)
            return;
        qint64 shown = 0;
        for (size_t k = 0; k < map.order_.size(); ++k) {
            QBObserverObject* node = map.order_[k];
            node->position_ = qint32(k);
            if (!node->isHidden())
                node->index_ = shown++;
        }
        drift = 0;
    }
};

void QBObserverObject::reuse(QBRuntimeObject* representedObject, QBObserverObject* parent, qint64 index)
{
    representedObject_ = representedObject;
    associatedObject_ = QVariant();
    parent_ = parent;
    index_ = index;
    leaf_ = true;
    filtered_ = false;
    matched_ = false;
    inputIndex_ = -1;
    position_ = -1;
}

static_assert(sizeof(void*) != 8 || sizeof(QBObserverObject) <= 64, "a node of the tree is one cache line");

QList<QBRuntimeObject*> QBObserverObjectsMap::keys() const
{
    QList<QBRuntimeObject*> keys;
    keys.reserve(qsizetype(order_.size()));
    for (const QBObserverObject* node : order_)
        keys.append(node->representedObject());
    return keys;
}

namespace {

// Objects' addresses share their high bits and step by their size: the mix spreads every
// bit over the low half (the home slot) and the high one (the tag).
quint64 hashOfObject(const QBRuntimeObject* object)
{
    quint64 h = quint64(reinterpret_cast<quintptr>(object));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

struct MappedNodes {
    using Entry = QBObserverObject;
    static quint64 hashOf(const QBObserverObject& node) { return hashOfObject(node.representedObject()); }
};
using NodeTable = QBTaggedPointerTable<MappedNodes>;

static_assert(alignof(QBObserverObject) >= 8, "the tags use a node's three alignment bits");
static_assert(NodeTable::WideTags == 0xFFFF000000000007ULL, "the map starts with the wide tags");

} // namespace

// Inlined into each lookup: it is the whole of a lookup's work, asked once per row.
Q_ALWAYS_INLINE qsizetype QBObserverObjectsMap::probe(const QBRuntimeObject* object, quint64 hash, bool& found) const
{
    return NodeTable::walk(
        std::span<const Slot>(slots_), hash, tagMask_,
        [object](const QBObserverObject& node) { return node.representedObject() == object; }, found);
}

QBObserverObject* QBObserverObjectsMap::objectForKey(const QBRuntimeObject* object) const
{
    bool found = false;
    const qsizetype index = probe(object, hashOfObject(object), found);
    return found ? NodeTable::entryIn(slots_[size_t(index)], tagMask_) : nullptr;
}

QBObserverObject* QBObserverObjectsMap::insert(QBObserverObject* node)
{
    tagMask_ = NodeTable::admitting(slots_, node, tagMask_);
    if (const size_t grown = NodeTable::slotsToAddOne(slots_.size(), size_))
        rehash(grown);
    const QBRuntimeObject* object = node->representedObject();
    const quint64 hash = hashOfObject(object);
    bool found = false;
    const qsizetype index = probe(object, hash, found);
    if (found)
        return NodeTable::entryIn(slots_[size_t(index)], tagMask_);
    slots_[size_t(index)] = NodeTable::slotOf(node, hash, tagMask_);
    ++size_;
    return node;
}

void QBObserverObjectsMap::remove(const QBRuntimeObject* object)
{
    bool found = false;
    const qsizetype index = probe(object, hashOfObject(object), found);
    if (!found)
        return;
    NodeTable::eraseAt(slots_, size_t(index), tagMask_);
    --size_;
}

void QBObserverObjectsMap::reserve(qsizetype count)
{
    if (const size_t grown = NodeTable::slotsToReserve(slots_.size(), count))
        rehash(grown);
}

void QBObserverObjectsMap::prefetch(const QBRuntimeObject* object) const
{
    if (!slots_.empty())
        __builtin_prefetch(&slots_[NodeTable::homeIn(hashOfObject(object), slots_.size())]);
}

void QBObserverObjectsMap::rehash(size_t slotCount)
{
    NodeTable::rehash(slots_, slotCount, tagMask_);
}

// The filter of one pass: a predicate is prepared once per class of the objects it
// meets (its key paths resolved to properties), instead of once per object.
class QBObserver::PassFilter {
public:
    explicit PassFilter(const QBObserverFilter& filter) : filter_(filter) {}

    bool evaluate(QBRuntimeObject* object)
    {
        if (!filter_.predicate())
            return filter_.evaluate(object);
        const QBClass* cls = &object->objectClass();
        if (cls != lastClass_) {
            auto found = evaluators_.find(cls);
            if (found == evaluators_.end())
                found = evaluators_.emplace(cls, std::make_unique<QBPredicate::Evaluator>(*filter_.predicate(), cls)).first;
            lastClass_ = cls;
            last_ = found->second.get();
        }
        return last_->evaluateWithObject(static_cast<const QBRuntimeObject*>(object));
    }

private:
    const QBObserverFilter& filter_;
    std::unordered_map<const QBClass*, std::unique_ptr<QBPredicate::Evaluator>> evaluators_;
    const QBClass* lastClass_ = nullptr;
    QBPredicate::Evaluator* last_ = nullptr;
};

// One object of a re-sorted top-level list: its place in the unsorted list (a
// stable sort orders equal objects by it) and whether it equals the next one.
struct QBObserver::OrderEntry {
    QBRuntimeObject* object;
    qint64 inputIndex;
    bool tiesWithNext;
};

// A sorted top-level list: each object's place in the unsorted list (empty when not
// known) and, when tiesKnown, whether each object equals the next.
struct QBObserver::SortedList {
    QList<QBRuntimeObject*> objects;
    std::vector<qint32> inputs;
    std::vector<char> ties;
    bool tiesKnown = false;
};

// One step of a full pass: the object's node in the new tree and in the old one, either
// none when it joins or departs; a node that turns from leaf to group (or back) is two
// steps, a departure and an arrival. Two words a row, as a list shown afresh makes one
// per row: the places are read from the nodes, which the pass keeps until its batch ends.
struct QBObserverUpdate {
    QBObserverObject* node;
    QBObserverObject* previous;

    QBObserverObject* object() const { return node ? node : previous; }
    QBObserverObject* oldParent() const { return previous ? previous->parent_ : nullptr; }
    qint64 oldIndex() const { return previous ? qint64(previous->index_) : QBObserverObject::notFound; }
    QBObserverObject* currentParent() const { return node ? node->parent_ : nullptr; }
    qint64 currentIndex() const { return node ? qint64(node->index_) : QBObserverObject::notFound; }
    bool stateChanged() const { return node && previous && previous->filtered_ != node->filtered_; }
};

namespace {

using Update = QBObserverUpdate;

struct Move {
    qint64 from;
    qint64 to;
};

// The moves that turn the last flat list into the new one when only changed objects
// moved: nothing added, removed, hidden, shown or changed in state, and the other
// objects in their old order. One move per changed object out of place, each from its
// place in the delegate's list as it stands to its place among the objects already in
// order; nothing when the batch is of another kind or too many objects changed (the
// bookkeeping is quadratic in them).
std::optional<std::vector<Move>> movesOfChangedObjects(const std::vector<Update>& updates,
                                                       const QSet<QBRuntimeObject*>& changed)
{
    constexpr qsizetype mostChanged = 64;
    if (changed.isEmpty() || changed.size() > mostChanged)
        return std::nullopt;
    std::vector<qint64> stableOld; // old indexes of the unchanged shown objects, in new order
    stableOld.reserve(updates.size());
    struct Moving {
        qint64 oldIndex;
        qint64 gap; // unchanged objects before it
    };
    std::vector<Moving> moving;
    // Per new index: -1 - (rank among unchanged) for an unchanged object, else its entry in moving.
    std::vector<qint64> atNewIndex;
    atNewIndex.reserve(updates.size());
    for (const Update& update : updates) {
        const bool wasShown = update.oldIndex() != QBObserver::notFound;
        const bool isShown = update.currentIndex() != QBObserver::notFound;
        if (wasShown != isShown || update.stateChanged() || update.oldParent() || update.currentParent())
            return std::nullopt;
        if (!isShown)
            continue;
        if (update.currentIndex() != qint64(atNewIndex.size()))
            return std::nullopt;
        if (changed.contains(update.object()->representedObject())) {
            atNewIndex.push_back(qint64(moving.size()));
            moving.push_back({update.oldIndex(), 0});
        } else {
            if (!stableOld.empty() && stableOld.back() >= update.oldIndex())
                return std::nullopt;
            atNewIndex.push_back(-1 - qint64(stableOld.size()));
            stableOld.push_back(update.oldIndex());
        }
    }
    // The delegate's list: the unchanged objects in order, the changed ones in the gaps
    // between them; placed lists the changed ones in list order.
    std::vector<qsizetype> placed(moving.size());
    for (size_t k = 0; k < moving.size(); ++k) {
        moving[k].gap = std::lower_bound(stableOld.begin(), stableOld.end(), moving[k].oldIndex) - stableOld.begin();
        placed[k] = qsizetype(k);
    }
    std::sort(placed.begin(), placed.end(),
              [&](qsizetype a, qsizetype b) { return moving[size_t(a)].oldIndex < moving[size_t(b)].oldIndex; });
    const auto positionOf = [&](qsizetype k) {
        const auto at = std::find(placed.begin(), placed.end(), k);
        return moving[size_t(k)].gap + qint64(at - placed.begin());
    };
    std::vector<Move> moves;
    for (qint64 newIndex = 0; newIndex < qint64(atNewIndex.size()); ++newIndex) {
        const qint64 k = atNewIndex[size_t(newIndex)];
        if (k < 0)
            continue;
        const qint64 from = positionOf(k);
        placed.erase(std::find(placed.begin(), placed.end(), k));
        // Right after the object that precedes it in the new list, which is in place.
        qsizetype insertAt = 0;
        if (newIndex > 0) {
            const qint64 before = atNewIndex[size_t(newIndex - 1)];
            if (before < 0) {
                const qint64 gap = -before; // rank + 1
                moving[size_t(k)].gap = gap;
                insertAt = std::find_if(placed.begin(), placed.end(),
                                        [&](qsizetype s) { return moving[size_t(s)].gap >= gap; })
                    - placed.begin();
            } else {
                moving[size_t(k)].gap = moving[size_t(before)].gap;
                insertAt = (std::find(placed.begin(), placed.end(), before) - placed.begin()) + 1;
            }
        } else {
            moving[size_t(k)].gap = 0;
        }
        placed.insert(placed.begin() + insertAt, k);
        const qint64 to = positionOf(k);
        if (from != to)
            moves.push_back({from, to});
    }
    return moves;
}

// The additions and removals that turn the last flat list into the new one when the
// objects shown before and after keep their order and state: the indexes removed
// (descending, in the old list) then the positions added (ascending, in the new one);
// nothing when the batch is of another kind or has more than a few of them (the
// delegate then hears the batch as it would without this).
struct Splices {
    std::vector<qint64> removed;
    std::vector<const Update*> added;
};

std::optional<Splices> splicesOfFlatList(const std::vector<Update>& updates)
{
    constexpr qsizetype mostSplices = 64;
    Splices splices;
    qint64 lastOld = -1;
    qint64 nextNew = 0;
    for (const Update& update : updates) {
        const bool wasShown = update.oldIndex() != QBObserver::notFound;
        const bool isShown = update.currentIndex() != QBObserver::notFound;
        if (update.stateChanged() || update.oldParent() || update.currentParent())
            return std::nullopt;
        if (isShown && update.currentIndex() != nextNew++)
            return std::nullopt;
        if (wasShown && isShown) {
            if (update.oldIndex() <= lastOld)
                return std::nullopt;
            lastOld = update.oldIndex();
        } else if (wasShown) {
            splices.removed.push_back(update.oldIndex());
        } else if (isShown) {
            splices.added.push_back(&update);
        }
        if (qsizetype(splices.removed.size() + splices.added.size()) > mostSplices)
            return std::nullopt;
    }
    std::sort(splices.removed.begin(), splices.removed.end(), std::greater<>());
    return splices;
}

// A step whose object changes parent, index or visibility.
bool changesPlace(const Update& update)
{
    return update.oldParent() != update.currentParent() || update.oldIndex() != update.currentIndex();
}

// At least the additions, removals and moves of a batch: steps that change their object's
// place (index shifts of the untouched included).
qsizetype stepBound(const std::vector<Update>& updates)
{
    return qsizetype(std::count_if(updates.begin(), updates.end(), changesPlace));
}

QBRuntimeObject* representedObjectOf(const QBObserverObject* node)
{
    return node ? node->representedObject() : nullptr;
}

// A parent's associated object for the length of one delegate call: a copy, since the
// call may end the parent; the top level's (none) is shared, so that a row of a flat list
// makes and destroys no value per call.
class AssociatedObjectOf {
public:
    explicit AssociatedObjectOf(const QBObserverObject* node)
    {
        if (node)
            copy_.emplace(node->associatedObject());
    }
    operator const QVariant&() const { return copy_ ? *copy_ : none; }

private:
    static inline const QVariant none;
    std::optional<QVariant> copy_;
};

// The objects of a list value (lists and sets both travel as lists); any
// other value has none.
QList<QBRuntimeObject*> objectsOfCollection(const QVariant& value)
{
    QList<QBRuntimeObject*> objects;
    if (value.metaType().id() != QMetaType::QVariantList)
        return objects;
    const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
    objects.reserve(list.size());
    for (const QVariant& element : list)
        if (QBRuntimeObject* object = qbUnwrap(element))
            objects.append(object);
    return objects;
}

// One kind per descriptor, or none when any is Mixed.
std::vector<QBSortValueKind> singleKinds(std::vector<QBSortValueKind> kinds)
{
    const bool mixed = std::find(kinds.cbegin(), kinds.cend(), QBSortValueKind::Mixed) != kinds.cend();
    return mixed ? std::vector<QBSortValueKind>() : kinds;
}

// Whether a sort's report of equal neighbours (or a list of tie flags) names any.
bool anyEqual(const std::vector<char>& equal)
{
    return std::find(equal.cbegin(), equal.cend(), char(1)) != equal.cend();
}

QString firstKey(const QString& keyPath)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    return dot < 0 ? keyPath : keyPath.left(dot);
}

} // namespace

QBObserver::QBObserver(const QString& observedObjectsChildrenKeyPath, const QString& childrenKeyPath,
                       const QString& leafKeyPath)
    : observedObjectsChildrenKeyPath_(observedObjectsChildrenKeyPath)
    , childrenKeyPath_(childrenKeyPath)
    , leafKeyPath_(leafKeyPath)
    , tree_(std::make_shared<Tree>())
    , alive_(std::make_shared<bool>(true))
{
}

QBObserver::QBObserver(const QList<QBRuntimeObject*>& children)
    : children_(children)
    , tree_(std::make_shared<Tree>())
    , alive_(std::make_shared<bool>(true))
{
}

QBObserver::~QBObserver()
{
    *alive_ = false;
    observedObjectsObservations_.clear();
    representedObservations_.clear();
}

// Configuration ------------------------------------------------------------

void QBObserver::setObservedObjects(const QList<QBRuntimeObject*>& objects)
{
    if (objects == observedObjects_)
        return;
    stopObservingObservedObjects();
    observedObjects_ = objects;
    markTopLevel(true);
    didChangeValueForKey(u"observedObjects");
    observeObservedObjects();
    if (shouldUpdate())
        makeUpdates();
}

void QBObserver::setObservedObject(QBRuntimeObject* object)
{
    setObservedObjects(object ? QList<QBRuntimeObject*>{object} : QList<QBRuntimeObject*>{});
}

void QBObserver::setObservedObjectsDelegateKeyPaths(const QSet<QString>& keyPaths)
{
    if (keyPaths == observedObjectsDelegateKeyPaths_)
        return;
    stopObservingObservedObjects();
    observedObjectsDelegateKeyPaths_ = keyPaths;
    observeObservedObjects();
}

void QBObserver::setChildren(const QList<QBRuntimeObject*>& children)
{
    // Only another list counts, not another equal one: setting a fresh list
    // is how a caller asks for a pass.
    if (children.isSharedWith(children_) && children.size() == children_.size())
        return;
    children_ = children;
    markTopLevel(true);
    didChangeValueForKey(u"children");
    if (shouldUpdate())
        makeUpdates();
}

void QBObserver::setUpdateKeyPaths(const QSet<QString>& keyPaths)
{
    if (keyPaths == updateKeyPaths_)
        return;
    updateKeyPaths_ = keyPaths;
    forgetOrder(); // changes of the new key paths went unrecorded
    observeRepresentedObjectsAgain();
}

void QBObserver::setDelegateKeyPaths(const QSet<QString>& keyPaths)
{
    if (keyPaths == delegateKeyPaths_)
        return;
    delegateKeyPaths_ = keyPaths;
    observeRepresentedObjectsAgain();
}

void QBObserver::setFilterPredicate(const QBObserverFilter& filter)
{
    if (filter == filterPredicate_)
        return;
    filterPredicate_ = filter;
    if (shouldUpdate())
        scheduleUpdates();
}

void QBObserver::setSortDescriptors(const QList<QBSortDescriptor>& descriptors)
{
    if (descriptors == sortDescriptors_)
        return;
    sortDescriptors_ = descriptors;
    updateSortingDescriptors();
    didChangeValueForKey(u"sortDescriptors");
    if (shouldUpdate())
        scheduleUpdates();
}

void QBObserver::setTieBreakKeyPath(const QString& keyPath)
{
    if (keyPath == tieBreakKeyPath_)
        return;
    tieBreakKeyPath_ = keyPath;
    updateSortingDescriptors();
    forgetOrder();
    if (shouldUpdate())
        scheduleUpdates();
}

void QBObserver::updateSortingDescriptors()
{
    sortingDescriptors_ = sortDescriptors_;
    if (!sortDescriptors_.isEmpty() && !tieBreakKeyPath_.isEmpty()
        && std::none_of(sortDescriptors_.cbegin(), sortDescriptors_.cend(),
                        [this](const QBSortDescriptor& descriptor) { return descriptor.key() == tieBreakKeyPath_; }))
        sortingDescriptors_.append(QBSortDescriptor(tieBreakKeyPath_));
    sortKeyReaders_.clear();
}

void QBObserver::setDelegate(QBObserverDelegate* delegate)
{
    if (delegate == delegate_)
        return;
    delegate_ = delegate;
    clearMap();
    if (delegate_)
        makeUpdates();
}

// Observation --------------------------------------------------------------

void QBObserver::scheduleUpdates()
{
    QBBufferedCaller::forTarget(this).send(QStringLiteral("makeUpdates"), [this] { makeUpdates(); });
}

void QBObserver::cancelScheduledUpdates()
{
    QBBufferedCaller::forTarget(this).prepareToCancel().send(QStringLiteral("makeUpdates"), [] {});
}

void QBObserver::observeObservedObjects()
{
    for (QBRuntimeObject* object : std::as_const(observedObjects_)) {
        if (!object)
            continue;
        auto callback = [this](QBRuntimeObject* changed, const QString& keyPath, const QBKeyValueChange& change) {
            observedObjectChanged(changed, keyPath, change);
        };
        if (!observedObjectsChildrenKeyPath_.isEmpty())
            observedObjectsObservations_.push_back(object->observe(observedObjectsChildrenKeyPath_, callback));
        for (const QString& keyPath : std::as_const(observedObjectsDelegateKeyPaths_))
            if (keyPath != observedObjectsChildrenKeyPath_ && !keyPath.isEmpty())
                observedObjectsObservations_.push_back(object->observe(keyPath, callback));
    }
}

void QBObserver::stopObservingObservedObjects()
{
    observedObjectsObservations_.clear();
}

QStringList QBObserver::representedKeyPaths() const
{
    // One registration per distinct key path, so that a key path named in two
    // roles still gives one notice. The children key path comes last: it is
    // observed only on objects that have it.
    QSet<QString> keyPaths = updateKeyPaths_ | delegateKeyPaths_;
    if (!leafKeyPath_.isEmpty())
        keyPaths.insert(leafKeyPath_);
    keyPaths.remove(QString());
    const bool children = !childrenKeyPath_.isEmpty() && !keyPaths.contains(childrenKeyPath_);
    QStringList list(keyPaths.cbegin(), keyPaths.cend());
    if (children)
        list.append(childrenKeyPath_);
    return list;
}

void QBObserver::observeRepresentedObject(QBObserverObject& node, const QStringList& keyPaths)
{
    QBRuntimeObject* object = node.representedObject_;
    const QBClass* cls = &object->objectClass();
    if (!keyPaths.isSharedWith(lastObservedKeyPaths_) || cls != lastObservedClass_
        || lastObservationSet_ >= representedObservations_.size()) {
        // Every key path of the node in one registration; the children key path
        // only on objects that have it.
        QStringList paths = keyPaths;
        if (!childrenKeyPath_.isEmpty() && !cls->hasProperty(firstKey(childrenKeyPath_)))
            paths.removeAll(childrenKeyPath_);
        const auto same = std::find_if(representedObservations_.cbegin(), representedObservations_.cend(),
                                       [&](const QBObservationSet& set) { return set.keyPaths() == paths; });
        lastObservationSet_ = size_t(same - representedObservations_.cbegin());
        if (same == representedObservations_.cend())
            representedObservations_.emplace_back(
                paths, [this](QBRuntimeObject* changed, const QString& path, const QBKeyValueChange& change) {
                    representedObjectChanged(changed, path, change);
                });
        lastObservedKeyPaths_ = keyPaths;
        lastObservedClass_ = cls;
    }
    representedObservations_[lastObservationSet_].add(object);
}

void QBObserver::stopObservingRepresentedObject(QBRuntimeObject* object)
{
    for (QBObservationSet& set : representedObservations_)
        set.remove(object);
}

void QBObserver::observeRepresentedObjectsAgain()
{
    // The new registrations are made before the old ones go, so that an object's
    // observation state is not freed and made again.
    std::vector<QBObservationSet> old = std::exchange(representedObservations_, {});
    lastObservedKeyPaths_.clear();
    lastObservedClass_ = nullptr;
    const QStringList observed = representedKeyPaths();
    for (QBObserverObject* node : tree_->order())
        observeRepresentedObject(*node, observed);
}

void QBObserver::observedObjectChanged(QBRuntimeObject* object, const QString& keyPath,
                                       const QBKeyValueChange& change)
{
    if (keyPath == observedObjectsChildrenKeyPath_ && !recordTopLevelEdit(change)) {
        markTopLevel(true);
    }
    if (keyPath == observedObjectsChildrenKeyPath_ && shouldUpdate())
        scheduleUpdates();
    if (delegate_ && observedObjectsDelegateKeyPaths_.contains(keyPath))
        delegate_->observerObservedObjectDidChangeValue(this, object, keyPath);
}

bool QBObserver::recordTopLevelEdit(const QBKeyValueChange& change)
{
    // Only an unordered collection's change names its objects; with two observed
    // objects, one leaving one collection may stay in the other.
    if (topLevelChanged_ || observedObjects_.size() != 1 || !change.indexes.isEmpty())
        return false;
    const bool joined = change.kind == QBKeyValueChange::Insertion;
    if (!joined && change.kind != QBKeyValueChange::Removal)
        return false;
    const QVariant& objects = joined ? change.newValue : change.oldValue;
    if (objects.metaType().id() != QMetaType::QVariantList)
        return false;
    // Past what an incremental pass places, reading the list again costs less.
    const qsizetype most = std::max<qsizetype>(64, qsizetype(tree_->order().size()) / 16);
    const QVariantList& list = *static_cast<const QVariantList*>(objects.constData());
    if (topLevelEdits_.size() + list.size() > most)
        return false;
    for (const QVariant& element : list)
        if (QBRuntimeObject* object = qbUnwrap(element))
            topLevelEdits_.insert(object, joined);
    return true;
}

void QBObserver::representedObjectChanged(QBRuntimeObject* object, const QString& keyPath,
                                          const QBKeyValueChange& change)
{
    if (!keyPath.isEmpty() && (keyPath == childrenKeyPath_ || keyPath == leafKeyPath_))
        structureChanged_ = true;
    if (updateKeyPaths_.contains(keyPath))
        changedObjects_.insert(object);
    // An object that is also an observed object follows the observed objects' rules.
    if (observedObjects_.contains(object)) {
        observedObjectChanged(object, keyPath, change);
        return;
    }
    if ((keyPath == childrenKeyPath_ || keyPath == leafKeyPath_ || updateKeyPaths_.contains(keyPath))
        && shouldUpdate())
        scheduleUpdates();
    if (delegate_ && delegateKeyPaths_.contains(keyPath))
        delegate_->observerRepresentedObjectDidChangeValue(this, object, associatedObject(object), keyPath);
}

// Passes -------------------------------------------------------------------

void QBObserver::addObjects(const QList<QBRuntimeObject*>& objects, QBObserverObject* parent, Tree& tree,
                            std::vector<QBObserverObject*>& shown, PassFilter& filter, bool sorted,
                            const std::vector<qint32>* inputs)
{
    const QList<QBRuntimeObject*> ordered =
        sorted || sortDescriptors_.isEmpty() ? objects : qbSortedArrayUsingDescriptors(objects, sortingDescriptors_);
    const QBKeyPath leafPath(leafKeyPath_);
    const QBKeyPath childrenPath(childrenKeyPath_);
    shown.reserve(size_t(ordered.size()));
    // The filter reads each object: the next ones are fetched while this one is tested.
    constexpr qsizetype ahead = 8;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        QBRuntimeObject* object = ordered.at(i);
        if (i + ahead < ordered.size()) {
            __builtin_prefetch(ordered.at(i + ahead));
            tree.map.prefetch(ordered.at(i + ahead));
        }
        // A repeat, or an object that is its own ancestor, keeps its first place.
        if (!object)
            continue;
        QBObserverObject& node = tree.nodes.emplace_back(object, parent, qint64(shown.size()));
        if (tree.map.insert(&node) != &node) {
            tree.nodes.pop_back();
            tree.hasRepeats = true;
            continue;
        }
        if (inputs)
            node.inputIndex_ = (*inputs)[size_t(i)];
        tree.addInOrder(node);
        QVariant children;
        if (!leafPath.isEmpty()) {
            node.leaf_ = qbValueForKeyPath(object, leafPath).toBool();
        } else if (!childrenPath.isEmpty()) {
            children = qbValueForKeyPath(object, childrenPath);
            node.leaf_ = children.isNull();
        }
        node.filtered_ = !filter.evaluate(object);

        bool hidden = node.filtered_;
        if (!node.leaf_ && !childrenPath.isEmpty()) {
            if (!leafPath.isEmpty())
                children = qbValueForKeyPath(object, childrenPath);
            std::vector<QBObserverObject*> shownChildren;
            addObjects(objectsOfCollection(children), &node, tree, shownChildren, filter);
            hidden = hidden && shownChildren.empty();
        }
        if (hidden) {
            node.parent_ = nullptr;
            node.index_ = notFound;
            ++tree.hidden;
        } else {
            shown.push_back(&node);
        }
    }
}

QList<QBRuntimeObject*> QBObserver::topLevelObjects() const
{
    if (observedObjectsChildrenKeyPath_.isEmpty())
        return children_;
    QList<QBRuntimeObject*> topLevel;
    const QBKeyPath path(observedObjectsChildrenKeyPath_);
    for (QBRuntimeObject* observed : std::as_const(observedObjects_))
        if (observed && !QBObserverCollections::appendObjects(observed, path, topLevel))
            topLevel += objectsOfCollection(qbValueForKeyPath(observed, path));
    return topLevel;
}

void QBObserver::makeUpdates()
{
    const QSet<QBRuntimeObject*> changed = std::exchange(changedObjects_, {});
    lastPassChangedObjects_ = changed;
    ++passCount_;
    ++treeGeneration_;
    // A pass started directly replaces the one a change scheduled.
    cancelScheduledUpdates();
    if (passIncrementally(changed) || passKeepingTree(changed) || passMovingTopLevel(changed)
        || passRefiltering(changed))
        return;
    // The batch reports where each object was.
    tree_->settle();

    const QList<QBRuntimeObject*> topLevel = topLevelObjects();
    markTopLevel(false);
    structureChanged_ = false;
    sortFoundNoTies_ = false;
    SortedList sorted = sortedTopLevel(topLevel, changed);

    auto tree = std::make_shared<Tree>();
    // Room for the top level at once: a long list would otherwise rehash its map many times.
    tree->map.reserve(sorted.objects.size());
    tree->map.order_.reserve(size_t(sorted.objects.size()));
    std::vector<QBObserverObject*> shownTopLevel;
    PassFilter filter(filterPredicate_);
    tree->inputsKnown = sorted.inputs.size() == size_t(sorted.objects.size());
    addObjects(sorted.objects, nullptr, *tree, shownTopLevel, filter, true, tree->inputsKnown ? &sorted.inputs : nullptr);
    if (!sortDescriptors_.isEmpty()) {
        // A tree's order keeps its ties only when it is the flat list itself.
        orderDescriptors_ = sortDescriptors_;
        orderTiesKnown_ = childrenKeyPath_.isEmpty() && sorted.tiesKnown && sorted.ties.size() == tree->nodes.size();
        orderTies_ = orderTiesKnown_ ? std::move(sorted.ties) : std::vector<char>();
    } else {
        forgetOrder();
    }
    lastShape_ = currentShape();
    lastShapeKnown_ = true;
    orderHasTies_.reset();
    if (orderTiesKnown_)
        orderHasTies_ = anyEqual(orderTies_);
    else if (sortFoundNoTies_ && childrenKeyPath_.isEmpty())
        orderHasTies_ = false;

    const std::shared_ptr<Tree> old = tree_;
    const QStringList observed = representedKeyPaths();
    std::vector<Update> updates;
    updates.reserve(tree->nodes.size() + old->nodes.size() / 8);
    // The steps whose object changes parent, index or visibility, counted as they are made
    // (inlined: it runs once per row).
    qsizetype counted = 0;
    const auto step = [&](QBObserverObject* node, QBObserverObject* previous) __attribute__((always_inline)) {
        if (changesPlace(updates.emplace_back(Update {node, previous})))
            ++counted;
    };
    std::vector<QBObserverObject*> joined; // the nodes of objects new to a tree that had some
    size_t matched = 0;
    // A list shown afresh has no old tree to look its objects up in: each row joins, and is
    // registered as it is met. Rows come in the list's order, which is mostly their order in
    // memory; each registration reads its object, so the next ones are fetched meanwhile.
    const bool oldIsEmpty = old->map.count() == 0;
    constexpr size_t ahead = 8;
    auto fetched = std::next(tree->nodes.begin(), std::ptrdiff_t(oldIsEmpty ? std::min(ahead, tree->nodes.size()) : 0));
    for (QBObserverObject& node : tree->nodes) {
        if (oldIsEmpty) {
            if (fetched != tree->nodes.end())
                __builtin_prefetch((fetched++)->representedObject_);
            observeRepresentedObject(node, observed);
            step(&node, nullptr);
            continue;
        }
        QBObserverObject* previous = old->map.objectForKey(node.representedObject_);
        if (previous) {
            previous->matched_ = true;
            ++matched;
            node.associatedObject_ = previous->associatedObject_;
            if (previous->leaf_ == node.leaf_) {
                step(&node, previous);
            } else {
                // A leaf that became a group (or the reverse) leaves and comes back.
                step(nullptr, previous);
                step(&node, nullptr);
            }
        } else {
            joined.push_back(&node);
            step(&node, nullptr);
        }
    }
    for (size_t k = 0; k < joined.size(); ++k) {
        if (k + ahead < joined.size())
            __builtin_prefetch(joined[k + ahead]->representedObject_);
        observeRepresentedObject(*joined[k], observed);
    }
    // Every old node not matched departs: room for all of them at once (a list hidden whole).
    const size_t departing = old->order().size() - matched;
    std::vector<QBRuntimeObject*> departed;
    departed.reserve(departing);
    updates.reserve(updates.size() + departing);
    for (QBObserverObject* previous : old->order()) {
        if (previous->matched_)
            continue;
        departed.push_back(previous->representedObject_);
        step(nullptr, previous);
    }
    // From the last registered on: a set fills a member's place with its last member, so
    // a list that leaves whole (another account shown) moves none.
    for (size_t k = departed.size(); k-- > 0;) {
        if (k >= ahead)
            __builtin_prefetch(departed[k - ahead]);
        stopObservingRepresentedObject(departed[k]);
    }

    tree_ = tree;
    const quint64 built = treeGeneration_;
    announceObjectsChanged();

    QBObserverDelegate* const delegate = delegate_;
    if (updates.empty() || !delegate)
        return;

    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = treeGeneration_;
    // Stops the batch when a delegate call destroyed the observer, changed its
    // delegate or ran another pass (which has told the delegate what it needs).
    const auto interrupted = [&] { return !*alive || delegate_ != delegate || treeGeneration_ != generation; };

    const std::optional<std::vector<Move>> moves = childrenKeyPath_.isEmpty()
        ? movesOfChangedObjects(updates, changed)
        : std::nullopt;
    // A delegate asked per batch hears a few additions and removals as just those, not
    // as the index shifts of every object after them.
    const std::optional<Splices> splices = !moves && !providesIncrementalUpdates_ && childrenKeyPath_.isEmpty()
        ? splicesOfFlatList(updates)
        : std::nullopt;
    // A pass run by an observer of the announcement may have moved the counted nodes.
    const qsizetype steps = moves ? qsizetype(moves->size())
        : splices                 ? qsizetype(splices->removed.size() + splices->added.size())
        : treeGeneration_ == built ? counted
                                   : stepBound(updates);
    batchIsIncremental_ = providesIncrementalUpdates_ || delegate->observerTakesIncrementalBatch(this, steps);
    if (interrupted())
        return;
    delegate->observerWillBeginUpdates(this);
    if (interrupted())
        return;

    const bool incremental = batchIsIncremental_;
    if (incremental && moves) {
        for (const Move& move : *moves) {
            delegate->observerDidMoveChild(this, move.from, nullptr, QVariant(), move.to, nullptr, QVariant());
            if (interrupted())
                return;
        }
        delegate->observerDidEndUpdates(this);
        return;
    }
    if (incremental && splices) {
        for (const qint64 index : splices->removed) {
            delegate->observerDidRemoveChildren(this, nullptr, QVariant(), {index});
            if (interrupted())
                return;
        }
        for (const Update* update : splices->added) {
            QVariant associated = delegate->observerDidAddChild(this, nullptr, QVariant(),
                                                                update->object()->representedObject_,
                                                                update->currentIndex());
            if (!*alive)
                return;
            update->object()->associatedObject_.swap(associated);
            if (interrupted())
                return;
        }
        delegate->observerDidEndUpdates(this);
        return;
    }
    // A batch in which no object was in the delegate's tree (a list shown afresh) has no
    // old index to track: each step's is notFound, as the tracker would answer.
    const bool tracking = incremental && std::any_of(updates.cbegin(), updates.cend(), [](const Update& update) {
        return update.oldIndex() != notFound;
    });
    std::vector<QBObserverIndexTracker::Step> positions;
    if (tracking) {
        positions.reserve(updates.size());
        for (const Update& update : updates)
            positions.push_back({representedObjectOf(update.oldParent()), update.oldIndex(),
                                 representedObjectOf(update.currentParent()), update.currentIndex()});
    }
    QBObserverIndexTracker tracker(positions);

    // The one-element list is reused: a delegate that keeps one shares it, and the
    // next write copies it.
    QList<qint64> removedIndex(1);
    for (const Update& update : updates) {
        const qint64 oldIndex = tracking ? tracker.advance() : update.oldIndex();
        if (incremental && oldIndex != notFound && update.currentIndex() != notFound) {
            if (update.stateChanged()) {
                delegate->observerRepresentedObjectDidChangeState(this, update.object()->representedObject_,
                                                                  update.object()->associatedObject_);
                if (interrupted())
                    return;
            }
            if (representedObjectOf(update.oldParent()) == representedObjectOf(update.currentParent())
                && oldIndex == update.currentIndex())
                continue;
            delegate->observerDidMoveChild(this, oldIndex, representedObjectOf(update.oldParent()),
                                           AssociatedObjectOf(update.oldParent()), update.currentIndex(),
                                           representedObjectOf(update.currentParent()),
                                           AssociatedObjectOf(update.currentParent()));
        } else if (incremental && oldIndex != notFound) {
            removedIndex.first() = oldIndex;
            delegate->observerDidRemoveChildren(this, representedObjectOf(update.oldParent()),
                                                AssociatedObjectOf(update.oldParent()), removedIndex);
        } else if (update.currentIndex() != notFound) {
            QVariant associated = delegate->observerDidAddChild(
                this, representedObjectOf(update.currentParent()), AssociatedObjectOf(update.currentParent()),
                update.object()->representedObject_, update.currentIndex());
            if (!*alive)
                return;
            // A swap: the value it had (none, for a node just made) goes with the local.
            update.object()->associatedObject_.swap(associated);
        } else {
            continue;
        }
        if (interrupted())
            return;
    }
    delegate->observerDidEndUpdates(this);
}

// Incremental passes -------------------------------------------------------

namespace {

// Whether every key path the predicate reads is among the key paths: then every
// change of its result comes with an update notice.
bool expressionIsRecorded(const QBExpression& expression, const QSet<QString>& keyPaths)
{
    switch (expression.expressionType()) {
    case QBExpression::KeyPathExpressionType:
        return keyPaths.contains(expression.keyPath());
    case QBExpression::AggregateExpressionType:
        return std::all_of(expression.collection().cbegin(), expression.collection().cend(),
                           [&](const QBExpression& element) { return expressionIsRecorded(element, keyPaths); });
    default:
        return true;
    }
}

bool predicateIsRecorded(const QBPredicate& predicate, const QSet<QString>& keyPaths)
{
    switch (predicate.kind()) {
    case QBPredicate::Kind::Compound:
        return std::all_of(predicate.subpredicates().cbegin(), predicate.subpredicates().cend(),
                           [&](const QBPredicate& sub) { return predicateIsRecorded(sub, keyPaths); });
    case QBPredicate::Kind::Comparison:
        return expressionIsRecorded(predicate.leftExpression(), keyPaths)
            && expressionIsRecorded(predicate.rightExpression(), keyPaths);
    default:
        return true;
    }
}

// The position of a move's object after the move, for any other position before it.
qint64 afterMove(qint64 position, const Move& move)
{
    if (position > move.from)
        --position;
    if (position >= move.to)
        ++position;
    return position;
}

} // namespace

// What an incremental pass changes: the departing nodes, the nodes placed again
// (changed objects out of place, then new objects), the nodes whose filter result
// flipped in place, and what the delegate hears.
struct QBObserver::IncrementalPlan {
    struct Placed {
        QBRuntimeObject* object;
        QBObserverObject* node; // none for a new object until it is made
        bool filtered;
        qsizetype at = 0;       // where it goes among the kept nodes
    };
    std::vector<QBObserverObject*> removed;
    std::vector<Placed> placed;
    struct Flipped {
        QBObserverObject* node;
        bool filtered; // now
        qsizetype position; // in the old order
    };
    std::vector<Flipped> flipped;
    std::vector<qint64> removals;                            // old indexes, descending
    std::vector<Move> moves;
    std::vector<QBObserverObject*> additions;                // ascending new index
};

QBObserver::Shape QBObserver::currentShape() const
{
    return {sortingDescriptors_, filterPredicate_, observedObjectsChildrenKeyPath_, childrenKeyPath_, leafKeyPath_,
            updateKeyPaths_};
}

bool QBObserver::filterIsRecorded() const
{
    if (filterPredicate_.isNull())
        return true;
    // A test function may read anything.
    return filterPredicate_.predicate() && predicateIsRecorded(*filterPredicate_.predicate(), updateKeyPaths_);
}

bool QBObserver::canPassIncrementally() const
{
    // A flat sorted list made under the same shape, whose order and filter results
    // change only with a notice.
    return lastShapeKnown_ && !tree_->order().empty() && childrenKeyPath_.isEmpty() && leafKeyPath_.isEmpty()
        && !sortDescriptors_.isEmpty() && lastShape_ == currentShape() && orderHasTies_ != true
        && std::all_of(sortDescriptors_.cbegin(), sortDescriptors_.cend(),
                       [this](const QBSortDescriptor& descriptor) { return updateKeyPaths_.contains(descriptor.key()); })
        && filterIsRecorded();
}

bool QBObserver::orderHasNoTies()
{
    if (!orderHasTies_) {
        const std::vector<QBObserverObject*>& order = tree_->order();
        bool ties = false;
        for (size_t k = 0; !ties && k + 1 < order.size(); ++k)
            ties = compareObjects(order[k]->representedObject_, order[k + 1]->representedObject_) == 0;
        orderHasTies_ = ties;
    }
    return !*orderHasTies_;
}

QBObserverObject& QBObserver::newNode(Tree& tree, QBRuntimeObject* object)
{
    if (tree.free.empty())
        return tree.nodes.emplace_back(object, nullptr, notFound);
    QBObserverObject* node = tree.free.back();
    tree.free.pop_back();
    node->reuse(object, nullptr, notFound);
    return *node;
}

bool QBObserver::passIncrementally(const QSet<QBRuntimeObject*>& changed)
{
    if (!canPassIncrementally())
        return false;
    Tree& tree = *tree_;
    std::vector<QBObserverObject*>& order = tree.order();
    const qsizetype mostPlaced = std::max<qsizetype>(64, qsizetype(order.size()) / 16);
    // Each lookup of a place scans up to the drift: many of them cost more than one renumbering.
    const auto settleBefore = [&](qsizetype lookups) {
        if (tree.drift * (lookups + 1) > qsizetype(order.size()))
            tree.settle();
    };
    settleBefore(changed.size() + topLevelEdits_.size());
    IncrementalPlan plan;
    PassFilter filter(filterPredicate_);

    // What joined and left the top-level list.
    const bool readTopLevel = topLevelChanged_;
    // Marks the nodes found in the list read again, or those its changes said left;
    // cleared on the way out, whichever pass follows.
    const auto clearMarks = qScopeGuard([&] {
        if (readTopLevel)
            for (QBObserverObject* node : tree.order())
                node->matched_ = false;
        else
            for (QBObserverObject* node : plan.removed)
                node->matched_ = false;
    });
    if (readTopLevel) {
        QSet<QBRuntimeObject*> joined;
        qsizetype found = 0;
        for (QBRuntimeObject* object : topLevelObjects()) {
            if (!object)
                continue;
            if (QBObserverObject* node = tree.map.objectForKey(object)) {
                if (!node->matched_) {
                    node->matched_ = true;
                    ++found;
                }
            } else if (!joined.contains(object)) {
                joined.insert(object);
                plan.placed.push_back({object, nullptr, !filter.evaluate(object)});
                if (qsizetype(plan.placed.size()) > mostPlaced)
                    return false;
            }
        }
        if (found != qsizetype(order.size()))
            for (QBObserverObject* node : order)
                if (!node->matched_) {
                    plan.removed.push_back(node);
                    if (qsizetype(plan.removed.size()) > mostPlaced)
                        return false;
                }
    } else {
        // What the collection's changes said, against the tree: a departing node is marked.
        for (auto it = topLevelEdits_.cbegin(); it != topLevelEdits_.cend(); ++it) {
            QBObserverObject* node = tree.map.objectForKey(it.key());
            if (it.value() && !node)
                plan.placed.push_back({it.key(), nullptr, !filter.evaluate(it.key())});
            else if (!it.value() && node) {
                node->matched_ = true;
                plan.removed.push_back(node);
            }
        }
        if (qsizetype(plan.placed.size()) > mostPlaced || qsizetype(plan.removed.size()) > mostPlaced)
            return false;
    }
    const auto departing = [&](const QBObserverObject* node) {
        return readTopLevel ? !node->matched_ : node->matched_;
    };
    if (!orderHasNoTies())
        return false;

    // Changed objects in place stay (at most their filter result flips); the others
    // are placed again. A changed neighbour (departing or not) proves nothing.
    const auto isChanged = [&](const QBObserverObject* node) { return changed.contains(node->representedObject_); };
    for (QBRuntimeObject* object : changed) {
        QBObserverObject* node = tree.map.objectForKey(object);
        if (!node || departing(node))
            continue;
        const bool filtered = !filter.evaluate(object);
        const size_t at = size_t(tree.positionOf(*node));
        const bool inPlace =
            (at == 0 || (!isChanged(order[at - 1]) && compareObjects(order[at - 1]->representedObject_, object) < 0))
            && (at + 1 == order.size()
                || (!isChanged(order[at + 1]) && compareObjects(object, order[at + 1]->representedObject_) < 0));
        if (!inPlace)
            plan.placed.push_back({object, node, filtered});
        else if (filtered != node->filtered_)
            plan.flipped.push_back({node, filtered, qsizetype(at)});
        if (qsizetype(plan.placed.size()) > mostPlaced)
            return false;
    }
    if (plan.placed.empty() && plan.removed.empty() && plan.flipped.empty()) {
        markTopLevel(false);
        announceObjectsChanged();
        announceIncrementalBatch(plan);
        return true;
    }

    // The kept order: without the departing and re-placed nodes; their filter flags beside.
    settleBefore(qsizetype(plan.removed.size() + plan.placed.size()));
    tree.keepFlags();
    std::vector<qsizetype> gone; // positions, ascending
    gone.reserve(plan.removed.size() + plan.placed.size());
    for (const QBObserverObject* node : plan.removed)
        gone.push_back(tree.positionOf(*node));
    for (const IncrementalPlan::Placed& entry : plan.placed)
        if (entry.node)
            gone.push_back(tree.positionOf(*entry.node));
    std::sort(gone.begin(), gone.end());
    // The kept order is the order less the gone places, read in place rather than copied
    // (a copy of a long list would cost more than the rest of the pass): the kept node
    // at index i sits past the gone places with at most i kept places before them.
    std::vector<qsizetype> keptBeforeGone(gone.size());
    for (size_t j = 0; j < gone.size(); ++j)
        keptBeforeGone[j] = gone[j] - qsizetype(j);
    const qsizetype keptCount = qsizetype(order.size() - gone.size());
    const auto keptNode = [&](qsizetype i) {
        const qsizetype goneBefore =
            std::upper_bound(keptBeforeGone.cbegin(), keptBeforeGone.cend(), i) - keptBeforeGone.cbegin();
        return order[size_t(i + goneBefore)];
    };

    // Each placed object after the kept ones before it; an equal neighbour is a tie,
    // whose order a full pass takes from the unsorted list.
    const auto before = [this](const IncrementalPlan::Placed& a, const IncrementalPlan::Placed& b) {
        return compareObjects(a.object, b.object) < 0;
    };
    std::sort(plan.placed.begin(), plan.placed.end(), before);
    for (size_t k = 0; k < plan.placed.size(); ++k) {
        IncrementalPlan::Placed& entry = plan.placed[k];
        if (k > 0 && compareObjects(plan.placed[k - 1].object, entry.object) == 0)
            return false;
        // The first kept node greater than the object.
        qsizetype low = 0;
        qsizetype high = keptCount;
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (compareObjects(entry.object, keptNode(middle)->representedObject_) < 0)
                high = middle;
            else
                low = middle + 1;
        }
        if (low > 0 && compareObjects(keptNode(low - 1)->representedObject_, entry.object) == 0)
            return false;
        entry.at = low;
    }

    // From here on the tree changes. The removals, from the end of the old list.
    markTopLevel(false);
    tree.inputsKnown = false;
    const QStringList observed = representedKeyPaths();
    for (QBObserverObject* node : plan.removed)
        if (!node->isHidden())
            plan.removals.push_back(tree.indexOf(*node));
    for (const IncrementalPlan::Placed& entry : plan.placed)
        if (entry.node && !entry.node->isHidden() && entry.filtered)
            plan.removals.push_back(tree.indexOf(*entry.node));
    for (const IncrementalPlan::Flipped& entry : plan.flipped)
        if (entry.filtered)
            plan.removals.push_back(tree.indexOf(*entry.node));
    std::sort(plan.removals.begin(), plan.removals.end(), std::greater<>());

    // Moves: shown before and after. Old indexes still hold until the renumbering.
    struct Moving {
        QBObserverObject* node;
        qint64 listIndex; // in the old list less the removals
    };
    const auto removedBelow = [&](qint64 index) {
        return qint64(plan.removals.end() - std::upper_bound(plan.removals.begin(), plan.removals.end(), index,
                                                             std::greater<>()));
    };
    std::vector<Moving> moving;
    for (const IncrementalPlan::Placed& entry : plan.placed)
        if (entry.node && !entry.node->isHidden() && !entry.filtered) {
            const qint64 index = tree.indexOf(*entry.node);
            moving.push_back({entry.node, index - removedBelow(index)});
        }

    // The new order, the new nodes made and observed, the filter results set.
    std::vector<QBObserverObject*> merged;
    std::vector<char> mergedFlags;
    merged.reserve(size_t(keptCount) + plan.placed.size());
    mergedFlags.reserve(size_t(keptCount) + plan.placed.size());
    qsizetype lowest = gone.empty() ? qsizetype(order.size()) : gone.front();
    // Copies the kept nodes up to a kept index, and their flags, in runs between gone places.
    qsizetype keptCopied = 0;
    qsizetype copiedUpTo = 0; // in the old order
    size_t nextGone = 0;
    const auto copyKept = [&](qsizetype upTo) {
        while (keptCopied < upTo) {
            const qsizetype runEnd = nextGone < gone.size() ? gone[nextGone] : qsizetype(order.size());
            if (copiedUpTo == runEnd) {
                ++copiedUpTo;
                ++nextGone;
                continue;
            }
            const qsizetype take = std::min(runEnd - copiedUpTo, upTo - keptCopied);
            merged.insert(merged.end(), order.begin() + copiedUpTo, order.begin() + copiedUpTo + take);
            mergedFlags.insert(mergedFlags.end(), tree.filteredAt.begin() + copiedUpTo,
                               tree.filteredAt.begin() + copiedUpTo + take);
            copiedUpTo += take;
            keptCopied += take;
        }
    };
    std::vector<char> wasShown; // per placed entry
    wasShown.reserve(plan.placed.size());
    for (IncrementalPlan::Placed& entry : plan.placed) {
        copyKept(entry.at);
        wasShown.push_back(entry.node && !entry.node->isHidden());
        if (!entry.node) {
            entry.node = &newNode(tree, entry.object);
            tree.map.insert(entry.node);
            observeRepresentedObject(*entry.node, observed);
        }
        entry.node->filtered_ = entry.filtered;
        lowest = std::min(lowest, qsizetype(merged.size()));
        entry.node->inputIndex_ = qint32(merged.size()); // its new position, until the renumbering
        merged.push_back(entry.node);
        mergedFlags.push_back(entry.filtered);
    }
    copyKept(keptCount);
    // A flipped node keeps its place among the kept ones; the placed ones before it push it on.
    std::vector<qsizetype> flippedAt; // per flipped entry, in the new order
    flippedAt.reserve(plan.flipped.size());
    for (const IncrementalPlan::Flipped& entry : plan.flipped) {
        entry.node->filtered_ = entry.filtered;
        lowest = std::min(lowest, entry.position);
        const qsizetype keptAt = entry.position - (std::lower_bound(gone.begin(), gone.end(), entry.position) - gone.begin());
        const qsizetype placedBefore = std::partition_point(plan.placed.begin(), plan.placed.end(),
                                                            [&](const IncrementalPlan::Placed& p) { return p.at <= keptAt; })
            - plan.placed.begin();
        flippedAt.push_back(keptAt + placedBefore);
        mergedFlags[size_t(flippedAt.back())] = entry.filtered;
    }

    // The moves, in new order: each object right after the one before it in the new
    // list (itself in place by then), from where it stands in the delegate's list.
    std::sort(moving.begin(), moving.end(),
              [](const Moving& a, const Moving& b) { return a.node->inputIndex_ < b.node->inputIndex_; });
    QHash<const QBObserverObject*, std::pair<qint64, size_t>> movedTo; // its place after the moves before that one
    const auto standing = [&](qint64 position, size_t fromMove) {
        for (size_t m = fromMove; m < plan.moves.size(); ++m)
            position = afterMove(position, plan.moves[m]);
        return position;
    };
    QSet<const QBObserverObject*> movingSet;
    for (const Moving& entry : moving)
        movingSet.insert(entry.node);
    for (const Moving& entry : moving) {
        const qint64 source = standing(entry.listIndex, 0);
        qint64 predecessor = -1;
        for (qsizetype k = entry.node->inputIndex_ - 1; k >= 0; --k) {
            const QBObserverObject* node = merged[size_t(k)];
            if (node->filtered_)
                continue;
            if (const auto done = movedTo.constFind(node); done != movedTo.cend()) {
                predecessor = standing(done->first, done->second);
                break;
            }
            // A node shown before and after, not moving: its old index still holds.
            if (node->position_ >= 0 && !node->isHidden() && !movingSet.contains(node)) {
                const qint64 index = tree.indexOf(*node);
                predecessor = standing(index - removedBelow(index), 0);
                break;
            }
        }
        const qint64 target = predecessor < 0 ? 0 : (predecessor > source ? predecessor : predecessor + 1);
        if (target != source)
            plan.moves.push_back({source, target});
        movedTo.insert(entry.node, {target, plan.moves.size()});
    }

    // Departed nodes free their slots; the rest is renumbered from the first change on.
    for (QBObserverObject* node : plan.removed) {
        stopObservingRepresentedObject(node->representedObject_);
        tree.map.remove(node->representedObject_);
        node->reuse(nullptr, nullptr, notFound);
        tree.free.push_back(node);
    }
    order = std::move(merged);
    tree.filteredAt = std::move(mergedFlags);
    tree.forgetFlagsFrom(lowest);
    // Only the placed and flipped nodes learn their place; every other one past the first
    // change moved by at most what was placed and removed.
    tree.drift += qsizetype(gone.size() + plan.placed.size());
    const auto place = [&](QBObserverObject* node, qsizetype position, bool filtered) {
        node->position_ = qint32(position);
        node->index_ = filtered ? notFound : position - tree.filteredBeforePosition(position);
        node->inputIndex_ = -1;
    };
    for (size_t k = 0; k < plan.placed.size(); ++k) {
        const IncrementalPlan::Placed& entry = plan.placed[k];
        place(entry.node, entry.node->inputIndex_, entry.filtered);
        if (!entry.filtered && !wasShown[k])
            plan.additions.push_back(entry.node);
    }
    for (size_t k = 0; k < plan.flipped.size(); ++k) {
        const IncrementalPlan::Flipped& entry = plan.flipped[k];
        place(entry.node, flippedAt[k], entry.filtered);
        if (!entry.filtered)
            plan.additions.push_back(entry.node);
    }
    std::sort(plan.additions.begin(), plan.additions.end(),
              [](const QBObserverObject* a, const QBObserverObject* b) { return a->position_ < b->position_; });
    if (tree.drift > Tree::mostDrift)
        tree.settle();
    orderTies_.assign(order.size(), 0);
    orderTiesKnown_ = true;
    for (const IncrementalPlan::Placed& entry : plan.placed)
        if (!joinSortValueKinds(orderKinds_, entry.object))
            break;
    announceObjectsChanged();
    announceIncrementalBatch(plan);
    return true;
}

bool QBObserver::passRefiltering(const QSet<QBRuntimeObject*>& changed)
{
    // The order stays what a full pass would make of the same list: only the shown part changes.
    const Shape now = currentShape();
    Shape withOldFilter = now;
    withOldFilter.filter = lastShape_.filter;
    Tree& tree = *tree_;
    if (!lastShapeKnown_ || !childrenKeyPath_.isEmpty() || !leafKeyPath_.isEmpty() || tree.order().empty()
        || lastShape_ == now || lastShape_ != withOldFilter || !changed.isEmpty() || topLevelChanged_
        || !topLevelEdits_.isEmpty() || structureChanged_)
        return false;
    tree.settle();
    IncrementalPlan plan;
    PassFilter filter(filterPredicate_);
    const bool flagsKept = tree.flagsKept();
    qint64 shown = 0;
    qsizetype hidden = 0;
    const std::vector<QBObserverObject*>& order = tree.order();
    for (size_t k = 0; k < order.size(); ++k) {
        QBObserverObject* node = order[k];
        const bool filtered = !filter.evaluate(node->representedObject_);
        if (filtered && !node->isHidden())
            plan.removals.push_back(node->index_);
        else if (!filtered && node->isHidden())
            plan.additions.push_back(node);
        node->filtered_ = filtered;
        node->index_ = filtered ? notFound : shown++;
        hidden += filtered;
        if (flagsKept)
            tree.filteredAt[k] = filtered;
    }
    tree.forgetFlagsFrom(0);
    tree.hidden = hidden;
    std::reverse(plan.removals.begin(), plan.removals.end());
    lastShape_ = now;
    announceObjectsChanged();
    announceIncrementalBatch(plan);
    return true;
}

namespace {

bool isWithin(const QBObserverObject* node, const QBObserverObject* ancestor)
{
    for (; node; node = node->parent())
        if (node == ancestor)
            return true;
    return false;
}

} // namespace

// Siblings in a tree with no hidden node, where every node but the top-level ones
// has its parent: the one before is an ancestor of the node before in depth-first
// order, the one after is the first node past the node's descendants.
QBObserverObject* QBObserver::previousSibling(const QBObserverObject& node) const
{
    if (node.index_ == 0 || node.position_ <= 0)
        return nullptr;
    QBObserverObject* before = tree_->order()[size_t(node.position_ - 1)];
    while (before && before->parent_ != node.parent_)
        before = before->parent_;
    return before;
}

QBObserverObject* QBObserver::nextSibling(const QBObserverObject& node) const
{
    const std::vector<QBObserverObject*>& order = tree_->order();
    const auto past = std::partition_point(order.begin() + node.position_ + 1, order.end(),
                                           [&](const QBObserverObject* other) { return isWithin(other, &node); });
    return past != order.end() && (*past)->parent_ == node.parent_ ? *past : nullptr;
}

bool QBObserver::passKeepingTree(const QSet<QBRuntimeObject*>& changed)
{
    // Only values changed, each recorded: no list was announced changed, no object
    // is left out or hidden, and every changed object keeps its filter result and
    // lies strictly between its siblings. Then a full pass would build this tree.
    const Tree& tree = *tree_;
    constexpr qsizetype mostChanged = 64;
    if ((childrenKeyPath_.isEmpty() && leafKeyPath_.isEmpty()) || tree.drift != 0 || !lastShapeKnown_ || lastShape_ != currentShape()
        || topLevelChanged_ || !topLevelEdits_.isEmpty() || structureChanged_ || tree.map.order_.empty()
        || tree.hasRepeats || tree.hidden != 0 || changed.size() > mostChanged || !filterIsRecorded()
        || !std::all_of(sortDescriptors_.cbegin(), sortDescriptors_.cend(), [this](const QBSortDescriptor& descriptor) {
               return updateKeyPaths_.contains(descriptor.key());
           }))
        return false;
    PassFilter filter(filterPredicate_);
    // A changed neighbour proves nothing; an equal one is a tie, ordered by the collection.
    const auto inOrder = [&](const QBObserverObject* first, const QBObserverObject* second) {
        return compareObjects(first->representedObject_, second->representedObject_) < 0;
    };
    for (QBRuntimeObject* object : changed) {
        const QBObserverObject* node = tree.map.objectForKey(object);
        if (!node)
            continue;
        if (filter.evaluate(object) == node->filtered_)
            return false;
        if (sortDescriptors_.isEmpty())
            continue;
        const QBObserverObject* before = previousSibling(*node);
        const QBObserverObject* after = nextSibling(*node);
        if ((before && (changed.contains(before->representedObject_) || !inOrder(before, node)))
            || (after && (changed.contains(after->representedObject_) || !inOrder(node, after))))
            return false;
    }
    // The changed values stay within the order's kinds, or the kinds are dropped.
    for (QBRuntimeObject* object : changed)
        if (!joinSortValueKinds(orderKinds_, object))
            break;
    announceObjectsChanged();
    announceIncrementalBatch(IncrementalPlan());
    return true;
}

bool QBObserver::sortsBefore(const QBObserverObject* a, const QBObserverObject* b) const
{
    const int order = compareObjects(a->representedObject_, b->representedObject_);
    return order != 0 ? order < 0 : a->inputIndex_ < b->inputIndex_;
}

template <typename Place>
void QBObserver::mergeMoving(std::vector<QBObserverObject*>& moving, const std::vector<QBObserverObject*>& kept,
                             Place&& place) const
{
    const auto before = [this](const QBObserverObject* a, const QBObserverObject* b) { return sortsBefore(a, b); };
    std::sort(moving.begin(), moving.end(), before);
    auto from = kept.cbegin();
    for (QBObserverObject* node : moving) {
        const auto at = std::lower_bound(from, kept.cend(), node, before);
        for (; from != at; ++from)
            place(*from, false);
        place(node, true);
    }
    for (; from != kept.cend(); ++from)
        place(*from, false);
}

bool QBObserver::passMovingTopLevel(const QSet<QBRuntimeObject*>& changed)
{
    // As for a pass that keeps the tree, and the top-level list is the one the tree was
    // built from, its values of one kind per key: a stable sort of it orders by the keys
    // and then by the places in the list, which binary search finds.
    Tree& tree = *tree_;
    constexpr qsizetype mostChanged = 64;
    if (childrenKeyPath_.isEmpty() || !providesIncrementalUpdates_ || tree.drift != 0 || !lastShapeKnown_
        || lastShape_ != currentShape() || topLevelChanged_ || !topLevelEdits_.isEmpty() || structureChanged_
        || tree.map.order_.empty() || tree.hasRepeats || tree.hidden != 0 || changed.isEmpty()
        || changed.size() > mostChanged || !filterIsRecorded() || !tree.inputsKnown
        || orderKinds_.size() != size_t(sortingDescriptors_.size()) || !sortKeysAreRecorded())
        return false;
    PassFilter filter(filterPredicate_);
    std::vector<QBSortValueKind> kinds = orderKinds_;
    std::vector<QBObserverObject*> moving;
    const auto unmark = qScopeGuard([&] {
        for (QBObserverObject* node : moving)
            node->matched_ = false;
    });
    for (QBRuntimeObject* object : changed) {
        QBObserverObject* node = tree.map.objectForKey(object);
        if (!node)
            continue;
        // Nothing is hidden: a node without a parent is a top-level one.
        if (node->parent_ || node->inputIndex_ < 0 || filter.evaluate(object) == node->filtered_
            || !joinSortValueKinds(kinds, object))
            return false;
        node->matched_ = true;
        moving.push_back(node);
    }
    if (moving.empty())
        return false;

    // The top-level nodes in order (a node's index is its place among them), and the kept ones.
    std::vector<QBObserverObject*>& order = tree.order();
    std::vector<QBObserverObject*> topLevel;
    std::vector<QBObserverObject*> kept;
    for (QBObserverObject* node : order)
        if (!node->parent_) {
            topLevel.push_back(node);
            if (!node->matched_)
                kept.push_back(node);
        }
    std::vector<QBObserverObject*> sorted;
    sorted.reserve(topLevel.size());
    struct Moved {
        qint64 from; // old index
        qint64 to;   // new index
    };
    std::vector<Moved> moved;
    mergeMoving(moving, kept, [&](QBObserverObject* node, bool isMoving) {
        if (isMoving)
            moved.push_back({node->index_, qint64(sorted.size())});
        sorted.push_back(node);
    });

    // The moves a full pass reports: it takes the new list in order and moves each object
    // that does not stand at its new index, from where it stands. The objects before it
    // stand first by then, followed by the others in their old order.
    IncrementalPlan plan;
    qint64 highestTo = 0;
    qint64 lowestFrom = std::numeric_limits<qint64>::max();
    for (const Moved& m : moved) {
        highestTo = std::max(highestTo, m.to);
        lowestFrom = std::min(lowestFrom, m.from);
    }
    size_t nextMoved = 0;
    for (qint64 i = 0; i <= highestTo; ++i) {
        const qint64 was = sorted[size_t(i)]->index_;
        qint64 waitingBefore = 0; // objects still in their old order, ahead of it there
        if (nextMoved < moved.size() && moved[nextMoved].to == i) {
            // Kept objects before it in the old order, less those now before it.
            qint64 movedBefore = 0;
            qint64 movedPlacedBefore = 0;
            for (const Moved& m : moved) {
                movedBefore += m.from < was;
                movedPlacedBefore += m.to < i;
                waitingBefore += m.from < was && m.to > i;
            }
            waitingBefore += std::max<qint64>(0, (was - movedBefore) - (i - movedPlacedBefore));
            ++nextMoved;
        } else if (was > lowestFrom) {
            for (const Moved& m : moved)
                waitingBefore += m.from < was && m.to > i;
        }
        if (waitingBefore != 0)
            plan.moves.push_back({i + waitingBefore, i});
    }

    // The span of the depth-first order between the first and last top-level node out
    // of place holds the same subtrees in their new order.
    qsizetype first = 0;
    while (first < qsizetype(sorted.size()) && sorted[size_t(first)] == topLevel[size_t(first)])
        ++first;
    qsizetype last = qsizetype(sorted.size()) - 1;
    while (last > first && sorted[size_t(last)] == topLevel[size_t(last)])
        --last;
    if (first == qsizetype(sorted.size())) {
        // Every object stands where it stood.
        orderKinds_ = std::move(kinds);
        announceObjectsChanged();
        announceIncrementalBatch(plan);
        return true;
    }
    const auto subtreeEnd = [&](const QBObserverObject* node) {
        const size_t next = size_t(node->index_) + 1;
        return next < topLevel.size() ? qsizetype(topLevel[next]->position_) : qsizetype(order.size());
    };
    const qsizetype spanStart = topLevel[size_t(first)]->position_;
    std::vector<QBObserverObject*> span;
    span.reserve(size_t(subtreeEnd(topLevel[size_t(last)]) - spanStart));
    for (qsizetype i = first; i <= last; ++i) {
        const QBObserverObject* node = sorted[size_t(i)];
        span.insert(span.end(), order.begin() + node->position_, order.begin() + subtreeEnd(node));
    }
    std::copy(span.cbegin(), span.cend(), order.begin() + spanStart);
    for (size_t k = 0; k < span.size(); ++k)
        span[k]->position_ = qint32(spanStart + qsizetype(k));
    for (qsizetype i = first; i <= last; ++i)
        sorted[size_t(i)]->index_ = i;
    if (tree.flagsKept()) {
        for (size_t k = 0; k < span.size(); ++k)
            tree.filteredAt[size_t(spanStart) + k] = span[k]->filtered_;
        tree.forgetFlagsFrom(spanStart);
    }
    orderKinds_ = std::move(kinds);
    announceObjectsChanged();
    announceIncrementalBatch(plan);
    return true;
}

void QBObserver::announceIncrementalBatch(const IncrementalPlan& plan)
{
    QBObserverDelegate* const delegate = delegate_;
    if (!delegate)
        return;
    const std::shared_ptr<bool> alive = alive_;
    const quint64 generation = treeGeneration_;
    const auto interrupted = [&] { return !*alive || delegate_ != delegate || treeGeneration_ != generation; };
    const qsizetype steps = qsizetype(plan.removals.size() + plan.moves.size() + plan.additions.size());
    batchIsIncremental_ = providesIncrementalUpdates_ || delegate->observerTakesIncrementalBatch(this, steps);
    if (interrupted())
        return;
    delegate->observerWillBeginUpdates(this);
    if (interrupted())
        return;
    const auto add = [&](QBObserverObject* node) {
        QVariant associated = delegate->observerDidAddChild(this, representedObjectOf(node->parent_),
                                                            AssociatedObjectOf(node->parent_),
                                                            node->representedObject_, tree_->indexOf(*node));
        if (!*alive)
            return false;
        node->associatedObject_.swap(associated);
        return !interrupted();
    };
    if (!batchIsIncremental_) {
        // A rebuilding delegate hears every shown object.
        tree_->settle();
        for (QBObserverObject* node : tree_->order())
            if (!node->isHidden() && !add(node))
                return;
        delegate->observerDidEndUpdates(this);
        return;
    }
    for (const qint64 index : plan.removals) {
        delegate->observerDidRemoveChildren(this, nullptr, QVariant(), {index});
        if (interrupted())
            return;
    }
    for (const Move& move : plan.moves) {
        delegate->observerDidMoveChild(this, move.from, nullptr, QVariant(), move.to, nullptr, QVariant());
        if (interrupted())
            return;
    }
    for (QBObserverObject* node : plan.additions)
        if (!add(node))
            return;
    delegate->observerDidEndUpdates(this);
}

void QBObserver::clearMap()
{
    representedObservations_.clear();
    lastObservedKeyPaths_.clear();
    lastObservedClass_ = nullptr;
    tree_ = std::make_shared<Tree>();
    ++treeGeneration_;
    lastShapeKnown_ = false;
    orderHasTies_.reset();
    markTopLevel(true);
    structureChanged_ = true;
    forgetOrder();
    changedObjects_.clear();
    announceObjectsChanged();
}

void QBObserver::announceObjectsChanged()
{
    didChangeValueForKey(u"objects");
    didChangeValueForKey(u"filteredObjects");
    didChangeValueForKey(u"allObjects");
}

// Re-sorting ---------------------------------------------------------------

bool QBObserver::sortKeysAreRecorded() const
{
    // Sorted as before, on keys whose every change is recorded.
    return !sortDescriptors_.isEmpty() && sortDescriptors_ == orderDescriptors_
        && std::all_of(sortDescriptors_.cbegin(), sortDescriptors_.cend(),
                       [this](const QBSortDescriptor& descriptor) { return updateKeyPaths_.contains(descriptor.key()); });
}

bool QBObserver::canReuseOrder() const
{
    return childrenKeyPath_.isEmpty() && sortKeysAreRecorded();
}

void QBObserver::forgetOrder()
{
    orderDescriptors_.clear();
    orderTies_.clear();
    orderTiesKnown_ = false;
    orderKinds_.clear();
}

bool QBObserver::joinSortValueKinds(std::vector<QBSortValueKind>& kinds, QBRuntimeObject* object) const
{
    for (size_t d = 0; d < kinds.size(); ++d) {
        kinds[d] = qbCombinedSortValueKind(kinds[d], qbSortValueKindOf(sortKey(object, qsizetype(d))));
        if (kinds[d] == QBSortValueKind::Mixed) {
            kinds.clear();
            return false;
        }
    }
    return true;
}

QBObserver::SortedList QBObserver::fullySorted(const QList<QBRuntimeObject*>& objects)
{
    sortFoundNoTies_ = false;
    orderKinds_.clear();
    SortedList out;
    // A list that comes in its order (rows read in it) needs a check, not a sort: a
    // stable sort keeps it as it is. The check stops at the first pair out of order and
    // reads each object's first key once; later keys only for equal neighbours, which
    // are the only ones a sort compares them for. Values of mixed kinds need not order
    // (a pair of neighbours in order proves nothing of the others): they are sorted.
    bool inOrder = !objects.isEmpty() && objects.first();
    bool equalNeighbours = false;
    const QBSortDescriptor& first = sortingDescriptors_.first();
    QVariant previousKey = inOrder ? sortKey(objects.first(), 0) : QVariant();
    QBSortValueKind firstKind = qbSortValueKindOf(previousKey);
    std::vector<QBSortValueKind> laterKinds(size_t(sortingDescriptors_.size()), QBSortValueKind::None);
    for (qsizetype k = 1; inOrder && k < objects.size(); ++k) {
        QBRuntimeObject* object = objects.at(k);
        if (!object) {
            inOrder = false;
            break;
        }
        QVariant key = sortKey(object, 0);
        firstKind = qbCombinedSortValueKind(firstKind, qbSortValueKindOf(key));
        int order = first.compareValues(previousKey, key);
        for (qsizetype d = 1; order == 0 && d < sortingDescriptors_.size(); ++d) {
            const QVariant a = sortKey(objects.at(k - 1), d);
            const QVariant b = sortKey(object, d);
            QBSortValueKind& kind = laterKinds[size_t(d)];
            kind = qbCombinedSortValueKind(kind, qbCombinedSortValueKind(qbSortValueKindOf(a), qbSortValueKindOf(b)));
            inOrder = inOrder && kind != QBSortValueKind::Mixed;
            order = sortingDescriptors_.at(d).compareValues(a, b);
        }
        inOrder = inOrder && order <= 0 && firstKind != QBSortValueKind::Mixed;
        equalNeighbours = equalNeighbours || order == 0;
        previousKey = std::move(key);
    }
    if (inOrder) {
        sortFoundNoTies_ = !equalNeighbours;
        out.objects = objects;
        out.inputs.resize(size_t(objects.size()));
        std::iota(out.inputs.begin(), out.inputs.end(), 0);
        // Later keys were read for equal neighbours only: their kinds are not known.
        if (sortingDescriptors_.size() == 1)
            orderKinds_ = singleKinds({firstKind});
        return out;
    }
    // The sort reports its equal neighbours from the keys it read: the runs to break
    // and the ties left are found without reading a key again.
    QBSortReport report;
    if (sortingDescriptors_.size() == sortDescriptors_.size()) {
        out.objects = qbSortedArrayUsingDescriptors(objects, sortingDescriptors_, &report);
        out.inputs.assign(report.inputs.cbegin(), report.inputs.cend());
        sortFoundNoTies_ = !anyEqual(report.equalToPrevious);
        orderKinds_ = singleKinds(std::move(report.kinds));
        return out;
    }
    out.objects = qbSortedArrayUsingDescriptors(objects, sortDescriptors_, &report);
    out.inputs.assign(report.inputs.cbegin(), report.inputs.cend());
    const std::vector<char>& equal = report.equalToPrevious;
    const QList<QBSortDescriptor> tieBreak{sortingDescriptors_.last()};
    const qsizetype tieBreakAt = sortingDescriptors_.size() - 1;
    bool ties = false;
    QBSortReport inRun;
    std::vector<qint32> runInputs;
    QList<QBRuntimeObject*> runObjects;
    std::vector<quint32> places; // of a sorted run: each place's row in the run
    // A short run is sorted by its tie-break values as they are read, which is what a
    // sort of the run gives (a stable sort by the descriptor's comparison), without the
    // keys and tables a sort makes per call: a list sorted by amount holds a run per
    // amount, a hundred thousand short runs in a million rows.
    constexpr qsizetype shortRun = 64;
    constexpr qsizetype ahead = 16;
    constexpr std::size_t line = 64;
    struct RunValue {
        QVariant value;
        quint32 place;
    };
    std::vector<RunValue> values;
    for (qsizetype start = 0; start < out.objects.size();) {
        qsizetype end = start + 1;
        while (end < out.objects.size() && equal[size_t(end)])
            ++end;
        const qsizetype length = end - start;
        if (length < 2) {
            start = end;
            continue;
        }
        runObjects = out.objects.mid(start, length);
        // (A run of a list's nulls, which the general sort reads as null values, takes its path.)
        if (length <= shortRun && !runObjects.contains(nullptr)) {
            values.clear();
            // The rows of a run lie anywhere in memory: the next ones are fetched meanwhile.
            for (qsizetype k = start; k < end; ++k) {
                if (k + ahead < out.objects.size())
                    QB::prefetchObject<line>(out.objects[k + ahead]);
                values.push_back({sortKey(out.objects[k], tieBreakAt), quint32(k - start)});
            }
            const QBSortDescriptor& descriptor = tieBreak.first();
            std::stable_sort(values.begin(), values.end(), [&](const RunValue& a, const RunValue& b) {
                return descriptor.compareValues(a.value, b.value) < 0;
            });
            places.resize(size_t(length));
            for (size_t j = 0; j < values.size(); ++j) {
                places[j] = values[j].place;
                ties = ties || (j > 0 && descriptor.compareValues(values[j - 1].value, values[j].value) == 0);
            }
        } else {
            places = qbSortedPlacesUsingDescriptors(
                std::span<const QBRuntimeObject* const>(runObjects.constData(), size_t(length)), tieBreak, &inRun);
            ties = ties || anyEqual(inRun.equalToPrevious);
        }
        runInputs.assign(out.inputs.cbegin() + start, out.inputs.cbegin() + end);
        for (size_t j = 0; j < places.size(); ++j) {
            out.objects[start + qsizetype(j)] = runObjects[places[j]];
            out.inputs[size_t(start) + j] = runInputs[places[j]];
        }
        start = end;
    }
    sortFoundNoTies_ = !ties;
    // The tie-break was read within runs only: its kind is not known.
    return out;
}

int QBObserver::compareObjects(QBRuntimeObject* a, QBRuntimeObject* b, qsizetype descriptors) const
{
    const qsizetype count = descriptors < 0 ? sortingDescriptors_.size() : std::min(descriptors, sortingDescriptors_.size());
    for (qsizetype i = 0; i < count; ++i)
        if (const int order = sortingDescriptors_.at(i).compareValues(sortKey(a, i), sortKey(b, i)))
            return order;
    return 0;
}

QVariant QBObserver::sortKey(QBRuntimeObject* object, qsizetype descriptor) const
{
    // The readers give what the key paths give, with each property resolved once per class.
    if (qsizetype(sortKeyReaders_.size()) != sortingDescriptors_.size())
        sortKeyReaders_.assign(size_t(sortingDescriptors_.size()), QBKeyPathReader());
    QBKeyPathReader& reader = sortKeyReaders_[size_t(descriptor)];
    if (reader.objectClass() != &object->objectClass())
        reader = QBKeyPathReader(QBKeyPath(sortingDescriptors_.at(descriptor).key()), &object->objectClass());
    return reader.read(object);
}

QBObserver::SortedList QBObserver::sortedTopLevel(const QList<QBRuntimeObject*>& topLevel,
                                                  const QSet<QBRuntimeObject*>& changed)
{
    SortedList out;
    if (sortDescriptors_.isEmpty()) {
        out.objects = topLevel;
        return out;
    }
    std::vector<QBSortValueKind> kinds = std::exchange(orderKinds_, {});
    Tree& old = *tree_;
    if (!old.order().empty() && !topLevel.isEmpty() && resortedInPlace(topLevel, changed, kinds, out))
        return out;
    // Placing m objects by binary search beats a full sort while m stays small.
    const qsizetype placedAtMost = std::max<qsizetype>(16, topLevel.size() / 8);
    // An emptied list (another account shown) has nothing to place: the old order's
    // ties are not worth reading.
    // Values of mixed kinds need not order: binary search could miss a stable sort's place.
    if (!canReuseOrder() || old.order().empty() || topLevel.isEmpty() || changed.size() > placedAtMost
        || kinds.size() != size_t(sortingDescriptors_.size()))
        return fullySorted(topLevel);
    const std::vector<QBObserverObject*>& oldOrder = old.order();
    // The last order's ties are of the keys it was sorted by; read now, a changed
    // object's tie would be of its new key, so unrecorded ties are read between kept
    // neighbours only.
    const bool tiesRecorded = orderTiesKnown_ && orderTies_.size() == oldOrder.size();

    // Unchanged objects of the last pass keep their relative order; the others are placed.
    // Their input indexes mark the ones found in this pass's list.
    for (QBObserverObject* node : oldOrder)
        node->inputIndex_ = -1;
    std::vector<OrderEntry> placed;
    QSet<QBRuntimeObject*> placedSet;
    for (qsizetype i = 0; i < topLevel.size(); ++i) {
        QBRuntimeObject* object = topLevel.at(i);
        if (!object)
            continue;
        QBObserverObject* previous = changed.contains(object) ? nullptr : old.map.objectForKey(object);
        if (previous) {
            if (previous->inputIndex_ < 0)
                previous->inputIndex_ = qint32(i);
        } else if (!placedSet.contains(object)) {
            placedSet.insert(object);
            placed.push_back({object, i, false});
        }
    }
    std::vector<OrderEntry> kept;
    kept.reserve(oldOrder.size());
    bool tiedSinceKept = false; // every neighbour since the last kept object was equal
    for (size_t k = 0; k < oldOrder.size(); ++k) {
        QBObserverObject& node = *oldOrder[k];
        if (node.inputIndex_ < 0) {
            tiedSinceKept = tiesRecorded && tiedSinceKept && orderTies_[k];
            continue;
        }
        if (!kept.empty())
            kept.back().tiesWithNext = tiesRecorded
                ? tiedSinceKept
                : compareObjects(kept.back().object, node.representedObject_) == 0;
        kept.push_back({node.representedObject_, node.inputIndex_, false});
        tiedSinceKept = tiesRecorded && orderTies_[k];
        node.inputIndex_ = -1;
    }
    if (qsizetype(placed.size()) > placedAtMost)
        return fullySorted(topLevel);
    // The placed objects' values join the kept ones', which did not change.
    for (const OrderEntry& entry : placed)
        if (!joinSortValueKinds(kinds, entry.object))
            return fullySorted(topLevel);

    const auto before = [this](const OrderEntry& a, const OrderEntry& b) { return compareObjects(a.object, b.object) < 0; };
    std::stable_sort(placed.begin(), placed.end(), before);
    std::vector<OrderEntry> merged;
    merged.reserve(kept.size() + placed.size());
    auto from = kept.begin();
    for (const OrderEntry& entry : placed) {
        const auto at = std::upper_bound(from, kept.end(), entry, before);
        merged.insert(merged.end(), from, at);
        from = at;
        // Everything after it is greater; the one before may be equal.
        if (!merged.empty())
            merged.back().tiesWithNext = compareObjects(merged.back().object, entry.object) == 0;
        merged.push_back(entry);
    }
    merged.insert(merged.end(), from, kept.end());

    // A stable sort orders equal objects as the unsorted list does.
    for (size_t start = 0; start < merged.size();) {
        size_t end = start;
        while (end + 1 < merged.size() && merged[end].tiesWithNext)
            ++end;
        if (end > start) {
            std::sort(merged.begin() + qsizetype(start), merged.begin() + qsizetype(end) + 1,
                      [](const OrderEntry& a, const OrderEntry& b) { return a.inputIndex < b.inputIndex; });
            for (size_t k = start; k < end; ++k)
                merged[k].tiesWithNext = true;
            merged[end].tiesWithNext = false;
        }
        start = end + 1;
    }

    out.objects.reserve(qsizetype(merged.size()));
    out.inputs.reserve(merged.size());
    out.ties.reserve(merged.size());
    for (const OrderEntry& entry : merged) {
        out.objects.append(entry.object);
        out.inputs.push_back(qint32(entry.inputIndex));
        out.ties.push_back(entry.tiesWithNext);
    }
    out.tiesKnown = true;
    orderKinds_ = singleKinds(std::move(kinds));
    return out;
}

bool QBObserver::resortedInPlace(const QList<QBRuntimeObject*>& topLevel, const QSet<QBRuntimeObject*>& changed,
                                 std::vector<QBSortValueKind> kinds, SortedList& out)
{
    Tree& old = *tree_;
    // Values of one kind per key order strictly: the order is then the one sorted by the
    // keys and, among equal keys, by the places in the list, which binary search finds.
    if (!old.inputsKnown || kinds.size() != size_t(sortingDescriptors_.size()) || !sortKeysAreRecorded())
        return false;
    const qsizetype count = topLevel.size();
    const qsizetype movingAtMost = std::max<qsizetype>(16, count / 8);
    // The changed top-level objects move; marked meanwhile (a full pass clears the marks
    // of the old nodes it matches, and the old tree goes with it).
    std::vector<QBObserverObject*> moving;
    const auto unmark = qScopeGuard([&] {
        for (QBObserverObject* node : moving)
            node->matched_ = false;
    });
    for (QBRuntimeObject* object : changed) {
        QBObserverObject* node = old.map.objectForKey(object);
        if (!node || node->inputIndex_ < 0)
            continue;
        moving.push_back(node);
        node->matched_ = true;
        if (qsizetype(moving.size()) > movingAtMost || !joinSortValueKinds(kinds, object))
            return false;
    }

    // The kept order, checked against the list: each place of it holds the object of one
    // old top-level node, so the list is the one the tree was built from. A flat list's
    // ties carry over where the kept order skips moving nodes (equality is transitive).
    const std::vector<QBObserverObject*>& order = old.order();
    const bool tiesKept = childrenKeyPath_.isEmpty() && orderTiesKnown_ && orderTies_.size() == order.size();
    std::vector<QBObserverObject*> kept;
    std::vector<char> keptTies;
    kept.reserve(size_t(count));
    if (tiesKept)
        keptTies.reserve(size_t(count));
    qsizetype found = 0;
    bool tiedSinceKept = false; // the last kept node equals every node since
    for (size_t k = 0; k < order.size(); ++k) {
        QBObserverObject* node = order[k];
        const qint32 input = node->inputIndex_;
        if (input < 0)
            continue;
        if (input >= count || topLevel.at(input) != node->representedObject_)
            return false;
        ++found;
        if (node->matched_) {
            tiedSinceKept = tiesKept && tiedSinceKept && orderTies_[k];
            continue;
        }
        kept.push_back(node);
        if (tiesKept) {
            if (!keptTies.empty())
                keptTies.back() = tiedSinceKept;
            keptTies.push_back(0);
            tiedSinceKept = orderTies_[k];
        }
    }
    if (found != count)
        return false;

    out.objects.reserve(count);
    out.inputs.reserve(size_t(count));
    std::vector<qsizetype> movedTo;
    movedTo.reserve(moving.size());
    mergeMoving(moving, kept, [&](const QBObserverObject* node, bool isMoving) {
        if (isMoving)
            movedTo.push_back(out.objects.size());
        out.objects.append(node->representedObject_);
        out.inputs.push_back(node->inputIndex_);
    });

    if (tiesKept) {
        // Kept neighbours keep their tie; a moved object's ties are read.
        out.ties.reserve(size_t(count));
        size_t nextMoved = 0;
        size_t nextKept = 0;
        for (qsizetype k = 0; k < count; ++k) {
            if (nextMoved < movedTo.size() && movedTo[nextMoved] == k) {
                ++nextMoved;
                out.ties.push_back(0);
            } else {
                out.ties.push_back(keptTies[nextKept++]);
            }
        }
        for (const qsizetype at : movedTo) {
            if (at > 0)
                out.ties[size_t(at - 1)] = compareObjects(out.objects.at(at - 1), out.objects.at(at)) == 0;
            out.ties[size_t(at)] = at + 1 < count && compareObjects(out.objects.at(at), out.objects.at(at + 1)) == 0;
        }
        out.tiesKnown = true;
    }
    orderKinds_ = std::move(kinds);
    return true;
}

// Queries ------------------------------------------------------------------

const QBObserver::ObjectsMap& QBObserver::objectsMap() const
{
    return tree_->map;
}

QBObserverObject* QBObserver::node(const QBRuntimeObject* object) const
{
    return tree_->map.objectForKey(const_cast<QBRuntimeObject*>(object));
}

QList<QBRuntimeObject*> QBObserver::objects() const
{
    QList<QBRuntimeObject*> result;
    for (const QBObserverObject* node : tree_->order())
        if (!node->isHidden())
            result.append(node->representedObject_);
    return result;
}

QList<QBRuntimeObject*> QBObserver::filteredObjects() const
{
    QList<QBRuntimeObject*> result;
    for (const QBObserverObject* node : tree_->order())
        if (node->isHidden())
            result.append(node->representedObject_);
    return result;
}

QList<QBRuntimeObject*> QBObserver::allObjects() const
{
    return tree_->map.keys();
}

QVariant QBObserver::associatedObject(const QBRuntimeObject* object) const
{
    const QBObserverObject* found = node(object);
    return found ? found->associatedObject_ : QVariant();
}

QBRuntimeObject* QBObserver::parent(const QBRuntimeObject* object) const
{
    const QBObserverObject* found = node(object);
    return found ? representedObjectOf(found->parent_) : nullptr;
}

bool QBObserver::isLeaf(const QBRuntimeObject* object) const
{
    const QBObserverObject* found = node(object);
    return found && found->leaf_;
}

bool QBObserver::isFiltered(const QBRuntimeObject* object) const
{
    const QBObserverObject* found = node(object);
    return found && found->filtered_;
}

bool QBObserver::isHidden(const QBRuntimeObject* object) const
{
    const QBObserverObject* found = node(object);
    return found && found->isHidden();
}

qint64 QBObserver::indexOf(const QBObserverObject& node) const
{
    return tree_->indexOf(node);
}

qint64 QBObserver::level(const QBRuntimeObject* object) const
{
    const QBObserverObject* found = node(object);
    if (!found)
        return -1;
    qint64 level = 0;
    for (const QBObserverObject* p = found->parent_; p; p = p->parent_)
        ++level;
    return level;
}
