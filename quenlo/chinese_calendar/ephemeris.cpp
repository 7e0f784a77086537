#include "chinese_calendar/ephemeris.hpp"

#include <libnova/lunar.h>
#include <libnova/nutation.h>
#include <libnova/solar.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace quenlo::chinese {
namespace {

constexpr double kJ2000 = 2451545.0;
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kArcsecond = kDegree / 3600.0;
constexpr double kLightKilometresPerDay = 299792.458 * 86400.0;
// The Sun's aberration at one astronomical unit.
constexpr double kAberrationArcseconds = 20.4898;
// The Moon's series dropped below this size (radians, and 384,748 km times it for distance):
// the longitude stays within 0.03" (0.06 s of a new moon) of the whole series, at a tenth of
// its cost.
constexpr double kLunarTruncation = 1e-8;

// libnova keeps what it last computed in static variables: every call into it goes through
// this lock.
std::mutex& libnovaMutex() {
  static std::mutex mutex;
  return mutex;
}

double normalized(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  return degrees < 0 ? degrees + 360.0 : degrees;
}

double centred(double degrees) {
  degrees = normalized(degrees);
  return degrees > 180.0 ? degrees - 360.0 : degrees;
}

// libnova's solar and lunar positions are of the fixed ecliptic and equinox J2000 (its Earth is
// VSOP87 version B, its Moon comes out of Laskar's rotation to J2000): this carries an ecliptic
// longitude and latitude (degrees) to the mean ecliptic and equinox of the date, by the IAU 2006
// precession (Capitaine, Wallace and Chapront 2003: π_A, Π_A and p_A) in the rotation Meeus
// gives (Astronomical Algorithms, 2nd ed., eq. 21.5/21.7). The IAU 1976 rate, 0.30"/century
// faster, would move the solar terms of 1900 and 2100 by 7 s.
double longitudeOfDate(double jde, double longitude, double latitude) {
  double t = (jde - kJ2000) / 36525.0;
  double eta = t * (46.998973 + t * (-0.0334926 + t * -0.00012559)) * kArcsecond;
  double pi = (629546.7936 + t * (-867.95758 + t * (0.157992 + t * -0.0005371))) * kArcsecond;
  double p = t * (5028.796195 + t * (1.1054348 + t * 0.00007964)) * kArcsecond;
  double lambda = longitude * kDegree;
  double beta = latitude * kDegree;
  double a =
      std::cos(eta) * std::cos(beta) * std::sin(pi - lambda) - std::sin(eta) * std::sin(beta);
  double b = std::cos(beta) * std::cos(pi - lambda);
  return normalized((p + pi - std::atan2(a, b)) / kDegree);
}

struct SunPlace {
  double Longitude = 0;  // geometric, of date, degrees
  double Distance = 0;   // astronomical units
};

// Under libnovaMutex.
SunPlace sunOfDate(double jde) {
  ln_helio_posn sun{};
  ln_get_solar_geom_coords(jde, &sun);
  return {longitudeOfDate(jde, sun.L, 0.0), sun.R};
}

// Under libnovaMutex. libnova reuses the last nutation for any date within 0.1 day of it, so
// the answer would hang on what was asked before: a date a day away first makes it compute.
double nutationInLongitude(double jde) {
  ln_nutation nutation{};
  ln_get_nutation(jde + 1.0, &nutation);
  ln_get_nutation(jde, &nutation);
  return nutation.longitude;
}

// Under libnovaMutex. The Moon as seen at `jde`: where it was when the light left it.
double moonOfDate(double jde) {
  ln_rect_posn moon{};
  ln_get_lunar_geo_posn(jde, &moon, kLunarTruncation);
  double distance = std::hypot(moon.X, moon.Y, moon.Z);
  double seen = jde - distance / kLightKilometresPerDay;
  ln_get_lunar_geo_posn(seen, &moon, kLunarTruncation);
  double longitude = std::atan2(moon.Y, moon.X) / kDegree;
  double latitude = std::atan2(moon.Z, std::hypot(moon.X, moon.Y)) / kDegree;
  return longitudeOfDate(jde, longitude, latitude);
}

}  // namespace

double apparentSolarLongitude(double jde) {
  std::lock_guard lock(libnovaMutex());
  auto sun = sunOfDate(jde);
  return normalized(sun.Longitude + nutationInLongitude(jde) -
                    kAberrationArcseconds / 3600.0 / sun.Distance);
}

double lunarElongation(double jde) {
  std::lock_guard lock(libnovaMutex());
  // The nutation in longitude moves both alike.
  auto sun = sunOfDate(jde);
  double sunApparent = sun.Longitude - kAberrationArcseconds / 3600.0 / sun.Distance;
  return centred(moonOfDate(jde) - sunApparent);
}

}  // namespace quenlo::chinese
