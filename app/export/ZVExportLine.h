#pragma once

#include <QStringView>

#include <algorithm>
#include <vector>

// A writer's reused line of text, written through a pointer into room asked for beforehand: a
// piece asks once for the most it can take, where each append to a string checks the room again
// and ends the string anew.
class ZVExportLine {
public:
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    QStringView view() const { return QStringView(units_.data(), qsizetype(size_)); }

    // Room for count more units at the end, filled up to the pointer then given to grow().
    char16_t* room(size_t count)
    {
        if (size_ + count > units_.size())
            units_.resize(std::max(units_.size() * 2, size_ + count));
        return units_.data() + size_;
    }
    void grow(const char16_t* end) { size_ = size_t(end - units_.data()); }

    void append(QStringView text) { grow(std::copy_n(text.utf16(), text.size(), room(size_t(text.size())))); }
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

private:
    std::vector<char16_t> units_;
    size_t size_ = 0;
};
