// Moments of the wall clock and their calendar form in the process's local zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace quenlo::timefmt {

// An instant of the wall clock; the zone is always the process's local zone.
struct Moment {
  std::int64_t unixNanos = 0;

  [[nodiscard]] std::int64_t UnixSeconds() const;
  [[nodiscard]] static Moment Now();
};

// The local calendar form of a whole second, with tm_gmtoff and tm_zone set. Computed with
// localtime_r once per thread and second, so concurrent callers never share state.
[[nodiscard]] const std::tm& LocalCalendar(std::int64_t unixSeconds);

}  // namespace quenlo::timefmt
