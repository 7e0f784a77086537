#include "chinese_calendar/astronomical_events.hpp"

#include <cmath>

#include "chinese_calendar/ephemeris.hpp"

namespace quenlo::chinese {
namespace {

constexpr double kSynodicMonth = 29.530588861;
constexpr double kFirstMeanNewMoon = 2451550.09766;
// Steps stop below a millisecond: the answers are given to the second.
constexpr double kToleranceDays = 1e-8;
constexpr int kMaxSteps = 20;

double centred(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  if (degrees > 180.0) {
    degrees -= 360.0;
  } else if (degrees <= -180.0) {
    degrees += 360.0;
  }
  return degrees;
}

// Where a smooth angle f, rising at about `rate` degrees a day, is 0 near `t`: Newton's steps
// with the slope measured between the last two, which settle in four or five.
template <typename F>
double root(F f, double t, double rate) {
  double value = f(t);
  for (int step = 0; step < kMaxSteps; ++step) {
    double next = t - value / rate;
    if (std::fabs(next - t) < kToleranceDays) {
      return next;
    }
    double nextValue = f(next);
    if (nextValue != value) {
      rate = (nextValue - value) / (next - t);
    }
    t = next;
    value = nextValue;
  }
  return t;
}

}  // namespace

double solarLongitudeTime(double degrees, double nearJde) {
  return root([degrees](double t) { return centred(apparentSolarLongitude(t) - degrees); }, nearJde,
              360.0 / 365.2422);
}

double newMoonTime(double nearJde) {
  return root([](double t) { return lunarElongation(t); }, nearJde, 360.0 / kSynodicMonth);
}

double meanNewMoon(int k) { return kFirstMeanNewMoon + kSynodicMonth * k; }

int lunationBefore(double jde) {
  return static_cast<int>(std::floor((jde - kFirstMeanNewMoon) / kSynodicMonth));
}

}  // namespace quenlo::chinese
