#include "app/request_metrics.hpp"

namespace quenlo {

metrics::Endpoint endpointOf(std::string_view path) {
  using metrics::Endpoint;
  if (path == "/health") {
    return Endpoint::kHealth;
  }
  if (path == "/mcp/v1/submit") {
    return Endpoint::kSubmit;
  }
  if (path == "/mcp") {
    return Endpoint::kMcp;
  }
  if (path == "/sse") {
    return Endpoint::kSse;
  }
  if (path == "/metrics") {
    return Endpoint::kMetrics;
  }
  return Endpoint::kOther;
}

http::ServerObserver requestMetrics() {
  http::ServerObserver observer;
  observer.ConnectionOpened = [] { metrics::local().ConnectionsOpened.Add(); };
  observer.ConnectionClosed = [] { metrics::local().ConnectionsClosed.Add(); };
  observer.AcceptRetried = [] { metrics::local().AcceptRetries.Add(); };
  observer.ResponseDone = [](std::string_view path, int status,
                             std::chrono::steady_clock::duration took, bool stream) {
    metrics::countResponse(
        endpointOf(path), status,
        stream ? std::nullopt
               : std::optional(std::chrono::duration_cast<std::chrono::nanoseconds>(took)));
  };
  return observer;
}

}  // namespace quenlo
