// The two time operations of the submit endpoint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"

namespace quenlo {

// get_current_time: the moment by the caller's layout in data.format, or the default rendering,
// in the zone of data.timezone or the local one.
[[nodiscard]] OperationOutcome handleGetCurrentTimeRequest(const json::Value& data);

// subscribe_time_stream: echoes the normalised interval and the layout with a stream address.
// The stream address names `host` ("host[:port]", as the request's Host field gave it once
// checked), so that a caller behind a proxy is sent back the way it came.
inline constexpr std::string_view kDefaultStreamHost = "localhost:8080";
[[nodiscard]] OperationOutcome handleSubscribeTimeStreamRequest(
    const json::Value& data, std::string_view host = kDefaultStreamHost);

// data.interval as whole seconds: absent gives 1, a non-number 0, a number is truncated toward
// zero (outside the 64-bit range: the most negative value); then 0 or less becomes 1.
[[nodiscard]] std::int64_t normalizedInterval(const json::Object& data);

}  // namespace quenlo
