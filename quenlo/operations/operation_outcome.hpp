// What a time operation hands back to the submit endpoint.
#pragma once

#include <boost/system/error_code.hpp>
#include <string>
#include <string_view>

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

// An operation's failure: an ERROR record `record` with its reason, and the outcome
// "<prefix><reason>".
[[nodiscard]] OperationOutcome failedOutcome(std::string_view record, std::string_view prefix,
                                             const boost::system::error_code& ec);

}  // namespace quenlo
