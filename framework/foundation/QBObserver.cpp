#include "foundation/QBObserver.h"

#include "foundation/QBBufferedCaller.h"
#include "foundation/QBObserverIndexTracker.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBKeyPathReader.h"
#include "platform/QBClass.h"
#include "platform/QBKeyValueCoding.h"

#include <algorithm>
#include <deque>
#include <functional>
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

struct QBObserver::Tree {
    std::deque<QBObserverObject> nodes; // stable addresses, in map order
    ObjectsMap map;
};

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
        return last_->evaluateWithObject(qbWrap(object));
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

namespace {

struct Update {
    QBObserverObject* object;
    QBObserverObject* oldParent;
    qint64 oldIndex;
    QBObserverObject* currentParent;
    qint64 currentIndex;
    bool stateChanged;
};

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
        const bool wasShown = update.oldIndex != QBObserver::notFound;
        const bool isShown = update.currentIndex != QBObserver::notFound;
        if (wasShown != isShown || update.stateChanged || update.oldParent || update.currentParent)
            return std::nullopt;
        if (!isShown)
            continue;
        if (update.currentIndex != qint64(atNewIndex.size()))
            return std::nullopt;
        if (changed.contains(update.object->representedObject())) {
            atNewIndex.push_back(qint64(moving.size()));
            moving.push_back({update.oldIndex, 0});
        } else {
            if (!stableOld.empty() && stableOld.back() >= update.oldIndex)
                return std::nullopt;
            atNewIndex.push_back(-1 - qint64(stableOld.size()));
            stableOld.push_back(update.oldIndex);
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
        const bool wasShown = update.oldIndex != QBObserver::notFound;
        const bool isShown = update.currentIndex != QBObserver::notFound;
        if (update.stateChanged || update.oldParent || update.currentParent)
            return std::nullopt;
        if (isShown && update.currentIndex != nextNew++)
            return std::nullopt;
        if (wasShown && isShown) {
            if (update.oldIndex <= lastOld)
                return std::nullopt;
            lastOld = update.oldIndex;
        } else if (wasShown) {
            splices.removed.push_back(update.oldIndex);
        } else if (isShown) {
            splices.added.push_back(&update);
        }
        if (qsizetype(splices.removed.size() + splices.added.size()) > mostSplices)
            return std::nullopt;
    }
    std::sort(splices.removed.begin(), splices.removed.end(), std::greater<>());
    return splices;
}

// At least the additions, removals and moves of a batch: steps whose object
// changes parent, index or visibility (index shifts of the untouched included).
qsizetype stepBound(const std::vector<Update>& updates)
{
    qsizetype steps = 0;
    for (const Update& update : updates)
        if (update.oldParent != update.currentParent || update.oldIndex != update.currentIndex)
            ++steps;
    return steps;
}

QBRuntimeObject* representedObjectOf(const QBObserverObject* node)
{
    return node ? node->representedObject() : nullptr;
}

QVariant associatedObjectOf(const QBObserverObject* node)
{
    return node ? node->associatedObject() : QVariant();
}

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
    for (QBObserverObject& node : tree_->nodes)
        node.observations_.clear();
}

// Configuration ------------------------------------------------------------

void QBObserver::setObservedObjects(const QList<QBRuntimeObject*>& objects)
{
    if (objects == observedObjects_)
        return;
    stopObservingObservedObjects();
    observedObjects_ = objects;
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
    const QStringList observed = representedKeyPaths();
    for (QBObserverObject& node : tree_->nodes) {
        node.observations_.clear();
        observeRepresentedObject(node, observed);
    }
}

void QBObserver::setDelegateKeyPaths(const QSet<QString>& keyPaths)
{
    if (keyPaths == delegateKeyPaths_)
        return;
    delegateKeyPaths_ = keyPaths;
    const QStringList observed = representedKeyPaths();
    for (QBObserverObject& node : tree_->nodes) {
        node.observations_.clear();
        observeRepresentedObject(node, observed);
    }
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
        auto callback = [this](QBRuntimeObject* changed, const QString& keyPath, const QBKeyValueChange&) {
            observedObjectChanged(changed, keyPath);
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
    const auto callback = [this](QBRuntimeObject* changed, const QString& path, const QBKeyValueChange&) {
        representedObjectChanged(changed, path);
    };
    // One registration for every key path of the node; the children key path
    // only on objects that have it.
    QStringList paths = keyPaths;
    if (!childrenKeyPath_.isEmpty() && !object->objectClass().hasProperty(firstKey(childrenKeyPath_)))
        paths.removeAll(childrenKeyPath_);
    QBObservation observation = object->observeKeyPaths(paths, callback);
    if (observation.isActive())
        node.observations_.push_back(std::move(observation));
}

void QBObserver::observedObjectChanged(QBRuntimeObject* object, const QString& keyPath)
{
    if (keyPath == observedObjectsChildrenKeyPath_ && shouldUpdate())
        scheduleUpdates();
    if (delegate_ && observedObjectsDelegateKeyPaths_.contains(keyPath))
        delegate_->observerObservedObjectDidChangeValue(this, object, keyPath);
}

void QBObserver::representedObjectChanged(QBRuntimeObject* object, const QString& keyPath)
{
    if (updateKeyPaths_.contains(keyPath))
        changedObjects_.insert(object);
    // An object that is also an observed object follows the observed objects' rules.
    if (observedObjects_.contains(object)) {
        observedObjectChanged(object, keyPath);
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
                            std::vector<QBObserverObject*>& shown, PassFilter& filter, bool sorted)
{
    const QList<QBRuntimeObject*> ordered =
        sorted || sortDescriptors_.isEmpty() ? objects : qbSortedArrayUsingDescriptors(objects, sortingDescriptors_);
    const QBKeyPath leafPath(leafKeyPath_);
    const QBKeyPath childrenPath(childrenKeyPath_);
    shown.reserve(size_t(ordered.size()));
    for (QBRuntimeObject* object : ordered) {
        // A repeat, or an object that is its own ancestor, keeps its first place.
        if (!object || tree.map.contains(object))
            continue;
        QBObserverObject& node = tree.nodes.emplace_back(object, parent, qint64(shown.size()));
        QVariant children;
        if (!leafPath.isEmpty()) {
            node.leaf_ = qbValueForKeyPath(object, leafPath).toBool();
        } else if (!childrenPath.isEmpty()) {
            children = qbValueForKeyPath(object, childrenPath);
            node.leaf_ = children.isNull();
        }
        node.filtered_ = !filter.evaluate(object);
        tree.map.addObject(&node, object);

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
        } else {
            shown.push_back(&node);
        }
    }
}

void QBObserver::makeUpdates()
{
    QList<QBRuntimeObject*> topLevel;
    if (!observedObjectsChildrenKeyPath_.isEmpty()) {
        const QBKeyPath path(observedObjectsChildrenKeyPath_);
        for (QBRuntimeObject* observed : std::as_const(observedObjects_))
            if (observed)
                topLevel += objectsOfCollection(qbValueForKeyPath(observed, path));
    } else {
        topLevel = children_;
    }

    const QSet<QBRuntimeObject*> changed = std::exchange(changedObjects_, {});
    lastPassChangedObjects_ = changed;
    ++passCount_;
    std::vector<char> ties;
    bool tiesKnown = false;
    const QList<QBRuntimeObject*> sortedTopLevelObjects = sortedTopLevel(topLevel, changed, ties, tiesKnown);

    auto tree = std::make_shared<Tree>();
    std::vector<QBObserverObject*> shownTopLevel;
    PassFilter filter(filterPredicate_);
    addObjects(sortedTopLevelObjects, nullptr, *tree, shownTopLevel, filter, true);
    if (childrenKeyPath_.isEmpty() && !sortDescriptors_.isEmpty()) {
        orderDescriptors_ = sortDescriptors_;
        orderTiesKnown_ = tiesKnown && ties.size() == tree->nodes.size();
        orderTies_ = orderTiesKnown_ ? std::move(ties) : std::vector<char>();
    } else {
        forgetOrder();
    }

    // A pass started directly replaces the one a change scheduled.
    cancelScheduledUpdates();

    const std::shared_ptr<Tree> old = tree_;
    const QStringList observed = representedKeyPaths();
    std::vector<Update> updates;
    updates.reserve(tree->nodes.size() + old->nodes.size() / 8);
    for (QBObserverObject& node : tree->nodes) {
        QBObserverObject* previous = old->map.objectForKey(node.representedObject_);
        if (previous) {
            previous->matched_ = true;
            node.associatedObject_ = previous->associatedObject_;
            node.observations_ = std::move(previous->observations_);
            if (previous->leaf_ == node.leaf_) {
                updates.push_back({&node, previous->parent_, previous->index_, node.parent_, node.index_,
                                   previous->filtered_ != node.filtered_});
            } else {
                // A leaf that became a group (or the reverse) leaves and comes back.
                updates.push_back({&node, previous->parent_, previous->index_, nullptr, notFound, false});
                updates.push_back({&node, nullptr, notFound, node.parent_, node.index_, false});
            }
        } else {
            observeRepresentedObject(node, observed);
            updates.push_back({&node, nullptr, notFound, node.parent_, node.index_, false});
        }
    }
    for (QBObserverObject& previous : old->nodes) {
        if (previous.matched_)
            continue;
        previous.observations_.clear();
        updates.push_back({&previous, previous.parent_, previous.index_, nullptr, notFound, false});
    }

    tree_ = tree;
    announceObjectsChanged();

    QBObserverDelegate* const delegate = delegate_;
    if (updates.empty() || !delegate)
        return;

    const std::shared_ptr<bool> alive = alive_;
    // Stops the batch when a delegate call destroyed the observer, changed its
    // delegate or ran another pass (which has told the delegate what it needs).
    const auto interrupted = [&] { return !*alive || delegate_ != delegate || tree_ != tree; };

    const std::optional<std::vector<Move>> moves = childrenKeyPath_.isEmpty()
        ? movesOfChangedObjects(updates, changed)
        : std::nullopt;
    // A delegate asked per batch hears a few additions and removals as just those, not
    // as the index shifts of every object after them.
    const std::optional<Splices> splices = !moves && !providesIncrementalUpdates_ && childrenKeyPath_.isEmpty()
        ? splicesOfFlatList(updates)
        : std::nullopt;
    const qsizetype steps = moves ? qsizetype(moves->size())
        : splices                 ? qsizetype(splices->removed.size() + splices->added.size())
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
            const QVariantList associated =
                delegate->observerDidAddChildren(this, nullptr, QVariant(), {update->object->representedObject_},
                                                 {update->currentIndex});
            if (!*alive)
                return;
            update->object->associatedObject_ = associated.value(0);
            if (interrupted())
                return;
        }
        delegate->observerDidEndUpdates(this);
        return;
    }
    std::vector<QBObserverIndexTracker::Step> positions;
    if (incremental) {
        positions.reserve(updates.size());
        for (const Update& update : updates)
            positions.push_back({representedObjectOf(update.oldParent), update.oldIndex,
                                 representedObjectOf(update.currentParent), update.currentIndex});
    }
    QBObserverIndexTracker tracker(positions);

    QList<QBRuntimeObject*> addedChild(1);
    QList<qint64> addedIndex(1);
    for (const Update& update : updates) {
        const qint64 oldIndex = incremental ? tracker.advance() : update.oldIndex;
        if (incremental && oldIndex != notFound && update.currentIndex != notFound) {
            if (update.stateChanged) {
                delegate->observerRepresentedObjectDidChangeState(this, update.object->representedObject_,
                                                                  update.object->associatedObject_);
                if (interrupted())
                    return;
            }
            if (representedObjectOf(update.oldParent) == representedObjectOf(update.currentParent)
                && oldIndex == update.currentIndex)
                continue;
            delegate->observerDidMoveChild(this, oldIndex, representedObjectOf(update.oldParent),
                                           associatedObjectOf(update.oldParent), update.currentIndex,
                                           representedObjectOf(update.currentParent),
                                           associatedObjectOf(update.currentParent));
        } else if (incremental && oldIndex != notFound) {
            delegate->observerDidRemoveChildren(this, representedObjectOf(update.oldParent),
                                                associatedObjectOf(update.oldParent), {oldIndex});
        } else if (update.currentIndex != notFound) {
            // The one-element lists are reused: a delegate that keeps one shares it,
            // and the next write copies it.
            addedChild.first() = update.object->representedObject_;
            addedIndex.first() = update.currentIndex;
            const QVariantList associated = delegate->observerDidAddChildren(
                this, representedObjectOf(update.currentParent), associatedObjectOf(update.currentParent),
                addedChild, addedIndex);
            if (!*alive)
                return;
            update.object->associatedObject_ = associated.value(0);
        } else {
            continue;
        }
        if (interrupted())
            return;
    }
    delegate->observerDidEndUpdates(this);
}

void QBObserver::clearMap()
{
    for (QBObserverObject& node : tree_->nodes)
        node.observations_.clear();
    tree_ = std::make_shared<Tree>();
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

bool QBObserver::canReuseOrder() const
{
    // A flat list sorted as before, on keys whose every change is recorded.
    if (sortDescriptors_.isEmpty() || sortDescriptors_ != orderDescriptors_ || !childrenKeyPath_.isEmpty())
        return false;
    return std::all_of(sortDescriptors_.cbegin(), sortDescriptors_.cend(),
                       [this](const QBSortDescriptor& descriptor) { return updateKeyPaths_.contains(descriptor.key()); });
}

void QBObserver::forgetOrder()
{
    orderDescriptors_.clear();
    orderTies_.clear();
    orderTiesKnown_ = false;
}

int QBObserver::compareObjects(QBRuntimeObject* a, QBRuntimeObject* b) const
{
    for (qsizetype i = 0; i < sortingDescriptors_.size(); ++i)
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

QList<QBRuntimeObject*> QBObserver::sortedTopLevel(const QList<QBRuntimeObject*>& topLevel,
                                                   const QSet<QBRuntimeObject*>& changed, std::vector<char>& ties,
                                                   bool& tiesKnown)
{
    tiesKnown = false;
    if (sortDescriptors_.isEmpty())
        return topLevel;
    Tree& old = *tree_;
    // Placing m objects by binary search beats a full sort while m stays small.
    const qsizetype placedAtMost = std::max<qsizetype>(16, topLevel.size() / 8);
    if (!canReuseOrder() || old.nodes.empty() || changed.size() > placedAtMost)
        return qbSortedArrayUsingDescriptors(topLevel, sortingDescriptors_);
    if (!orderTiesKnown_) {
        orderTies_.assign(old.nodes.size(), 0);
        for (size_t k = 0; k + 1 < old.nodes.size(); ++k)
            orderTies_[k] = compareObjects(old.nodes[k].representedObject_, old.nodes[k + 1].representedObject_) == 0;
        orderTiesKnown_ = true;
    }
    if (orderTies_.size() != old.nodes.size())
        return qbSortedArrayUsingDescriptors(topLevel, sortingDescriptors_);

    // Unchanged objects of the last pass keep their relative order; the others are placed.
    std::vector<OrderEntry> placed;
    QSet<QBRuntimeObject*> placedSet;
    for (qsizetype i = 0; i < topLevel.size(); ++i) {
        QBRuntimeObject* object = topLevel.at(i);
        if (!object)
            continue;
        QBObserverObject* previous = changed.contains(object) ? nullptr : old.map.objectForKey(object);
        if (previous) {
            if (previous->inputIndex_ < 0)
                previous->inputIndex_ = i;
        } else if (!placedSet.contains(object)) {
            placedSet.insert(object);
            placed.push_back({object, i, false});
        }
    }
    std::vector<OrderEntry> kept;
    kept.reserve(old.nodes.size());
    bool tiedSinceKept = false; // every neighbour since the last kept object was equal
    for (size_t k = 0; k < old.nodes.size(); ++k) {
        QBObserverObject& node = old.nodes[k];
        if (node.inputIndex_ < 0) {
            tiedSinceKept = tiedSinceKept && orderTies_[k];
            continue;
        }
        if (!kept.empty())
            kept.back().tiesWithNext = tiedSinceKept;
        kept.push_back({node.representedObject_, node.inputIndex_, false});
        tiedSinceKept = orderTies_[k];
        node.inputIndex_ = -1;
    }
    if (qsizetype(placed.size()) > placedAtMost)
        return qbSortedArrayUsingDescriptors(topLevel, sortingDescriptors_);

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

    QList<QBRuntimeObject*> sorted;
    sorted.reserve(qsizetype(merged.size()));
    ties.clear();
    ties.reserve(merged.size());
    for (const OrderEntry& entry : merged) {
        sorted.append(entry.object);
        ties.push_back(entry.tiesWithNext);
    }
    tiesKnown = true;
    return sorted;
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
    for (const QBObserverObject& node : tree_->nodes)
        if (!node.isHidden())
            result.append(node.representedObject_);
    return result;
}

QList<QBRuntimeObject*> QBObserver::filteredObjects() const
{
    QList<QBRuntimeObject*> result;
    for (const QBObserverObject& node : tree_->nodes)
        if (node.isHidden())
            result.append(node.representedObject_);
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
