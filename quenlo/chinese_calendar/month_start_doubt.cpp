#include "chinese_calendar/month_start_doubt.hpp"

#include <algorithm>
#include <cmath>

#include "chinese_calendar/calendar_tables.hpp"

namespace quenlo::chinese {
namespace {

constexpr double kSecondsPerDay = 86400;
// ΔT has been measured up to here; after it, it is an extrapolation.
constexpr double kLastMeasuredYear = 2025;
// How far the theories of the Sun and Moon may put a new moon from the truth: lunar-javascript's
// and ours part by at most 5 s in Terrestrial Time.
constexpr double kTheorySeconds = 10;
// How far ΔT may stray from its extrapolation, growing with the square of the years: 40 s by
// 2057, 3 minutes by 2090, 3.6 by 2100, the spread of published extrapolations (Espenak and
// Meeus's polynomial against a constant rate of today's) over those years.
constexpr double kDeltaTDriftPerYearSquared = 0.04;

}  // namespace

bool monthStartInDoubt(double newMoon) {
  double local = newMoon + chinaOffsetAt(newMoon);
  double sinceMidnight = local - std::floor(local / kSecondsPerDay) * kSecondsPerDay;
  double fromMidnight = std::min(sinceMidnight, kSecondsPerDay - sinceMidnight);
  double year = 1970.0 + newMoon / (kSecondsPerDay * 365.2425);
  double beyond = std::max(0.0, year - kLastMeasuredYear);
  return fromMidnight < kTheorySeconds + kDeltaTDriftPerYearSquared * beyond * beyond;
}

}  // namespace quenlo::chinese
