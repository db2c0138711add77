#pragma once

#include "foundation/QBHugePageSlots.h"
#include "foundation/QBOrderedMap.h" // kept for the files that reach it through this header
#include "platform/QBClass.h"
#include "platform/QBKeyPathReader.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBPredicate.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBSortDescriptor.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QBObserver;

// One node of the observed tree.
class QBObserverObject {
public:
    static constexpr qint64 notFound = std::numeric_limits<qint64>::max();

    QBObserverObject(QBRuntimeObject* representedObject, QBObserverObject* parent, qint64 index)
        : representedObject_(representedObject)
        , parent_(parent)
        , index_(index)
    {
    }
    QBObserverObject(const QBObserverObject&) = delete;
    QBObserverObject& operator=(const QBObserverObject&) = delete;

    QBRuntimeObject* representedObject() const { return representedObject_; }
    // What the delegate answered when the node was reported as added.
    const QVariant& associatedObject() const { return associatedObject_; }
    void setAssociatedObject(const QVariant& object) { associatedObject_ = object; }
    // None for top-level and hidden nodes.
    QBObserverObject* parent() const { return parent_; }
    // Its position among the shown children of its parent is QBObserver::indexOf(node):
    // a flat list renumbers lazily, so the node alone does not know it.
    bool isLeaf() const { return leaf_; }
    // The filter rejects the represented object itself (a shown group can be filtered).
    bool isFiltered() const { return filtered_; }
    bool isHidden() const { return index_ == notFound; }

private:
    friend class QBObserver;
    friend struct QBObserverUpdate;

    // A shown index in 32 bits, hidden as notFound: a node is one cache line, and a tree
    // of 2^31 nodes would not fit in memory anyway.
    class ShownIndex {
    public:
        ShownIndex(qint64 index) { *this = index; }
        ShownIndex& operator=(qint64 index)
        {
            value_ = index == notFound ? -1 : qint32(index);
            return *this;
        }
        operator qint64() const { return value_ < 0 ? notFound : qint64(value_); }

    private:
        qint32 value_;
    };

    // Makes a free slot of the tree hold another object.
    void reuse(QBRuntimeObject* representedObject, QBObserverObject* parent, qint64 index);

    QBRuntimeObject* representedObject_;
    QVariant associatedObject_;
    QBObserverObject* parent_;
    // Exact in a tree; in a flat list past an incremental pass only whether it is shown.
    ShownIndex index_;
    // Its place in the tree's depth-first order, hidden nodes included; in a flat list
    // past an incremental pass, a hint within the tree's drift of it (a lookup mends it).
    mutable qint32 position_ = -1;
    // A top-level node's place in the unsorted top-level list its tree was built from
    // (the tree tells whether it holds); during a pass that reuses the last order, its
    // place in that pass's list; -1 otherwise.
    qint32 inputIndex_ = -1;
    bool leaf_ = true;
    bool filtered_ = false;
    // During a full pass, an old node whose object is in the new tree; during an
    // incremental one, a node found in (or told gone from) the top-level list.
    bool matched_ = false;
};

// The observer's tree by represented object: its nodes in depth-first order,
// hidden nodes included, and the node of each object. The nodes are found through
// a QBTaggedPointerTable of one word per slot, each holding the node, whose
// represented object is the key: a shown list makes one entry per row, and a
// table entry that kept its own copy of the key would be twice the room and a
// second cache miss beside the node's. A long list's table lies on huge pages
// (QBHugePageSlots): each row probes it at a random place.
class QBObserverObjectsMap {
public:
    QBObserverObjectsMap() = default;
    QBObserverObjectsMap(const QBObserverObjectsMap&) = delete;
    QBObserverObjectsMap& operator=(const QBObserverObjectsMap&) = delete;

    qsizetype count() const { return qsizetype(order_.size()); }
    bool contains(const QBRuntimeObject* object) const { return objectForKey(object) != nullptr; }
    // None for an object not in the tree.
    QBObserverObject* objectForKey(const QBRuntimeObject* object) const;
    QList<QBRuntimeObject*> keys() const;
    const std::vector<QBObserverObject*>& objects() const { return order_; }

private:
    friend class QBObserver;
    using Slot = QBHugePageSlots::Slot;

    // The node of the node's object, or the node itself when the object has none yet.
    QBObserverObject* insert(QBObserverObject* node);
    void remove(const QBRuntimeObject* object);
    void reserve(qsizetype count);
    // Fetches the slot an object's probe starts at.
    void prefetch(const QBRuntimeObject* object) const;
    void rehash(size_t slotCount);
    // The slot of the object's node (found), or the empty slot that ends its run.
    qsizetype probe(const QBRuntimeObject* object, quint64 hash, bool& found) const;

    QBHugePageSlots slots_;
    qsizetype size_ = 0;
    // The slot bits that hold tags (narrowed once an address needs the top bits).
    Slot tagMask_ = 0xFFFF000000000007ULL;
    std::vector<QBObserverObject*> order_;
};

// What decides whether a represented object passes: a predicate or a test
// function. Filters of equal predicates are equal; a function filter equals
// only its own copies. The default filter lets everything pass.
class QBObserverFilter {
public:
    using Test = std::function<bool(const QBRuntimeObject* object)>;

    QBObserverFilter() = default;
    QBObserverFilter(const QBPredicate& predicate) : predicate_(predicate) {}
    explicit QBObserverFilter(Test test)
        : test_(test ? std::make_shared<const Test>(std::move(test)) : nullptr)
    {
    }

    bool isNull() const { return !test_ && !predicate_; }
    const std::optional<QBPredicate>& predicate() const { return predicate_; }
    bool evaluate(const QBRuntimeObject* object) const
    {
        if (predicate_)
            return predicate_->evaluateWithObject(object);
        return !test_ || (*test_)(object);
    }
    friend bool operator==(const QBObserverFilter& a, const QBObserverFilter& b)
    {
        return a.test_ == b.test_ && a.predicate_ == b.predicate_;
    }

private:
    std::optional<QBPredicate> predicate_;
    std::shared_ptr<const Test> test_;
};

// Receives the batches of a QBObserver. Every call names the observer first;
// a parent is given by its represented object and its associated object
// (both none for the top level). Indexes count shown siblings only.
class QBObserverDelegate {
public:
    virtual ~QBObserverDelegate() = default;

    virtual void observerWillBeginUpdates(QBObserver* observer) = 0;
    // The child now lies at index among its parent's shown children; answers the
    // child's associated object. Additions come one child at a time, so the answer
    // is a value, not a list a shown list would make and free per row.
    virtual QVariant observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent,
                                         const QVariant& parentAssociatedObject, QBRuntimeObject* child,
                                         qint64 index) = 0;
    virtual void observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                           const QVariant& parentAssociatedObject, const QList<qint64>& indexes) = 0;
    // The child at oldIndex under the old parent now lies at newIndex under
    // the new parent (which may be the same).
    virtual void observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                                      const QVariant& oldParentAssociatedObject, qint64 newIndex,
                                      QBRuntimeObject* newParent, const QVariant& newParentAssociatedObject) = 0;
    virtual void observerDidEndUpdates(QBObserver* observer) = 0;

    // Asked before a batch of an observer that rebuilds (providesIncrementalUpdates
    // off), with a bound on the batch's additions, removals and moves: a delegate that
    // kept its copy of the last batch and can apply that many answers true, and hears
    // this batch as changes (batchIsIncremental), as an incremental delegate would.
    virtual bool observerTakesIncrementalBatch(QBObserver* observer, qsizetype steps)
    {
        Q_UNUSED(observer);
        Q_UNUSED(steps);
        return false;
    }

    // A shown object's own filter result changed.
    virtual void observerRepresentedObjectDidChangeState(QBObserver*, QBRuntimeObject*, const QVariant&) {}
    // A key path of observedObjectsDelegateKeyPaths changed on an observed object.
    virtual void observerObservedObjectDidChangeValue(QBObserver*, QBRuntimeObject*, const QString&) {}
    // A key path of delegateKeyPaths changed on a represented object.
    virtual void observerRepresentedObjectDidChangeValue(QBObserver*, QBRuntimeObject*, const QVariant&,
                                                         const QString&)
    {
    }
};

// Watches a tree of model objects and tells its delegate, in one bracketed
// batch per pass, which objects were added, removed or moved and which
// changed state.
//
// The tree: the top-level objects are the values at
// observedObjectsChildrenKeyPath of the observed objects (or the children
// list); an object's children are its value at childrenKeyPath; leafKeyPath
// (or a missing children value) makes a leaf. The filter hides objects it
// rejects, except groups that hold a shown descendant; the sort descriptors
// order every list of siblings. A represented object occurs once in the tree:
// a repeat (or a cycle) is left out after its first place in depth-first order.
//
// A full pass rebuilds the whole tree and reports one step per object, in the
// new tree's depth-first order, followed by the removals of departed objects.
// A flat sorted list whose sort order, filter and key paths are those of the last
// pass, and whose every sort and filter key is an update key path, is passed
// incrementally instead: only the objects added, removed or changed since are
// placed (by binary search), and the delegate hears the removals (from the end),
// then the moves, then the additions (in list order). Sorting ties fall back to a
// full pass, as their order follows the unsorted collection's. A tree in which only
// update key paths changed since (its lists and leaves change with a notice), with
// no object hidden or repeated, keeps its nodes when every changed object keeps its
// filter result and lies strictly between its siblings: its delegate hears the empty
// batch a full pass would give. The top-level list is read again only after its key
// path (or the observed objects or children) announced a change, unless the change
// of one observed object's set named the objects that joined or left it: then the
// pass places just those. A flat list whose filter alone changed keeps its order and
// tests each object once: the delegate hears the removals, then the additions.
// Changes of the shaping key paths and of updateKeyPaths schedule one pass through
// the buffered caller, so a burst of changes in one event gives one batch.
// Represented objects and the delegate are not owned: objects must outlive their place
// in the tree (stored ones stay registered); clear the delegate before destroying it. Main thread only.
class QBObserver : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBObserver)
public:
    static constexpr qint64 notFound = QBObserverObject::notFound;
    using ObjectsMap = QBObserverObjectsMap;

    // Neither builds the tree; each key path may be empty.
    QBObserver(const QString& observedObjectsChildrenKeyPath, const QString& childrenKeyPath,
               const QString& leafKeyPath);
    explicit QBObserver(const QList<QBRuntimeObject*>& children);
    ~QBObserver() override;
    QBObserver(const QBObserver&) = delete;
    QBObserver& operator=(const QBObserver&) = delete;

    // Configuration. Setters that start a pass say so.
    const QList<QBRuntimeObject*>& observedObjects() const { return observedObjects_; }
    // Moves the observations and runs a pass at once (when shouldUpdate).
    void setObservedObjects(const QList<QBRuntimeObject*>& objects);
    QBRuntimeObject* observedObject() const { return observedObjects_.value(0, nullptr); }
    void setObservedObject(QBRuntimeObject* object);
    const QString& observedObjectsChildrenKeyPath() const { return observedObjectsChildrenKeyPath_; }
    void setObservedObjectsChildrenKeyPath(const QString& keyPath)
    {
        observedObjectsChildrenKeyPath_ = keyPath;
        markTopLevel(true);
    }
    const QSet<QString>& observedObjectsDelegateKeyPaths() const { return observedObjectsDelegateKeyPaths_; }
    void setObservedObjectsDelegateKeyPaths(const QSet<QString>& keyPaths);
    const QList<QBRuntimeObject*>& children() const { return children_; }
    // Runs a pass at once (when shouldUpdate) unless it is the same list.
    void setChildren(const QList<QBRuntimeObject*>& children);
    const QString& childrenKeyPath() const { return childrenKeyPath_; }
    void setChildrenKeyPath(const QString& keyPath) { childrenKeyPath_ = keyPath; }
    const QString& leafKeyPath() const { return leafKeyPath_; }
    void setLeafKeyPath(const QString& keyPath) { leafKeyPath_ = keyPath; }
    const QSet<QString>& updateKeyPaths() const { return updateKeyPaths_; }
    void setUpdateKeyPaths(const QSet<QString>& keyPaths);
    const QSet<QString>& delegateKeyPaths() const { return delegateKeyPaths_; }
    void setDelegateKeyPaths(const QSet<QString>& keyPaths);
    const QBObserverFilter& filterPredicate() const { return filterPredicate_; }
    // A changed filter or sort order schedules a pass (when shouldUpdate).
    void setFilterPredicate(const QBObserverFilter& filter);
    const QList<QBSortDescriptor>& sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(const QList<QBSortDescriptor>& descriptors);
    // A last ascending key for objects the sort descriptors find equal, so that their
    // order does not hang on the collection's (unordered) one; never part of
    // sortDescriptors(), so never shown or stored. Empty: none.
    const QString& tieBreakKeyPath() const { return tieBreakKeyPath_; }
    void setTieBreakKeyPath(const QString& keyPath);
    QBObserverDelegate* delegate() const { return delegate_; }
    // Another delegate: drops the tree and, for a delegate, runs a pass at
    // once, so that it hears every shown object as an addition.
    void setDelegate(QBObserverDelegate* delegate);
    bool providesIncrementalUpdates() const { return providesIncrementalUpdates_; }
    // Off: every batch reports every shown object as an addition, parents
    // first (the delegate empties its copy at the start of the batch).
    void setProvidesIncrementalUpdates(bool incremental) { providesIncrementalUpdates_ = incremental; }
    // Whether the current (or last) batch reports changes rather than every object:
    // providesIncrementalUpdates, or a delegate that took an incremental batch.
    bool batchIsIncremental() const { return batchIsIncremental_; }

    // While above 0, changes start or schedule no pass; enabling starts none.
    qint64 disableUpdatesCount() const { return disableUpdatesCount_; }
    void setDisableUpdatesCount(qint64 count) { disableUpdatesCount_ = count; }
    void disableUpdates() { ++disableUpdatesCount_; }
    void enableUpdates() { --disableUpdatesCount_; }
    bool shouldUpdate() const { return disableUpdatesCount_ == 0; }

    // One pass now (it replaces a scheduled one).
    void makeUpdates();
    // Passes made so far, and the represented objects whose update key paths changed
    // before the last one (what a delegate may recompute from, when it saw every pass).
    quint64 passCount() const { return passCount_; }
    const QSet<QBRuntimeObject*>& lastPassChangedObjects() const { return lastPassChangedObjects_; }
    // Stops observing the represented objects and drops the tree.
    void clearMap();

    // The current tree: represented object to node, depth-first, hidden nodes included.
    const ObjectsMap& objectsMap() const;
    // Represented objects of the shown nodes, of the hidden nodes, of all nodes, in tree order.
    QList<QBRuntimeObject*> objects() const;
    QList<QBRuntimeObject*> filteredObjects() const;
    QList<QBRuntimeObject*> allObjects() const;

    // For an object not in the tree: none, none, false, false, false and -1.
    QVariant associatedObject(const QBRuntimeObject* object) const;
    QBRuntimeObject* parent(const QBRuntimeObject* object) const;
    bool isLeaf(const QBRuntimeObject* object) const;
    bool isFiltered(const QBRuntimeObject* object) const;
    bool isHidden(const QBRuntimeObject* object) const;
    qint64 level(const QBRuntimeObject* object) const;
    // A node's position among the shown children of its parent, notFound when hidden.
    // The node must be in the current tree.
    qint64 indexOf(const QBObserverObject& node) const;

private:
    struct Tree;
    class PassFilter;
    struct OrderEntry;
    struct IncrementalPlan;
    struct SortedList;
    // What a pass was made under: the next one may be incremental only under the same.
    struct Shape {
        QList<QBSortDescriptor> sorting;
        QBObserverFilter filter;
        QString observedObjectsChildrenKeyPath;
        QString childrenKeyPath;
        QString leafKeyPath;
        QSet<QString> updateKeyPaths;
        friend bool operator==(const Shape&, const Shape&) = default;
    };

    void scheduleUpdates();
    void cancelScheduledUpdates();
    void observeObservedObjects();
    void stopObservingObservedObjects();
    QStringList representedKeyPaths() const;
    void observeRepresentedObject(QBObserverObject& node, const QStringList& keyPaths);
    void stopObservingRepresentedObject(QBRuntimeObject* object);
    // Registers every node again under the current key paths.
    void observeRepresentedObjectsAgain();
    void observedObjectChanged(QBRuntimeObject* object, const QString& keyPath, const QBKeyValueChange& change);
    void representedObjectChanged(QBRuntimeObject* object, const QString& keyPath, const QBKeyValueChange& change);
    // Keeps what a change of the top-level collection says joined or left it, while
    // that is all that changed since the list was last read; false when it says not.
    bool recordTopLevelEdit(const QBKeyValueChange& change);
    // Whether a pass must read the top-level list again; either way the edits recorded
    // so far are spent.
    void markTopLevel(bool changed)
    {
        topLevelChanged_ = changed;
        topLevelEdits_.clear();
    }
    // A sorted list's places in its unsorted one, when given, become its nodes' input indexes.
    void addObjects(const QList<QBRuntimeObject*>& objects, QBObserverObject* parent, Tree& tree,
                    std::vector<QBObserverObject*>& shown, PassFilter& filter, bool sorted = false,
                    const std::vector<qint32>* inputs = nullptr);
    QBObserverObject* node(const QBRuntimeObject* object) const;
    QList<QBRuntimeObject*> topLevelObjects() const;
    Shape currentShape() const;
    bool canPassIncrementally() const;
    bool filterIsRecorded() const;
    bool orderHasNoTies();
    // Applies the changes since the last pass to the tree and tells the delegate; false
    // (and nothing changed) when only a full pass gives the right tree.
    bool passIncrementally(const QSet<QBRuntimeObject*>& changed);
    void announceIncrementalBatch(const IncrementalPlan& plan);
    // A pass of a tree in which only values changed and nothing moves: the delegate
    // hears an empty batch; false (and nothing changed) when it cannot tell.
    bool passKeepingTree(const QSet<QBRuntimeObject*>& changed);
    // A pass of a tree in which only top-level objects' values changed, each keeping its
    // filter result: the ones out of place move with their descendants, and the delegate
    // hears the moves a full pass gives; false (and nothing changed) when it cannot tell.
    bool passMovingTopLevel(const QSet<QBRuntimeObject*>& changed);
    // A pass of a flat list in which only the filter changed: every object is tested once
    // and the delegate hears those that left and joined; false (and nothing changed) else.
    bool passRefiltering(const QSet<QBRuntimeObject*>& changed);
    QBObserverObject* previousSibling(const QBObserverObject& node) const;
    QBObserverObject* nextSibling(const QBObserverObject& node) const;
    QBObserverObject& newNode(Tree& tree, QBRuntimeObject* object);
    void announceObjectsChanged();
    // The top-level list in sort order: the last pass's order with the changed and
    // new objects placed by binary search when that gives what a full sort gives,
    // else a full sort.
    SortedList sortedTopLevel(const QList<QBRuntimeObject*>& topLevel, const QSet<QBRuntimeObject*>& changed);
    // The list the tree was built from, unchanged but for the keys of a few of its
    // objects, re-sorted by moving just those (flat or not); false when the tree cannot
    // tell that it gives what a stable sort gives.
    bool resortedInPlace(const QList<QBRuntimeObject*>& topLevel, const QSet<QBRuntimeObject*>& changed,
                         std::vector<QBSortValueKind> kinds, SortedList& out);
    bool sortKeysAreRecorded() const;
    // The order of a stable sort of the list the tree was built from: by the keys, then
    // by the places in that list (the nodes' input indexes).
    bool sortsBefore(const QBObserverObject* a, const QBObserverObject* b) const;
    // Sorts the moving nodes and merges them into kept, which stands in that order:
    // place(node, moved) is told each node of the merged order in turn.
    template <typename Place>
    void mergeMoving(std::vector<QBObserverObject*>& moving, const std::vector<QBObserverObject*>& kept,
                     Place&& place) const;
    // Folds an object's sort values into per-descriptor kinds; false (and the kinds
    // emptied) once they are mixed.
    bool joinSortValueKinds(std::vector<QBSortValueKind>& kinds, QBRuntimeObject* object) const;
    bool canReuseOrder() const;
    void forgetOrder();
    void updateSortingDescriptors();
    // By the first `descriptors` sorting descriptors (all of them when negative).
    int compareObjects(QBRuntimeObject* a, QBRuntimeObject* b, qsizetype descriptors = -1) const;
    // The stable sort by the sorting descriptors. With a tie-break, by the sort descriptors
    // first and then by the tie-break within runs they find equal only: ranking every
    // object's tie-break text would cost more than the runs (a full pass's biggest cost).
    // Tells whether the order is known to have no ties.
    SortedList fullySorted(const QList<QBRuntimeObject*>& objects);
    QVariant sortKey(QBRuntimeObject* object, qsizetype descriptor) const;

    QList<QBRuntimeObject*> observedObjects_;
    QString observedObjectsChildrenKeyPath_;
    QSet<QString> observedObjectsDelegateKeyPaths_;
    QList<QBRuntimeObject*> children_;
    QString childrenKeyPath_;
    QString leafKeyPath_;
    QSet<QString> updateKeyPaths_;
    QSet<QString> delegateKeyPaths_;
    QBObserverFilter filterPredicate_;
    QList<QBSortDescriptor> sortDescriptors_;
    QString tieBreakKeyPath_;
    QList<QBSortDescriptor> sortingDescriptors_; // the sort descriptors, then the tie-break
    QBObserverDelegate* delegate_ = nullptr;
    bool providesIncrementalUpdates_ = true;
    bool batchIsIncremental_ = true;
    qint64 disableUpdatesCount_ = 0;

    // The nodes and their map; shared so that a batch keeps its tree alive
    // while a delegate call replaces it.
    std::shared_ptr<Tree> tree_;
    std::vector<QBObservation> observedObjectsObservations_;
    // The represented objects' registrations, one set per list of key paths (a
    // class without the children key path has its own): a row costs an entry in
    // a set, not a registration of its own. An object stays registered from
    // node to node while it stays in the tree.
    std::vector<QBObservationSet> representedObservations_;
    // The set the last registration went to, for the same key paths and class.
    QStringList lastObservedKeyPaths_;
    const QBClass* lastObservedClass_ = nullptr;
    size_t lastObservationSet_ = 0;
    // What a pass needs to re-sort from the last order: the objects whose update
    // key paths changed since, the sort of the tree's flat top-level list (empty
    // when it cannot be reused) and which neighbours in it compare equal.
    QSet<QBRuntimeObject*> changedObjects_;
    QSet<QBRuntimeObject*> lastPassChangedObjects_;
    quint64 passCount_ = 0;
    QList<QBSortDescriptor> orderDescriptors_;
    std::vector<char> orderTies_;
    bool orderTiesKnown_ = false;
    // Per sorting descriptor, the one kind of the order's values; empty when not all of one.
    std::vector<QBSortValueKind> orderKinds_;
    mutable std::vector<QBKeyPathReader> sortKeyReaders_; // one per sort descriptor
    // The top-level list may differ from the tree's (a pass must read it).
    bool topLevelChanged_ = true;
    // A children or leaf key path announced a change since the last full pass.
    bool structureChanged_ = true;
    // Else what joined (true) and left (false) it since, as its changes told.
    QHash<QBRuntimeObject*, bool> topLevelEdits_;
    Shape lastShape_;
    bool lastShapeKnown_ = false;
    // Whether neighbours of the tree's order compare equal: unknown after a full pass.
    std::optional<bool> orderHasTies_;
    bool sortFoundNoTies_ = false; // the last fullySorted found no equal neighbours
    // Counts passes and clearings, so that a batch notices one made by a delegate call.
    quint64 treeGeneration_ = 0;
    // Cleared on destruction, so that a pass notices when a delegate call destroyed the observer.
    std::shared_ptr<bool> alive_;
};
