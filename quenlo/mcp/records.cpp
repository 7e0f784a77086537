#include "mcp/records.hpp"

#include "log/logger.hpp"

namespace quenlo::mcp {

void recordFailure(std::string_view requestID, const Answer& answer) {
  auto& logger = log::defaultLogger();
  auto id = log::text("request_id", requestID);
  if (answer.Refused) {
    logger.Error("解析MCP消息失败", {id, log::text("error", answer.Failure)});
    return;
  }
  if (answer.Failure.empty()) {
    return;
  }
  auto method = log::text("method", answer.Method);
  auto error = log::text("error", answer.Failure);
  answer.Tool.empty()
      ? logger.Error("MCP请求处理失败", {id, method, error})
      : logger.Error("MCP请求处理失败", {id, method, log::text("tool", answer.Tool), error});
}

void recordCompletion(std::string_view requestID, const Answer& answer) {
  if (answer.Refused) {
    return;
  }
  auto& logger = log::defaultLogger();
  auto id = log::text("request_id", requestID);
  auto method = log::text("method", answer.Method);
  answer.Tool.empty()
      ? logger.Info("MCP请求处理完成", {id, method})
      : logger.Info("MCP请求处理完成", {id, method, log::text("tool", answer.Tool)});
}

}  // namespace quenlo::mcp
