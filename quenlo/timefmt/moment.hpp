// Moments of the wall clock and their calendar form in the process's local zone or a named one.
#pragma once

#include <cstdint>
#include <ctime>

namespace quenlo::timefmt {

class NamedZone;

// An instant of the wall clock and the zone it is rendered in: the process's local zone, or a
// named one.
struct Moment {
  std::int64_t UnixNanos = 0;
  const NamedZone* Zone = nullptr;  // nullptr: the local zone

  [[nodiscard]] std::int64_t UnixSeconds() const;
  [[nodiscard]] static Moment Now();
};

// The local calendar form of a whole second, with tm_gmtoff and tm_zone set. Computed with
// localtime_r once per thread and second, so concurrent callers never share state.
[[nodiscard]] const std::tm& localCalendar(std::int64_t unixSeconds);

// The calendar form of the moment's second in its own zone; valid until the next call on the
// same thread.
[[nodiscard]] const std::tm& calendarOf(const Moment& t);

}  // namespace quenlo::timefmt
