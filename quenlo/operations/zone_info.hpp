// The zone operation: what a zone says at an instant.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// zone_info: data.timezone (the server's own when absent) at data.time (now when absent), read
// as the time arguments are: the offset, abbreviation and daylight saving time there, the
// length and start of that local day, the changes of offset just before and after, and the
// database's version.
[[nodiscard]] OperationOutcome handleZoneInfoRequest(const json::Value& data);

// json Schema of the answer.
[[nodiscard]] json::Value zoneInfoSchema();

}  // namespace quenlo
