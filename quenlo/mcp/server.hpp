// MCP over one POSTed message: lifecycle, ping and tools, answered as JSON-RPC.
#pragma once

#include <string>
#include <string_view>

namespace quenlo::mcp {

// The revisions of MCP we speak, the newest first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26"};

// What a POSTed body gets, and what the records say of it.
struct Answer {
  int Status = 200;
  std::string Body;      // JSON text; empty with 202
  std::string Method;    // the message's method; empty when it has none
  std::string Tool;      // the tool a tools/call named
  std::string Failure;   // set when the answer reports an error (a JSON-RPC error or isError)
  bool Refused = false;  // the body is not a message we take (parse error, invalid request)
};

// Answers one body: a request gets its response (200), a notification or a client's response
// 202 and no body, a body that is not a JSON-RPC 2.0 message 400 with an error and a null id.
// `streamHost` goes into a subscription's stream address.
[[nodiscard]] Answer answerMessage(std::string_view body, std::string_view streamHost);

}  // namespace quenlo::mcp
