// The request envelope that the submit endpoint reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "json/value.hpp"

namespace quenlo {

struct MCPRequest {
  json::Value Data;  // null when absent or null
  std::string Type;
  std::map<std::string, std::string> Metadata;
  std::int64_t Timestamp = 0;
};

}  // namespace quenlo
