#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class ZVImportedFieldKeys;

// Raw field texts of one statement transaction or split, keyed by the
// format's own field identifiers. Compact: a statement holds many records of
// a handful of fields, so a record is one buffer of UTF-16 units holding,
// per field, the key's and the value's lengths (two units each) then both
// texts; a lookup walks the few fields. A record past IndexedFields fields
// also keeps a hash from key to position, so that a hostile file of one
// record with a great many fields costs linear time, and it holds at most
// MaximumFields fields: further keys are dropped and counted.
//
// Keys are unique; order is insertion order, and equality ignores it. In an
// indexed record a value replaced by one of another length moves its field
// to the end (the hole is reclaimed once holes make half the buffer).
class ZVImportedValues {
public:
    static constexpr qsizetype IndexedFields = 32;
    static constexpr qsizetype MaximumFields = 10000;

    using Entry = std::pair<QString, QString>;

    class const_iterator {
    public:
        const_iterator(const ZVImportedValues* owner, qsizetype at) : owner_(owner), at_(at) {}
        QString key() const { return owner_->keyView(at_).toString(); }
        QString value() const { return owner_->textAt(at_); }
        const_iterator& operator++()
        {
            at_ = owner_->liveFrom(owner_->nextField(at_));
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
    ZVImportedValues(const ZVImportedValues& other);
    ZVImportedValues& operator=(const ZVImportedValues& other);
    ZVImportedValues(ZVImportedValues&& other) noexcept = default;
    ZVImportedValues& operator=(ZVImportedValues&& other) noexcept = default;
    ~ZVImportedValues();

    // A null text when the key is absent.
    QString value(const QString& key) const;
    // The value where the record keeps it, without a copy: empty when the key
    // is absent or its value null or empty. Valid until the record changes.
    QStringView view(QStringView key) const;
    // view() of each key, in one pass over the record: views[i] for keys[i].
    void views(const std::vector<QStringView>& keys, std::vector<QStringView>& views) const;
    // The same for keys asked of many records, chained once.
    void views(const ZVImportedFieldKeys& keys, std::vector<QStringView>& views) const;
    bool contains(const QString& key) const { return find(key) >= 0; }
    // Replaces the value of a key already there. False, and the field
    // dropped, when the key is new and the record is full.
    bool insert(const QString& key, const QString& value);
    // insert() of a key the record does not hold, into a record of fewer than IndexedFields
    // fields: a reader that tells its keys apart itself adds them without a walk for each.
    void insertNew(const QString& key, const QString& value);
    // insertNew() of a value of `length` units (at least one) that write(QChar* out) puts in
    // place: a reader decodes a field's text straight into the record.
    template <class Write>
    void insertNewWritten(const QString& key, qsizetype length, Write&& write)
    {
        Q_ASSERT(quint64(key.size()) < DeadBit && length > 0 && quint64(length) < NullLength);
        Q_ASSERT(!index_ && size() < IndexedFields && find(key) < 0);
        write(appendedField(key, quint32(length)));
    }
    bool remove(const QString& key);
    // Gives back the room kept for further fields and left by replaced ones.
    void squeeze();
    // Room for that many more fields whose keys and values hold about characters in all, so
    // that a record read field by field grows once.
    void reserve(qsizetype fields, qsizetype characters);
    qsizetype size() const;
    bool isEmpty() const { return index_ ? index_->fields == 0 : units_.isEmpty(); }
    QStringList keys() const;
    // The new keys insert() refused since the record became full.
    qsizetype droppedFields() const;
    // Logs the dropped fields, naming the record (such as "JSON transaction 3
    // of account 1"); true when there were any.
    bool logDroppedFields(const QString& record) const;
    static void logDroppedFields(const QString& record, qsizetype dropped);

    const_iterator begin() const { return const_iterator(this, liveFrom(0)); }
    const_iterator end() const { return const_iterator(this, units_.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    bool operator==(const ZVImportedValues& other) const;
    bool operator!=(const ZVImportedValues& other) const { return !(*this == other); }

private:
    // A field starts with its key's length (DeadBit set once it is replaced
    // or removed in an indexed record) and its value's length (NullLength
    // for a null value), each as two units.
    static constexpr quint32 NullLength = 0xFFFFFFFFu;
    static constexpr quint32 DeadBit = 0x80000000u;
    static constexpr qsizetype LengthUnits = 4;

    // Open addressing over field positions; only records past IndexedFields have one.
    struct Index {
        static constexpr qsizetype Empty = -1;
        static constexpr qsizetype Removed = -2;
        std::vector<qsizetype> positions;
        qsizetype fields = 0;
        qsizetype removedSlots = 0;
        qsizetype deadUnits = 0;
        qsizetype dropped = 0;
    };

    quint32 lengthAt(qsizetype at) const;
    qsizetype keyLength(qsizetype field) const { return qsizetype(lengthAt(field) & ~DeadBit); }
    bool isDead(qsizetype field) const { return (lengthAt(field) & DeadBit) != 0; }
    quint32 valueLength(qsizetype field) const { return lengthAt(field + 2); }
    QStringView keyView(qsizetype field) const;
    QStringView valueView(qsizetype field) const;
    QString textAt(qsizetype field) const;
    qsizetype nextField(qsizetype field) const;
    qsizetype liveFrom(qsizetype field) const;
    qsizetype find(QStringView key) const;
    qsizetype findWalking(QStringView key, qsizetype* fields) const;
    // Calls visit(field, key, valueAt, valueLength) for each live field in order until it
    // answers true, reading the lengths straight from the units.
    template <class Visit>
    void walkLiveFields(Visit&& visit) const;
    // The slot holding key, or where it would go (negative: -1 - slot).
    qsizetype slotOf(QStringView key) const;
    void buildIndex(qsizetype fields);
    void rehash(qsizetype capacity);
    void markDead(qsizetype field);
    void compactIfHollow();
    void compact();
    bool insertIndexed(const QString& key, const QString& value);
    static QString encodedField(const QString& key, const QString& value);
    void appendField(const QString& key, const QString& value);
    // Appends a field of the key and a value of that length (NullLength for a null one),
    // its value's units left for the caller to write: where they go.
    QChar* appendedField(const QString& key, quint32 valueLength);

    QString units_;
    std::unique_ptr<Index> index_;
};
