// The response envelope that the submit endpoint writes.
#pragma once

#include <boost/system/result.hpp>
#include <cstdint>
#include <string>

#include "json/value.hpp"

namespace quenlo {

struct MCPResponse {
  bool Success = false;
  std::string Message;    // left out when empty
  json::Value Data;       // left out when null
  std::string RequestID;  // left out when empty
  std::int64_t Timestamp = 0;
  json::Value Error;  // how to mend a failed call: left out when null; after "message"
};

// The envelope as compact JSON in field order, plus one line feed.
[[nodiscard]] boost::system::result<std::string> writeResponseLine(const MCPResponse& response);

}  // namespace quenlo
