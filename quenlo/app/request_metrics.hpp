// What the HTTP layer's reports count for: connections, responses by endpoint and status, their
// durations, and accepts retried.
#pragma once

#include <string_view>

#include "http_server/server.hpp"
#include "metrics/counters.hpp"

namespace quenlo {

// The endpoint a request's percent-decoded path is served by; every other path, an unclean one
// that is redirected included, is "other".
[[nodiscard]] metrics::Endpoint endpointOf(std::string_view path);

// The observer to give the server: counts on the reporting thread's own shard.
[[nodiscard]] http::ServerObserver requestMetrics();

}  // namespace quenlo
