// MCP over one message: both eras of the protocol, told apart per request, answered as
// JSON-RPC. Transport-neutral: HTTP and standard input and output both call it, and own only
// framing and statuses; what a transport carries beside the body (HTTP's header fields) it
// checks through FieldChecks, where the revisions say.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mcp/field_checks.hpp"
#include "mcp/tools.hpp"

namespace quenlo::mcp {

// The revisions of MCP we speak through the initialize handshake, the newest first.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26"};
// The stateless revision, spoken per request: everything a request needs is in its _meta.
inline constexpr std::string_view kMetaVersions[] = {"2026-07-28"};

// What every transport gives the answer to a message: the tools that run there.
struct Transport {
  ToolScope Tools{};
};

// What a body gets, and what the records say of it.
struct Answer {
  int Status = 200;
  std::string Body;      // JSON text; empty with 202
  std::string Method;    // the message's method; empty when it has none
  std::string Tool;      // the tool a tools/call named
  std::string Failure;   // set when the answer reports an error (a JSON-RPC error or isError)
  bool Refused = false;  // the body is not a message we take (parse error, invalid request)
};

// The largest message either transport reads, and what a longer one gets, unread: an invalid
// request without an id (413 over HTTP).
inline constexpr std::size_t kMaxMessageBytes = 1048576;
inline constexpr std::string_view kMessageTooLarge = "Invalid Request: a message is at most 1 MiB";
[[nodiscard]] Answer tooLargeAnswer();

// Answers one body. A request of 2026-07-28 (its params._meta names the revision) is checked
// as that revision says; any other, initialize included, as the 2025 revisions say. A
// notification or a client's response gets 202 and no body; a body that is not a JSON-RPC 2.0
// message 400. Errors echo the request's id whenever it can be read. `fields` checks what the
// transport carries beside the body, in the order the revisions give.
[[nodiscard]] Answer answerMessage(std::string_view body, const Transport& transport,
                                   const FieldChecks& fields);

// With nothing beside the body, as over standard input and output.
[[nodiscard]] Answer answerMessage(std::string_view body, const Transport& transport);

// Every tool in scope, a subscription's address naming `streamHost`, nothing beside the body.
[[nodiscard]] inline Answer answerMessage(std::string_view body, std::string_view streamHost) {
  return answerMessage(body, Transport{.Tools = {.Streams = true, .StreamHost = streamHost}});
}

}  // namespace quenlo::mcp
