#pragma once

#include "platform/QBKeyValueCoding.h"
#include "platform/QBRuntimeObject.h"

#include <QList>
#include <QString>
#include <QVariant>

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

// A stable sort by the descriptors in turn (the second breaks ties of the first...).
// Each element's values are read once.
QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors);
// The same sort, and for each place of the result whether its element compares equal
// to the one before it by every descriptor (the first place: never), from the keys
// the sort read, so that a caller looking for runs of ties reads nothing again.
QVariantList qbSortedArrayUsingDescriptors(const QVariantList& elements, const QList<QBSortDescriptor>& descriptors,
                                           std::vector<char>* equalToPrevious);

template <class T>
QList<T*> qbSortedArrayUsingDescriptors(const QList<T*>& objects, const QList<QBSortDescriptor>& descriptors,
                                        std::vector<char>* equalToPrevious = nullptr)
{
    QVariantList wrapped;
    wrapped.reserve(objects.size());
    for (T* object : objects)
        wrapped.append(qbWrap(object));
    QList<T*> out;
    out.reserve(objects.size());
    for (const QVariant& v : qbSortedArrayUsingDescriptors(wrapped, descriptors, equalToPrevious))
        out.append(static_cast<T*>(qbUnwrap(v)));
    return out;
}
