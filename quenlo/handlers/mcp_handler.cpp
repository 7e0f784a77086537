#include "handlers/mcp_handler.hpp"

#include <boost/system/result.hpp>
#include <optional>

#include "log/logger.hpp"
#include "log/request_id.hpp"
#include "mcp/http_header_rules.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/message_answer.hpp"
#include "mcp/records.hpp"
#include "mcp/transport_rules.hpp"

namespace quenlo {
namespace {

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
    // The same cap as the submit endpoint's first value.
    if (body.size() + piece->Data.size() > mcp::kMaxMessageBytes) {
      co_return Refusal{413, mcp::kInvalidRequest, std::string(mcp::kMessageTooLarge)};
    }
    body += piece->Data;
  }
}

// A refusal before any message is read, so without an id: the checks of the transport. The
// revision's own checks follow once the message is read.
std::optional<Refusal> checkTransport(const http::Request& r) {
  if (!mcp::isAllowedOrigin(r.Fields().Get("Origin"))) {
    return Refusal{403, mcp::kServerError, "Forbidden: Origin not allowed"};
  }
  if (r.Method() != "POST") {
    return Refusal{405, mcp::kServerError, "Method not allowed: send messages with POST"};
  }
  return std::nullopt;
}

// Sends the whole reply at once, so that a failed send is seen and recorded here.
boost::asio::awaitable<void> send(http::ResponseWriter& w, int status, std::string body,
                                  std::string_view requestID) {
  if (status == 405) {
    w.Header().Set("Allow", "POST");
  }
  if (!body.empty()) {
    w.Header().Set("Content-Type", "application/json");
  }
  w.WriteHeader(status);
  w.Write(body);
  if (auto ec = co_await w.Finish()) {
    log::defaultLogger().Error(
        "发送响应失败", {log::text("request_id", requestID), log::text("error", ec.message())});
  }
}

}  // namespace

boost::asio::awaitable<void> handleMCP(http::ResponseWriter& w, http::Request& r,
                                       std::string_view streamHost) {
  auto requestID = http::valueOrAbort(newRequestId());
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

  const auto& fields = r.Fields();
  const mcp::HttpHeaderRules headerRules({.ProtocolVersion = fields.Get("MCP-Protocol-Version"),
                                          .Method = fields.Get("Mcp-Method"),
                                          .Name = fields.Get("Mcp-Name")});
  auto answer = mcp::answerMessage(
      *body, mcp::Transport{.Tools = {.Streams = true, .StreamHost = streamHost}}, headerRules);
  mcp::recordFailure(requestID, answer);
  co_await send(w, answer.Status, answer.Body, requestID);
  mcp::recordCompletion(requestID, answer);
}

}  // namespace quenlo
