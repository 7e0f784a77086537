// The event stream: a welcome, then the time at an interval, until the peer goes, a write fails
// or a shutdown ends it.
#pragma once

#include <memory>

#include "http_server/handler.hpp"
#include "streams/sse_manager.hpp"
#include "streams/stream_events.hpp"
#include "streams/time_stream.hpp"

namespace quenlo {

// Answers the request with the welcome, then hands the connection to a TimeStream, which the
// tick wheel of this thread runs from then on.
boost::asio::awaitable<void> handleSSE(http::ResponseWriter& w, http::Request& r,
                                       std::shared_ptr<SSEManager> manager,
                                       StreamTiming timing = {});

}  // namespace quenlo
