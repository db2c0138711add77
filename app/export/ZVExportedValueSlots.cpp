#include "export/ZVExportedValueSlots.h"

#include <algorithm>

ZVExportedValueSlots::ZVExportedValueSlots(const QStringList& columns)
    : slots_(size_t(columns.size()), nullptr)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        sorted_.append({columns[i], i});
    // The order of QMap's keys.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void ZVExportedValueSlots::fill(const ZVExportedValues& values)
{
    std::fill(slots_.begin(), slots_.end(), nullptr);
    auto it = values.cbegin();
    qsizetype j = 0;
    while (it != values.cend() && j < sorted_.size()) {
        const int order = it.key().compare(sorted_[j].first);
        if (order < 0) {
            ++it;
        } else if (order > 0) {
            ++j;
        } else {
            slots_[size_t(sorted_[j].second)] = &it.value();
            ++j;
        }
    }
}
