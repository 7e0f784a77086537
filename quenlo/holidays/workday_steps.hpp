// Stepping over working days: "5 working days after 2027-02-04".
#pragma once

#include <absl/time/civil_time.h>

#include <cstdint>

#include "holidays/holiday_calendar.hpp"

namespace quenlo::holidays {

// The largest number of days addWorkdays takes either way: more than the days of the years
// 0001-9999, so every answer in those years is in reach.
inline constexpr std::int64_t kMostWorkdaySteps = 3'700'000;

// The working day `days` working days after `start` (before it when negative), start itself not
// counted: for days > 0 the first day D after start with `days` working days in (start, D], for
// days < 0 the last day D before start with -days working days in [D, start); start itself for 0.
// By a search over WorkdaysBetween, never a walk over the days; |days| <= kMostWorkdaySteps.
[[nodiscard]] absl::CivilDay addWorkdays(const HolidayCalendar& calendar, absl::CivilDay start,
                                         std::int64_t days);

}  // namespace quenlo::holidays
