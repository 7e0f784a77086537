// Time arithmetic with Temporal's semantics: add_time.
#pragma once

#include <boost/system/result.hpp>
#include <cstdint>

#include "json/value.hpp"
#include "operations/duration.hpp"
#include "operations/operation_outcome.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

enum class Overflow { kConstrain, kReject };

struct Addition {
  std::int64_t Intermediate = 0;  // the calendar part added on the wall clock, resolved
  std::int64_t Result = 0;        // then the exact time added
};

// Temporal's ZonedDateTime.add in `zone`: years and months together on the wall-clock date,
// the day constrained to the month's last (or kNonexistentDate with kReject), then weeks and
// days; the wall-clock time kept and resolved as "compatible"; then hours, minutes and seconds
// as exact elapsed time. kInvalidTime when a date or the result leaves the years 0001-9999.
[[nodiscard]] boost::system::result<Addition> addDuration(const zones::NamedZone& zone,
                                                          std::int64_t instant,
                                                          const Duration& duration,
                                                          Overflow overflow);

// add_time: {duration, time?, timezone?, disambiguation?, overflow?} to {start, result,
// duration}.
[[nodiscard]] OperationOutcome handleAddTimeRequest(const json::Value& data);
[[nodiscard]] json::Value addTimeSchema();

}  // namespace quenlo
