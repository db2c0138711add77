#pragma once

#include <QStringView>

#include <vector>

// The field keys asked of every record of a statement, chained by their
// length and first unit once, so that a record's field is compared only with
// the few keys that can be it rather than with all of them. Holds views: the
// keys' texts must outlive it.
class ZVImportedFieldKeys {
public:
    explicit ZVImportedFieldKeys(std::vector<QStringView> keys);

    const std::vector<QStringView>& keys() const { return keys_; }
    size_t size() const { return keys_.size(); }
    // The first key, in asked order, that may be `key`; -1 when none.
    int first(QStringView key) const { return heads_[bucketOf(key)]; }
    // The key after `i` that may be the same field; -1 when none.
    int next(int i) const { return next_[size_t(i)]; }

private:
    static constexpr size_t Buckets = 64;
    static size_t bucketOf(QStringView key)
    {
        const size_t front = key.isEmpty() ? 0 : size_t(key.front().unicode());
        return (size_t(key.size()) * 7 + front) & (Buckets - 1);
    }

    std::vector<QStringView> keys_;
    int heads_[Buckets];
    std::vector<int> next_;
};
