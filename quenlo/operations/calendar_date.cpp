#include "operations/calendar_date.hpp"

#include <algorithm>

namespace quenlo {

int daysInMonth(std::int64_t year, int month) {
  auto first = absl::CivilDay(year, month, 1);
  return static_cast<int>(absl::CivilDay(absl::CivilMonth(first) + 1) - first);
}

std::pair<std::int64_t, int> balanceYearMonth(std::int64_t year, std::int64_t month) {
  auto months = year * 12 + (month - 1);
  auto y = months >= 0 ? months / 12 : -((-months + 11) / 12);
  return {y, static_cast<int>(months - y * 12) + 1};
}

absl::CivilDay constrainedDate(std::int64_t year, int month, int day) {
  return absl::CivilDay(year, month, std::min(day, daysInMonth(year, month)));
}

}  // namespace quenlo
