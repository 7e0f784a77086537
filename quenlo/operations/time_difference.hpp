// The difference of two times with Temporal's semantics: time_difference.
#pragma once

#include <boost/system/result.hpp>
#include <cstdint>

#include "json/value.hpp"
#include "operations/duration.hpp"
#include "operations/operation_outcome.hpp"
#include "operations/temporal_units.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// Temporal's ZonedDateTime.until from `start` to `end` in `zone`: whole calendar units on the
// wall clock, then exact time, rounded as Temporal rounds (relative to `start`, with the real
// length of each day) when a smallest unit is given.
[[nodiscard]] boost::system::result<Duration> differenceOf(const zones::NamedZone& zone,
                                                           std::int64_t start, std::int64_t end,
                                                           const DifferenceSettings& settings);

// time_difference: {start?, end?, timezone?, largest_unit?, smallest_unit?, rounding_mode?} to
// {start, end, duration, years ... seconds, total_seconds}.
[[nodiscard]] OperationOutcome handleTimeDifferenceRequest(const json::Value& data);
[[nodiscard]] json::Value timeDifferenceSchema();

}  // namespace quenlo
