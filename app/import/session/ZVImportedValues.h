#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Raw field texts of one statement transaction or split, keyed by the
// format's own field identifiers. A flat list: a record has a handful of
// fields and a statement many records, so a hash table per record would cost
// far more than its few lookups save. Keys are unique; order is insertion
// order, and equality ignores it.
class ZVImportedValues {
public:
    using Entry = std::pair<QString, QString>;

    class const_iterator {
    public:
        explicit const_iterator(QList<Entry>::const_iterator at) : at_(at) {}
        const QString& key() const { return at_->first; }
        const QString& value() const { return at_->second; }
        const Entry& operator*() const { return *at_; }
        const Entry* operator->() const { return &*at_; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

    private:
        QList<Entry>::const_iterator at_;
    };

    ZVImportedValues() = default;
    ZVImportedValues(std::initializer_list<Entry> entries);

    // A null text when the key is absent.
    QString value(const QString& key) const;
    bool contains(const QString& key) const { return find(key) >= 0; }
    // Replaces the value of a key already there.
    void insert(const QString& key, const QString& value);
    bool remove(const QString& key);
    void reserve(qsizetype size) { entries_.reserve(size); }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    QStringList keys() const;

    const_iterator begin() const { return const_iterator(entries_.cbegin()); }
    const_iterator end() const { return const_iterator(entries_.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    bool operator==(const ZVImportedValues& other) const;
    bool operator!=(const ZVImportedValues& other) const { return !(*this == other); }

private:
    qsizetype find(const QString& key) const;

    QList<Entry> entries_;
};
