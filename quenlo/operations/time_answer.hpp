// A time in an answer of the time arithmetic and zone operations.
#pragma once

#include <cstdint>
#include <string>

#include "json/value.hpp"
#include "operations/zone_argument.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// {datetime (RFC 3339 in the zone, "Z" at offset zero), timezone, utc_offset (whole minutes),
// is_dst, timestamp (Unix seconds), day_of_week ("Monday"), iso_week ("2027-W01")}.
[[nodiscard]] json::Value timeAnswer(const zones::NamedZone& zone, const std::string& name,
                                     std::int64_t instant);
// The same in a zone argument's zone, with resolved_from when the argument's name was read by
// more than its spelling.
[[nodiscard]] json::Value timeAnswer(const ZoneArgument& zone, std::int64_t instant);

// The JSON Schema of such a time.
[[nodiscard]] json::Value timeAnswerSchema();

}  // namespace quenlo
