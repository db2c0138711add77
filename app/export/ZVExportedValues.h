#pragma once

#include <QString>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

// Field name to formatted value, in the fields' sorted order (QMap's): one
// flat array rather than a node per value, since every exported transaction
// and split fills one and drops it right after. Fields come in sorted order
// while formatting, so an insertion nearly always goes at the end.
class ZVExportedValues {
public:
    using Entry = std::pair<QString, QVariant>;

    class const_iterator {
    public:
        const_iterator() = default;
        explicit const_iterator(const Entry* entry)
            : entry_(entry)
        {
        }
        const QString& key() const { return entry_->first; }
        const QVariant& value() const { return entry_->second; }
        const QVariant& operator*() const { return entry_->second; }
        const QVariant* operator->() const { return &entry_->second; }
        const_iterator& operator++()
        {
            ++entry_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return entry_ == other.entry_; }

    private:
        const Entry* entry_ = nullptr;
    };
    using iterator = const_iterator;

    bool isEmpty() const { return entries_.empty(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    void reserve(qsizetype size) { entries_.reserve(size_t(size)); }
    void clear() { entries_.clear(); }

    const_iterator cbegin() const { return const_iterator(entries_.data()); }
    const_iterator cend() const { return const_iterator(entries_.data() + entries_.size()); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    const_iterator constFind(const QString& key) const
    {
        const auto at = lowerBound(key);
        return at != entries_.end() && at->first == key ? const_iterator(&*at) : cend();
    }
    const_iterator find(const QString& key) const { return constFind(key); }
    bool contains(const QString& key) const { return constFind(key) != cend(); }
    QVariant value(const QString& key, const QVariant& otherwise = QVariant()) const
    {
        const const_iterator found = constFind(key);
        return found == cend() ? otherwise : found.value();
    }

    // A field after every one there (the caller keeps the order); insert() otherwise.
    void append(const QString& key, QVariant value)
    {
        Q_ASSERT(entries_.empty() || entries_.back().first < key);
        entries_.emplace_back(key, std::move(value));
    }
    // Replaces the value of a field already there.
    void insert(const QString& key, QVariant value)
    {
        if (entries_.empty() || entries_.back().first < key) {
            entries_.emplace_back(key, std::move(value));
            return;
        }
        const auto at = lowerBound(key);
        if (at != entries_.end() && at->first == key)
            at->second = std::move(value);
        else
            entries_.emplace(at, key, std::move(value));
    }
    void remove(const QString& key)
    {
        const auto at = lowerBound(key);
        if (at != entries_.end() && at->first == key)
            entries_.erase(at);
    }

private:
    std::vector<Entry>::const_iterator lowerBound(const QString& key) const
    {
        return std::lower_bound(entries_.cbegin(), entries_.cend(), key,
                                [](const Entry& entry, const QString& wanted) { return entry.first < wanted; });
    }
    std::vector<Entry>::iterator lowerBound(const QString& key)
    {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const Entry& entry, const QString& wanted) { return entry.first < wanted; });
    }

    std::vector<Entry> entries_;
};
