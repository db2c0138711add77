#pragma once

#include <QStringView>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// One exported transaction's texts for a writer's columns: every text of the
// record in one buffer, each column a range of it (columns fed by one field
// share theirs), a column without a value none. The transaction's columns come
// first, then each split's, in the transaction's order. One record at a time:
// the next fills the same room.
class ZVExportedCells {
public:
    // Every column without a value, for a record of that many splits.
    void reset(qsizetype transactionColumns, qsizetype splitColumns, qsizetype splits)
    {
        transactionColumns_ = transactionColumns;
        splitColumns_ = splitColumns;
        splits_ = splits;
        text_.clear();
        // Every byte set: a range of no value (its size negative), made in one fill.
        const size_t count = size_t(transactionColumns + splitColumns * splits);
        ranges_.resize(count);
        if (count > 0)
            std::memset(static_cast<void*>(ranges_.data()), 0xFF, count * sizeof(Range));
    }

    qsizetype splitCount() const { return splits_; }
    bool has(qsizetype column) const { return ranges_[size_t(column)].size >= 0; }
    // Empty for a column without a value.
    QStringView text(qsizetype column) const { return textOf(ranges_[size_t(column)]); }
    bool hasSplit(qsizetype split, qsizetype column) const { return ranges_[size_t(splitSlot(split, column))].size >= 0; }
    QStringView splitText(qsizetype split, qsizetype column) const
    {
        return textOf(ranges_[size_t(splitSlot(split, column))]);
    }

    // Filling: a value is appended to buffer(), then given to its columns.
    std::u16string& buffer() { return text_; }
    qsizetype splitSlot(qsizetype split, qsizetype column) const
    {
        return transactionColumns_ + split * splitColumns_ + column;
    }
    // The slot's value: the buffer from begin to its end.
    void setSlot(qsizetype slot, size_t begin)
    {
        ranges_[size_t(slot)] = Range{begin, std::int64_t(text_.size() - begin)};
    }

private:
    struct Range {
        size_t begin = 0;
        std::int64_t size = -1;
    };
    QStringView textOf(const Range& range) const
    {
        return range.size > 0 ? QStringView(text_.data() + range.begin, qsizetype(range.size)) : QStringView();
    }

    std::u16string text_;
    std::vector<Range> ranges_;
    qsizetype transactionColumns_ = 0;
    qsizetype splitColumns_ = 0;
    qsizetype splits_ = 0;
};
