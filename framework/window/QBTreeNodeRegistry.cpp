#include "window/QBTreeNodeRegistry.h"

#include "window/QBTreeNode.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// At most 80 % full. A table is made 70 % full for its count, so a list can take a
// seventh more rows before it grows; a full table grows by half, so one more row does not
// double a long list's table.
constexpr double maximumLoad = 0.8;
constexpr double loadWhenMade = 0.7;
constexpr size_t smallestTable = 16;

size_t slotsToHold(qsizetype count)
{
    return std::max(smallestTable, size_t(double(count) / loadWhenMade) + 1);
}

constexpr int tagShift = 48;
constexpr quintptr pointerBits = (quintptr(1) << tagShift) - 1;

} // namespace

size_t QBTreeNodeRegistry::homeOf(size_t hash) const
{
    // The low 32 bits scaled to the table (of any size): the tags come from the top 16,
    // so the nodes of one probe run still differ in their tags.
    return size_t((quint64(quint32(hash)) * quint64(slots_.size())) >> 32);
}

size_t QBTreeNodeRegistry::nextSlot(size_t index) const
{
    return index + 1 == slots_.size() ? 0 : index + 1;
}

size_t QBTreeNodeRegistry::hashOf(const QString& ID) const
{
    return size_t(qHash(ID, QHashSeed::globalSeed()));
}

quintptr QBTreeNodeRegistry::slotFor(QBTreeNode* node, size_t hash) const
{
    const auto address = reinterpret_cast<quintptr>(node);
    return tagged_ ? address | (quintptr(hash >> tagShift) << tagShift) : address;
}

QBTreeNode* QBTreeNodeRegistry::nodeIn(quintptr slot) const
{
    return reinterpret_cast<QBTreeNode*>(tagged_ ? slot & pointerBits : slot);
}

bool QBTreeNodeRegistry::mayHold(quintptr slot, size_t hash) const
{
    return !tagged_ || (slot >> tagShift) == quintptr(hash >> tagShift);
}

QBTreeNode* QBTreeNodeRegistry::find(const QString& ID) const
{
    if (slots_.empty())
        return nullptr;
    const size_t hash = hashOf(ID);
    for (size_t i = homeOf(hash);; i = nextSlot(i)) {
        const quintptr slot = slots_[i];
        if (!slot)
            return nullptr;
        if (mayHold(slot, hash) && nodeIn(slot)->ID() == ID)
            return nodeIn(slot);
    }
}

void QBTreeNodeRegistry::admit(const QBTreeNode* node)
{
    if (tagged_ && (reinterpret_cast<quintptr>(node) & ~pointerBits) != 0) {
        // No room for tags in this address: every slot holds its plain pointer from now on.
        for (quintptr& slot : slots_)
            slot = slot ? slot & pointerBits : 0;
        tagged_ = false;
    }
}

void QBTreeNodeRegistry::insert(QBTreeNode* node)
{
    if (!node)
        return;
    admit(node);
    if (double(size_ + 1) > maximumLoad * double(slots_.size()))
        rehash(std::max(slotsToHold(size_ + 1), slots_.size() + slots_.size() / 2));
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
        __builtin_prefetch(&slots_[homeOf(hashes[i % ahead])], 1);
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
    for (size_t i = homeOf(hash);; i = nextSlot(i)) {
        if (!slots_[i]) {
            slots_[i] = slotFor(node, hash);
            ++size_;
            return;
        }
        if (mayHold(slots_[i], hash) && nodeIn(slots_[i])->ID() == node->ID()) {
            slots_[i] = slotFor(node, hash);
            return;
        }
    }
}

void QBTreeNodeRegistry::remove(const QBTreeNode* node)
{
    if (!node || slots_.empty())
        return;
    const size_t hash = hashOf(node->ID());
    size_t hole = homeOf(hash);
    for (; nodeIn(slots_[hole]) != node; hole = nextSlot(hole))
        if (!slots_[hole] || (mayHold(slots_[hole], hash) && nodeIn(slots_[hole])->ID() == node->ID()))
            return; // another node holds the ID, or none
    // Later nodes of the probe run move back into the hole when their home allows it, so
    // that every node stays reachable from its home without a gap.
    for (size_t next = nextSlot(hole); slots_[next]; next = nextSlot(next)) {
        const size_t wanted = homeOf(hashOf(nodeIn(slots_[next])->ID()));
        const bool movable = hole <= next ? (wanted <= hole || wanted > next) : (wanted <= hole && wanted > next);
        if (movable) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = 0;
    --size_;
}

void QBTreeNodeRegistry::clear()
{
    slots_.clear();
    size_ = 0;
}

void QBTreeNodeRegistry::reserve(qsizetype count)
{
    if (double(count) > maximumLoad * double(slots_.size()))
        rehash(slotsToHold(count));
}

QList<QBTreeNode*> QBTreeNodeRegistry::values() const
{
    QList<QBTreeNode*> nodes;
    nodes.reserve(size_);
    for (const quintptr slot : slots_)
        if (slot)
            nodes.append(nodeIn(slot));
    return nodes;
}

void QBTreeNodeRegistry::rehash(size_t slotCount)
{
    const std::vector<quintptr> old = std::exchange(slots_, std::vector<quintptr>(slotCount, 0));
    for (const quintptr slot : old) {
        if (!slot)
            continue;
        QBTreeNode* node = nodeIn(slot);
        const size_t hash = hashOf(node->ID());
        size_t i = homeOf(hash);
        while (slots_[i])
            i = nextSlot(i);
        slots_[i] = slotFor(node, hash);
    }
}
