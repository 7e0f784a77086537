// The tools MCP clients call: their descriptions and schemas, and running them.
#pragma once

#include <boost/json/value.hpp>
#include <boost/system/result.hpp>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace quenlo::mcp {

// Where tools run: over HTTP every tool, a subscription's stream address naming `StreamHost`;
// over standard input and output only those that need no HTTP server of ours.
struct ToolScope {
  bool Streams = true;
  std::string_view StreamHost{};
};

// The tools/list result: every tool of the scope with its description, input and output schemas
// and annotations.
[[nodiscard]] const json::Value& toolList(bool streams);

// What a tools/call result carries: the operation's data written once as JSON, which goes into
// the result both as its structured content and as its text item; or the failed operation's
// message as the text, with isError.
struct ToolResult {
  std::string Text;
  bool IsError = false;
  bool Written = true;  // false when the data cannot be written as JSON (a NaN or an infinity)
  std::string Failure;  // the operation's message when it failed, empty otherwise
};

// An unknown tool, or arguments that do not match its input schema: invalid params.
struct ParamsRefusal {
  std::string Message;
};

// Runs tool `name` through the same operation the submit endpoint runs, with `arguments` (an
// object, or null when absent) checked against the tool's input schema first. `streamHost`
// goes into a subscription's stream address.
[[nodiscard]] boost::system::result<ToolResult, ParamsRefusal> callTool(
    std::string_view name, const boost::json::value& arguments, const ToolScope& scope);

}  // namespace quenlo::mcp
