// The tables the Chinese calendar is read from, each computed once, when first asked for: the
// solar terms of a Gregorian year and the months between two winter solstices (a 岁).
#pragma once

#include <absl/time/civil_time.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quenlo::chinese {

// The years the tables hold: the terms of 1899 and 2101 date the months of January 1900 and of
// the end of lunar 2100.
inline constexpr int kFirstTableYear = 1899;
inline constexpr int kLastTableYear = 2101;

// How far east of UTC the calendar counts its days at an instant: 8 hours, but Beijing's local
// mean time (+7:45:40) in 1912-1928, as those years were promulgated.
[[nodiscard]] double chinaOffsetAt(double unixSeconds);

// The day an instant (Unix seconds) falls on where the calendar counts its days.
[[nodiscard]] absl::CivilDay chinaDayOf(double unixSeconds);

// The instants (Unix seconds, UT, unrounded) of a Gregorian year's 24 solar terms, in order:
// index 0 is 小寒 (285°), index i the Sun at (285 + 15 i) mod 360 degrees, 23 冬至.
// `year` within [kFirstTableYear, kLastTableYear].
[[nodiscard]] const std::array<double, 24>& termInstants(int year);

// The days (as chinaDayOf tells them) those terms begin on.
[[nodiscard]] const std::array<absl::CivilDay, 24>& termDays(int year);

// A month as the 岁 numbers it.
struct MonthStart {
  absl::CivilDay FirstDay;
  int Year = 0;  // the related Gregorian year of the lunar year it belongs to
  int Month = 0;
  bool Leap = false;
  double NewMoon = 0;  // Unix seconds, unrounded
};

// The 岁 that ends with the winter solstice of `year`: the months from the 11th month of year - 1
// (the one holding its winter solstice) to the one before the 11th month of `year`, 12 or 13 of
// them, and the first day of that 11th month. `year` within [kFirstTableYear + 1,
// kLastTableYear].
struct Sui {
  std::vector<MonthStart> Months;
  absl::CivilDay End;
  double EndNewMoon = 0;
};
[[nodiscard]] const Sui& suiEndingIn(int year);

}  // namespace quenlo::chinese
