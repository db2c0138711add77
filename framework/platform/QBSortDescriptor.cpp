#include "platform/QBSortDescriptor.h"

#include "platform/QBPredicateValues.h"
#include "platform/QBRuntimeObject.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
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

QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors)
{
    if (descriptors.isEmpty() || elements.size() < 2)
        return elements;
    const qsizetype n = elements.size();
    // keys[d * n + i]: the value of descriptor d for element i.
    QVariantList keys;
    keys.reserve(n * descriptors.size());
    for (const QBSortDescriptor& descriptor : descriptors) {
        const QBKeyPath path(descriptor.key());
        for (const QVariant& element : elements)
            keys.append(read(element, path));
    }
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        for (qsizetype d = 0; d < descriptors.size(); ++d) {
            const int c = descriptors[d].compareValues(keys[d * n + x], keys[d * n + y]);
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
