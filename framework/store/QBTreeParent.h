#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QBDatabaseObject;
class QLoggingCategory;

// What holds one level of a tree of stored nodes (a group, or the document's
// root object for the top level): the ordered list of members, each with the
// holder as parent and its position as "index", removed ones with none and
// -1. Each list operation registers its inverse with the holder's undo
// manager, announces its change of the list's key on the holder and then
// calls treeChildrenDidChange(). A node is never placed under itself or one
// of its descendants.
//
// Node derives from QBDatabaseObject and offers parent(), setParent(),
// setIndex() and name(). The member functions are defined in
// QBTreeParentDefinitions.h, which each holder's source includes to
// instantiate the template for its node class once; headers that call a
// holder's operations need not see Node's definition.
template <class Node>
class QBTreeParent {
public:
    // What a holder does with a whole new list in which a node would come under itself.
    enum class CycleInList {
        RefuseList, // nothing changes: a list without that node would drop a member silently
        DropNode,   // that node is left out, the others are set
    };

    // What tells one holder class from another; one static value per class.
    struct Upkeep {
        QString key;                        // announced on the holder, e.g. "rules"
        const QLoggingCategory& (*log)();   // where refusals are logged
        const char* cycleWarning;           // logged with the node's ID
        const char* repeatWarning;          // on inserting a member again; nullptr: silent
        CycleInList cycleInList;
    };

    virtual ~QBTreeParent() = default;

protected:
    // The holder as a stored object (the group or the root object).
    virtual QBDatabaseObject* treeHolderObject() = 0;
    virtual const Upkeep& treeUpkeep() const = 0;
    // After every operation that changed the list (a holder's cached totals).
    virtual void treeChildrenDidChange() {}

    const QList<Node*>& treeChildren() const { return children_; }
    // For loading and copying: the list without upkeep.
    QList<Node*>& storedTreeChildren() { return children_; }

    // Nothing when the list is equal item by item; null and repeated nodes are left out.
    void setTreeChildren(const QList<Node*>& nodes);
    // Indexes ascending, one per node: each lands at its index of the result.
    // Null nodes, members and nodes that would come under themselves are left out.
    void insertTreeChildren(const QList<Node*>& nodes, const QList<qsizetype>& indexes);
    void removeTreeChildrenAtIndexes(const QList<qsizetype>& indexes);
    void addTreeChildren(const QList<Node*>& nodes);
    // Those of the nodes that are members (by identity); nothing when none is.
    void removeTreeChildren(const QList<Node*>& nodes);
    // Inserts the node where it keeps the order of the reference list of IDs.
    void insertTreeChildKeepingOrder(Node* node, const QStringList& referenceIDs);
    // Orders the members by name as a file browser does (case-insensitive,
    // digits by value) in one undoable step, then hands each member to
    // sortBelow, in the new order.
    void sortTreeChildrenByName(const std::function<void(Node*)>& sortBelow);

    // Whether the node is the holder or one of its ancestors; the walk up
    // stops at a loop in the stored parent links.
    bool isTreeHolderOrAncestor(const Node* node);
    // False, and logged, when the node is the holder or one of its ancestors.
    bool mayHoldTreeChild(const Node* node);

private:
    QList<Node*> children_;
};
