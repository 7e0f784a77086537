// ISO 8601 durations as Temporal reads and writes them, in whole seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlo {

// Calendar units and exact time apart; every component has the duration's sign.
struct Duration {
  std::int64_t Years = 0;
  std::int64_t Months = 0;
  std::int64_t Weeks = 0;
  std::int64_t Days = 0;
  std::int64_t Hours = 0;
  std::int64_t Minutes = 0;
  std::int64_t Seconds = 0;
  bool operator==(const Duration&) const = default;
};

// An optional sign, "P", then years, months, weeks and days, then after "T" hours, minutes and
// seconds, each at most once and in that order, at least one unit and no "T" without a time
// unit; letters in either case. Only the last time unit may have a fraction (up to nine digits
// after "." or ","), which goes to the smaller units as Temporal spreads it. Refused (nullopt):
// anything else, a duration with a part of a second, years, months or weeks of 2^32 or more,
// and days and time that add up to 2^53 seconds or more.
[[nodiscard]] std::optional<Duration> readDuration(std::string_view text);

// Temporal's form: "P1Y2M3W4DT5H6M7S" without the zero units, "-" in front of a negative one,
// "PT0S" for none.
[[nodiscard]] std::string durationText(const Duration& duration);

}  // namespace quenlo
