#include "store/QBCopiedOriginals.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace {

// At most half full: an absent original, the common question for objects no holder
// copies, ends its probe after a slot or two.
size_t slotsFor(qsizetype count)
{
    return std::bit_ceil(std::max<size_t>(16, size_t(count) * 2));
}

} // namespace

void QBCopiedOriginals::reserve(qsizetype count)
{
    const size_t slots = slotsFor(count);
    if (slots > slots_.size())
        rehashTo(slots);
}

size_t QBCopiedOriginals::homeOf(const QBDatabaseObject* original) const
{
    // Fibonacci hashing of the address: its low bits are alignment, its high bits a region.
    return size_t((std::uintptr_t(original) * 0x9E3779B97F4A7C15ULL) >> shift_);
}

void QBCopiedOriginals::rehashTo(size_t slots)
{
    std::vector<const QBDatabaseObject*> old(slots, nullptr);
    old.swap(slots_);
    shift_ = unsigned(64 - std::countr_zero(slots));
    count_ = 0;
    for (const QBDatabaseObject* original : old) {
        if (original)
            insert(original);
    }
}

void QBCopiedOriginals::insert(const QBDatabaseObject* original)
{
    if (size_t(count_ + 1) * 2 > slots_.size())
        rehashTo(slotsFor(count_ + 1));
    const size_t mask = slots_.size() - 1;
    for (size_t index = homeOf(original);; index = (index + 1) & mask) {
        if (slots_[index] == original)
            return;
        if (!slots_[index]) {
            slots_[index] = original;
            ++count_;
            return;
        }
    }
}

bool QBCopiedOriginals::contains(const QBDatabaseObject* original) const
{
    if (slots_.empty())
        return false;
    const size_t mask = slots_.size() - 1;
    for (size_t index = homeOf(original);; index = (index + 1) & mask) {
        if (slots_[index] == original)
            return true;
        if (!slots_[index])
            return false;
    }
}

void QBCopiedOriginals::prefetch(const QBDatabaseObject* original) const
{
    if (!slots_.empty())
        __builtin_prefetch(&slots_[homeOf(original)]);
}

void QBCopiedOriginals::clear()
{
    std::vector<const QBDatabaseObject*>().swap(slots_);
    count_ = 0;
    shift_ = 64;
}
