// The two time operations of the submit endpoint.
#pragma once

#include <cstdint>

#include "json/value.hpp"
#include "service/operation_outcome.hpp"

namespace quenlo {

// get_current_time: the moment by the caller's layout in data.format, or the default rendering.
[[nodiscard]] OperationOutcome handleGetCurrentTimeRequest(const json::Value& data);

// subscribe_time_stream: echoes the normalised interval and the layout with a stream address.
[[nodiscard]] OperationOutcome handleSubscribeTimeStreamRequest(const json::Value& data);

// data.interval as whole seconds: absent gives 1, a non-number 0, a number is truncated toward
// zero (outside the 64-bit range: the most negative value); then 0 or less becomes 1.
[[nodiscard]] std::int64_t NormalizedInterval(const json::Object& data);

}  // namespace quenlo
