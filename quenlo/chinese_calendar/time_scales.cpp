#include "chinese_calendar/time_scales.hpp"

namespace quenlo::chinese {
namespace {

constexpr double kUnixEpochJulianDate = 2440587.5;
constexpr double kJ2000 = 2451545.0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kDaysPerYear = 365.2425;

double decimalYearOfJulianDate(double julianDate) {
  return 2000.0 + (julianDate - kJ2000 + 0.5) / kDaysPerYear;
}

}  // namespace

double deltaTSeconds(double y) {
  // The pieces of the Canon that cover 1800-2150, the years this calendar reaches.
  if (y < 1860) {
    double u = y - 1800;
    return 13.72 +
           u * (-0.332447 +
                u * (0.0068612 +
                     u * (0.0041116 +
                          u * (-0.00037436 +
                               u * (0.0000121272 + u * (-0.0000001699 + u * 0.000000000875))))));
  }
  if (y < 1900) {
    double u = y - 1860;
    return 7.62 +
           u * (0.5737 + u * (-0.251754 + u * (0.01680668 + u * (-0.0004473624 + u / 233174.0))));
  }
  if (y < 1920) {
    double u = y - 1900;
    return -2.79 + u * (1.494119 + u * (-0.0598939 + u * (0.0061966 + u * -0.000197)));
  }
  if (y < 1941) {
    double u = y - 1920;
    return 21.20 + u * (0.84493 + u * (-0.076100 + u * 0.0020936));
  }
  if (y < 1961) {
    double u = y - 1950;
    return 29.07 + u * (0.407 + u * (-1.0 / 233.0 + u / 2547.0));
  }
  if (y < 1986) {
    double u = y - 1975;
    return 45.45 + u * (1.067 + u * (-1.0 / 260.0 - u / 718.0));
  }
  if (y < 2005) {
    double u = y - 2000;
    return 63.86 +
           u * (0.3345 + u * (-0.060374 + u * (0.0017275 + u * (0.000651814 + u * 0.00002373599))));
  }
  if (y < 2050) {
    double u = y - 2000;
    return 62.92 + u * (0.32217 + u * 0.005589);
  }
  double u = (y - 1820) / 100;
  if (y < 2150) {
    return -20 + 32 * u * u - 0.5628 * (2150 - y);
  }
  return -20 + 32 * u * u;
}

double julianEphemerisDate(double unixSeconds) {
  double julianDate = unixSeconds / kSecondsPerDay + kUnixEpochJulianDate;
  return julianDate + deltaTSeconds(decimalYearOfJulianDate(julianDate)) / kSecondsPerDay;
}

double unixSecondsOf(double julianEphemerisDate) {
  // ΔT changes by well under a second a day: two steps settle it far below a millisecond.
  double julianDate = julianEphemerisDate;
  for (int step = 0; step < 3; ++step) {
    julianDate =
        julianEphemerisDate - deltaTSeconds(decimalYearOfJulianDate(julianDate)) / kSecondsPerDay;
  }
  return (julianDate - kUnixEpochJulianDate) * kSecondsPerDay;
}

}  // namespace quenlo::chinese
