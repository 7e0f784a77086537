// Temporal's difference of two instants in a zone, in whole seconds: the calendar units on the
// wall clock, then exact time (Temporal's DifferenceZonedDateTime and the calendar steps it
// takes, for the ISO calendar).
#pragma once

#include <absl/time/civil_time.h>

#include <cstdint>

#include "operations/temporal_units.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

struct DateDuration {
  std::int64_t Years = 0;
  std::int64_t Months = 0;
  std::int64_t Weeks = 0;
  std::int64_t Days = 0;
};
struct InternalDuration {
  DateDuration Date;
  std::int64_t Time = 0;  // seconds
};
struct DateTime {
  absl::CivilDay Date;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

[[nodiscard]] int signOf(std::int64_t v);

// GetISODateTimeFor: the wall-clock date and time of an instant in `zone`.
[[nodiscard]] DateTime dateTimeOf(const zones::NamedZone& zone, std::int64_t instant);

// GetEpochNanosecondsFor with "compatible": a date at the wall-clock time of `time`.
[[nodiscard]] std::int64_t instantOf(const zones::NamedZone& zone, absl::CivilDay date,
                                     const DateTime& time);

// CalendarDateAdd for the ISO calendar with "constrain".
[[nodiscard]] absl::CivilDay addDate(absl::CivilDay date, const DateDuration& d);

// CalendarDateUntil for the ISO calendar: whole years, months, weeks and days from `one` to
// `two`, none larger than `largest`.
[[nodiscard]] DateDuration dateUntil(absl::CivilDay one, absl::CivilDay two, Unit largest);

// DifferenceZonedDateTime from `ns1` to `ns2` (Unix seconds), no unit larger than `largest`
// (days at least).
[[nodiscard]] InternalDuration differenceZoned(const zones::NamedZone& zone, std::int64_t ns1,
                                               std::int64_t ns2, Unit largest);

}  // namespace quenlo
