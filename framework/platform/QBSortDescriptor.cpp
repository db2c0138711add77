#include "platform/QBSortDescriptor.h"

#include "platform/QBClass.h"
#include "platform/QBDecimal.h"
#include "platform/QBKeyPathReader.h"
#include "platform/QBPredicateValues.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBStableRadixSort.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace QBPredicateValues;

namespace {

// One collator per thread, remade when the default locale changes.
const QCollator& standardCollator()
{
    thread_local QString localeName;
    thread_local QCollator collator;
    const QLocale locale;
    if (localeName != locale.name()) {
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        localeName = locale.name();
    }
    return collator;
}

QVariant read(const QVariant& object, const QBKeyPath& path)
{
    if (QBRuntimeObject* receiver = qbUnwrap(object))
        return qbValueForKeyPath(receiver, path);
    return qbValueForKeyPath(object, path);
}

} // namespace

QBSortDescriptor::QBSortDescriptor(const QString& key, bool ascending, Comparison comparison)
    : keyPath_(key), ascending_(ascending), comparison_(comparison)
{
}

QBSortDescriptor QBSortDescriptor::reversedSortDescriptor() const
{
    QBSortDescriptor reversed = *this;
    reversed.ascending_ = !ascending_;
    return reversed;
}

int QBSortDescriptor::compareValues(const QVariant& a, const QVariant& b) const
{
    int result = 0;
    if (QBPredicateValues::isNull(a) || QBPredicateValues::isNull(b)) {
        result = QBPredicateValues::isNull(a) == QBPredicateValues::isNull(b) ? 0 : (QBPredicateValues::isNull(a) ? -1 : 1);
    } else if (comparison_ == Comparison::LocalizedStandardCompare && a.typeId() == QMetaType::QString
               && b.typeId() == QMetaType::QString) {
        result = standardCollator().compare(a.toString(), b.toString());
        result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    } else {
        const unsigned folding = comparison_ == Comparison::Compare ? NoFolding : unsigned(CaseInsensitive);
        switch (compare(a, b, folding)) {
        case Order::Less: result = -1; break;
        case Order::Greater: result = 1; break;
        case Order::Same:
        case Order::Unordered: result = 0; break;
        }
    }
    return ascending_ ? result : -result;
}

int QBSortDescriptor::compareObject(const QVariant& a, const QVariant& b) const
{
    return compareValues(read(a, keyPath_), read(b, keyPath_));
}

namespace {

// Large sorts compute one 64-bit key per element and descriptor before sorting, so
// that almost every comparison is an integer comparison:
// - Rank: every non-null value is a text; the distinct texts are ordered once by the
//   descriptor's own comparison (the collator's sort keys for localized order) and
//   each element gets its text's rank. Exact, direction included.
// - Number: integers within 2^53 and doubles (no not-a-number) as order-preserving
//   bits; decimals as integers at their smallest exponent. Exact. Decimals too wide
//   for that through their nearest double (Approximate: equal keys are decided by
//   compareValues).
// - General: anything else, left to compareValues.
// A null takes the lowest key, as compareValues puts it first.
enum class KeyKind : quint8 { General, Rank, Number, Approximate };

struct DescriptorKeys {
    KeyKind kind = KeyKind::General;
    std::vector<quint64> keys;
    QVariantList values; // kept for Approximate and General
};

// Order-preserving bits of a double (negative values reversed); never 0.
quint64 orderedBits(double x)
{
    if (x == 0)
        x = 0.0; // -0 and 0 are the same number
    quint64 bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

// Instants order by their milliseconds, as predicates compare them; 0 is the null's.
quint64 instantKey(const QDateTime& when)
{
    return std::max<quint64>(quint64(when.toMSecsSinceEpoch()) ^ (quint64(1) << 63), 1);
}

// Integers below this are exact as doubles, so they compare with doubles as numbers.
constexpr qint64 exactIntegerLimit = qint64(1) << 53;

// Integers order by their value; the keys of integers near each other stay near each
// other (as a double's bits do not), so a radix sort of them takes few passes. Never 0
// below the limit. A list's keys are all integers or all doubles, never both.
quint64 integerKey(qint64 number)
{
    return quint64(number) ^ (quint64(1) << 63);
}

using Family = QBSortValueKind;

Family familyOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return Family::Text;
    case QMetaType::Int:
    case QMetaType::UInt:
        return Family::Integer;
    case QMetaType::LongLong: {
        const qint64 i = *static_cast<const qint64*>(v.constData());
        return i > -exactIntegerLimit && i < exactIntegerLimit ? Family::Integer : Family::Mixed;
    }
    case QMetaType::Double:
        return std::isnan(*static_cast<const double*>(v.constData())) ? Family::Mixed : Family::Double;
    case QMetaType::QDateTime:
        return static_cast<const QDateTime*>(v.constData())->isValid() ? Family::Instant : Family::Mixed;
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<QBDecimal>())
        return static_cast<const QBDecimal*>(v.constData())->isNaN() ? Family::Mixed : Family::Decimal;
    return Family::Mixed;
}

// QBPredicateValues::isNull, quick for the types sort keys are made of.
bool isNullValue(const QVariant& v)
{
    if (!v.isValid())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QDateTime:
        return false;
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<QBDecimal>())
        return false;
    return QBPredicateValues::isNull(v);
}

// What one descriptor's keys need, gathered while the values are read, so that the
// values themselves need not be kept: the distinct texts and each element's, or each
// element's number. add() answers false once the values need the general path.
class KeyCollector {
public:
    explicit KeyCollector(qsizetype count) : count_(count) {}

    bool add(qsizetype i, const QVariant& v)
    {
        if (isNullValue(v))
            return true; // every store below starts with the null's 0
        enter(familyOf(v));
        switch (family_) {
        case Family::Text:
            storeText(i, *static_cast<const QString*>(v.constData()));
            return true;
        case Family::Integer:
            numbers_[size_t(i)] = integerKey(v.toLongLong());
            return true;
        case Family::Double:
            numbers_[size_t(i)] = orderedBits(v.toDouble());
            return true;
        case Family::Decimal:
            storeDecimal(i, *static_cast<const QBDecimal*>(v.constData()));
            return true;
        case Family::Instant:
            numbers_[size_t(i)] = instantKey(*static_cast<const QDateTime*>(v.constData()));
            return true;
        case Family::None:
        case Family::Mixed:
            break;
        }
        return false;
    }

    // add() for a text or a decimal read straight from its property, without a QVariant.
    bool addText(qsizetype i, const QString& text)
    {
        if (text.isNull())
            return true;
        if (!enter(Family::Text))
            return false;
        storeText(i, text);
        return true;
    }
    bool addDecimal(qsizetype i, const QBDecimal& number)
    {
        if (!enter(number.isNaN() ? Family::Mixed : Family::Decimal))
            return false;
        storeDecimal(i, number);
        return true;
    }

    // add() for an instant or a 64-bit integer read straight from its property.
    bool addInstant(qsizetype i, const QDateTime& when)
    {
        if (!enter(when.isValid() ? Family::Instant : Family::Mixed))
            return false;
        numbers_[size_t(i)] = instantKey(when);
        return true;
    }
    bool addInteger(qsizetype i, qint64 number)
    {
        if (!enter(number > -exactIntegerLimit && number < exactIntegerLimit ? Family::Integer : Family::Mixed))
            return false;
        numbers_[size_t(i)] = integerKey(number);
        return true;
    }

    // The keys, or false when they need the values (which the caller then reads).
    bool finish(const QBSortDescriptor& descriptor, DescriptorKeys& out)
    {
        switch (family_) {
        case Family::None:
            out.kind = KeyKind::Rank; // all null: all equal
            out.keys.assign(size_t(count_), 0);
            return true;
        case Family::Text:
            rankTexts(descriptor, out);
            return true;
        case Family::Integer:
        case Family::Double:
        case Family::Instant:
            out.kind = KeyKind::Number;
            out.keys = std::move(numbers_);
            if (!descriptor.ascending())
                for (quint64& key : out.keys)
                    key = ~key;
            return true;
        case Family::Decimal:
            return exactDecimalKeys(descriptor, out);
        case Family::Mixed:
            break;
        }
        return false;
    }

    Family family() const { return family_; }

private:
    // Takes in a value of family f; false once the values are of several families.
    bool enter(Family f)
    {
        if (family_ == Family::None)
            start(f);
        else if (f != family_)
            family_ = Family::Mixed;
        return family_ != Family::Mixed;
    }

    void storeText(qsizetype i, const QString& text)
    {
        auto found = index_.constFind(text);
        if (found == index_.cend()) {
            found = index_.insert(text, quint32(distinct_.size()));
            distinct_.append(QVariant(text));
        }
        ofElement_[size_t(i)] = *found;
    }

    void storeDecimal(qsizetype i, const QBDecimal& number)
    {
        decimals_[size_t(i)] = number;
        present_[size_t(i)] = true;
    }

    void start(Family f)
    {
        family_ = f;
        switch (f) {
        case Family::Text:
            ofElement_.assign(size_t(count_), 0);
            distinct_.append(QVariant()); // index 0 stands for every null
            break;
        case Family::Integer:
        case Family::Double:
        case Family::Instant:
            numbers_.assign(size_t(count_), 0);
            break;
        case Family::Decimal:
            decimals_.resize(size_t(count_));
            present_.assign(size_t(count_), false);
            break;
        case Family::None:
        case Family::Mixed:
            break;
        }
    }

    void rankTexts(const QBSortDescriptor& descriptor, DescriptorKeys& out)
    {
        std::vector<quint32> order(size_t(distinct_.size()));
        std::iota(order.begin(), order.end(), 0);
        std::vector<quint64> rankOf(order.size());
        const bool useSortKeys = descriptor.comparison() == QBSortDescriptor::Comparison::LocalizedStandardCompare
                                 && distinct_.size() > 64;
        if (useSortKeys) {
            // Sort keys order texts as the collator's comparison does; the null goes first.
            const QCollator& collator = standardCollator();
            std::vector<QCollatorSortKey> sortKeys;
            sortKeys.reserve(order.size());
            sortKeys.push_back(collator.sortKey(QString()));
            for (qsizetype i = 1; i < distinct_.size(); ++i)
                sortKeys.push_back(collator.sortKey(*static_cast<const QString*>(distinct_[i].constData())));
            const auto compare = [&](quint32 a, quint32 b) {
                if (a == 0 || b == 0)
                    return a == b ? 0 : (a == 0 ? -1 : 1);
                const int c = sortKeys[a].compare(sortKeys[b]);
                return descriptor.ascending() ? c : -c;
            };
            std::sort(order.begin() + 1, order.end(), [&](quint32 a, quint32 b) { return compare(a, b) < 0; });
            if (!descriptor.ascending())
                std::rotate(order.begin(), order.begin() + 1, order.end()); // the null last
            assignRanks(order, compare, rankOf);
        } else {
            const auto compare = [&](quint32 a, quint32 b) { return descriptor.compareValues(distinct_[a], distinct_[b]); };
            std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) { return compare(a, b) < 0; });
            assignRanks(order, compare, rankOf);
        }
        out.kind = KeyKind::Rank;
        out.keys.resize(ofElement_.size());
        for (size_t i = 0; i < ofElement_.size(); ++i)
            out.keys[i] = rankOf[ofElement_[i]];
    }

    // Equal neighbours in the sorted order share a rank.
    template <class Compare>
    static void assignRanks(const std::vector<quint32>& order, const Compare& compare, std::vector<quint64>& rankOf)
    {
        quint64 rank = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && compare(order[i - 1], order[i]) != 0)
                ++rank;
            rankOf[order[i]] = rank;
        }
    }

    // Decimals as exact integers at the smallest exponent among them, when every one
    // fits in 62 bits so (amounts of money do): keys that need no second look.
    bool exactDecimalKeys(const QBSortDescriptor& descriptor, DescriptorKeys& out) const
    {
        constexpr QBDecimal::Mantissa limit = QBDecimal::Mantissa(1) << 62;
        int lowest = std::numeric_limits<int>::max();
        for (size_t i = 0; i < decimals_.size(); ++i) {
            if (present_[i])
                lowest = std::min(lowest, decimals_[i].exponent());
        }
        out.keys.resize(size_t(count_));
        for (size_t i = 0; i < decimals_.size(); ++i) {
            quint64 key = 0;
            if (present_[i]) {
                const QBDecimal& number = decimals_[i];
                QBDecimal::Mantissa scaled = number.mantissa();
                for (int e = number.exponent(); e > lowest && scaled < limit; --e)
                    scaled *= 10;
                if (scaled >= limit)
                    return false;
                const qint64 signedValue = number.isNegative() ? -qint64(scaled) : qint64(scaled);
                key = quint64(signedValue) ^ (quint64(1) << 63); // order of the signed values; never 0
            }
            out.keys[i] = descriptor.ascending() ? key : ~key;
        }
        out.kind = KeyKind::Number;
        return true;
    }

    qsizetype count_;
    Family family_ = Family::None;
    QHash<QString, quint32> index_;
    QVariantList distinct_;
    std::vector<quint32> ofElement_;
    std::vector<quint64> numbers_;
    std::vector<QBDecimal> decimals_;
    std::vector<bool> present_;
};

// Keys from the values themselves: decimals through their nearest double, or none.
DescriptorKeys keysFromValues(const QBSortDescriptor& descriptor, Family family, QVariantList values)
{
    DescriptorKeys out;
    if (family == Family::Decimal) {
        out.kind = KeyKind::Approximate;
        out.keys.resize(size_t(values.size()));
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            const quint64 key = isNullValue(v) ? 0 : orderedBits(static_cast<const QBDecimal*>(v.constData())->toDouble());
            out.keys[size_t(i)] = descriptor.ascending() ? key : ~key;
        }
    }
    out.values = std::move(values);
    return out;
}

// The type a property's value is read in without a QVariant, if it can be (through the
// reference its getter returns when it returns one: no copy).
enum class ExactRead : quint8 { None, Text, Decimal, Instant, Integer };

// One descriptor's direct reads: the property the reader would call for an object and
// how it is read, resolved once per C++ class of the objects (a shown list's rows are
// nearly all one class), not per row. A C++ class answers objectClass() and
// valuesComeFromProperties() alike for all its objects, so its type tells them apart
// without either virtual call.
class DirectReads {
public:
    explicit DirectReads(const QBKeyPathReader& reader) : reader_(&reader) {}

    const QBKeyPathReader& reader() const { return *reader_; }

    // The property for this object (nullptr: read the value the general way).
    const QBProperty* propertyFor(const QBRuntimeObject& object, ExactRead& how)
    {
        const std::type_info* type = &typeid(object);
        if (type != type_) {
            type_ = type;
            property_ = reader_->directProperty(&object);
            read_ = property_ ? readOf(*property_) : ExactRead::None;
        }
        Q_ASSERT(property_ == reader_->directProperty(&object));
        how = read_;
        return property_;
    }

private:
    static ExactRead readOf(const QBProperty& property)
    {
        if (!property.getExact)
            return ExactRead::None;
        if (property.type == QMetaType::fromType<QString>())
            return ExactRead::Text;
        if (property.type == QMetaType::fromType<QBDecimal>())
            return ExactRead::Decimal;
        if (property.type == QMetaType::fromType<QDateTime>())
            return ExactRead::Instant;
        if (property.type == QMetaType::fromType<qint64>())
            return ExactRead::Integer;
        return ExactRead::None;
    }

    const QBKeyPathReader* reader_;
    const std::type_info* type_ = nullptr;
    const QBProperty* property_ = nullptr;
    ExactRead read_ = ExactRead::None;
};

// One element's value into the collector: a text, a decimal, an instant or an integer
// straight through its property's getter where the reader would call just that
// getter, else the value.
template <class Value>
bool collect(KeyCollector& collector, qsizetype i, DirectReads& direct, const QBRuntimeObject* object,
             const Value& value)
{
    ExactRead how = ExactRead::None;
    if (const QBProperty* property = object ? direct.propertyFor(*object, how) : nullptr) {
        switch (how) {
        case ExactRead::Text:
            return property->withExactValue<QString>(*object, [&](const QString& text) { return collector.addText(i, text); });
        case ExactRead::Decimal:
            return property->withExactValue<QBDecimal>(*object,
                                                       [&](const QBDecimal& number) { return collector.addDecimal(i, number); });
        case ExactRead::Instant:
            return property->withExactValue<QDateTime>(*object,
                                                       [&](const QDateTime& when) { return collector.addInstant(i, when); });
        case ExactRead::Integer:
            return property->withExactValue<qint64>(*object, [&](qint64 number) { return collector.addInteger(i, number); });
        case ExactRead::None:
            break;
        }
    }
    return collector.add(i, value());
}

// The list being sorted: values, or objects given as themselves (a plain pointer list
// needs no QVariant per element; one is made only where a value is read the general way).
class SortElements {
public:
    explicit SortElements(const QVariantList& values) : values_(&values), size_(values.size()) {}
    explicit SortElements(std::span<const QBRuntimeObject* const> objects)
        : objects_(objects.data()), size_(qsizetype(objects.size()))
    {
    }

    qsizetype size() const { return size_; }
    const QBRuntimeObject* object(qsizetype k) const { return values_ ? qbUnwrap((*values_)[k]) : objects_[k]; }
    QVariant value(qsizetype k) const { return values_ ? (*values_)[k] : qbWrap(objects_[k]); }
    const QBClass* classOfFirstObject() const
    {
        if (values_)
            return QBKeyPathReader::classOfFirstObject(*values_);
        return size_ > 0 && objects_[0] ? &objects_[0]->objectClass() : nullptr;
    }

private:
    const QVariantList* values_ = nullptr;
    const QBRuntimeObject* const* objects_ = nullptr;
    qsizetype size_ = 0;
};

// One element in the order the keys are read: its object (none for a plain value) and
// its place in the list.
struct Reading {
    const QBRuntimeObject* object;
    quint32 input;
};

// The order in which to read a long list's elements: by their objects' places in memory,
// page by page, so that reading them walks the heap instead of jumping over it (a set's
// objects come in its hash order, and a read that misses the cache is the sort's largest
// cost). Empty, for the list's own order, when the list is short or holds no objects.
// A stable radix sort of the page numbers: elements of one page keep the list's order.
std::vector<Reading> readingOrder(const SortElements& elements)
{
    constexpr qsizetype worthIt = 4096;
    const qsizetype n = elements.size();
    if (n < worthIt || n > qsizetype(std::numeric_limits<quint32>::max()))
        return {};
    quintptr lowest = std::numeric_limits<quintptr>::max();
    quintptr highest = 0;
    quintptr addressBits = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (const QBRuntimeObject* object = elements.object(i)) {
            lowest = std::min(lowest, quintptr(object));
            highest = std::max(highest, quintptr(object));
            addressBits |= quintptr(object);
        }
    if (highest == 0)
        return {};
    int shift = 12;
    while (((highest - lowest) >> shift) > std::numeric_limits<quint32>::max())
        ++shift;
    const quint64 lastPage = (highest - lowest) >> shift;
    // An entry of 8 bytes, a third of what a page and a reading take through each pass:
    // the element's place in its low bits, above them its object's offset from the
    // lowest in units of the objects' alignment, plus one (none is zero). Where the two
    // do not fit, the offset is left out and the object read back from the list.
    const int alignment = std::min(std::countr_zero(addressBits), shift);
    const int placeBits = int(std::bit_width(quint64(n - 1)));
    const bool packed = std::bit_width(quint64((highest - lowest) >> alignment) + 1) + placeBits <= 64;
    const quint64 placeMask = (quint64(1) << placeBits) - 1;
    const int pageOfOffset = shift - alignment;
    std::vector<quint64> entries(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const QBRuntimeObject* object = elements.object(i);
        const quint64 offset = object ? ((quintptr(object) - lowest) >> alignment) + 1 : 0;
        entries[size_t(i)] = packed ? (offset << placeBits) | quint64(i)
                                    : (object ? (offset - 1) >> pageOfOffset : 0) << placeBits | quint64(i);
    }
    const int pageBits = int(std::bit_width(lastPage));
    if (packed)
        QB::stableRadixSort(entries, pageBits, [&](quint64 entry) {
            const quint64 offset = entry >> placeBits;
            return (offset - (offset != 0)) >> pageOfOffset;
        });
    else
        QB::stableRadixSort(entries, pageBits, [&](quint64 entry) { return entry >> placeBits; });
    std::vector<Reading> order(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        const quint32 input = quint32(entries[k] & placeMask);
        const quint64 offset = entries[k] >> placeBits;
        const QBRuntimeObject* object = !packed ? elements.object(input)
            : offset != 0 ? reinterpret_cast<const QBRuntimeObject*>(lowest + ((offset - 1) << alignment))
                          : nullptr;
        order[k] = {object, input};
    }
    return order;
}

// Every descriptor's keys, each element visited once for all of them while it is at
// hand (a list of objects spread over the heap costs a cache miss per visit). The keys
// are in reading order: the k-th of each descriptor is that of read[k] (of element k
// when read is empty).
std::vector<DescriptorKeys> keysFor(const QList<QBSortDescriptor>& descriptors, const SortElements& elements,
                                    const std::vector<Reading>& read, std::vector<QBSortValueKind>* kinds)
{
    const QBClass* cls = elements.classOfFirstObject();
    const size_t count = size_t(descriptors.size());
    const qsizetype n = elements.size();
    const auto objectAt = [&](qsizetype k) {
        return read.empty() ? elements.object(k) : read[size_t(k)].object;
    };
    // A plain value is read from the list; an object, as its reader reads its QVariant.
    const auto valueAt = [&](const QBKeyPathReader& reader, qsizetype k) {
        if (const QBRuntimeObject* object = objectAt(k))
            return reader.read(object);
        return reader.read(elements.value(read.empty() ? k : qsizetype(read[size_t(k)].input)));
    };
    std::vector<QBKeyPathReader> readers;
    std::vector<DirectReads> direct;
    std::vector<KeyCollector> collectors;
    readers.reserve(count);
    direct.reserve(count);
    collectors.reserve(count);
    for (const QBSortDescriptor& descriptor : descriptors) {
        direct.emplace_back(readers.emplace_back(QBKeyPath(descriptor.key()), cls));
        collectors.emplace_back(n);
    }
    std::vector<char> collecting(count, 1);
    size_t stillCollecting = count;
    // Each object is fetched a few reads ahead: the processor's own fetching ahead stops
    // at page ends, and objects are far apart. The keys' fields may lie anywhere in it:
    // read in memory order, an object reaches to the next one read (objects of one size
    // lie side by side), so that many lines are fetched, at most mostLines.
    // (In the loop's body: GCC drops a call that only prefetches before it would inline it.)
    constexpr qsizetype ahead = 8;
    constexpr quintptr line = 64;
    constexpr quintptr mostLines = 8;
    for (qsizetype k = 0; k < n && stillCollecting > 0; ++k) {
        if (k + ahead < n) {
            const quintptr fetched = quintptr(objectAt(k + ahead));
            const quintptr following = k + ahead + 1 < n && !read.empty() ? quintptr(objectAt(k + ahead + 1)) : 0;
            const quintptr lines = following > fetched ? std::min((following - fetched + line - 1) / line, mostLines) : 1;
            for (quintptr l = 0; fetched && l < lines; ++l)
                __builtin_prefetch(reinterpret_cast<const char*>(fetched + l * line));
        }
        const QBRuntimeObject* object = objectAt(k);
        for (size_t d = 0; d < count; ++d) {
            if (collecting[d] && !collect(collectors[d], k, direct[d], object, [&] { return valueAt(readers[d], k); })) {
                collecting[d] = 0;
                --stillCollecting;
            }
        }
    }
    if (kinds)
        for (size_t d = 0; d < count; ++d)
            (*kinds)[d] = collecting[d] ? collectors[d].family() : Family::Mixed;
    std::vector<DescriptorKeys> keys(count);
    for (size_t d = 0; d < count; ++d) {
        const QBSortDescriptor& descriptor = descriptors[qsizetype(d)];
        if (collecting[d] && collectors[d].finish(descriptor, keys[d]))
            continue;
        // The general path reads the values again and keeps them.
        QVariantList values;
        values.reserve(n);
        for (qsizetype k = 0; k < n; ++k)
            values.append(valueAt(readers[d], k));
        keys[d] = keysFromValues(descriptor, collectors[d].family(), std::move(values));
    }
    return keys;
}

// The element and its keys for the first two descriptors side by side, so that
// the sort reads one record per comparison: its place in the keys' reading order and
// in the list (which orders records the descriptors find equal, as a stable sort would).
struct SortRecord {
    quint64 key[2];
    quint32 index;
    quint32 input;
};

// How two records order by the descriptors in turn: negative, zero or positive.
int compareRecords(const SortRecord& x, const SortRecord& y, const std::vector<DescriptorKeys>& keys,
                   const QList<QBSortDescriptor>& descriptors)
{
    for (size_t d = 0; d < keys.size(); ++d) {
        const DescriptorKeys& k = keys[d];
        if (k.kind != KeyKind::General) {
            const quint64 kx = d < 2 ? x.key[d] : k.keys[x.index];
            const quint64 ky = d < 2 ? y.key[d] : k.keys[y.index];
            if (kx != ky)
                return kx < ky ? -1 : 1;
            if (k.kind != KeyKind::Approximate)
                continue;
        }
        if (const int c = descriptors[qsizetype(d)].compareValues(k.values[x.index], k.values[y.index]); c != 0)
            return c;
    }
    return 0;
}

// Values that cannot be ordered against each other compare equal to both sides, so the
// comparison is no strict order: the records go back to the list's order, and a stable
// sort gives what one comparison at a time gives.
void sortRecords(std::vector<SortRecord>& records, const std::vector<DescriptorKeys>& keys,
                 const QList<QBSortDescriptor>& descriptors)
{
    std::vector<SortRecord> inListOrder(records.size());
    for (const SortRecord& record : records)
        inListOrder[record.input] = record;
    records.swap(inListOrder);
    std::stable_sort(records.begin(), records.end(), [&](const SortRecord& x, const SortRecord& y) {
        return compareRecords(x, y, keys, descriptors) < 0;
    });
}

// A descriptor's keys as radix digits: less the lowest key, without the low bits that every
// key shares (instants of whole seconds or days), which order nothing: fewer passes.
struct KeyDigits {
    quint64 low = 0;
    int common = 0;
    int width = 0;
    quint64 of(quint64 key) const { return (key - low) >> common; }
};

template <class KeyAt>
KeyDigits digitsOfKeys(size_t n, const KeyAt& keyAt)
{
    quint64 low = std::numeric_limits<quint64>::max();
    quint64 high = 0;
    quint64 differing = 0;
    for (size_t k = 0; k < n; ++k) {
        const quint64 key = keyAt(k);
        low = std::min(low, key);
        high = std::max(high, key);
        differing |= key ^ keyAt(0);
    }
    KeyDigits digits;
    digits.low = n > 0 ? low : 0;
    digits.common = differing ? std::countr_zero(differing) : 0;
    digits.width = n > 0 ? int(std::bit_width((high - low) >> digits.common)) : 0;
    return digits;
}

// The exact sort of a long list when its keys' digits and its places fit in 64 bits
// together (a date and a place do): one entry per element, its digits above its place,
// sorted straight from the keys in reading order, the places read back from the sorted
// entries (no record per element is made, moved or read back). Keys that every element
// shares in their low bits order nothing and are shifted out. False, and nothing sorted,
// when the list is short or the entry does not fit.
bool radixSortPlaces(const std::vector<DescriptorKeys>& keys, const std::vector<Reading>& read, size_t n,
                     std::vector<quint32>& places, QBSortReport* report)
{
    constexpr size_t worthIt = 4096;
    if (n < worthIt || n > std::numeric_limits<quint32>::max())
        return false;
    const auto inputAt = [&](size_t k) { return read.empty() ? quint32(k) : read[k].input; };
    KeyDigits digits[2];
    for (size_t d = 0; d < keys.size(); ++d)
        digits[d] = digitsOfKeys(n, [&](size_t k) { return keys[d].keys[k]; });
    const int keyWidth = digits[0].width + digits[1].width;
    const int recordWidth = int(std::bit_width(quint64(n - 1)));
    if (keyWidth + recordWidth > 64)
        return false;
    const auto digitsAt = [&](size_t d, size_t k) { return digits[d].of(keys[d].keys[k]); };
    // In the list's order: equal keys keep it through the stable sort.
    std::vector<quint64> keyed(n);
    for (size_t k = 0; k < n; ++k) {
        const quint64 key = keys.size() > 1 ? (digitsAt(0, k) << digits[1].width) | digitsAt(1, k) : digitsAt(0, k);
        const quint32 input = inputAt(k);
        keyed[input] = (key << recordWidth) | input;
    }
    QB::stableRadixSort(keyed, keyWidth, [&](quint64 entry) { return entry >> recordWidth; });
    const quint64 placeMask = (quint64(1) << recordWidth) - 1;
    places.resize(n);
    for (size_t i = 0; i < n; ++i)
        places[i] = quint32(keyed[i] & placeMask);
    if (report) {
        report->inputs = places;
        for (size_t i = 1; i < n; ++i)
            report->equalToPrevious[i] = (keyed[i] >> recordWidth) == (keyed[i - 1] >> recordWidth) ? 1 : 0;
    }
    return true;
}

// The exact sort of a long list by its two keys and then its place in the list, where
// radixSortPlaces cannot take it (the keys' digits and the places need more than 64
// bits): an order no two records share, so a radix sort gives what the comparison sort
// gives, reading the records in runs where the comparison sort jumps over them. The
// records go back to the list's order, for a stable sort by one key made of the two when
// they fit in 64 bits, or by the second key and then the first (a stable sort of the last
// digit first): the place orders equal keys without passes over its bits. False, and
// nothing sorted, when the list is short. The sorted records keep their keys and places
// in the list, not always their places in the reading order.
bool radixSortRecords(std::vector<SortRecord>& records)
{
    constexpr size_t worthIt = 4096;
    const size_t n = records.size();
    if (n < worthIt || n > std::numeric_limits<quint32>::max())
        return false;
    KeyDigits digits[2];
    for (size_t d = 0; d < 2; ++d)
        digits[d] = digitsOfKeys(n, [&](size_t k) { return records[k].key[d]; });
    const auto digitsOf = [&](const SortRecord& record, size_t d) { return digits[d].of(record.key[d]); };
    const int width[2] = {digits[0].width, digits[1].width};
    const int keyWidth = width[0] + width[1];
    if (keyWidth > 64) {
        std::vector<SortRecord> inListOrder(n);
        for (const SortRecord& record : records)
            inListOrder[record.input] = record;
        for (size_t d = 2; d-- > 0;)
            QB::stableRadixSort(inListOrder, width[d], [&](const SortRecord& record) { return digitsOf(record, d); });
        records.swap(inListOrder);
        return true;
    }
    const auto shifted = [](quint64 value, int shift) { return shift < 64 ? value << shift : 0; };
    const auto keyOf = [&](const SortRecord& record) {
        return shifted(digitsOf(record, 0), width[1]) | digitsOf(record, 1);
    };
    // Wider than radixSortPlaces takes with the places: the key and the record's index.
    struct Keyed {
        quint64 key;
        quint32 record;
    };
    std::vector<Keyed> keyed(n);
    for (size_t i = 0; i < n; ++i)
        keyed[records[i].input] = {keyOf(records[i]), quint32(i)};
    QB::stableRadixSort(keyed, keyWidth, [](const Keyed& entry) { return entry.key; });
    std::vector<SortRecord> out(n);
    for (size_t k = 0; k < n; ++k)
        out[k] = records[keyed[k].record];
    records.swap(out);
    return true;
}

} // namespace

QBSortValueKind qbSortValueKindOf(const QVariant& value)
{
    return isNullValue(value) ? QBSortValueKind::None : familyOf(value);
}

QBSortValueKind qbCombinedSortValueKind(QBSortValueKind a, QBSortValueKind b)
{
    if (a == QBSortValueKind::None)
        return b;
    return b == QBSortValueKind::None || a == b ? a : QBSortValueKind::Mixed;
}

QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors)
{
    return qbSortedArrayUsingDescriptors(elements, descriptors, static_cast<QBSortReport*>(nullptr));
}

QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors,
                                           std::vector<char>* equalToPrevious)
{
    if (!equalToPrevious)
        return qbSortedArrayUsingDescriptors(elements, descriptors, static_cast<QBSortReport*>(nullptr));
    QBSortReport report;
    QVariantList sorted = qbSortedArrayUsingDescriptors(elements, descriptors, &report);
    *equalToPrevious = std::move(report.equalToPrevious);
    return sorted;
}

namespace {

// What a sort of fewer than two elements, or by no descriptor, reports.
void startReport(QBSortReport* report, qsizetype n, const QList<QBSortDescriptor>& descriptors)
{
    if (!report)
        return;
    report->equalToPrevious.assign(size_t(n), 0);
    if (descriptors.isEmpty() && n > 1)
        std::fill(report->equalToPrevious.begin() + 1, report->equalToPrevious.end(), 1);
    report->inputs.resize(size_t(n));
    std::iota(report->inputs.begin(), report->inputs.end(), quint32(0));
    report->kinds.assign(size_t(descriptors.size()), QBSortValueKind::Mixed);
}

// The elements' places in the list, in sorted order; the report (when asked) describes
// that order. Expects two elements or more and a descriptor.
std::vector<quint32> sortedPlaces(const SortElements& elements, const QList<QBSortDescriptor>& descriptors,
                                  QBSortReport* report)
{
    const qsizetype n = elements.size();
    const std::vector<Reading> read = readingOrder(elements);
    const std::vector<DescriptorKeys> keys = keysFor(descriptors, elements, read, report ? &report->kinds : nullptr);
    const size_t count = keys.size();
    const bool exact = count <= 2 && std::all_of(keys.cbegin(), keys.cend(), [](const DescriptorKeys& k) {
        return k.kind == KeyKind::Rank || k.kind == KeyKind::Number;
    });
    // The common case: the keys say everything, and with the places order strictly.
    std::vector<quint32> places;
    if (exact && radixSortPlaces(keys, read, size_t(n), places, report))
        return places;
    std::vector<SortRecord> records(static_cast<size_t>(n));
    for (qsizetype k = 0; k < n; ++k) {
        SortRecord& record = records[size_t(k)];
        record.index = quint32(k);
        record.input = read.empty() ? quint32(k) : read[size_t(k)].input;
        for (size_t d = 0; d < 2; ++d)
            record.key[d] = d < keys.size() && keys[d].kind != KeyKind::General ? keys[d].keys[size_t(k)] : 0;
    }
    if (exact) {
        // The list's order decides among equal keys, as a stable sort of the list would.
        if (!radixSortRecords(records))
            std::sort(records.begin(), records.end(), [](const SortRecord& x, const SortRecord& y) {
                if (x.key[0] != y.key[0])
                    return x.key[0] < y.key[0];
                return x.key[1] != y.key[1] ? x.key[1] < y.key[1] : x.input < y.input;
            });
    } else {
        sortRecords(records, keys, descriptors);
    }
    if (report)
        for (size_t i = 0; i < records.size(); ++i) {
            report->inputs[i] = records[i].input;
            if (i == 0)
                continue;
            // Exact keys are equal exactly when their elements compare equal.
            const SortRecord& before = records[i - 1];
            const bool equal = exact ? before.key[0] == records[i].key[0] && before.key[1] == records[i].key[1]
                                     : compareRecords(before, records[i], keys, descriptors) == 0;
            report->equalToPrevious[i] = equal ? 1 : 0;
        }
    places.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        places[i] = records[i].input;
    return places;
}

} // namespace

QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors,
                                           QBSortReport* report)
{
    startReport(report, elements.size(), descriptors);
    if (descriptors.isEmpty() || elements.size() < 2)
        return elements;
    QVariantList out;
    out.reserve(elements.size());
    for (const quint32 place : sortedPlaces(SortElements(elements), descriptors, report))
        out.append(elements[place]);
    return out;
}

std::vector<quint32> qbSortedPlacesUsingDescriptors(std::span<const QBRuntimeObject* const> objects,
                                                    const QList<QBSortDescriptor>& descriptors, QBSortReport* report)
{
    const qsizetype n = qsizetype(objects.size());
    startReport(report, n, descriptors);
    if (descriptors.isEmpty() || n < 2) {
        std::vector<quint32> places(objects.size());
        std::iota(places.begin(), places.end(), quint32(0));
        return places;
    }
    return sortedPlaces(SortElements(objects), descriptors, report);
}
