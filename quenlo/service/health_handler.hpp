// The health probe.
#pragma once

#include "http/handler.hpp"

namespace quenlo {

// Answers every request with 200 and "OK".
boost::asio::awaitable<void> handleHealth(http::ResponseWriter& w, http::Request& r);

}  // namespace quenlo
