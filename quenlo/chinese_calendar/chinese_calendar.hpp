// The Chinese calendar (农历) by its definition (GB/T 33661-2017), computed from the Sun and
// the Moon: a month begins on the day, in UTC+8, of a new moon; the month holding the winter
// solstice (冬至) is the 11th; when 13 new moons begin months between two 11th months, the first
// month without a major solar term (中气) is the leap month. Solar terms are the instants the
// Sun's apparent longitude reaches a multiple of 15°. The days of 1912-1928 are counted in
// Beijing's local mean time, as the calendars of those years were promulgated. Days from
// 1900-01-01 to the end of lunar year 2100 (2101-01-28); anything else is refused
// (kCalendarOutOfRange), never guessed.
// Thread-safe; each year is computed once, when first asked for.
#pragma once

#include <absl/time/civil_time.h>

#include <boost/system/result.hpp>
#include <cstdint>
#include <optional>
#include <vector>

namespace quenlo::chinese {

// A day of the Chinese calendar. Year: the related Gregorian year, the one its first month
// begins in (as Temporal's chinese calendar numbers it: 2027-01-04 is in 2026); Month 1-12;
// Leap for a leap month (闰月), which repeats the number of the month before it; Day 1-30.
struct LunarDate {
  int Year = 0;
  int Month = 0;
  bool Leap = false;
  int Day = 0;
};

// The lunar date of a day; kCalendarOutOfRange outside the days supported.
[[nodiscard]] boost::system::result<LunarDate> lunarDateOf(absl::CivilDay day);

// The day of a lunar date: kMissingLeapMonth for a leap month the year lacks (as Temporal's
// overflow "reject" refuses it), kNonexistentDate for a month or day that no year has (month 13,
// day 31) or this month lacks (day 30 of a 29-day month), kCalendarOutOfRange outside the days
// supported.
[[nodiscard]] boost::system::result<absl::CivilDay> gregorianOf(const LunarDate& date);

// One month of a lunar year.
struct LunarMonth {
  int Year = 0;
  int Month = 0;
  bool Leap = false;
  absl::CivilDay FirstDay;
  int Days = 0;              // 29 or 30
  std::int64_t NewMoon = 0;  // the new moon that begins it, Unix seconds
  // The new moon lies so near midnight (UTC+8) that the uncertainty of the Earth's rotation
  // then (ΔT) leaves the first day in doubt: the month may begin a day earlier or later.
  bool Disputed = false;
};

// The month holding a day.
[[nodiscard]] boost::system::result<LunarMonth> lunarMonthOf(absl::CivilDay day);

// The months of a lunar year (1900-2100), in order: 12, or 13 with a leap month.
[[nodiscard]] boost::system::result<std::vector<LunarMonth>> monthsOfYear(int year);

// A solar term (节气). Index: its place in a Gregorian year, 0 小寒 (the Sun at 285°), 1 大寒,
// 2 立春 (315°), ... 5 春分 (0°), ... 23 冬至 (270°); the longitude is (285 + 15 Index) mod 360.
// Even indices are the sectional terms (节) that begin the months of the solar year, odd ones the
// major terms (中气).
struct SolarTerm {
  int Index = 0;
  std::int64_t Instant = 0;  // Unix seconds, to the nearest second
};

// The Sun's apparent longitude at a term of that index, in degrees.
[[nodiscard]] int solarTermLongitude(int index);

// The 24 terms that begin in a Gregorian year (1900-2100), in order.
[[nodiscard]] boost::system::result<std::vector<SolarTerm>> solarTermsOf(int gregorianYear);

// The term that begins on a day (UTC+8), if one does.
[[nodiscard]] boost::system::result<std::optional<SolarTerm>> solarTermOn(absl::CivilDay day);

// The first term that begins after a day.
[[nodiscard]] boost::system::result<SolarTerm> nextSolarTermAfter(absl::CivilDay day);

// The first and last days supported.
[[nodiscard]] absl::CivilDay firstSupportedDay();
[[nodiscard]] absl::CivilDay lastSupportedDay();

}  // namespace quenlo::chinese
