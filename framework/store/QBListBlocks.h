#pragma once

#include <QList>

#include <algorithm>
#include <type_traits>

// Makes short lists of plain values (a row's few children) that share heap
// blocks, as QBTextBlocks does for texts: a list of two pointers in a heap
// block of its own costs twice its values in header and bookkeeping. Each
// list counts as one reference to its block, so Qt's copy-on-write keeps the
// lists apart: a change to a list that shares its block copies it first, and
// a block is freed with the last list in it. The room of a list that goes
// away is not reused while its block lives: make only lists that are kept.
template <class T>
class QBListBlocks {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "a shared block holds values that need no destruction");

public:
    QBListBlocks() = default;
    QBListBlocks(const QBListBlocks&) = delete;
    QBListBlocks& operator=(const QBListBlocks&) = delete;

    // A list of the count values; a list longer than MaximumLength has a block of its own.
    QList<T> listOf(const T* values, qsizetype count)
    {
        if (count <= 0)
            return {};
        if (count > MaximumLength)
            return QList<T>(values, values + count);
        if (!block_.d_ptr() || used_ + count > BlockLength) {
            block_ = QArrayDataPointer<T>(QTypedArrayData<T>::allocate(BlockLength));
            used_ = 0;
        }
        T* room = block_.data() + used_;
        std::copy(values, values + count, room);
        used_ += count;
        block_.d_ptr()->ref();
        return QList<T>(QArrayDataPointer<T>(block_.d_ptr(), room, count));
    }
    static constexpr qsizetype MaximumLength = 32;
    // The values of one block (a few kilobytes: one list kept alive keeps them all).
    static constexpr qsizetype BlockLength = 4096 / sizeof(T);

private:
    // The block being filled, held so that its lists never see it unshared.
    QArrayDataPointer<T> block_;
    qsizetype used_ = 0;
};
