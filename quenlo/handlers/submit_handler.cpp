#include "handlers/submit_handler.hpp"

#include "envelope/envelope_reader.hpp"
#include "envelope/mcp_response.hpp"
#include "log/logger.hpp"
#include "log/request_id.hpp"
#include "operations/operation_table.hpp"
#include "timefmt/moment.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kInvalidBody = "无效的请求体";
constexpr std::string_view kUnsupportedType = "不支持的请求类型";

// Pages of any origin may call the endpoint, as they may open the event stream: it only reads
// the clock, and no cookie or session of anyone's is involved.
constexpr std::string_view kAnyOrigin = "*";
// How long a browser may keep a preflight's answer: two hours, the most Chromium keeps.
constexpr std::string_view kPreflightMaxAge = "7200";

// A browser asks before a page's POST of JSON: OPTIONS naming the method it wants.
bool isPreflight(const http::Request& r) {
  return r.Method() == "OPTIONS" && r.Fields().Get("Access-Control-Request-Method").has_value();
}

void answerPreflight(http::ResponseWriter& w) {
  auto& h = w.Header();
  h.Set("Access-Control-Allow-Origin", kAnyOrigin);
  h.Set("Access-Control-Allow-Methods", "POST");
  h.Set("Access-Control-Allow-Headers", "Content-Type");
  h.Set("Access-Control-Max-Age", kPreflightMaxAge);
  w.WriteHeader(204);
}

// The operation a request names, when there is one, and what it gave.
struct Dispatched {
  const Operation* Ran = nullptr;
  OperationOutcome Outcome;
};

Dispatched dispatch(const MCPRequest& request, std::string_view streamHost) {
  const auto* operation = findOperation(request.Type);
  if (operation == nullptr) {
    return {nullptr, {nullptr, std::string(kUnsupportedType), false}};
  }
  return {operation,
          runOperation(*operation, request.Data, OperationContext{.StreamHost = streamHost})};
}

// Reads the body piece by piece until the envelope reader has the first value or refuses.
boost::asio::awaitable<bool> readEnvelope(http::Request& r, EnvelopeReader& reader) {
  using Status = EnvelopeReader::Status;
  auto status = Status::kNeedMore;
  while (status == Status::kNeedMore) {
    auto piece = co_await r.ReadBody();
    if (!piece) {
      reader.Fail("reading the request body failed: " + piece.error().message());
      co_return false;
    }
    status = piece->End ? reader.Finish() : reader.Write(piece->Data);
  }
  co_return status == Status::kDone;
}

}  // namespace

boost::asio::awaitable<void> handleSubmit(http::ResponseWriter& w, http::Request& r,
                                          std::string_view streamHost) {
  // A preflight runs no operation: no identifier, no records.
  if (isPreflight(r)) {
    answerPreflight(w);
    co_return;
  }
  // Every answer, a refusal of the body included, may be read by the page that asked.
  w.Header().Set("Access-Control-Allow-Origin", kAnyOrigin);
  auto requestID = http::valueOrAbort(newRequestId());
  auto& logger = log::defaultLogger();
  logger.Info("处理MCP提交请求", {log::text("request_id", requestID)});

  EnvelopeReader reader;
  if (!co_await readEnvelope(r, reader)) {
    logger.Error("解析请求体失败",
                 {log::text("request_id", requestID), log::text("error", reader.Failure())});
    http::replyError(w, 400, kInvalidBody);
    co_return;
  }

  auto dispatched = dispatch(reader.Request(), streamHost);
  auto& outcome = dispatched.Outcome;
  MCPResponse response{outcome.Success,
                       std::move(outcome.Message),
                       std::move(outcome.Result),
                       requestID,
                       timefmt::Moment::Now().UnixSeconds(),
                       outcome.Hint ? hintObject(*outcome.Hint) : json::Value(nullptr)};
  w.Header().Set("Content-Type", "application/json");
  // The reply goes out whole before the completion record, so that a failed send is recorded.
  auto text = writeResponseLine(response);
  if (dispatched.Ran != nullptr) {
    countOutcome(*dispatched.Ran, response.Success && text.has_value());  // unwritable: failed
  }
  auto ec = text.has_value() ? boost::system::error_code{} : text.error();
  if (text) {
    w.Write(*text);
    ec = co_await w.Finish();
  }
  if (ec) {
    logger.Error("发送响应失败",
                 {log::text("request_id", requestID), log::text("error", ec.message())});
  }
  logger.Info("MCP提交请求处理完成", {log::text("request_id", requestID)});
}

}  // namespace quenlo
