// The records of an MCP message, the same over every transport.
#pragma once

#include <string_view>

#include "mcp/message_answer.hpp"

namespace quenlo::mcp {

// After the answer is made: what went wrong, when something did (解析MCP消息失败 for a body
// that is not a message, MCP请求处理失败 for an error or an isError result).
void recordFailure(std::string_view requestID, const Answer& answer);
// After the answer is sent, for every message that was read: MCP请求处理完成.
void recordCompletion(std::string_view requestID, const Answer& answer);

}  // namespace quenlo::mcp
