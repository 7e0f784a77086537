#include "holidays/workday_steps.hpp"

namespace quenlo::holidays {

absl::CivilDay addWorkdays(const HolidayCalendar& calendar, absl::CivilDay start,
                           std::int64_t days) {
  if (days == 0) {
    return start;
  }
  auto steps = days > 0 ? days : -days;
  // Any 7 days hold 5 weekdays, of which the arrangements take at most NamedDays() in all.
  auto reach = 7 * ((steps + calendar.NamedDays()) / 5 + 2);
  if (days > 0) {
    // The first D in (start, start + reach] with `steps` working days in (start, D].
    auto low = start + 1;
    auto high = start + reach;
    while (low < high) {
      auto middle = low + (high - low) / 2;
      if (calendar.WorkdaysBetween(start + 1, middle + 1) >= steps) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }
  // The last D in [start - reach, start) with `steps` working days in [D, start).
  auto low = start - reach;
  auto high = start - 1;
  while (low < high) {
    auto middle = high - (high - low) / 2;
    if (calendar.WorkdaysBetween(middle, start) >= steps) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace quenlo::holidays
