#pragma once

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <span>

class QBTreeNodesDataSource;

// The row item of every list: one model object (the represented object), its
// place in the tree (parent and child nodes) and in the flat list of visible
// rows (previous and next row), and the small per-row state of the list.
//
// Nodes are owned by the data source that created them (or adopted them);
// every link between nodes is a plain pointer that the owner clears. Child
// lists hold nodes of the same data source only.
//
// A list holds a node per row: the child list is made only for a node that gets
// children, and view identifiers (a few per program) are shared by all their nodes.
class QBTreeNode : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBTreeNode)
public:
    QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& ID, QWidget* view);
    QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& ID, const QString& viewIdentifier);
    // Under the represented object's ID (QBTreeNodesDataSource::IDOfObject), read when first
    // asked: a list made of many rows reads their IDs together (readIDsOfObjects).
    QBTreeNode(bool leaf, QBRuntimeObject* representedObject, const QString& viewIdentifier);
    // Children lose their parent link, and every child its sibling links.
    ~QBTreeNode() override;
    QBTreeNode(const QBTreeNode&) = delete;
    QBTreeNode& operator=(const QBTreeNode&) = delete;
    // A list makes one per row: each takes a slot of its own size (QBObjectSlab).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* storage, std::size_t bytes);

    bool isLeaf() const { return leaf_; }
    void setLeaf(bool leaf) { leaf_ = leaf; }
    bool isExpanded() const { return expanded_; }
    // A change invalidates the data source's rows.
    void setExpanded(bool expanded);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

    QBTreeNodesDataSource* parentDataSource() const { return parentDataSource_; }
    void setParentDataSource(QBTreeNodesDataSource* dataSource) { parentDataSource_ = dataSource; }
    QBTreeNode* parentNode() const { return parentNode_; }
    void setParentNode(QBTreeNode* node) { parentNode_ = node; }
    QBTreeNode* previousNode() const { return previousNode_; }
    void setPreviousNode(QBTreeNode* node) { previousNode_ = node; }
    QBTreeNode* nextNode() const { return nextNode_; }
    void setNextNode(QBTreeNode* node) { nextNode_ = node; }

    const QList<QBTreeNode*>& nodes() const { return extras_ ? extras_->nodes : noNodes(); }
    void setNodes(const QList<QBTreeNode*>& nodes) { mutableNodes() = nodes; }
    qsizetype numberOfNodes() const { return extras_ ? extras_->nodes.size() : 0; }
    QBTreeNode* nodeAtIndex(qsizetype index) const { return nodes().at(index); }
    // List-insertion semantics (the n-th node goes to the n-th ascending
    // index); sets their parent node and invalidates the data source's rows.
    void insertNodes(const QList<QBTreeNode*>& nodes, const QList<qint64>& indexes);
    // Clears their parent node, removes them and invalidates the rows. The
    // removed nodes' own children still name them as parent.
    void removeNodesAtIndexes(const QList<qint64>& indexes);

    // Ancestors, nearest first.
    QList<QBTreeNode*> allParentNodes() const;
    // Pre-order; empty for a leaf.
    QList<QBTreeNode*> descendantNodes() const;
    // The shown descendants: empty for a leaf or a collapsed node.
    QList<QBTreeNode*> visibleDescendantNodes() const;
    void appendVisibleDescendantNodes(QList<QBTreeNode*>& out) const;

    QBRuntimeObject* representedObject() const { return representedObject_; }
    void setRepresentedObject(QBRuntimeObject* object)
    {
        if (IDPending_)
            readIDOfObject();
        representedObject_ = object;
    }
    const QString& ID() const
    {
        if (IDPending_) [[unlikely]]
            readIDOfObject();
        return ID_;
    }
    void setID(const QString& ID)
    {
        ID_ = ID;
        IDPending_ = false;
    }
    // Reads the IDs the nodes wait for, each node's object and text fetched a few nodes
    // ahead: one after the other, each read would wait for memory (a node's object is
    // far from it, and its ID's text elsewhere again).
    static void readIDsOfObjects(std::span<const std::unique_ptr<QBTreeNode>> nodes);
    // The data source's name, a full stop and the ID.
    QString fullID() const;
    // Splits a full ID at its first full stop: {data source name, node ID};
    // both empty when it holds none.
    static std::pair<QString, QString> splitFullID(const QString& fullID);

    // A ready-made cell view, used instead of one made from viewIdentifier.
    // Its Qt parent owns it; the node forgets it when it goes.
    QWidget* view() const { return extras_ ? extras_->view.data() : nullptr; }
    void setView(QWidget* view);
    const QString& viewIdentifier() const { return viewIdentifier_ ? *viewIdentifier_ : noIdentifier(); }
    void setViewIdentifier(const QString& identifier);

    // The position of this node in its parent's child list (or its data
    // source's top-level list); -1 when it is in neither. Remembers the last
    // answer (and, after a change, the places of all its siblings), so repeated
    // questions about an unchanged list cost nothing.
    qsizetype indexInParent() const;

private:
    friend class QBTreeNodesDataSource;

    // What few nodes have: children (a group's rows) or a ready-made view. One pointer
    // for both keeps a row's node at 104 bytes.
    struct Extras {
        QList<QBTreeNode*> nodes;
        QPointer<QWidget> view;
    };

    void invalidateDataSourceRows();
    void readIDOfObject() const;
    QList<QBTreeNode*>& mutableNodes();
    Extras& extras();
    // Lets go of the child list without unlinking the children.
    void forgetNodes()
    {
        if (extras_)
            extras_->nodes = QList<QBTreeNode*>();
    }
    static const QList<QBTreeNode*>& noNodes();
    static const QString& noIdentifier();

    QBTreeNodesDataSource* parentDataSource_ = nullptr;
    QBTreeNode* parentNode_ = nullptr;
    QBTreeNode* previousNode_ = nullptr;
    QBTreeNode* nextNode_ = nullptr;
    std::unique_ptr<Extras> extras_; // none until the node has children or a view
    QBRuntimeObject* representedObject_;
    mutable QString ID_;
    const QString* viewIdentifier_ = nullptr; // one shared text per identifier
    mutable qint32 indexHint_ = 0;
    qint32 ownerSlot_ : 28 = -1; // the owning data source's slot; -1 while not owned
    quint32 leaf_ : 1;
    quint32 expanded_ : 1 = false;
    quint32 selected_ : 1 = false;
    mutable quint32 IDPending_ : 1 = false; // ID_ is the represented object's, not read yet
};

Q_DECLARE_METATYPE(QBTreeNode*)
