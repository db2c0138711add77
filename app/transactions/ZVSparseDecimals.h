#pragma once

#include <QtGlobal>

#include <memory>

#include "platform/QBDecimal.h"

// Up to four decimals of an object that nearly always hold one of two values:
// missing (not-a-number, what a new object starts with) or zero (what a NULL
// column reads as). Those two are answered from here, two bits each; only any
// other value needs a place of its own, which the owner keeps and reads when
// usual() answers nullptr. Every decimal starts missing.
class ZVSparseDecimals {
public:
    // The decimal's value, or nullptr when the owner holds it.
    const QBDecimal* usual(int which) const
    {
        const unsigned tag = (tags_ >> (2 * which)) & 3u;
        return tag == Held ? nullptr : &usualValues()[tag];
    }
    // Records the value: true when it is answered from here, false when the
    // owner must hold it from now on.
    bool keep(int which, const QBDecimal& value)
    {
        const unsigned tag = value.isNaN() ? Missing : (value == QBDecimal() ? Zero : Held);
        tags_ = quint8((tags_ & ~(3u << (2 * which))) | (tag << (2 * which)));
        return tag != Held;
    }

    // The decimal, from here or from the owner's block of rarely set fields.
    template <class Block>
    const QBDecimal& read(int which, const Block* block, QBDecimal Block::*member) const
    {
        const QBDecimal* value = usual(which);
        return value ? *value : block->*member;
    }
    // Records the value, in the owner's block (made when missing) when it is not a usual one.
    template <class Block>
    void store(int which, std::unique_ptr<Block>& block, QBDecimal Block::*member, const QBDecimal& value)
    {
        if (keep(which, value))
            return;
        if (!block)
            block = std::make_unique<Block>();
        (*block).*member = value;
    }

private:
    enum : unsigned { Missing = 0, Zero = 1, Held = 2 };
    // Not-a-number and zero, by tag.
    static const QBDecimal* usualValues()
    {
        static const QBDecimal values[] = {QBDecimal::notANumber(), QBDecimal()};
        return values;
    }
    quint8 tags_ = 0;
};
