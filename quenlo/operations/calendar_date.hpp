// Dates of the ISO calendar as Temporal does arithmetic on them.
#pragma once

#include <absl/time/civil_time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quenlo {

[[nodiscard]] int daysInMonth(std::int64_t year, int month);

// (year, month) `month` months on from January of `year`: month 13 is January of the next year,
// month 0 December of the one before.
[[nodiscard]] std::pair<std::int64_t, int> balanceYearMonth(std::int64_t year, std::int64_t month);

// The day of that month, or the month's last when it has fewer days.
[[nodiscard]] absl::CivilDay constrainedDate(std::int64_t year, int month, int day);

// "YYYY-MM-DD".
[[nodiscard]] std::string dateText(absl::CivilDay day);

// The day of the week, Monday 0 to Sunday 6, and its name in English ("Monday") and Chinese
// ("星期一").
[[nodiscard]] std::size_t weekdayIndex(absl::CivilDay day);
[[nodiscard]] std::string_view weekdayName(absl::CivilDay day);
[[nodiscard]] std::string_view chineseWeekdayName(absl::CivilDay day);

}  // namespace quenlo
