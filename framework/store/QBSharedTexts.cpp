/*
 * Keeps one QString per distinct UTF-8 text in a hash table, and gives up when too few lookups
 * hit. When find answers a null text, the caller makes the text and passes it to remember with the
 * same Place, which holds the hash and the free slot where probing ended.
 */
#include "store/QBSharedTexts.h"

#include "store/QBObjectRegistry.h"

namespace {

constexpr int InitialBits = 8;

} // namespace

QString QBSharedTexts::find(QUtf8StringView bytes, Place& place)
{
    if (slots_.empty()) {
        slots_.resize(size_t(1) << InitialBits);
        shift_ = 64 - InitialBits;
    }
    ++lookups_;
    // The registry's hash: seeded per process, so a document cannot choose texts that collide.
    place.hash_ = QBObjectRegistry::hashOf(bytes);
    const size_t mask = slots_.size() - 1;
    size_t index = homeOf(place.hash_);
    for (;; index = (index + 1) & mask) {
        const Slot& slot = slots_[index];
        if (slot.text.isNull())
            break;
        if (slot.hash == place.hash_ && QBObjectRegistry::sameID(slot.text, bytes)) {
            ++hits_;
            return slot.text;
        }
    }
    place.index_ = index;
    return {};
}

void QBSharedTexts::remember(const Place& place, const QString& text)
{
    if (off_ || text.isNull())
        return;
    // Fewer than one text in eight found again: not worth the lookups.
    if (lookups_ >= DecidingLookups && hits_ < lookups_ / 8) {
        // At 4096 lookups, 512 hits keep sharing on and 511 end it. A later find would allocate a
        // new table, so isSharing is to be asked first.
        off_ = true;
        std::vector<Slot>().swap(slots_);
        count_ = 0;
        return;
    }
    if (count_ >= MaximumTexts)
        return;
    slots_[place.index_] = {place.hash_, text};
    // The 129th text doubles the first 256 slots. Free slots always remain, and they end the
    // probing loops.
    if (++count_ * 2 > qsizetype(slots_.size()))
        grow();
}

void QBSharedTexts::grow()
{
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    // homeOf uses the hash's top bits: 256 slots shift by 56, 512 by 55.
    --shift_;
    const size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
        if (slot.text.isNull())
            continue;
        size_t index = homeOf(slot.hash);
        while (!slots_[index].text.isNull())
            index = (index + 1) & mask;
        slots_[index] = std::move(slot);
    }
}
