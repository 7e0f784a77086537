// MCP's HTTP header fields, checked where the revisions say: MCP-Protocol-Version on a message
// of either era, Mcp-Method and Mcp-Name on a 2026-07-28 request. The /mcp handler reads them;
// the answer to the message calls these checks.
#pragma once

#include <boost/json/object.hpp>
#include <optional>
#include <string_view>

#include "mcp/field_checks.hpp"
#include "mcp/json_rpc.hpp"

namespace quenlo::mcp {

// The fields as they came; null when absent.
struct HttpFields {
  std::optional<std::string_view> ProtocolVersion{};
  std::optional<std::string_view> Method{};
  std::optional<std::string_view> Name{};
};

// A field's value is compared trimmed of blanks, and decoded when written as "=?base64?...?=";
// only MCP-Protocol-Version on a message of the 2025 revisions is compared as it came.
class HttpHeaderRules final : public FieldChecks {
 public:
  explicit HttpHeaderRules(HttpFields fields) : fields_(fields) {}

  // A request without _meta under an MCP-Protocol-Version of 2026-07-28 or later lacks what that
  // revision needs (400, -32602); any message under one of neither era that we speak is refused
  // (400, -32000).
  [[nodiscard]] std::optional<FieldRefusal> Check2025(const Message& message) const override;
  // MCP-Protocol-Version must be the revision _meta names (400, -32020).
  [[nodiscard]] std::optional<FieldRefusal> CheckRevision(std::string_view revision) const override;
  // Mcp-Method must be the body's method, and Mcp-Name, on tools/call, its tool (400, -32020).
  [[nodiscard]] std::optional<FieldRefusal> CheckMethod(
      const Message& message, const boost::json::object& params) const override;

 private:
  HttpFields fields_;
};

}  // namespace quenlo::mcp
