// JSON-RPC 2.0 as MCP carries it: one message read from a body, replies written as JSON text.
#pragma once

#include <boost/json/value.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "json/value.hpp"

namespace quenlo::mcp {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
// Refusals of the transport (origin, HTTP method, protocol version), as MCP servers send them.
inline constexpr int kServerError = -32000;
// MCP 2026-07-28: a header that does not match the body, and a revision we do not speak.
inline constexpr int kHeaderMismatch = -32020;
inline constexpr int kUnsupportedProtocolVersion = -32022;

// A request's id, echoed exactly: a string or an integer; null when none could be read, and then
// left out of a reply.
using RequestId = std::variant<std::nullptr_t, std::string, std::int64_t>;

struct Message {
  enum class Kind { kRequest, kNotification, kResponse };
  Kind Kind = Kind::kRequest;
  RequestId Id = nullptr;     // requests and responses
  std::string Method;         // requests and notifications
  boost::json::value Params;  // null when absent
};

// Why a body is not a message: its JSON-RPC code and a message for the reply.
struct MessageRefusal {
  int Code = kInvalidRequest;
  std::string Message;
  RequestId Id = nullptr;  // the id, when the body had one that could be read
};

// Reads a body that must hold exactly one JSON-RPC 2.0 message: an object with "jsonrpc":"2.0"
// and a string "method" (a request when it has an id, a notification otherwise), or a response
// (an id and one of "result" and "error"). A batch (an array) is refused. An id is a string or
// an integer in the signed 64-bit range; params, when present, an object or an array (which
// no method of ours takes).
[[nodiscard]] boost::system::result<Message, MessageRefusal> readMessage(std::string_view body);

[[nodiscard]] std::string resultReply(const RequestId& id, const json::Value& result);
// A result reply up to its result, for a result written right after it as JSON text and
// followed by "}"; `reserve` makes room for both.
[[nodiscard]] std::string resultReplyOpening(const RequestId& id, std::size_t reserve);
// The internal error of a result that could not be written as JSON, and its message.
[[nodiscard]] std::string unwritableResultReply(const RequestId& id);
inline constexpr std::string_view kUnwritableResult =
    "Internal error: a result could not be written";
// An error; `data`, when not null, goes in as the error's data.
[[nodiscard]] std::string errorReply(const RequestId& id, int code, std::string_view message,
                                     json::Value data = nullptr);

}  // namespace quenlo::mcp
