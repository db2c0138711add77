#pragma once

#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>

// A writer's reused line of text, written through a pointer into room asked for beforehand: a
// piece asks once for the most it can take, where each append to a string checks the room again
// and ends the string anew.
class ZVExportLine {
public:
    ZVExportLine() = default;
    // Its pointers lead into its own room.
    ZVExportLine(const ZVExportLine&) = delete;
    ZVExportLine& operator=(const ZVExportLine&) = delete;

    void clear() { end_ = begin_; }
    size_t size() const { return size_t(end_ - begin_); }
    QStringView view() const { return QStringView(begin_, qsizetype(size())); }
    // The units from begin to the end, to be rewritten in place.
    char16_t* at(size_t begin) { return begin_ + begin; }
    // The line cut back to size units (no more than it has).
    void truncate(size_t size) { end_ = begin_ + std::min(this->size(), size); }

    // Room for count more units at the end, filled up to the pointer then given to grow(). The
    // line's ends are held as pointers: asking for room and growing compare and set one each.
    Q_ALWAYS_INLINE char16_t* room(size_t count)
    {
        if (size_t(limit_ - end_) < count) [[unlikely]]
            makeRoom(count);
        return end_;
    }
    void grow(char16_t* end) { end_ = end; }

    Q_ALWAYS_INLINE void append(QStringView text) { grow(copyUnits(room(size_t(text.size())), text.utf16(), size_t(text.size()))); }
    void append(char16_t unit)
    {
        char16_t* at = room(1);
        *at = unit;
        grow(at + 1);
    }
    // The line's own units from begin to end, appended again.
    void appendOwn(size_t begin, size_t end)
    {
        char16_t* at = room(end - begin);
        grow(std::copy(begin_ + begin, begin_ + end, at));
    }

    // Count units copied to at, returning their end: a line's pieces are a few units long, where
    // a call to copy them costs more than the copy.
    static Q_ALWAYS_INLINE char16_t* copyUnits(char16_t* at, const char16_t* from, size_t count)
    {
        for (; count >= 8; count -= 8, at += 8, from += 8)
            std::memcpy(at, from, 8 * sizeof(char16_t));
        if (count & 4) {
            std::memcpy(at, from, 4 * sizeof(char16_t));
            at += 4;
            from += 4;
        }
        if (count & 2) {
            std::memcpy(at, from, 2 * sizeof(char16_t));
            at += 2;
            from += 2;
        }
        if (count & 1)
            *at++ = *from;
        return at;
    }

private:
    // Room for at least count more units, the units kept; the new room is zeroed, so that units read
    // beyond a line's end (eight at a time) are always set.
    Q_NEVER_INLINE void makeRoom(size_t count)
    {
        const size_t size = this->size();
        const size_t capacity = std::max(size_t(limit_ - begin_) * 2, size + count);
        auto units = std::make_unique<char16_t[]>(capacity);
        std::copy(begin_, end_, units.get());
        storage_ = std::move(units);
        begin_ = storage_.get();
        end_ = begin_ + size;
        limit_ = begin_ + capacity;
    }

    std::unique_ptr<char16_t[]> storage_;
    char16_t* begin_ = nullptr;
    char16_t* end_ = nullptr;
    char16_t* limit_ = nullptr;
};
