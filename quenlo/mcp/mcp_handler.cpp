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

struct Refusal {
  int status;
  int code;
  std::string message;
};

// Reads the whole body, or says why the message cannot be had.
boost::asio::awaitable<boost::system::result<std::string, Refusal>> ReadMessageBody(
    http::Request& r) {
  std::string body;
  while (true) {
    auto piece = co_await r.ReadBody();
    if (!piece) {
      co_return Refusal{400, mcp::kParseError,
                        "Parse error: reading the request body failed: " +
                            piece.error().message()};
    }
    if (piece->end) {
      co_return body;
    }
    if (body.size() + piece->data.size() > kMaxMessageBytes) {
      co_return Refusal{413, mcp::kInvalidRequest, "Invalid Request: a message is at most 1 MiB"};
    }
    body += piece->data;
  }
}

// A refusal before any message is read: the checks of the transport.
std::optional<Refusal> CheckTransport(const http::Request& r) {
  if (!mcp::IsAllowedOrigin(r.Fields().Get("Origin"))) {
    return Refusal{403, mcp::kServerError, "Forbidden: Origin not allowed"};
  }
  if (r.Method() != "POST") {
    return Refusal{405, mcp::kServerError, "Method not allowed: send messages with POST"};
  }
  if (const auto* version = r.Fields().Get("MCP-Protocol-Version");
      !mcp::IsSpokenVersion(version)) {
    return Refusal{400, mcp::kServerError, "Bad Request: unsupported protocol version " + *version};
  }
  return std::nullopt;
}

// Sends the whole reply at once, so that a failed send is seen and recorded here.
boost::asio::awaitable<void> Send(http::ResponseWriter& w, int status, std::string body,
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
    log::Default().Error("发送响应失败", {log::Text("request_id", requestID),
                                          log::Text("error", ec.message())});
  }
}

}  // namespace

boost::asio::awaitable<void> handleMCP(http::ResponseWriter& w, http::Request& r) {
  auto requestID = NewRequestID();
  auto& logger = log::Default();
  logger.Info("处理MCP请求", {log::Text("request_id", requestID)});

  if (auto refusal = CheckTransport(r)) {
    logger.Error("拒绝MCP请求", {log::Text("request_id", requestID),
                                 log::Text("error", refusal->message)});
    co_await Send(w, refusal->status, mcp::ErrorReply(nullptr, refusal->code, refusal->message), requestID);
    co_return;
  }
  auto body = co_await ReadMessageBody(r);
  if (!body) {
    logger.Error("解析MCP消息失败", {log::Text("request_id", requestID),
                                     log::Text("error", body.error().message)});
    co_await Send(w, body.error().status, mcp::ErrorReply(nullptr, body.error().code, body.error().message),
         requestID);
    co_return;
  }

  auto answer = mcp::AnswerMessage(*body, StreamHost(r));
  if (answer.refused) {
    logger.Error("解析MCP消息失败", {log::Text("request_id", requestID),
                                     log::Text("error", answer.failure)});
    co_await Send(w, answer.status, answer.body, requestID);
    co_return;
  }
  auto id = log::Text("request_id", requestID);
  auto method = log::Text("method", answer.method);
  if (!answer.failure.empty()) {
    auto error = log::Text("error", answer.failure);
    answer.tool.empty() ? logger.Error("MCP请求处理失败", {id, method, error})
                        : logger.Error("MCP请求处理失败",
                                       {id, method, log::Text("tool", answer.tool), error});
  }
  co_await Send(w, answer.status, answer.body, requestID);
  answer.tool.empty()
      ? logger.Info("MCP请求处理完成", {id, method})
      : logger.Info("MCP请求处理完成", {id, method, log::Text("tool", answer.tool)});
}

}  // namespace quenlo
