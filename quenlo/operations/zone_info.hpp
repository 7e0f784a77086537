// The zone operations: what a zone says at an instant, and the zones there are.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// zone_info: data.timezone (the server's own when absent) at data.time (now when absent), read
// as the time arguments are: the offset, abbreviation and daylight saving time there, the
// length and start of that local day, the changes of offset just before and after, and the
// database's version.
[[nodiscard]] OperationOutcome handleZoneInfoRequest(const json::Value& data);

// list_timezones: the database's zone names that every zone argument takes, in code point order,
// with what each says now; data.query, when given, keeps the names that hold it, case ignored
// and "_" read as a blank.
[[nodiscard]] OperationOutcome handleListTimezonesRequest(const json::Value& data);

// json Schemas of the two answers.
[[nodiscard]] json::Value zoneInfoSchema();
[[nodiscard]] json::Value timezoneListSchema();

}  // namespace quenlo
