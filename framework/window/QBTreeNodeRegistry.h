#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <span>
#include <vector>

class QBTreeNode;

// A data source's nodes by ID. Each slot holds only the node, found again through the
// node's own ID: a list registers one node per row, and a hash entry with a second copy
// of the ID's text header would cost it twice the room. A QBTaggedPointerTable of any
// size, keyed by the process's random hash seed: a probe reads a node only when the bits
// of its hash kept in the slot match.
// A node keeps its ID while registered.
class QBTreeNodeRegistry {
public:
    QBTreeNodeRegistry();
    QBTreeNode* find(const QString& ID) const;
    // A node registered under the same ID is replaced.
    void insert(QBTreeNode* node);
    // The same for each in turn (a later one replaces an earlier one under its ID), with
    // room made once and the slots and texts fetched ahead of the probes.
    void insert(std::span<QBTreeNode* const> nodes);
    void insert(std::span<const std::unique_ptr<QBTreeNode>> nodes);
    // Only when it is the node registered under its ID.
    void remove(const QBTreeNode* node);
    void clear();
    void reserve(qsizetype count);
    qsizetype size() const { return size_; }
    // In no particular order.
    QList<QBTreeNode*> values() const;

private:
    using Slot = quint64;
    // Narrows the tags when the node's address uses the top bits.
    void admit(const QBTreeNode* node);
    void insertHashed(QBTreeNode* node, size_t hash);
    template <class Nodes>
    void insertAll(const Nodes& nodes);
    void rehash(size_t slotCount);

    std::vector<Slot> slots_;
    qsizetype size_ = 0;
    // The slot bits that hold tags (QBTaggedPointerTable::WideTags until an address needs the top bits).
    Slot tagMask_;
};
