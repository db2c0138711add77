#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// Raw field texts of one statement transaction or split, keyed by the
// format's own field identifiers. Compact: a statement holds many records of
// a handful of fields, so a record is one buffer of UTF-16 units holding,
// per field, the key's and the value's lengths (two units each) then both
// texts; a lookup walks the few fields. Keys are unique; order is insertion
// order, and equality ignores it.
class ZVImportedValues {
public:
    using Entry = std::pair<QString, QString>;

    class const_iterator {
    public:
        const_iterator(const ZVImportedValues* owner, qsizetype at) : owner_(owner), at_(at) {}
        QString key() const { return owner_->keyView(at_).toString(); }
        QString value() const { return owner_->textAt(at_); }
        const_iterator& operator++()
        {
            at_ = owner_->nextField(at_);
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_ && owner_ == other.owner_; }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        const ZVImportedValues* owner_;
        qsizetype at_;
    };

    ZVImportedValues() = default;
    ZVImportedValues(std::initializer_list<Entry> entries);

    // A null text when the key is absent.
    QString value(const QString& key) const;
    bool contains(const QString& key) const { return find(key) >= 0; }
    // Replaces the value of a key already there, in its place.
    void insert(const QString& key, const QString& value);
    bool remove(const QString& key);
    // Gives back the room kept for further fields.
    void squeeze() { units_.squeeze(); }
    qsizetype size() const;
    bool isEmpty() const { return units_.isEmpty(); }
    QStringList keys() const;

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, units_.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    bool operator==(const ZVImportedValues& other) const;
    bool operator!=(const ZVImportedValues& other) const { return !(*this == other); }

private:
    // A field starts with its key's length and its value's length (NullLength
    // for a null value), each as two units.
    static constexpr quint32 NullLength = 0xFFFFFFFFu;
    static constexpr qsizetype LengthUnits = 4;

    quint32 lengthAt(qsizetype at) const;
    quint32 valueLength(qsizetype field) const { return lengthAt(field + 2); }
    QStringView keyView(qsizetype field) const;
    QStringView valueView(qsizetype field) const;
    QString textAt(qsizetype field) const;
    qsizetype nextField(qsizetype field) const;
    qsizetype find(QStringView key) const;
    static QString encodedField(const QString& key, const QString& value);
    void appendField(const QString& key, const QString& value);

    QString units_;
};
