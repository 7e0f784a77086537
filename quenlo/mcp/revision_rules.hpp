// The rules of MCP 2026-07-28 that tell a request's era and read what it carries: its _meta.
#pragma once

#include <boost/json/object.hpp>
#include <boost/system/result.hpp>
#include <string>
#include <string_view>

namespace quenlo::mcp {

enum class Era {
  kRevision2025,      // the 2025 revisions: initialize, then requests
  kRevision20260728,  // 2026-07-28: params._meta names the revision
};

// As the revision and the official SDK classify: by the body's params._meta alone (over HTTP, an
// MCP-Protocol-Version of 2026-07-28 or later on a request without it is refused:
// http_header_rules).
[[nodiscard]] Era classifyRequest(const boost::json::object& params);

// A revision named in _meta that we speak.
[[nodiscard]] bool isSpokenMetaVersion(std::string_view version);

struct RequestMeta {
  std::string ProtocolVersion;
};
// params._meta with io.modelcontextprotocol/protocolVersion (a string) and
// io.modelcontextprotocol/clientCapabilities (an object); clientInfo is optional. Otherwise
// what is missing.
[[nodiscard]] boost::system::result<RequestMeta, std::string> readRequestMeta(
    const boost::json::object& params);

}  // namespace quenlo::mcp
