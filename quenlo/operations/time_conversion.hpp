// The convert_time operation: a time in one named zone, as the same instant in another.
#pragma once

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// convert_time: data.time, local to data.source_timezone unless it carries its own offset, as
// seen in data.source_timezone and data.target_timezone, with the difference of their offsets.
// Times are of the years 0001 to 9999, read and answered in either zone.
[[nodiscard]] OperationOutcome handleConvertTimeRequest(const json::Value& data);

}  // namespace quenlo
