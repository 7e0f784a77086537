// The event stream: a welcome, then the time at an interval, until the request is cancelled.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "http_server/handler.hpp"
#include "streams/sse_manager.hpp"

namespace quenlo {

// A stream on which nothing has been written this long gets a comment line, which every
// EventSource ignores and every proxy counts as traffic, so that no read timeout cuts it.
inline constexpr std::chrono::seconds kStreamKeepAlive{15};

// The stream's units of time: an `interval` counts tick units (seconds, but tests tick faster).
struct StreamTiming {
  std::chrono::steady_clock::duration TickUnit = std::chrono::seconds(1);
  std::chrono::steady_clock::duration KeepAlive = kStreamKeepAlive;
};

boost::asio::awaitable<void> handleSSE(http::ResponseWriter& w, http::Request& r,
                                       std::shared_ptr<SSEManager> manager,
                                       StreamTiming timing = {});

// A `broadcast` event; each line of the message gets a data line of its own, so no message can
// add fields to the event.
[[nodiscard]] std::string broadcastEvent(std::string_view message);

}  // namespace quenlo
