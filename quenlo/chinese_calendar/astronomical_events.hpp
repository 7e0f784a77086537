// The instants the Chinese calendar is made of: the Sun reaching a longitude (the solar terms)
// and the new moons.
#pragma once

namespace quenlo::chinese {

// The Julian Ephemeris Date at which the Sun's apparent longitude reaches `degrees`, the one
// nearest `nearJde` (within 90 days of it).
[[nodiscard]] double solarLongitudeTime(double degrees, double nearJde);

// The Julian Ephemeris Date of the new moon nearest `nearJde` (within 10 days of it).
[[nodiscard]] double newMoonTime(double nearJde);

// The mean new moon of lunation `k` (0: 2000-01-06), within about 14 hours of the true one
// (Meeus, Astronomical Algorithms, eq. 49.1).
[[nodiscard]] double meanNewMoon(int k);

// The lunation of the last mean new moon at or before `jde`.
[[nodiscard]] int lunationBefore(double jde);

}  // namespace quenlo::chinese
