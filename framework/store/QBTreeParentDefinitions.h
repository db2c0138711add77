/*
 * Puts the edits of a holder's ordered child list into one shape: filter the nodes, hand the
 * change to QBOrderedChildren, then tell the holder through treeChildrenDidChange(). The change
 * goes in with a callback that makes the opposite edit through these same methods, so an edit
 * taken back passes the same checks and notifies as well. Adding, removing by node and inserting
 * by reference order just work out indexes and end in the two index methods, while sorting ends in
 * setTreeChildren().
 */
#pragma once

// The members of QBTreeParent, for the one source of each holder class that
// instantiates the template (`template class QBTreeParent<Node>;`).

#include <QCollator>
#include <QLoggingCategory>

#include <algorithm>

#include "foundation/QBArrayExtensions.h"
#include "store/QBDatabaseObject.h"
#include "store/QBOrderedChildren.h"
#include "store/QBTreeParent.h"

namespace QBTreeParentUpkeep {

// The list's upkeep on the holder: a member's parent is set only when it
// changes, since setting a node's parent again renames it (names are unique
// among siblings).
template <class Node>
QBOrderedChildren<Node> childrenOf(QBDatabaseObject* holder, QList<Node*>& list, const QString& key)
{
    return QBOrderedChildren<Node>(holder, list, key, [holder](Node* child, bool attached, qint64 index) {
        // A detached child gets a null parent but is still given the index passed with it.
        QBDatabaseObject* parent = attached ? holder : nullptr;
        if (child->parent() != parent)
            child->setParent(parent);
        child->setIndex(index);
    });
}

} // namespace QBTreeParentUpkeep

// Climbs from the holder through the parents. With holder A under B under C, asking for B answers
// true at the second step, and asking for a node outside that chain climbs past C and answers
// false.
template <class Node>
bool QBTreeParent<Node>::isTreeHolderOrAncestor(const Node* node)
{
    // The objects passed so far end the walk if the parents already form a loop, which would
    // otherwise never reach null.
    QList<const QBDatabaseObject*> seen;
    for (const QBDatabaseObject* at = treeHolderObject(); at && !seen.contains(at);) {
        if (at == node)
            return true;
        seen.append(at);
        // The parent is read through Node, so an object of another class is compared itself and
        // then ends the climb.
        const auto* inner = dynamic_cast<const Node*>(at);
        at = inner ? inner->parent() : nullptr;
    }
    return false;
}

// Callers drop null nodes first: null matches no ancestor and would be let through here.
template <class Node>
bool QBTreeParent<Node>::mayHoldTreeChild(const Node* node)
{
    if (!isTreeHolderOrAncestor(node))
        return true;
    qCWarning(treeUpkeep().log) << treeUpkeep().cycleWarning << node->ID();
    return false;
}

template <class Node>
void QBTreeParent<Node>::setTreeChildren(const QList<Node*>& nodes)
{
    // The first place of a repeated node counts: {A, null, B, A} becomes {A, B}.
    QList<Node*> kept;
    for (Node* node : nodes) {
        if (!node || kept.contains(node))
            continue;
        if (!mayHoldTreeChild(node)) {
            // RefuseList gives up before the list is touched, so one node that would close a cycle
            // leaves the old children as they were. Otherwise that node alone is left out.
            if (treeUpkeep().cycleInList == CycleInList::RefuseList)
                return;
            continue;
        }
        kept.append(node);
    }
    const bool changed = QBTreeParentUpkeep::childrenOf(treeHolderObject(), children_, treeUpkeep().key)
                             .set(kept, [this](const QList<Node*>& old) { setTreeChildren(old); });
    if (changed)
        treeChildrenDidChange();
}

template <class Node>
void QBTreeParent<Node>::insertTreeChildren(const QList<Node*>& nodes, const QList<qsizetype>& indexes)
{
    // Nodes and indexes are paired by position, so lists of unequal length change nothing.
    if (nodes.size() != indexes.size())
        return;
    QList<Node*> kept;
    // An index is kept or dropped with its node, so the pairs stay aligned: {A, null, B} at {0, 1,
    // 2} becomes {A, B} at {0, 2}.
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        Node* node = nodes[i];
        if (!node)
            continue;
        // A node that is already a child is not moved; it is dropped, silently when the holder's
        // class sets no repeatWarning.
        if (children_.contains(node) || kept.contains(node)) {
            if (const char* warning = treeUpkeep().repeatWarning)
                qCWarning(treeUpkeep().log) << warning << node->ID();
            continue;
        }
        if (!mayHoldTreeChild(node))
            continue;
        kept.append(node);
        keptIndexes.append(indexes[i]);
    }
    if (kept.isEmpty())
        return;
    QBTreeParentUpkeep::childrenOf(treeHolderObject(), children_, treeUpkeep().key)
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeTreeChildrenAtIndexes(placed); });
    treeChildrenDidChange();
}

template <class Node>
void QBTreeParent<Node>::removeTreeChildrenAtIndexes(const QList<qsizetype>& indexes)
{
    // Indexes that leave nothing to remove return here, without a notification.
    if (QBOrderedChildren<Node>::normalized(indexes, children_.size()).isEmpty())
        return;
    QBTreeParentUpkeep::childrenOf(treeHolderObject(), children_, treeUpkeep().key)
        .removeAt(indexes, [this](const QList<Node*>& removed, const QList<qsizetype>& at) {
            insertTreeChildren(removed, at);
        });
    treeChildrenDidChange();
}

template <class Node>
void QBTreeParent<Node>::addTreeChildren(const QList<Node*>& nodes)
{
    // Indexes are asked for the full list, nulls and repeats included, because
    // insertTreeChildren() needs one per node before it filters.
    insertTreeChildren(nodes, QBTreeParentUpkeep::childrenOf(treeHolderObject(), children_, treeUpkeep().key)
                                  .appendIndexes(nodes.size()));
}

template <class Node>
void QBTreeParent<Node>::removeTreeChildren(const QList<Node*>& nodes)
{
    const QList<qsizetype> indexes =
        QBTreeParentUpkeep::childrenOf(treeHolderObject(), children_, treeUpkeep().key).indexesOf(nodes);
    if (!indexes.isEmpty())
        removeTreeChildrenAtIndexes(indexes);
}

template <class Node>
void QBTreeParent<Node>::insertTreeChildKeepingOrder(Node* node, const QStringList& referenceIDs)
{
    if (!node)
        return;
    // The place is worked out before the insertion's checks, so a node already in the list keeps
    // its old place whatever the reference order says.
    const qsizetype at = QB::indexToInsertObject<Node*>(children_, node, referenceIDs,
                                                        [](Node* const& item) { return item->ID(); });
    insertTreeChildren({node}, {at});
}

template <class Node>
void QBTreeParent<Node>::sortTreeChildrenByName(const std::function<void(Node*)>& sortBelow)
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting a copy lets setTreeChildren() compare it with the current list. Numeric mode puts
    // "Item 2" before "Item 10", and names that compare equal keep their order.
    QList<Node*> sorted = children_;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const Node* a, const Node* b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    setTreeChildren(sorted);
    // Runs even when this level was in order already, since lower levels may not be. The loop
    // walks children_ itself, so sortBelow must not change this holder's list.
    for (Node* node : std::as_const(children_))
        sortBelow(node);
}
