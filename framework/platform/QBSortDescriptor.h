#pragma once

#include "platform/QBKeyValueCoding.h"
#include "platform/QBRuntimeObject.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <span>
#include <type_traits>
#include <vector>

class QBRuntimeObject;

// Orders values by the value at a key path (through key-value coding), ascending or
// descending. Numbers, decimals, texts, dates and truth values compare as predicates do
// (QBPredicateValues); a null sorts before every value; values that cannot be ordered
// against each other keep their order.
class QBSortDescriptor {
public:
    enum class Comparison {
        Compare,                   // code points of the texts
        CaseInsensitiveCompare,    // code points after case folding
        LocalizedStandardCompare,  // the user's collation, case-insensitive, digits as numbers ("File 2" < "File 10")
    };

    QBSortDescriptor() = default;
    explicit QBSortDescriptor(const QString& key, bool ascending = true, Comparison comparison = Comparison::Compare);
    static QBSortDescriptor localizedStandardSortDescriptor(const QString& key, bool ascending = true)
    {
        return QBSortDescriptor(key, ascending, Comparison::LocalizedStandardCompare);
    }

    const QString& key() const { return keyPath_.toString(); }
    bool ascending() const { return ascending_; }
    Comparison comparison() const { return comparison_; }
    QBSortDescriptor reversedSortDescriptor() const;

    // -1, 0 or 1: the order of the two objects by this descriptor.
    int compareObject(const QVariant& a, const QVariant& b) const;
    // -1, 0 or 1 for two values already read from the key path.
    int compareValues(const QVariant& a, const QVariant& b) const;

    friend bool operator==(const QBSortDescriptor& a, const QBSortDescriptor& b)
    {
        return a.key() == b.key() && a.ascending_ == b.ascending_ && a.comparison_ == b.comparison_;
    }

private:
    QBKeyPath keyPath_;
    bool ascending_ = true;
    Comparison comparison_ = Comparison::Compare;
};

// The kinds of value that order strictly among themselves, with a null (which comes
// first) beside any of them: a list whose values at a key are all of one kind sorts by
// binary search exactly as a stable sort does. Mixed: of several kinds, or values that
// may not order at all (not-a-number, an invalid date, an integer past 2^53...).
enum class QBSortValueKind : quint8 { None, Text, Integer, Double, Decimal, Instant, Mixed };
QBSortValueKind qbSortValueKindOf(const QVariant& value);
// The kind of a list holding values of both kinds.
QBSortValueKind qbCombinedSortValueKind(QBSortValueKind a, QBSortValueKind b);

// What a stable sort tells of its result besides the order, from the keys it read, so
// that a caller reads nothing again.
struct QBSortReport {
    // Per place of the result: its element compares equal to the one before by every
    // descriptor (the first place: never).
    std::vector<char> equalToPrevious;
    // Per place of the result: the element's place in the list.
    std::vector<quint32> inputs;
    // Per descriptor: the kind of all its values (Mixed for a list of fewer than two).
    std::vector<QBSortValueKind> kinds;
};

// A stable sort by the descriptors in turn (the second breaks ties of the first...).
// Each element's values are read once.
QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors);
// The same sort, and for each place of the result whether its element compares equal
// to the one before it by every descriptor (the first place: never), from the keys
// the sort read, so that a caller looking for runs of ties reads nothing again.
QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors,
                                           std::vector<char>* equalToPrevious);
QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors,
                                           QBSortReport* report);

// The same sort of objects given as themselves: the places in the list of the sorted
// objects, in order.
std::vector<quint32> qbSortedPlacesUsingDescriptors(std::span<const QBRuntimeObject* const> objects,
                                                    const QList<QBSortDescriptor>& descriptors,
                                                    QBSortReport* report = nullptr);

template <class T, class Report = std::vector<char>>
QList<T*> qbSortedArrayUsingDescriptors(const QList<T*>& objects, const QList<QBSortDescriptor>& descriptors,
                                        Report* report = nullptr)
{
    // A list of the base class is given as it is; another's pointers are converted.
    std::vector<const QBRuntimeObject*> converted;
    std::span<const QBRuntimeObject* const> runtime;
    if constexpr (std::is_same_v<std::remove_const_t<T>, QBRuntimeObject>) {
        runtime = std::span<const QBRuntimeObject* const>(objects.constData(), size_t(objects.size()));
    } else {
        converted.reserve(size_t(objects.size()));
        for (T* object : objects)
            converted.push_back(object);
        runtime = converted;
    }
    QBSortReport full;
    QBSortReport* wanted = nullptr;
    if constexpr (std::is_same_v<Report, QBSortReport>)
        wanted = report;
    else if (report)
        wanted = &full;
    const std::vector<quint32> places = qbSortedPlacesUsingDescriptors(runtime, descriptors, wanted);
    QList<T*> out(objects.size());
    // The places jump over the list: its entries are fetched a few ahead.
    constexpr size_t ahead = 16;
    T* const* const from = objects.constData();
    T** const to = out.data();
    for (size_t k = 0; k < places.size(); ++k) {
        if (k + ahead < places.size())
            __builtin_prefetch(from + places[k + ahead]);
        to[k] = from[places[k]];
    }
    if constexpr (!std::is_same_v<Report, QBSortReport>)
        if (report)
            *report = std::move(full.equalToPrevious);
    return out;
}
