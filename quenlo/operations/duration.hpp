// ISO 8601 durations as Temporal reads and writes them, in whole seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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
[[nodiscard]] std::optional<Duration> readIsoDuration(std::string_view text);

// The ISO 8601 text a duration in words stands for, or nullopt when the words are none of these
// forms: numbers in figures, each with its unit after it (one space between them at most), the
// units largest first and each once, next to each other or apart by " ", ", ", " and " or ", and ";
// an optional sign in front ("-2 days" subtracts). Units: y, yr, yrs, year, years, 年; mo, mos,
// month, months, 个月; w, wk, wks, week, weeks, 周, 星期, 个星期; d, day, days, 天; h, hr, hrs,
// hour, hours, 小时, 个小时; m, min, mins, minute, minutes, 分钟; s, sec, secs, second, seconds,
// 秒, 秒钟; ASCII letters in either case, but "M" alone is none (ISO 8601 and finance read it as
// months, "m" is minutes). A fraction (after ".") as ISO 8601 allows it, on the last time unit only
// ("1.5 hours"). "半小时" and "half an hour" are PT30M. Not read: numbers in words ("three
// days"), 月 and 日 alone (a month's and a day's names), 分 alone, a comma as decimal mark.
[[nodiscard]] std::optional<std::string> isoDurationOfWords(std::string_view text);

// A duration as readIsoDuration reads one, or in words as isoDurationOfWords reads them; the
// same refusals and limits.
[[nodiscard]] std::optional<Duration> readDuration(std::string_view text);

// Examples of each form readDuration reads, for the texts that tell a caller what to write.
[[nodiscard]] std::span<const std::string_view> acceptedDurationForms();

// Temporal's form: "P1Y2M3W4DT5H6M7S" without the zero units, "-" in front of a negative one,
// "PT0S" for none.
[[nodiscard]] std::string durationText(const Duration& duration);

}  // namespace quenlo
