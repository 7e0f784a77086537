// The rules of MCP 2026-07-28 that tell a request's era and check what it carries: its _meta,
// and over HTTP the fields that must repeat the body.
#pragma once

#include <boost/json/object.hpp>
#include <boost/system/result.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/json_rpc.hpp"

namespace quenlo::mcp {

enum class Era {
  kRevision2025,      // the 2025 revisions: initialize, then requests
  kRevision20260728,  // 2026-07-28: params._meta names the revision
  // an MCP-Protocol-Version of 2026-07-28 or later on a request without _meta
  kRevision20260728HeaderWithoutMeta,
};

// As the revision and the official SDK classify: by the body's params._meta; the header alone
// never makes a request one of 2026-07-28, but such a header on a request without _meta is
// refused.
[[nodiscard]] Era classifyRequest(const boost::json::object& params,
                                  std::optional<std::string_view> versionHeader);

// An MCP-Protocol-Version of the stateless era, spoken or not: a date from 2026-07-28 on.
[[nodiscard]] bool isRevision20260728OrLater(std::optional<std::string_view> versionHeader);

// A revision of the stateless era that we speak.
[[nodiscard]] bool isSpokenMetaVersion(std::string_view version);

struct RequestMeta {
  std::string ProtocolVersion;
};
// params._meta with io.modelcontextprotocol/protocolVersion (a string) and
// io.modelcontextprotocol/clientCapabilities (an object); clientInfo is optional. Otherwise
// what is missing.
[[nodiscard]] boost::system::result<RequestMeta, std::string> readRequestMeta(
    const boost::json::object& params);

// A field's value as the revision compares it: trimmed of blanks, and decoded when written as
// "=?base64?...?=".
[[nodiscard]] std::string headerValue(std::string_view field);

// Over HTTP: Mcp-Method must be the body's method, and Mcp-Name, on tools/call, its tool.
// What does not match, or nullopt.
[[nodiscard]] std::optional<std::string> headerMismatch(const Message& message,
                                                        const boost::json::object& params,
                                                        std::optional<std::string_view> methodField,
                                                        std::optional<std::string_view> nameField);

}  // namespace quenlo::mcp
