#include "mcp/tools.hpp"

#include <cmath>
#include <optional>

#include "json/writer.hpp"
#include "operations/operation_table.hpp"

namespace quenlo::mcp {
namespace {

json::Value buildToolList(bool streams) {
  json::Array tools;
  for (const auto& tool : operationTable()) {
    if (tool.NeedsStreams && !streams) {
      continue;
    }
    // The title twice: 2025-03-26 knows only the annotations' title, later revisions prefer
    // the tool's own.
    json::Object entry{
        {"name", std::string(tool.Name)},
        {"title", std::string(tool.Title)},
        {"description", std::string(tool.Description)},
        {"inputSchema", inputSchema(tool)},
        {"outputSchema", tool.OutputSchema()},
        {"annotations",
         json::Object{
             {"title", std::string(tool.Title)}, {"readOnlyHint", true}, {"openWorldHint", false}}},
    };
    tools.emplace_back(std::move(entry));
  }
  return json::Object{{"tools", std::move(tools)}};
}

// JSON Schema's integer: any number without a fraction, 2.0 included. The operations read
// numbers as doubles, as the submit endpoint does.
std::optional<double> integerValue(const boost::json::value& value) {
  // Beyond 2^53 the double may round: 9007199254740993 becomes 9007199254740992.
  if (value.is_int64()) {
    return static_cast<double>(value.get_int64());
  }
  if (value.is_uint64()) {
    return static_cast<double>(value.get_uint64());
  }
  // Infinity equals its own trunc, so the finite check has to stand beside the comparison. 2.5
  // fails because trunc gives 2, while 1e20 passes.
  if (value.is_double() && std::isfinite(value.get_double()) &&
      std::trunc(value.get_double()) == value.get_double()) {
    return value.get_double();
  }
  return std::nullopt;
}

// An object argument as the operation's data holds it: numbers as doubles, as the submit
// endpoint reads them. The message reader's depth limit bounds the recursion.
json::Value dataValue(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null: return nullptr;
    case boost::json::kind::bool_: return value.get_bool();
    case boost::json::kind::int64: return static_cast<double>(value.get_int64());
    case boost::json::kind::uint64: return static_cast<double>(value.get_uint64());
    case boost::json::kind::double_: return value.get_double();
    case boost::json::kind::string: return std::string(value.get_string());
    case boost::json::kind::array: {
      json::Array array;
      for (const auto& element : value.get_array()) {
        array.push_back(dataValue(element));
      }
      return array;
    }
    case boost::json::kind::object: {
      json::Object object;
      for (const auto& [key, member] : value.get_object()) {
        object.insert_or_assign(std::string(key), dataValue(member));
      }
      return object;
    }
  }
  return nullptr;
}

// The arguments as the operation's data, or why they do not match the input schema.
boost::system::result<json::Value, ParamsRefusal> readArguments(
    const Operation& tool, const boost::json::value& arguments) {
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
    if (argument->Type == ArgumentType::kObject && value.is_object()) {
      data.insert_or_assign(std::string(key), dataValue(value));
    } else if (argument->Type == ArgumentType::kString && value.is_string()) {
      data.insert_or_assign(std::string(key), std::string(value.get_string()));
    } else if (number) {
      data.insert_or_assign(std::string(key), *number);
    } else {
      auto type = argument->Type == ArgumentType::kString    ? "a string"
                  : argument->Type == ArgumentType::kInteger ? "an integer"
                                                             : "an object";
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

}  // namespace

const json::Value& toolList(bool streams) {
  static const json::Value kEvery = buildToolList(true);
  static const json::Value kWithoutStreams = buildToolList(false);
  return streams ? kEvery : kWithoutStreams;
}

boost::system::result<ToolResult, ParamsRefusal> callTool(std::string_view name,
                                                          const boost::json::value& arguments,
                                                          const ToolScope& scope) {
  const auto* tool = findOperation(name);
  if (tool == nullptr || (tool->NeedsStreams && !scope.Streams)) {
    return ParamsRefusal{"unknown tool \"" + std::string(name) + "\""};
  }
  auto data = readArguments(*tool, arguments);
  if (!data) {
    return data.error();
  }
  auto outcome = runOperation(*tool, *data, OperationContext{.StreamHost = scope.StreamHost});
  if (!outcome.Success) {
    countOutcome(*tool, false);
    // A second paragraph says how to mend the call, in English, for the model that made it.
    return ToolResult{.Text = failureText(outcome), .IsError = true, .Failure = outcome.Message};
  }
  // The same bytes as the data of the submit endpoint's reply.
  ToolResult result;
  result.Text.reserve(512);  // most results fit: the text is seldom regrown as it is written
  result.Written = json::appendValue(result.Text, outcome.Result).has_value();
  countOutcome(*tool, result.Written);  // a result no reply can carry is no success
  return result;
}

}  // namespace quenlo::mcp
