// The submit endpoint: request envelope in, operation dispatch, response envelope out.
#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <string>

#include "http/handler.hpp"
#include "json/value.hpp"

namespace quenlo {

struct MCPResponse {
  bool Success = false;
  std::string Message;    // left out when empty
  json::Value Data;       // left out when null
  std::string RequestID;  // left out when empty
  std::int64_t Timestamp = 0;
};

// The envelope as compact JSON in field order, plus one line feed.
[[nodiscard]] boost::system::result<std::string> WriteResponseLine(const MCPResponse& response);

boost::asio::awaitable<void> handleSubmit(http::ResponseWriter& w, http::Request& r);

}  // namespace quenlo
