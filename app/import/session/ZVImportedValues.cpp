/*
 * Stores a record's fields one after another in a single string and finds them by walking it, or
 * through a hash table of positions once there are too many to walk. Inserting the first key past
 * IndexedFields builds that table, and the record then keeps it even if fields are removed.
 * Without a table, replacing and removing edit the buffer at once; with one, they leave dead
 * fields that walks skip until compaction. Positions are offsets into the buffer, so each change
 * that shifts text must either happen without a table or rebuild it.
 */
#include "import/session/ZVImportedValues.h"

#include "import/session/ZVImportedFieldKeys.h"

#include <QHash>

#include <algorithm>
#include <bit>

#include "import/plugins/ZVImportLogging.h"

namespace {

// High half first, as lengthAt reads it back: 70000 (0x11170) is stored as 0x0001 then 0x1170.
void appendLength(QString& units, quint32 length)
{
    units.append(QChar(char16_t(length >> 16)));
    units.append(QChar(char16_t(length & 0xFFFFu)));
}

// At most half full: probes stay short.
qsizetype capacityFor(qsizetype fields)
{
    // Always a power of two, since slotOf and rehash turn a hash into a slot with a mask of
    // capacity - 1. 32 fields or fewer give 64 slots, 33 give 66 rounded up to 128.
    return qsizetype(std::bit_ceil(quint64(std::max<qsizetype>(fields, 32) * 2)));
}

// Field keys are a few units long: compared in line, without Qt's general comparison.
bool sameUnits(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16());
}

} // namespace

ZVImportedValues::ZVImportedValues(std::initializer_list<Entry> entries)
{
    // Through insert, so a key listed twice ends up once, with the last value.
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

// The table can be copied as it stands because it holds offsets, not pointers into the other
// record's buffer.
ZVImportedValues::ZVImportedValues(const ZVImportedValues& other)
    : units_(other.units_)
    , index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr)
{
}

ZVImportedValues& ZVImportedValues::operator=(const ZVImportedValues& other)
{
    if (this != &other) {
        units_ = other.units_;
        index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
    }
    return *this;
}

ZVImportedValues::~ZVImportedValues() = default;

quint32 ZVImportedValues::lengthAt(qsizetype at) const
{
    return (quint32(units_[at].unicode()) << 16) | quint32(units_[at + 1].unicode());
}

QStringView ZVImportedValues::keyView(qsizetype field) const
{
    return QStringView(units_).mid(field + LengthUnits, keyLength(field));
}

QStringView ZVImportedValues::valueView(qsizetype field) const
{
    // Null and empty values both come back as a null view; textAt is the one that tells them
    // apart.
    const quint32 length = valueLength(field);
    if (length == NullLength || length == 0)
        return QStringView();
    return QStringView(units_).mid(field + LengthUnits + keyLength(field), qsizetype(length));
}

QString ZVImportedValues::textAt(qsizetype field) const
{
    const quint32 length = valueLength(field);
    if (length == NullLength)
        return QString();
    // Empty but not null, unlike the text of a NullLength value above.
    if (length == 0)
        return QStringLiteral("");
    return valueView(field).toString();
}

// Works on dead fields too, as keyLength masks DeadBit out. Key "C" with value "Food" at 0 takes 4
// + 1 + 4 units, so the next field is at 9; a null value takes no units of its own.
qsizetype ZVImportedValues::nextField(qsizetype field) const
{
    const quint32 length = valueLength(field);
    return field + LengthUnits + keyLength(field) + (length == NullLength ? 0 : qsizetype(length));
}

qsizetype ZVImportedValues::liveFrom(qsizetype field) const
{
    // Dead fields exist only in indexed records, so without any the position is already the
    // answer. Otherwise the result may be units_.size(), when only dead fields remain.
    if (!index_ || index_->deadUnits == 0)
        return field;
    while (field < units_.size() && isDead(field))
        field = nextField(field);
    return field;
}

template <class Visit>
void ZVImportedValues::walkLiveFields(Visit&& visit) const
{
    // The raw pointer is read for the whole walk, so visit must not change the record.
    const auto* units = reinterpret_cast<const char16_t*>(units_.constData());
    const qsizetype size = units_.size();
    const auto lengthAt = [units](qsizetype at) { return (quint32(units[at]) << 16) | quint32(units[at + 1]); };
    for (qsizetype field = 0; field < size;) {
        const quint32 keyWord = lengthAt(field);
        // A dead field keeps its lengths, so masking the bit still gives the distance to the next
        // one.
        const qsizetype keyLength = qsizetype(keyWord & ~DeadBit);
        const quint32 valueLength = lengthAt(field + 2);
        const qsizetype keyAt = field + LengthUnits;
        const qsizetype valueAt = keyAt + keyLength;
        if (!(keyWord & DeadBit) && visit(field, QStringView(units + keyAt, keyLength), valueAt, valueLength))
            return;
        field = valueAt + (valueLength == NullLength ? 0 : qsizetype(valueLength));
    }
}

// The hot lookup of the readers and the creation: one pass over the raw
// units, comparing texts only when the lengths agree; fields counts the
// live fields walked over when the key is absent.
qsizetype ZVImportedValues::findWalking(QStringView key, qsizetype* fields) const
{
    qsizetype count = 0;
    qsizetype found = -1;
    walkLiveFields([&](qsizetype field, QStringView fieldKey, qsizetype, quint32) {
        if (sameUnits(fieldKey, key)) {
            found = field;
            return true;
        }
        ++count;
        return false;
    });
    if (found < 0 && fields)
        *fields = count;
    return found;
}

// The probing ends because insertIndexed keeps live and removed slots together at no more than
// half the table, so an Empty slot is always met. A free slot is returned as -1 - slot, which
// keeps free slot 0 (-1) distinct from the key found in slot 0.
qsizetype ZVImportedValues::slotOf(QStringView key) const
{
    const std::vector<qsizetype>& positions = index_->positions;
    const size_t mask = positions.size() - 1;
    qsizetype free = -1;
    for (size_t slot = size_t(qHash(key)) & mask;; slot = (slot + 1) & mask) {
        const qsizetype field = positions[slot];
        if (field == Index::Empty)
            return -1 - (free >= 0 ? free : qsizetype(slot));
        // The first removed slot is remembered for reuse, but the search goes on: the key may sit
        // further along the same run of slots.
        if (field == Index::Removed) {
            if (free < 0)
                free = qsizetype(slot);
        } else if (keyView(field) == key) {
            return qsizetype(slot);
        }
    }
}

qsizetype ZVImportedValues::find(QStringView key) const
{
    if (!index_)
        return findWalking(key, nullptr);
    const qsizetype slot = slotOf(key);
    return slot < 0 ? -1 : index_->positions[size_t(slot)];
}

void ZVImportedValues::buildIndex(qsizetype fields)
{
    index_ = std::make_unique<Index>();
    index_->fields = fields;
    // One more than the fields present, for the key about to be inserted: 32 fields give 128
    // slots.
    rehash(capacityFor(fields + 1));
}

// Refills the table from the buffer, which also forgets the Removed slots. Live keys are unique,
// so a field goes to the first Empty slot without comparing keys. The capacity must be a power of
// two above the number of live fields, or the probing would not end.
void ZVImportedValues::rehash(qsizetype capacity)
{
    std::vector<qsizetype>& positions = index_->positions;
    positions.assign(size_t(capacity), Index::Empty);
    index_->removedSlots = 0;
    const size_t mask = size_t(capacity) - 1;
    for (qsizetype field = liveFrom(0); field < units_.size(); field = liveFrom(nextField(field))) {
        size_t slot = size_t(qHash(keyView(field))) & mask;
        while (positions[slot] != Index::Empty)
            slot = (slot + 1) & mask;
        positions[slot] = field;
    }
}

void ZVImportedValues::markDead(qsizetype field)
{
    const quint32 keyWord = lengthAt(field) | DeadBit;
    // DeadBit is the top bit of the length, so only the first of its two units changes. The slot
    // that points here is left for the caller to redirect or mark Removed.
    units_[field] = QChar(char16_t(keyWord >> 16));
    index_->deadUnits += nextField(field) - field;
}

void ZVImportedValues::compactIfHollow()
{
    // 100 dead units are reclaimed from a buffer of 199 but not from one of 200. A compaction thus
    // copies fewer units than it drops, which keeps many replacements linear overall.
    if (index_->deadUnits * 2 > units_.size())
        compact();
}

// Live fields in their order, then the index anew.
void ZVImportedValues::compact()
{
    QString live;
    live.reserve(units_.size() - index_->deadUnits);
    for (qsizetype field = liveFrom(0); field < units_.size(); field = liveFrom(nextField(field)))
        live.append(QStringView(units_).sliced(field, nextField(field) - field));
    units_ = std::move(live);
    // Reset only after the walk above, since liveFrom stops skipping dead fields once this is 0,
    // and before rehash, which walks the new buffer. Every position has changed, so views and
    // iterators taken earlier no longer hold.
    index_->deadUnits = 0;
    rehash(qsizetype(index_->positions.size()));
}

void ZVImportedValues::squeeze()
{
    // Holes go first, so that the buffer is then cut to the live text alone. The table keeps its
    // capacity.
    if (index_ && index_->deadUnits > 0)
        compact();
    units_.squeeze();
}

void ZVImportedValues::reserve(qsizetype fields, qsizetype characters)
{
    units_.reserve(units_.size() + fields * LengthUnits + characters);
}

qsizetype ZVImportedValues::size() const
{
    if (index_)
        return index_->fields;
    qsizetype count = 0;
    // Without a table no field is ever dead, so each one counts.
    for (qsizetype field = 0; field < units_.size(); field = nextField(field))
        ++count;
    return count;
}

qsizetype ZVImportedValues::droppedFields() const
{
    return index_ ? index_->dropped : 0;
}

bool ZVImportedValues::logDroppedFields(const QString& record) const
{
    if (droppedFields() == 0)
        return false;
    logDroppedFields(record, droppedFields());
    return true;
}

void ZVImportedValues::logDroppedFields(const QString& record, qsizetype dropped)
{
    qCWarning(lcZVImport).noquote() << record << "holds more than" << MaximumFields << "fields: only the first"
                                    << MaximumFields << "are read," << dropped << "are dropped";
}

QString ZVImportedValues::value(const QString& key) const
{
    const qsizetype field = find(key);
    return field < 0 ? QString() : textAt(field);
}

QStringView ZVImportedValues::view(QStringView key) const
{
    const qsizetype field = find(key);
    return field < 0 ? QStringView() : valueView(field);
}

void ZVImportedValues::views(const std::vector<QStringView>& keys, std::vector<QStringView>& views) const
{
    // The parameter hides the method of the same name, hence this->.
    this->views(ZVImportedFieldKeys(keys), views);
}

void ZVImportedValues::views(const ZVImportedFieldKeys& asked, std::vector<QStringView>& views) const
{
    const std::vector<QStringView>& keys = asked.keys();
    views.assign(keys.size(), QStringView());
    // A hash lookup per key costs less here than walking up to MaximumFields fields.
    if (index_) {
        for (size_t i = 0; i < keys.size(); ++i)
            views[i] = view(keys[i]);
        return;
    }
    // One walk of the few fields, as findWalking's; a key asked twice gets the value twice.
    walkLiveFields([&](qsizetype, QStringView key, qsizetype valueAt, quint32 valueLength) {
        // The chain only proposes positions in keys that may match; the texts are compared before
        // a view is given. Absent, null and empty values keep the empty view assigned above.
        for (int i = asked.first(key); i >= 0; i = asked.next(i)) {
            if (!sameUnits(keys[size_t(i)], key))
                continue;
            if (valueLength != NullLength && valueLength != 0)
                views[size_t(i)] = QStringView(units_).sliced(valueAt, qsizetype(valueLength));
        }
        return false;
    });
}

// One whole field as a separate string, for insert to swap in place of an old one. A null value is
// marked by its length and adds no units.
QString ZVImportedValues::encodedField(const QString& key, const QString& value)
{
    QString units;
    units.reserve(LengthUnits + key.size() + value.size());
    appendLength(units, quint32(key.size()));
    appendLength(units, value.isNull() ? NullLength : quint32(value.size()));
    units.append(key);
    units.append(value);
    return units;
}

// In place: the readers add every field this way.
void ZVImportedValues::appendField(const QString& key, const QString& value)
{
    QChar* out = appendedField(key, value.isNull() ? NullLength : quint32(value.size()));
    std::copy_n(value.constData(), value.size(), out);
}

// The pointer leads into units_ and holds only until the record next changes; the caller must
// write exactly valueLength units there. In an empty record, key "C" with length 4 resizes to 9
// units and the value starts at unit 5.
QChar* ZVImportedValues::appendedField(const QString& key, quint32 valueLength)
{
    const qsizetype at = units_.size();
    const qsizetype valueUnits = valueLength == NullLength ? 0 : qsizetype(valueLength);
    units_.resize(at + LengthUnits + key.size() + valueUnits);
    char16_t* out = reinterpret_cast<char16_t*>(units_.data()) + at;
    out[0] = char16_t(quint32(key.size()) >> 16);
    out[1] = char16_t(quint32(key.size()) & 0xFFFFu);
    out[2] = char16_t(valueLength >> 16);
    out[3] = char16_t(valueLength & 0xFFFFu);
    std::copy_n(reinterpret_cast<const char16_t*>(key.constData()), key.size(), out + LengthUnits);
    return reinterpret_cast<QChar*>(out + LengthUnits + key.size());
}

bool ZVImportedValues::insertIndexed(const QString& key, const QString& value)
{
    Index& index = *index_;
    const qsizetype slot = slotOf(key);
    const quint32 valueLength = value.isNull() ? NullLength : quint32(value.size());
    if (slot >= 0) {
        const qsizetype field = index.positions[size_t(slot)];
        // Same length: overwritten where it is, so the field keeps its place. Null and empty
        // differ in length, so changing one into the other takes the longer way below.
        if (this->valueLength(field) == valueLength) {
            std::copy_n(value.constData(), value.size(), units_.data() + field + LengthUnits + key.size());
            return true;
        }
        // Moving the rest of the buffer at every replacement would make a
        // record of many fields cost their square.
        markDead(field);
        // Taken before the append, when the end of the buffer is where the new field will start.
        index.positions[size_t(slot)] = units_.size();
        appendField(key, value);
        compactIfHollow();
        return true;
    }
    // Tested after the lookup, so a full record still accepts new values for the keys it has. A
    // refused key offered again is counted again.
    if (index.fields >= MaximumFields) {
        ++index.dropped;
        return false;
    }
    const qsizetype free = -1 - slot;
    // A reused Removed slot now counts as a field, so it must leave the other count.
    if (index.positions[size_t(free)] == Index::Removed)
        --index.removedSlots;
    index.positions[size_t(free)] = units_.size();
    appendField(key, value);
    ++index.fields;
    // With 128 slots, the 65th field brings a rehash to 512 (130 * 2 rounded up). Removed slots
    // count as well because they lengthen probes just as fields do.
    if ((index.fields + index.removedSlots) * 2 > qsizetype(index.positions.size()))
        rehash(capacityFor(index.fields * 2));
    return true;
}

bool ZVImportedValues::insert(const QString& key, const QString& value)
{
    // Texts of 2 GiB and more cannot be told apart from a replaced field or a null value.
    Q_ASSERT(quint64(key.size()) < DeadBit && quint64(value.size()) < NullLength);
    if (index_)
        return insertIndexed(key, value);
    qsizetype fields = 0;
    const qsizetype field = findWalking(key, &fields);
    if (field >= 0) {
        // Keeps the field in its place; the text moved after it belongs to at most IndexedFields
        // fields.
        units_.replace(field, nextField(field) - field, encodedField(key, value));
        return true;
    }
    // The 33rd key builds the table, and its insertion then goes through it.
    if (fields + 1 > IndexedFields) {
        buildIndex(fields);
        return insertIndexed(key, value);
    }
    appendField(key, value);
    return true;
}

// Relies on the caller for what the assertions state: they are gone in builds without them, where
// a repeated key would leave two fields and lookups would find the first.
void ZVImportedValues::insertNew(const QString& key, const QString& value)
{
    Q_ASSERT(quint64(key.size()) < DeadBit && quint64(value.size()) < NullLength);
    Q_ASSERT(!index_ && size() < IndexedFields && find(key) < 0);
    appendField(key, value);
}

bool ZVImportedValues::remove(const QString& key)
{
    if (index_) {
        const qsizetype slot = slotOf(key);
        if (slot < 0)
            return false;
        // The position is read before the slot is overwritten. The slot becomes Removed, not
        // Empty, because an Empty one would end the search for keys placed beyond it.
        markDead(index_->positions[size_t(slot)]);
        index_->positions[size_t(slot)] = Index::Removed;
        ++index_->removedSlots;
        --index_->fields;
        // Last, as a compaction rebuilds the table and sets removedSlots back to 0.
        compactIfHollow();
        return true;
    }
    const qsizetype field = findWalking(key, nullptr);
    if (field < 0)
        return false;
    units_.remove(field, nextField(field) - field);
    return true;
}

QStringList ZVImportedValues::keys() const
{
    QStringList keys;
    for (auto it = begin(); it != end(); ++it)
        keys.append(it.key());
    return keys;
}

// Equal sizes and unique keys make one direction enough: if each field here is found there,
// nothing is left over. Null and empty values compare equal, and so do records with and without a
// table.
bool ZVImportedValues::operator==(const ZVImportedValues& other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype field = liveFrom(0); field < units_.size(); field = liveFrom(nextField(field))) {
        const qsizetype found = other.find(keyView(field));
        if (found < 0 || valueView(field) != other.valueView(found))
            return false;
    }
    return true;
}
