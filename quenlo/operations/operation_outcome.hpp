// What a time operation hands back to the submit endpoint.
#pragma once

#include <string>

#include "json/value.hpp"

namespace quenlo {

struct OperationOutcome {
  json::Value Result;  // null when the operation has no result
  std::string Message;
  bool Success = false;
};

}  // namespace quenlo
