/*
 * Points columns at the values of the record passed to fill(), without copying, so the pointers
 * hold only while that record's values stay alive and unchanged.
 */
#include "export/ZVExportedValueSlots.h"

#include <algorithm>

ZVExportedValueSlots::ZVExportedValueSlots(const QStringList& columns)
    : slots_(size_t(columns.size()), nullptr)
{
    // Columns B, A, B sort to (A,1), (B,0), (B,2): equal names form one run, which place() covers.
    for (qsizetype i = 0; i < columns.size(); ++i)
        sorted_.append({columns[i], i});
    // The order of the values' keys.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void ZVExportedValueSlots::place(const Seen& seen, const QVariant& value)
{
    for (qsizetype k = seen.first; k < seen.end; ++k)
        slots_[size_t(sorted_[k].second)] = &value;
}

void ZVExportedValueSlots::fill(const ZVExportedValues& values)
{
    std::fill(slots_.begin(), slots_.end(), nullptr);
    // Never shrunk, so a shorter record leaves the later places remembered for the next longer
    // one.
    if (seen_.size() < size_t(values.size()))
        seen_.resize(size_t(values.size()));
    size_t at = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++at) {
        Seen& seen = seen_[at];
        const QString& key = it.key();
        // A new Seen has a null key and an empty range; a null key matching it would skip its
        // search.
        const bool same = seen.key.constData() == key.constData() && seen.key.size() == key.size() && !key.isNull();
        if (!same) {
            const auto range = std::equal_range(sorted_.cbegin(), sorted_.cend(), key, [](const auto& a, const auto& b) {
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, QString>)
                    return a < b.first;
                else
                    return a.first < b;
            });
            // A key without a column keeps an empty range, for which place() writes nothing.
            seen.key = key;
            seen.first = range.first - sorted_.cbegin();
            seen.end = range.second - sorted_.cbegin();
        }
        place(seen, it.value());
    }
}
