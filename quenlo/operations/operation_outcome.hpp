// What a time operation hands back to the submit endpoint.
#pragma once

#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"

namespace quenlo {

// How a failed call can be mended: the argument that failed, the value as given, the forms the
// argument takes, and names near the value (or an ambiguous name's candidates).
struct FailureHint {
  std::string Argument;
  json::Value Value;  // text cut to kMaxHintValueChars characters; null when absent
  std::string Expected;
  std::vector<std::string> Suggestions;
};
inline constexpr std::size_t kMaxHintValueChars = 64;

struct OperationOutcome {
  OperationOutcome() = default;
  OperationOutcome(json::Value result, std::string message, bool success,
                   std::optional<FailureHint> hint = std::nullopt)
      : Result(std::move(result)),
        Message(std::move(message)),
        Success(success),
        Hint(std::move(hint)) {}

  json::Value Result;  // null when the operation has no result
  std::string Message;
  bool Success = false;
  std::optional<FailureHint> Hint;  // on a failure of one argument
};

// Every operation's answer to `data` that is not an object.
[[nodiscard]] inline OperationOutcome invalidDataOutcome() {
  return {nullptr, "数据格式无效", false};
}

// An operation's failure: an ERROR record `record` with its reason, and the outcome
// "<prefix><reason>", with a hint when the failure is one argument's.
[[nodiscard]] OperationOutcome failedOutcome(std::string_view record, std::string_view prefix,
                                             const boost::system::error_code& ec,
                                             std::optional<FailureHint> hint = std::nullopt);

// A hint that names the argument (and suggestions); the operation table fills in the value
// given and the forms the argument takes.
[[nodiscard]] FailureHint argumentHint(std::string_view argument,
                                       std::vector<std::string> suggestions = {});

// The hint completed from the call's data: the value as given.
void fillHintValue(FailureHint& hint, const json::Object& data);

// {"argument", "value", "expected", "suggestions"}: the submit endpoint's "error" member.
[[nodiscard]] json::Value hintObject(const FailureHint& hint);

// The hint in English for a model, with the reason in Chinese.
[[nodiscard]] std::string hintParagraph(const FailureHint& hint, std::string_view reason);

// A failure as a model reads it: the message, then, when there is a hint, a blank line and the
// hint's paragraph (an MCP tool's error text).
[[nodiscard]] std::string failureText(const OperationOutcome& outcome);

}  // namespace quenlo
