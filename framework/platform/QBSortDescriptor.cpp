#include "platform/QBSortDescriptor.h"

#include "platform/QBDecimal.h"
#include "platform/QBPredicateValues.h"
#include "platform/QBRuntimeObject.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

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

// A compact stand-in for a sort value, so that most comparisons of a large sort touch
// a few bytes instead of a variant and the text it points to. Its order agrees with
// compareValues(): different prefixes decide; equal prefixes of two exact keys (short
// texts, integers and doubles) mean equal values (texts: the shorter first); anything
// else falls back to compareValues().
struct SortKey {
    enum Kind : quint8 { General, Number, Text };
    quint64 prefix[2] = {0, 0};
    quint32 length = 0;
    Kind kind = General;
    bool exact = false;
};

// Order-preserving bits of a double (negative values reversed).
quint64 orderedBits(double x)
{
    if (x == 0)
        x = 0.0; // -0 and 0 are the same number
    quint64 bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (quint64(1) << 63);
}

SortKey numberKey(double x, bool exact)
{
    SortKey key;
    if (std::isnan(x))
        return key;
    key.kind = SortKey::Number;
    key.prefix[0] = orderedBits(x);
    key.exact = exact;
    return key;
}

SortKey keyFor(const QVariant& v, QBSortDescriptor::Comparison comparison)
{
    constexpr qint64 exactLimit = qint64(1) << 53;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
        return numberKey(v.toDouble(), true);
    case QMetaType::LongLong: {
        const qint64 i = v.toLongLong();
        return numberKey(double(i), i > -exactLimit && i < exactLimit);
    }
    case QMetaType::Double:
        return numberKey(v.toDouble(), true);
    case QMetaType::QString: {
        if (comparison == QBSortDescriptor::Comparison::LocalizedStandardCompare)
            return {};
        const QString& text = *static_cast<const QString*>(v.constData());
        if (text.isNull())
            return {};
        SortKey key;
        key.kind = SortKey::Text;
        key.length = quint32(std::min<qsizetype>(text.size(), 0xFFFFFFFF));
        key.exact = text.size() <= 8;
        // The first eight UTF-16 units, each folded as QString::compare folds them.
        for (int i = 0; i < 8; ++i) {
            quint64 unit = 0;
            if (i < text.size()) {
                if (text[i].isSurrogate())
                    return {}; // pairs fold as a whole: leave them to the full comparison
                unit = comparison == QBSortDescriptor::Comparison::Compare ? text[i].unicode()
                                                                           : QChar::toCaseFolded(char32_t(text[i].unicode()));
            }
            key.prefix[i / 4] = (key.prefix[i / 4] << 16) | (unit & 0xFFFF);
        }
        return key;
    }
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<QBDecimal>()) {
        const QBDecimal& number = *static_cast<const QBDecimal*>(v.constData());
        if (!number.isNaN())
            return numberKey(number.toDouble(), false);
    }
    return {};
}

} // namespace

QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors)
{
    if (descriptors.isEmpty() || elements.size() < 2)
        return elements;
    const qsizetype n = elements.size();
    // values[d * n + i] and keys[d * n + i]: descriptor d's value for element i.
    QVariantList values;
    values.reserve(n * descriptors.size());
    std::vector<SortKey> keys;
    keys.reserve(static_cast<size_t>(n * descriptors.size()));
    for (const QBSortDescriptor& descriptor : descriptors) {
        const QBKeyPath path(descriptor.key());
        for (const QVariant& element : elements) {
            values.append(read(element, path));
            keys.push_back(keyFor(values.back(), descriptor.comparison()));
        }
    }
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        for (qsizetype d = 0; d < descriptors.size(); ++d) {
            const SortKey& kx = keys[size_t(d * n + x)];
            const SortKey& ky = keys[size_t(d * n + y)];
            if (kx.kind != SortKey::General && kx.kind == ky.kind) {
                if (kx.prefix[0] != ky.prefix[0] || kx.prefix[1] != ky.prefix[1]) {
                    const bool less = kx.prefix[0] != ky.prefix[0] ? kx.prefix[0] < ky.prefix[0] : kx.prefix[1] < ky.prefix[1];
                    return less == descriptors[d].ascending();
                }
                if (kx.exact && ky.exact) {
                    if (kx.length == ky.length)
                        continue; // equal values
                    return (kx.length < ky.length) == descriptors[d].ascending();
                }
            }
            const int c = descriptors[d].compareValues(values[d * n + x], values[d * n + y]);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    QVariantList out;
    out.reserve(n);
    for (qsizetype i : order)
        out.append(elements[i]);
    return out;
}
