/*
 * Checks distances between coordinates against independent reference lengths in both directions,
 * the exact side of a 100 m limit, the fallback for nearly antipodal points and the rejection of
 * coordinates out of range. The reference cases run through one parameterized test; the others
 * build their points in place.
 */
#include "platform/QBLocation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reference distances computed apart from this code: a meridian arc by
// numerical integration of the WGS-84 meridian radius, an equatorial arc as
// the equatorial radius times the longitude difference (40 significant digits).
struct DistanceCase {
    const char* what;
    QBLocation from;
    QBLocation to;
    // In metres; the test accepts a difference of one micrometre.
    double reference;
};

class QBLocationDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(QBLocationDistanceTest, MatchesTheReferenceBothWays)
{
    const DistanceCase& c = GetParam();
    EXPECT_NEAR(c.from.distanceFromLocation(c.to), c.reference, 1e-6) << c.what;
    EXPECT_NEAR(c.to.distanceFromLocation(c.from), c.reference, 1e-6) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    References, QBLocationDistanceTest,
    ::testing::Values(
        DistanceCase{"99 m north of Paris", {48.8566, 2.3522}, {48.85749023199101, 2.3522}, 99.000000000762697582},
        DistanceCase{"100 m north of Paris", {48.8566, 2.3522}, {48.85749922423264, 2.3522}, 100.00000000117343869},
        DistanceCase{"99 m along the equator", {0, 0}, {0, 0.0008893321313907092}, 99.000000012510420647},
        DistanceCase{"100 m along the equator", {0, 0}, {0, 0.0008983152842330393}, 100.00000001263675623},
        DistanceCase{"the same place", {45.5, -73.6}, {45.5, -73.6}, 0.0}));

TEST(QBLocationTest, TheHundredMetreBoundaryFallsOnTheRightSide)
{
    // Strictly-below-100 m searches depend on this side of the boundary.
    const QBLocation paris{48.8566, 2.3522};
    EXPECT_LT(paris.distanceFromLocation({48.85749023199101, 2.3522}), 100.0);
    // The reference for this point exceeds 100 m by only about 1.2e-9 m, so an error of a few
    // nanometres could flip the comparison.
    EXPECT_GE(paris.distanceFromLocation({48.85749922423264, 2.3522}), 100.0);
}

TEST(QBLocationTest, NearlyAntipodalPlacesFallBackOnTheSphere)
{
    // Vincenty's iteration does not settle here.
    const QBLocation from{0, 0};
    // About 0.58 degrees short of the exact opposite point, so the result must lie near half the
    // Earth's circumference, roughly 20,000 km.
    const QBLocation to{0.5, 179.7};
    const double distance = from.distanceFromLocation(to);
    EXPECT_DOUBLE_EQ(distance, from.sphericalDistanceFromLocation(to));
    EXPECT_NEAR(distance, 20.0e6, 0.1e6);
}

TEST(QBLocationTest, PlacesOutOfRangeAreNotValidAndHaveNoDistance)
{
    const QBLocation good{10, 10};
    // Each point breaks one coordinate only. NaN compares false with any limit, so a check that
    // merely looks for values too large or too small would let it through.
    for (const QBLocation& bad : {QBLocation{90.5, 0}, QBLocation{-91, 0}, QBLocation{0, 180.5}, QBLocation{0, -181},
                                  QBLocation{std::nan(""), 0}, QBLocation{0, INFINITY}}) {
        EXPECT_FALSE(bad.isValid()) << bad.latitude() << " " << bad.longitude();
        EXPECT_TRUE(std::isnan(good.distanceFromLocation(bad)));
        EXPECT_TRUE(std::isnan(bad.sphericalDistanceFromLocation(good)));
    }
    // The limits themselves belong to the range.
    EXPECT_TRUE((QBLocation{90, 180}).isValid());
    EXPECT_TRUE((QBLocation{-90, -180}).isValid());
}

} // namespace
