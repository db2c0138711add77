#include "library/ZVLibraryFeature.h"

#include <algorithm>
#include <vector>

namespace {

struct Registration {
    int rank;
    ZVLibraryFeature::Factory factory;
};

// Filled by static initialisers: reached through a function so that it exists
// before the first of them runs.
std::vector<Registration>& registrations()
{
    static std::vector<Registration> registered;
    return registered;
}

// The slots ordered by rank, kept as the features register (ties in order of
// registration), so that loading threads only ever read it.
std::vector<int>& orderedSlots()
{
    static std::vector<int> ordered;
    return ordered;
}

} // namespace

ZVLibraryFeature::~ZVLibraryFeature() = default;

int ZVLibraryFeature::registerFeature(int rank, Factory factory)
{
    std::vector<Registration>& registered = registrations();
    const int slot = int(registered.size());
    registered.push_back(Registration{rank, std::move(factory)});
    std::vector<int>& ordered = orderedSlots();
    const auto after = std::upper_bound(ordered.begin(), ordered.end(), rank, [&registered](int newRank, int other) {
        return newRank < registered[std::size_t(other)].rank;
    });
    ordered.insert(after, slot);
    return slot;
}

std::vector<std::unique_ptr<ZVLibraryFeature>> ZVLibraryFeature::makeParts(ZVLibrary& library)
{
    std::vector<std::unique_ptr<ZVLibraryFeature>> parts;
    parts.reserve(registrations().size());
    for (const Registration& registration : registrations())
        parts.push_back(registration.factory(library));
    return parts;
}

const std::vector<int>& ZVLibraryFeature::slotsByRank()
{
    return orderedSlots();
}
