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

// Every operation's answer to `data` that is not an object.
[[nodiscard]] inline OperationOutcome invalidDataOutcome() {
  return {nullptr, "数据格式无效", false};
}

}  // namespace quenlo
