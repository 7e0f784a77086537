// Where the Sun and the Moon appear from the Earth's centre: libnova's series (VSOP87 for the
// Earth, ELP 2000-82B for the Moon), referred to the ecliptic and equinox of date here.
#pragma once

namespace quenlo::chinese {

// The Sun's apparent geocentric ecliptic longitude at a Julian Ephemeris Date, in degrees
// [0, 360): of the true equinox of date, with aberration.
[[nodiscard]] double apparentSolarLongitude(double julianEphemerisDate);

// The Moon's apparent geocentric ecliptic longitude minus the Sun's, in degrees (-180, 180]:
// 0 at a new moon.
[[nodiscard]] double lunarElongation(double julianEphemerisDate);

}  // namespace quenlo::chinese
