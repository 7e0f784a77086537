// Moments of the wall clock and their calendar form in the process's local zone or a named one.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace quenlo::zones {
class NamedZone;
}  // namespace quenlo::zones

namespace quenlo::timefmt {

// An instant and the zone it is rendered in: the process's local zone, or a named one. Whole
// seconds and their fraction apart, so that any instant a caller can name (the years 1 to 9999
// and beyond) is held exactly; 64-bit nanoseconds would end in 2262.
struct Moment {
  std::int64_t Seconds = 0;                // since 1970-01-01T00:00:00Z, rounded down
  std::int32_t Nanos = 0;                  // into that second: 0 to 999999999
  const zones::NamedZone* Zone = nullptr;  // nullptr: the local zone

  [[nodiscard]] std::int64_t UnixSeconds() const { return Seconds; }
  // Nanoseconds since the epoch: for moments of the clock only, which lie well inside 1678-2262.
  [[nodiscard]] std::int64_t ClockNanos() const;
  // The moment `earlier` before this one (`earlier` at least zero).
  [[nodiscard]] Moment Before(std::chrono::nanoseconds earlier) const;
  [[nodiscard]] static Moment Now();
};

// The local calendar form of a whole second, with tm_gmtoff and tm_zone set. Computed with
// localtime_r once per thread and second, so concurrent callers never share state.
[[nodiscard]] const std::tm& localCalendar(std::int64_t unixSeconds);

// The calendar form of the moment's second in its own zone; valid until the next call on the
// same thread.
[[nodiscard]] const std::tm& calendarOf(const Moment& t);

}  // namespace quenlo::timefmt
