#include "mcp/tools.hpp"

#include <cmath>
#include <optional>
#include <span>

#include "json/writer.hpp"
#include "service/time_conversion.hpp"
#include "service/time_operations.hpp"

namespace quenlo::mcp {
namespace {

enum class ArgumentType { kString, kInteger };

struct Argument {
  std::string_view name;
  ArgumentType type;
  bool required;
  std::string_view description;
};

struct Tool {
  std::string_view name;
  std::string_view description;
  std::span<const Argument> arguments;
  json::Value (*outputSchema)();
  OperationOutcome (*run)(const json::Value& data, std::string_view streamHost);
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

json::Value Typed(std::string_view type) { return json::Object{{"type", std::string(type)}}; }

json::Value ObjectSchema(json::Object properties, json::Array required) {
  json::Object schema{{"type", "object"},
                      {"properties", std::move(properties)},
                      {"additionalProperties", false}};
  if (!required.empty()) {
    schema.emplace("required", std::move(required));
  }
  return schema;
}

json::Value CurrentTimeOutput() {
  return ObjectSchema({{"current_time", Typed("string")},
                       {"timestamp", Typed("integer")},
                       {"timezone", Typed("string")},
                       {"utc_offset", Typed("string")},
                       {"is_dst", Typed("boolean")}},
                      {"current_time", "timestamp"});
}

json::Value ConvertTimeOutput() {
  auto side = ObjectSchema({{"timezone", Typed("string")},
                            {"datetime", Typed("string")},
                            {"utc_offset", Typed("string")},
                            {"is_dst", Typed("boolean")}},
                           {"timezone", "datetime", "utc_offset", "is_dst"});
  return ObjectSchema({{"source", side}, {"target", side}, {"time_difference", Typed("string")}},
                      {"source", "target", "time_difference"});
}

json::Value SubscribeOutput() {
  return ObjectSchema({{"stream_id", Typed("string")},
                       {"sse_url", Typed("string")},
                       {"interval", Typed("integer")},
                       {"format", Typed("string")},
                       {"description", Typed("string")},
                       {"timezone", Typed("string")}},
                      {"stream_id", "sse_url", "interval", "format", "description"});
}

OperationOutcome RunGetCurrentTime(const json::Value& data, std::string_view) {
  return handleGetCurrentTimeRequest(data);
}
OperationOutcome RunConvertTime(const json::Value& data, std::string_view) {
  return handleConvertTimeRequest(data);
}
OperationOutcome RunSubscribe(const json::Value& data, std::string_view streamHost) {
  return handleSubscribeTimeStreamRequest(data, streamHost);
}

constexpr Tool kTools[] = {
    {"get_current_time",
     "Returns the current time, in the server's zone or a named IANA zone, as RFC 3339 or by a "
     "strftime-style layout.",
     kGetCurrentTimeArguments, CurrentTimeOutput, RunGetCurrentTime},
    {"convert_time",
     "Converts a time in one IANA time zone to the same instant in another, with both UTC "
     "offsets and the difference between them.",
     kConvertTimeArguments, ConvertTimeOutput, RunConvertTime},
    {"subscribe_time_stream",
     "Returns the address of a Server-Sent Events stream that sends the current time every "
     "interval seconds.",
     kSubscribeArguments, SubscribeOutput, RunSubscribe},
};

json::Value InputSchema(const Tool& tool) {
  json::Object properties;
  json::Array required;
  for (const auto& argument : tool.arguments) {
    auto type = argument.type == ArgumentType::kString ? "string" : "integer";
    properties.emplace(argument.name, json::Object{{"type", type},
                                                   {"description", std::string(argument.description)}});
    if (argument.required) {
      required.emplace_back(std::string(argument.name));
    }
  }
  return ObjectSchema(std::move(properties), std::move(required));
}

json::Value BuildToolList() {
  json::Array tools;
  for (const auto& tool : kTools) {
    tools.push_back(json::Object{
        {"name", std::string(tool.name)},
        {"description", std::string(tool.description)},
        {"inputSchema", InputSchema(tool)},
        {"outputSchema", tool.outputSchema()},
        {"annotations", json::Object{{"readOnlyHint", true}, {"openWorldHint", false}}},
    });
  }
  return json::Object{{"tools", std::move(tools)}};
}

// JSON Schema's integer: any number without a fraction, 2.0 included. The operations read
// numbers as doubles, as the submit endpoint does.
std::optional<double> IntegerValue(const boost::json::value& value) {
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
boost::system::result<json::Value, ParamsRefusal> ReadArguments(
    const Tool& tool, const boost::json::value& arguments) {
  static const boost::json::object kNone;
  if (!arguments.is_null() && !arguments.is_object()) {
    return ParamsRefusal{"arguments must be an object"};
  }
  const auto& given = arguments.is_object() ? arguments.get_object() : kNone;
  json::Object data;
  for (const auto& [key, value] : given) {
    const Argument* argument = nullptr;
    for (const auto& candidate : tool.arguments) {
      if (candidate.name == std::string_view(key)) {
        argument = &candidate;
      }
    }
    if (argument == nullptr) {
      return ParamsRefusal{"unknown argument \"" + std::string(key) + "\""};
    }
    auto number = argument->type == ArgumentType::kInteger ? IntegerValue(value) : std::nullopt;
    if (argument->type == ArgumentType::kString && value.is_string()) {
      data.insert_or_assign(std::string(key), std::string(value.get_string()));
    } else if (number) {
      data.insert_or_assign(std::string(key), *number);
    } else {
      auto type = argument->type == ArgumentType::kString ? "a string" : "an integer";
      return ParamsRefusal{"argument \"" + std::string(key) + "\" must be " + type};
    }
  }
  for (const auto& argument : tool.arguments) {
    if (argument.required && !data.contains(argument.name)) {
      return ParamsRefusal{"missing argument \"" + std::string(argument.name) + "\""};
    }
  }
  return json::Value(std::move(data));
}

json::Value TextContent(std::string text) {
  return json::Array{json::Object{{"type", "text"}, {"text", std::move(text)}}};
}

}  // namespace

const json::Value& ToolList() {
  static const json::Value list = BuildToolList();
  return list;
}

boost::system::result<ToolResult, ParamsRefusal> CallTool(std::string_view name,
                                                          const boost::json::value& arguments,
                                                          std::string_view streamHost) {
  const Tool* tool = nullptr;
  for (const auto& candidate : kTools) {
    if (candidate.name == name) {
      tool = &candidate;
    }
  }
  if (tool == nullptr) {
    return ParamsRefusal{"unknown tool \"" + std::string(name) + "\""};
  }
  auto data = ReadArguments(*tool, arguments);
  if (!data) {
    return data.error();
  }
  auto outcome = tool->run(*data, streamHost);
  if (!outcome.Success) {
    return ToolResult{json::Object{{"content", TextContent(outcome.Message)}, {"isError", true}},
                      outcome.Message};
  }
  // The same bytes as the data of the submit endpoint's reply. Results hold no NaN or
  // infinity, so writing them cannot fail.
  std::string text;
  (void)json::AppendValue(text, outcome.Result);
  return ToolResult{json::Object{{"content", TextContent(std::move(text))},
                                 {"structuredContent", std::move(outcome.Result)}},
                    {}};
}

}  // namespace quenlo::mcp
