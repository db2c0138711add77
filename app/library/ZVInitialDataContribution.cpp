/*
 * Keeps the contributions that features register with add in one list, and run calls those of the
 * given point in registration order.
 */
#include "library/ZVInitialDataContribution.h"

#include <utility>
#include <vector>

namespace {

// A static inside a function exists from its first use, so initialisers of other files can
// register in any order.
std::vector<std::pair<ZVInitialDataContribution::Point, ZVInitialDataContribution::Contribution>>& contributions()
{
    static std::vector<std::pair<ZVInitialDataContribution::Point, ZVInitialDataContribution::Contribution>> added;
    return added;
}

} // namespace

bool ZVInitialDataContribution::add(Point point, Contribution contribution)
{
    contributions().emplace_back(point, std::move(contribution));
    return true;
}

void ZVInitialDataContribution::run(Point point, const Context& context)
{
    for (const auto& [at, contribution] : contributions()) {
        if (at == point)
            contribution(context);
    }
}
