#include "mcp/tools.hpp"

#include <cmath>
#include <optional>
#include <span>

#include "json/writer.hpp"
#include "metrics/counters.hpp"
#include "service/time_conversion.hpp"
#include "service/time_operations.hpp"

namespace quenlo::mcp {
namespace {

enum class ArgumentType { kString, kInteger };

struct Argument {
  std::string_view Name;
  ArgumentType Type;
  bool Required;
  std::string_view Description;
};

struct Tool {
  std::string_view Name;
  std::string_view Description;
  std::span<const Argument> Arguments;
  json::Value (*OutputSchema)();
  OperationOutcome (*Run)(const json::Value& data, std::string_view streamHost);
  bool NeedsStreams = false;  // hands out an address of our event stream
};

constexpr std::string_view kTimezoneHelp =
    "IANA time zone name, such as Asia/Tokyo; the server's own zone when absent";
constexpr std::string_view kFormatHelp =
    "strftime-style layout, such as %Y-%m-%d %H:%M:%S; RFC 3339 when absent";

constexpr Argument kGetCurrentTimeArguments[] = {
    {"timezone", ArgumentType::kString, false, kTimezoneHelp},
    {"format", ArgumentType::kString, false, kFormatHelp},
};
constexpr Argument kConvertTimeArguments[] = {
    {"source_timezone", ArgumentType::kString, true, "IANA time zone name the time is given in"},
    {"time", ArgumentType::kString, true,
     "HH:MM[:SS] (today there), YYYY-MM-DD HH:MM[:SS], or RFC 3339 with Z or an offset"},
    {"target_timezone", ArgumentType::kString, true, "IANA time zone name to convert to"},
};
constexpr Argument kSubscribeArguments[] = {
    {"interval", ArgumentType::kInteger, false,
     "seconds between updates; 1 when absent, below 1 or beyond 64 bits"},
    {"format", ArgumentType::kString, false, kFormatHelp},
    {"timezone", ArgumentType::kString, false, kTimezoneHelp},
};

json::Value typed(std::string_view type) { return json::Object{{"type", std::string(type)}}; }

json::Value objectSchema(json::Object properties, json::Array required) {
  json::Object schema{
      {"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
  if (!required.empty()) {
    schema.emplace("required", std::move(required));
  }
  return schema;
}

json::Value currentTimeOutput() {
  return objectSchema({{"current_time", typed("string")},
                       {"timestamp", typed("integer")},
                       {"timezone", typed("string")},
                       {"utc_offset", typed("string")},
                       {"is_dst", typed("boolean")}},
                      {"current_time", "timestamp"});
}

json::Value convertTimeOutput() {
  auto side = objectSchema({{"timezone", typed("string")},
                            {"datetime", typed("string")},
                            {"utc_offset", typed("string")},
                            {"is_dst", typed("boolean")}},
                           {"timezone", "datetime", "utc_offset", "is_dst"});
  return objectSchema({{"source", side}, {"target", side}, {"time_difference", typed("string")}},
                      {"source", "target", "time_difference"});
}

json::Value subscribeOutput() {
  return objectSchema({{"stream_id", typed("string")},
                       {"sse_url", typed("string")},
                       {"interval", typed("integer")},
                       {"format", typed("string")},
                       {"description", typed("string")},
                       {"timezone", typed("string")}},
                      {"stream_id", "sse_url", "interval", "format", "description"});
}

OperationOutcome counted(metrics::Operation operation, OperationOutcome outcome) {
  metrics::countOperation(operation, outcome.Success);
  return outcome;
}
OperationOutcome runGetCurrentTime(const json::Value& data, std::string_view) {
  return counted(metrics::Operation::kGetCurrentTime, handleGetCurrentTimeRequest(data));
}
OperationOutcome runConvertTime(const json::Value& data, std::string_view) {
  return counted(metrics::Operation::kConvertTime, handleConvertTimeRequest(data));
}
OperationOutcome runSubscribe(const json::Value& data, std::string_view streamHost) {
  return counted(metrics::Operation::kSubscribeTimeStream,
                 handleSubscribeTimeStreamRequest(data, streamHost));
}

constexpr Tool kTools[] = {
    {"get_current_time",
     "Returns the current time, in the server's zone or a named IANA zone, as RFC 3339 or by a "
     "strftime-style layout.",
     kGetCurrentTimeArguments, currentTimeOutput, runGetCurrentTime},
    {"convert_time",
     "Converts a time in one IANA time zone to the same instant in another, with both UTC "
     "offsets and the difference between them.",
     kConvertTimeArguments, convertTimeOutput, runConvertTime},
    {"subscribe_time_stream",
     "Returns the address of a Server-Sent Events stream that sends the current time every "
     "interval seconds.",
     kSubscribeArguments, subscribeOutput, runSubscribe, true},
};

json::Value inputSchema(const Tool& tool) {
  json::Object properties;
  json::Array required;
  for (const auto& argument : tool.Arguments) {
    auto type = argument.Type == ArgumentType::kString ? "string" : "integer";
    properties.emplace(
        argument.Name,
        json::Object{{"type", type}, {"description", std::string(argument.Description)}});
    if (argument.Required) {
      required.emplace_back(std::string(argument.Name));
    }
  }
  return objectSchema(std::move(properties), std::move(required));
}

json::Value buildToolList(bool streams) {
  json::Array tools;
  for (const auto& tool : kTools) {
    if (tool.NeedsStreams && !streams) {
      continue;
    }
    tools.push_back(json::Object{
        {"name", std::string(tool.Name)},
        {"description", std::string(tool.Description)},
        {"inputSchema", inputSchema(tool)},
        {"outputSchema", tool.OutputSchema()},
        {"annotations", json::Object{{"readOnlyHint", true}, {"openWorldHint", false}}},
    });
  }
  return json::Object{{"tools", std::move(tools)}};
}

// JSON Schema's integer: any number without a fraction, 2.0 included. The operations read
// numbers as doubles, as the submit endpoint does.
std::optional<double> integerValue(const boost::json::value& value) {
  if (value.is_int64()) {
    return static_cast<double>(value.get_int64());
  }
  if (value.is_uint64()) {
    return static_cast<double>(value.get_uint64());
  }
  if (value.is_double() && std::isfinite(value.get_double()) &&
      std::trunc(value.get_double()) == value.get_double()) {
    return value.get_double();
  }
  return std::nullopt;
}

// The arguments as the operation's data, or why they do not match the input schema.
boost::system::result<json::Value, ParamsRefusal> readArguments(
    const Tool& tool, const boost::json::value& arguments) {
  static const boost::json::object kNone;
  if (!arguments.is_null() && !arguments.is_object()) {
    return ParamsRefusal{"arguments must be an object"};
  }
  const auto& given = arguments.is_object() ? arguments.get_object() : kNone;
  json::Object data;
  for (const auto& [key, value] : given) {
    const Argument* argument = nullptr;
    for (const auto& candidate : tool.Arguments) {
      if (candidate.Name == std::string_view(key)) {
        argument = &candidate;
      }
    }
    if (argument == nullptr) {
      return ParamsRefusal{"unknown argument \"" + std::string(key) + "\""};
    }
    auto number = argument->Type == ArgumentType::kInteger ? integerValue(value) : std::nullopt;
    if (argument->Type == ArgumentType::kString && value.is_string()) {
      data.insert_or_assign(std::string(key), std::string(value.get_string()));
    } else if (number) {
      data.insert_or_assign(std::string(key), *number);
    } else {
      auto type = argument->Type == ArgumentType::kString ? "a string" : "an integer";
      return ParamsRefusal{"argument \"" + std::string(key) + "\" must be " + type};
    }
  }
  for (const auto& argument : tool.Arguments) {
    if (argument.Required && !data.contains(argument.Name)) {
      return ParamsRefusal{"missing argument \"" + std::string(argument.Name) + "\""};
    }
  }
  return json::Value(std::move(data));
}

json::Value textContent(std::string text) {
  return json::Array{json::Object{{"type", "text"}, {"text", std::move(text)}}};
}

}  // namespace

const json::Value& toolList(bool streams) {
  static const json::Value kEvery = buildToolList(true);
  static const json::Value kWithoutStreams = buildToolList(false);
  return streams ? kEvery : kWithoutStreams;
}

boost::system::result<ToolResult, ParamsRefusal> callTool(std::string_view name,
                                                          const boost::json::value& arguments,
                                                          const ToolScope& scope) {
  const Tool* tool = nullptr;
  for (const auto& candidate : kTools) {
    if (candidate.Name == name && (scope.Streams || !candidate.NeedsStreams)) {
      tool = &candidate;
    }
  }
  if (tool == nullptr) {
    return ParamsRefusal{"unknown tool \"" + std::string(name) + "\""};
  }
  auto data = readArguments(*tool, arguments);
  if (!data) {
    return data.error();
  }
  auto outcome = tool->Run(*data, scope.StreamHost);
  if (!outcome.Success) {
    return ToolResult{json::Object{{"content", textContent(outcome.Message)}, {"isError", true}},
                      outcome.Message};
  }
  // The same bytes as the data of the submit endpoint's reply. Results hold no NaN or
  // infinity, so writing them cannot fail.
  std::string text;
  (void)json::appendValue(text, outcome.Result);
  return ToolResult{json::Object{{"content", textContent(std::move(text))},
                                 {"structuredContent", std::move(outcome.Result)}},
                    {}};
}

}  // namespace quenlo::mcp
