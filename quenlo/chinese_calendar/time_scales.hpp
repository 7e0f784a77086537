// Universal Time and Terrestrial Time: the difference between them (ΔT) and the Julian dates the
// ephemerides take.
#pragma once

namespace quenlo::chinese {

// ΔT = TT − UT in seconds at a decimal year (2026.5 is mid-2026), by the polynomials of Espenak
// and Meeus (Five Millennium Canon of Solar Eclipses, NASA/TP-2006-214141, 2006), which fit the
// measured values to 2005 and extrapolate after.
[[nodiscard]] double deltaTSeconds(double decimalYear);

// The Julian Ephemeris Date (Terrestrial Time) of an instant in Unix seconds, read as UT.
[[nodiscard]] double julianEphemerisDate(double unixSeconds);

// The instant in Unix seconds (UT) of a Julian Ephemeris Date.
[[nodiscard]] double unixSecondsOf(double julianEphemerisDate);

}  // namespace quenlo::chinese
