// What a transport carries beside a message that must agree with it, checked where the
// revisions say. Over HTTP, MCP's header fields (http_header_rules); standard input and output
// carries nothing beside the message, and checks nothing.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/json_rpc.hpp"

namespace quenlo::mcp {

// A message refused for what came beside it: the status and the JSON-RPC error it gets.
struct FieldRefusal {
  int Status;
  int Code;
  std::string Message;
};

// Each check gives the refusal, or nothing; these check nothing. A transport with fields of its
// own overrides them, so that the answer to a message needs no knowledge of transports.
class FieldChecks {
 public:
  virtual ~FieldChecks() = default;

  // A message of the 2025 revisions (a request without _meta, a notification, a client's
  // response), before it is answered.
  [[nodiscard]] virtual std::optional<FieldRefusal> Check2025(const Message& /*message*/) const {
    return std::nullopt;
  }
  // A 2026-07-28 request whose _meta names `revision`, before we look at whether we speak it.
  [[nodiscard]] virtual std::optional<FieldRefusal> CheckRevision(
      std::string_view /*revision*/) const {
    return std::nullopt;
  }
  // The same request, its revision spoken, before its method runs.
  [[nodiscard]] virtual std::optional<FieldRefusal> CheckMethod(
      const Message& /*message*/, const boost::json::object& /*params*/) const {
    return std::nullopt;
  }
};

}  // namespace quenlo::mcp
