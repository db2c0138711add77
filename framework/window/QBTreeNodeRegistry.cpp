#include "window/QBTreeNodeRegistry.h"

#include "foundation/QBTaggedPointerTable.h"
#include "window/QBTreeNode.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

size_t hashOf(const QString& ID)
{
    return size_t(qHash(ID, QHashSeed::globalSeed()));
}

struct RegisteredNodes {
    using Entry = QBTreeNode;
    static quint64 hashOf(const QBTreeNode& node) { return ::hashOf(node.ID()); }
};
using Table = QBTaggedPointerTable<RegisteredNodes>;

static_assert(alignof(QBTreeNode) >= 8, "the tags use a node's three alignment bits");

} // namespace

QBTreeNodeRegistry::QBTreeNodeRegistry() : tagMask_(Table::WideTags) {}

QBTreeNode* QBTreeNodeRegistry::find(const QString& ID) const
{
    bool found = false;
    const qsizetype index = Table::walk(
        std::span<const Slot>(slots_), hashOf(ID), tagMask_, [&ID](const QBTreeNode& node) { return node.ID() == ID; },
        found);
    return found ? Table::entryIn(slots_[size_t(index)], tagMask_) : nullptr;
}

void QBTreeNodeRegistry::admit(const QBTreeNode* node)
{
    tagMask_ = Table::admitting(slots_, node, tagMask_);
}

void QBTreeNodeRegistry::insert(QBTreeNode* node)
{
    if (!node)
        return;
    admit(node);
    if (const size_t grown = Table::slotsToAddOne(slots_.size(), size_))
        rehash(grown);
    insertHashed(node, hashOf(node->ID()));
}

void QBTreeNodeRegistry::insert(std::span<QBTreeNode* const> nodes)
{
    insertAll(nodes);
}

void QBTreeNodeRegistry::insert(std::span<const std::unique_ptr<QBTreeNode>> nodes)
{
    insertAll(nodes);
}

template <class Nodes>
void QBTreeNodeRegistry::insertAll(const Nodes& nodes)
{
    for (const auto& node : nodes)
        if (node)
            admit(&*node);
    reserve(size_ + qsizetype(nodes.size()));
    // The IDs' texts and the slots lie anywhere in memory: each is fetched a few nodes
    // before its probe, so that the misses overlap instead of following one another.
    constexpr size_t ahead = 8;
    size_t hashes[ahead] = {};
    const auto hashAt = [&](size_t i) {
        hashes[i % ahead] = hashOf(nodes[i]->ID());
        __builtin_prefetch(&slots_[Table::homeIn(hashes[i % ahead], slots_.size())], 1);
    };
    const size_t count = nodes.size();
    for (size_t i = 0; i < count && i < 2 * ahead; ++i)
        if (nodes[i])
            __builtin_prefetch(nodes[i]->ID().constData());
    for (size_t i = 0; i < count && i < ahead; ++i)
        if (nodes[i])
            hashAt(i);
    for (size_t i = 0; i < count; ++i) {
        if (i + 2 * ahead < count && nodes[i + 2 * ahead])
            __builtin_prefetch(nodes[i + 2 * ahead]->ID().constData());
        const size_t hash = hashes[i % ahead];
        if (i + ahead < count && nodes[i + ahead])
            hashAt(i + ahead);
        if (nodes[i])
            insertHashed(&*nodes[i], hash);
    }
}

void QBTreeNodeRegistry::insertHashed(QBTreeNode* node, size_t hash)
{
    bool found = false;
    const qsizetype index = Table::walk(
        std::span<const Slot>(slots_), hash, tagMask_, [node](const QBTreeNode& held) { return held.ID() == node->ID(); },
        found);
    slots_[size_t(index)] = Table::slotOf(node, hash, tagMask_);
    if (!found)
        ++size_;
}

void QBTreeNodeRegistry::remove(const QBTreeNode* node)
{
    if (!node)
        return;
    bool found = false;
    const qsizetype index = Table::walk(
        std::span<const Slot>(slots_), hashOf(node->ID()), tagMask_,
        [node](const QBTreeNode& held) { return held.ID() == node->ID(); }, found);
    // Another node may hold the ID.
    if (!found || Table::entryIn(slots_[size_t(index)], tagMask_) != node)
        return;
    Table::eraseAt(slots_, size_t(index), tagMask_);
    --size_;
}

void QBTreeNodeRegistry::clear()
{
    slots_.clear();
    size_ = 0;
}

void QBTreeNodeRegistry::reserve(qsizetype count)
{
    if (const size_t grown = Table::slotsToReserve(slots_.size(), count))
        rehash(grown);
}

QList<QBTreeNode*> QBTreeNodeRegistry::values() const
{
    QList<QBTreeNode*> nodes;
    nodes.reserve(size_);
    for (const Slot slot : slots_)
        if (slot)
            nodes.append(Table::entryIn(slot, tagMask_));
    return nodes;
}

void QBTreeNodeRegistry::rehash(size_t slotCount)
{
    Table::rehash(slots_, slotCount, tagMask_);
}
