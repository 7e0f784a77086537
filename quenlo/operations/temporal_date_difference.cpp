#include "operations/temporal_date_difference.hpp"

#include <algorithm>

#include "operations/calendar_date.hpp"

namespace quenlo {
namespace {

std::int64_t secondsOfDay(const DateTime& dt) {
  return std::int64_t{dt.Hour} * 3600 + std::int64_t{dt.Minute} * 60 + dt.Second;
}

// CompareSurpasses.
bool compareSurpasses(int sign, std::int64_t year, std::int64_t month, std::int64_t day,
                      absl::CivilDay target) {
  if (year != target.year()) {
    return sign * (year - target.year()) > 0;
  }
  if (month != target.month()) {
    return sign * (month - target.month()) > 0;
  }
  if (day != target.day()) {
    return sign * (day - target.day()) > 0;
  }
  return false;
}

// ISODateSurpasses: whether `base` plus `d` lies beyond `target` in the direction of `sign`.
bool dateSurpasses(int sign, absl::CivilDay base, absl::CivilDay target, const DateDuration& d) {
  auto y0 = base.year() + d.Years;
  if (compareSurpasses(sign, y0, base.month(), base.day(), target)) {
    return true;
  }
  auto [year, month] = balanceYearMonth(y0, base.month() + d.Months);
  if (d.Months != 0 && compareSurpasses(sign, year, month, base.day(), target)) {
    return true;
  }
  if (d.Weeks == 0 && d.Days == 0) {
    return false;
  }
  auto regulated = constrainedDate(year, month, base.day());
  auto balanced = regulated + (7 * d.Weeks + d.Days);
  return compareSurpasses(sign, balanced.year(), balanced.month(), balanced.day(), target);
}

// The largest count, in the direction of `sign`, that does not surpass the target: from an
// estimate, then step by step (a step or two at most).
template <class Surpasses>
std::int64_t largestNotSurpassing(int sign, std::int64_t estimate, Surpasses surpasses) {
  if (signOf(estimate) == -sign) {
    estimate = 0;
  }
  while (estimate != 0 && surpasses(estimate)) {
    estimate -= sign;
  }
  while (!surpasses(estimate + sign)) {
    estimate += sign;
  }
  return estimate;
}

}  // namespace

int signOf(std::int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

DateTime dateTimeOf(const zones::NamedZone& zone, std::int64_t instant) {
  auto tm = zone.Calendar(instant);
  return {absl::CivilDay(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), tm.tm_hour, tm.tm_min,
          tm.tm_sec};
}

std::int64_t instantOf(const zones::NamedZone& zone, absl::CivilDay date, const DateTime& time) {
  return zone.Resolve(date.year(), date.month(), date.day(), time.Hour, time.Minute, time.Second)
      .Compatible();
}

absl::CivilDay addDate(absl::CivilDay date, const DateDuration& d) {
  auto [year, month] = balanceYearMonth(date.year() + d.Years, date.month() + d.Months);
  return constrainedDate(year, month, date.day()) + (d.Weeks * 7 + d.Days);
}

DateDuration dateUntil(absl::CivilDay one, absl::CivilDay two, Unit largest) {
  if (one == two) {
    return {};
  }
  int sign = two > one ? 1 : -1;
  DateDuration d;
  if (largest == Unit::kYear) {
    d.Years = largestNotSurpassing(sign, two.year() - one.year(), [&](std::int64_t years) {
      return dateSurpasses(sign, one, two, {years, 0, 0, 0});
    });
  }
  if (largest == Unit::kYear || largest == Unit::kMonth) {
    auto estimate = (two.year() - one.year() - d.Years) * 12 + (two.month() - one.month());
    d.Months = largestNotSurpassing(sign, estimate, [&](std::int64_t months) {
      return dateSurpasses(sign, one, two, {d.Years, months, 0, 0});
    });
  }
  auto [year, month] = balanceYearMonth(one.year() + d.Years, one.month() + d.Months);
  auto regulated = constrainedDate(year, month, one.day());
  if (largest == Unit::kWeek) {
    d.Weeks = largestNotSurpassing(sign, (two - regulated) / 7, [&](std::int64_t weeks) {
      return dateSurpasses(sign, one, two, {d.Years, d.Months, weeks, 0});
    });
  }
  d.Days = largestNotSurpassing(sign, two - (regulated + 7 * d.Weeks), [&](std::int64_t days) {
    return dateSurpasses(sign, one, two, {d.Years, d.Months, d.Weeks, days});
  });
  return d;
}

// The steps of DifferenceZonedDateTime. As there, `sign` is 1 when the end lies before the start
// (the direction in which the intermediate date steps back from the end) and -1 otherwise.
InternalDuration differenceZoned(const zones::NamedZone& zone, std::int64_t ns1, std::int64_t ns2,
                                 Unit largest) {
  if (ns1 == ns2) {
    return {};
  }
  auto start = dateTimeOf(zone, ns1);
  auto end = dateTimeOf(zone, ns2);
  if (start.Date == end.Date) {
    return {{}, ns2 - ns1};
  }
  int sign = ns2 - ns1 < 0 ? 1 : -1;
  int maxDayCorrection = sign == -1 ? 2 : 1;
  int dayCorrection = 0;
  auto time = secondsOfDay(end) - secondsOfDay(start);
  if (signOf(time) == sign) {
    ++dayCorrection;
  }
  absl::CivilDay intermediate = end.Date;
  for (bool success = false; dayCorrection <= maxDayCorrection && !success; ++dayCorrection) {
    intermediate = end.Date + std::int64_t{dayCorrection} * sign;
    time = ns2 - instantOf(zone, intermediate, start);
    success = sign != signOf(time);
  }
  auto dateLargest = std::min(largest, Unit::kDay);  // the larger of the two
  return {dateUntil(start.Date, intermediate, dateLargest), time};
}

}  // namespace quenlo
