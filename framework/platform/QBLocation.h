#pragma once

// A place on the Earth in degrees (WGS-84), standing in for the platform's
// location record. Callers pass coordinates; no position is ever asked of the
// system. A location outside ±90 latitude or ±180 longitude, or not finite,
// is not valid.
class QBLocation {
public:
    static constexpr double EquatorialRadius = 6378137.0;
    static constexpr double Flattening = 1.0 / 298.257223563;
    static constexpr int MaximumIterations = 200;

    QBLocation(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    bool isValid() const;

    // The geodesic distance in metres on the WGS-84 ellipsoid (Vincenty's
    // inverse formula); the spherical great-circle distance where it does not
    // converge (nearly antipodal places). Not a number when either is not valid.
    double distanceFromLocation(const QBLocation& other) const;
    // Haversine on the sphere of the mean radius.
    double sphericalDistanceFromLocation(const QBLocation& other) const;

private:
    double latitude_;
    double longitude_;
};
