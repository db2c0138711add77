/*
 * Computes distances in metres between two places given in degrees. The ellipsoidal method
 * iterates and may give up, in which case the closed spherical formula answers instead. Both
 * public distances check validity themselves, so the iterating helper can rely on finite
 * coordinates within range.
 */
#include "platform/QBLocation.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace {

constexpr double MeanRadius = 6371008.8;
// In radians of longitude: 1e-12 would leave micrometres of error near the 100 m
// boundary that callers test against.
constexpr double Tolerance = 1e-14;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Vincenty's inverse formula; none when the longitude difference does not settle.
std::optional<double> vincentyDistance(const QBLocation& from, const QBLocation& to)
{
    const double a = QBLocation::EquatorialRadius;
    const double f = QBLocation::Flattening;
    const double b = a * (1.0 - f);
    // The difference is not wrapped at the date line: from 179 to -179 it is -358 degrees, whose
    // sine and cosine equal those of 2 degrees, so the short way round is still measured.
    const double L = radians(to.longitude() - from.longitude());
    // U1 and U2 are reduced latitudes, which carry the points from the ellipsoid to an auxiliary
    // sphere where the angles below are measured.
    const double U1 = std::atan((1.0 - f) * std::tan(radians(from.latitude())));
    const double U2 = std::atan((1.0 - f) * std::tan(radians(to.latitude())));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    for (int iteration = 0;; ++iteration) {
        if (iteration == QBLocation::MaximumIterations)
            return std::nullopt;
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        sinSigma = std::hypot(cosU2 * sinLambda, cosU1 * sinU2 - sinU1 * cosU2 * cosLambda);
        // Leaving here also keeps the division by sinSigma below from becoming zero by zero.
        if (sinSigma == 0)
            return 0.0; // the same place
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        // sinSigma is never negative, so the angle lies between 0 and pi; atan2 stays accurate for
        // very small angles, where an arc cosine would lose digits.
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1.0 - sinAlpha * sinAlpha;
        // On the equator cos²α is zero and so is the term it scales.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2.0 * sinU1 * sinU2 / cosSqAlpha : 0.0;
        const double C = f / 16.0 * cosSqAlpha * (4.0 + f * (4.0 - 3.0 * cosSqAlpha));
        const double previous = lambda;
        lambda = L
                 + (1.0 - C) * f * sinAlpha
                       * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
        if (std::abs(lambda - previous) <= Tolerance)
            break;
    }
    const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
    const double A = 1.0 + uSq / 16384.0 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    const double B = uSq / 1024.0 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
    const double deltaSigma
        = B * sinSigma
          * (cos2SigmaM
             + B / 4.0
                   * (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)
                      - B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma)
                            * (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    // For one degree along the equator cosSqAlpha is 0, so A is 1 and B is 0; lambda settles at L
    // / (1 - f), and b * sigma gives a * L, about 111319.5 m.
    return b * A * (sigma - deltaSigma);
}

} // namespace

bool QBLocation::isValid() const
{
    return std::isfinite(latitude_) && std::isfinite(longitude_) && std::abs(latitude_) <= 90.0
           && std::abs(longitude_) <= 180.0;
}

double QBLocation::distanceFromLocation(const QBLocation& other) const
{
    if (!isValid() || !other.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    if (const std::optional<double> distance = vincentyDistance(*this, other))
        return *distance;
    return sphericalDistanceFromLocation(other);
}

double QBLocation::sphericalDistanceFromLocation(const QBLocation& other) const
{
    if (!isValid() || !other.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const double halfLatitude = radians(other.latitude_ - latitude_) / 2.0;
    const double halfLongitude = radians(other.longitude_ - longitude_) / 2.0;
    const double h = std::sin(halfLatitude) * std::sin(halfLatitude)
                     + std::cos(radians(latitude_)) * std::cos(radians(other.latitude_)) * std::sin(halfLongitude)
                           * std::sin(halfLongitude);
    // Rounding can lift the root just above 1 for opposite places, where asin would give
    // not-a-number; the cap yields half the circumference, about 20015 km. One degree along the
    // equator gives about 111195 m here.
    return 2.0 * MeanRadius * std::asin(std::min(1.0, std::sqrt(h)));
}
