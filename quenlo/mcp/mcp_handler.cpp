/*
 * Serves one MCP exchange over HTTP: check the transport, collect the body, have
 * mcp::answerMessage answer it, send the result. A stage that fails sends its own error with a
 * null id and ends the coroutine, so each path sends one reply. The request id made at the start
 * ties the handler's records together. Failures are recorded before the reply goes out, completion
 * after it.
 */
#include "mcp/mcp_handler.hpp"

#include <boost/system/result.hpp>
#include <optional>

#include "log/logger.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/server.hpp"
#include "mcp/transport_rules.hpp"
#include "service/request_id.hpp"
#include "service/stream_host.hpp"

namespace quenlo {
namespace {

// The same cap as the submit endpoint's first value.
constexpr std::size_t kMaxMessageBytes = 1048576;

// Status goes on the HTTP response and Code into the JSON-RPC error; the two are chosen
// separately, as with 413 and kInvalidRequest.
struct Refusal {
  int Status;
  int Code;
  std::string Message;
};

// Reads the whole body, or says why the message cannot be had.
boost::asio::awaitable<boost::system::result<std::string, Refusal>> readMessageBody(
    http::Request& r) {
  std::string body;
  while (true) {
    auto piece = co_await r.ReadBody();
    if (!piece) {
      co_return Refusal{400, mcp::kParseError,
                        "Parse error: reading the request body failed: " + piece.error().message()};
    }
    if (piece->End) {
      co_return body;
    }
    // Checked before appending, so the buffer never outgrows the cap whatever length the client
    // declared. Exactly 1048576 bytes pass; one more gives 413, and the rest is not read here.
    if (body.size() + piece->Data.size() > kMaxMessageBytes) {
      co_return Refusal{413, mcp::kInvalidRequest, "Invalid Request: a message is at most 1 MiB"};
    }
    body += piece->Data;
  }
}

// A refusal before any message is read: the checks of the transport.
std::optional<Refusal> checkTransport(const http::Request& r) {
  // The origin comes first, so a GET from a foreign origin gets 403, not 405.
  if (!mcp::isAllowedOrigin(r.Fields().Get("Origin"))) {
    return Refusal{403, mcp::kServerError, "Forbidden: Origin not allowed"};
  }
  if (r.Method() != "POST") {
    return Refusal{405, mcp::kServerError, "Method not allowed: send messages with POST"};
  }
  // isSpokenVersion has to accept the pointer that a missing field yields, because the refusal
  // text dereferences it.
  if (const auto* version = r.Fields().Get("MCP-Protocol-Version");
      !mcp::isSpokenVersion(version)) {
    return Refusal{400, mcp::kServerError, "Bad Request: unsupported protocol version " + *version};
  }
  return std::nullopt;
}

// Sends the whole reply at once, so that a failed send is seen and recorded here.
boost::asio::awaitable<void> send(http::ResponseWriter& w, int status, std::string body,
                                  std::string_view requestID) {
  if (status == 405) {
    w.Header().Set("Allow", "POST");
  }
  // An empty body, as with 202, goes out without a content type.
  if (!body.empty()) {
    w.Header().Set("Content-Type", "application/json");
  }
  w.WriteHeader(status);
  w.Write(body);
  // A failed send is recorded and not passed on, so the caller carries on to its completion
  // record.
  if (auto ec = co_await w.Finish()) {
    log::defaultLogger().Error(
        "发送响应失败", {log::text("request_id", requestID), log::text("error", ec.message())});
  }
}

}  // namespace

boost::asio::awaitable<void> handleMCP(http::ResponseWriter& w, http::Request& r) {
  auto requestID = newRequestId();
  auto& logger = log::defaultLogger();
  logger.Info("处理MCP请求", {log::text("request_id", requestID)});

  if (auto refusal = checkTransport(r)) {
    logger.Error("拒绝MCP请求",
                 {log::text("request_id", requestID), log::text("error", refusal->Message)});
    co_await send(w, refusal->Status, mcp::errorReply(nullptr, refusal->Code, refusal->Message),
                  requestID);
    co_return;
  }
  auto body = co_await readMessageBody(r);
  if (!body) {
    logger.Error("解析MCP消息失败",
                 {log::text("request_id", requestID), log::text("error", body.error().Message)});
    co_await send(w, body.error().Status,
                  mcp::errorReply(nullptr, body.error().Code, body.error().Message), requestID);
    co_return;
  }

  auto answer = mcp::answerMessage(*body, streamHost(r));
  // No method is known for such a body, so the record names just the request and the reason.
  if (answer.Refused) {
    logger.Error("解析MCP消息失败",
                 {log::text("request_id", requestID), log::text("error", answer.Failure)});
    co_await send(w, answer.Status, answer.Body, requestID);
    co_return;
  }
  auto id = log::text("request_id", requestID);
  auto method = log::text("method", answer.Method);
  // The message was understood but its answer reports an error. The reply is still sent, and the
  // completion record follows as it does for a success.
  if (!answer.Failure.empty()) {
    auto error = log::text("error", answer.Failure);
    answer.Tool.empty()
        ? logger.Error("MCP请求处理失败", {id, method, error})
        : logger.Error("MCP请求处理失败", {id, method, log::text("tool", answer.Tool), error});
  }
  co_await send(w, answer.Status, answer.Body, requestID);
  answer.Tool.empty()
      ? logger.Info("MCP请求处理完成", {id, method})
      : logger.Info("MCP请求处理完成", {id, method, log::text("tool", answer.Tool)});
}

}  // namespace quenlo
