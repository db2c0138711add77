#pragma once

#include <QStringView>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <vector>

// A writer's reused line of text, written through a pointer into room asked for beforehand: a
// piece asks once for the most it can take, where each append to a string checks the room again
// and ends the string anew.
class ZVExportLine {
public:
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    QStringView view() const { return QStringView(units_.data(), qsizetype(size_)); }
    // The units from begin to the end, to be rewritten in place.
    char16_t* at(size_t begin) { return units_.data() + begin; }
    // The line cut back to size units (no more than it has).
    void truncate(size_t size) { size_ = std::min(size_, size); }

    // Room for count more units at the end, filled up to the pointer then given to grow().
    Q_ALWAYS_INLINE char16_t* room(size_t count)
    {
        if (size_ + count > units_.size()) [[unlikely]]
            makeRoom(count);
        return units_.data() + size_;
    }
    void grow(const char16_t* end) { size_ = size_t(end - units_.data()); }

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
        grow(std::copy(units_.data() + begin, units_.data() + end, at));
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
    Q_NEVER_INLINE void makeRoom(size_t count) { units_.resize(std::max(units_.size() * 2, size_ + count)); }

    std::vector<char16_t> units_;
    size_t size_ = 0;
};
