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

} // namespace

ZVLibraryFeature::~ZVLibraryFeature() = default;

int ZVLibraryFeature::registerFeature(int rank, Factory factory)
{
    registrations().push_back(Registration{rank, std::move(factory)});
    return int(registrations().size()) - 1;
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
    // Sorted again only when a registration came since (static initialisers
    // of a library loaded later).
    static std::vector<int> ordered;
    if (ordered.size() != registrations().size()) {
        ordered.resize(registrations().size());
        for (int i = 0; i < int(ordered.size()); ++i)
            ordered[std::size_t(i)] = i;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](int a, int b) { return registrations()[std::size_t(a)].rank < registrations()[std::size_t(b)].rank; });
    }
    return ordered;
}
