#include "mcp/json_rpc.hpp"

#include <boost/json/parse.hpp>

#include "json/writer.hpp"

namespace quenlo::mcp {
namespace {

// Nesting beyond what any message of ours needs is refused before it costs anything.
constexpr unsigned kMaxDepth = 64;

MessageRefusal invalid(std::string detail, RequestId id = nullptr) {
  return {kInvalidRequest, "Invalid Request: " + std::move(detail), std::move(id)};
}

// An id as JSON-RPC allows it and MCP narrows it: a string or an integer, never null.
bool readId(const boost::json::value& value, RequestId& id) {
  if (const auto* text = value.if_string()) {
    id = std::string(*text);
    return true;
  }
  if (const auto* integer = value.if_int64()) {
    id = *integer;
    return true;
  }
  return false;
}

json::Value idValue(const RequestId& id) {
  if (const auto* text = std::get_if<std::string>(&id)) {
    return *text;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&id)) {
    return *integer;
  }
  return nullptr;
}

std::string reply(const RequestId& id, std::string_view member, json::Value content) {
  json::Object reply{{"jsonrpc", "2.0"}};
  // MCP's schema allows no null id: an id that could not be read is left out.
  if (!std::holds_alternative<std::nullptr_t>(id)) {
    reply.emplace("id", idValue(id));
  }
  reply.emplace(member, std::move(content));
  std::string out;
  if (!json::appendValue(out, reply)) {
    // Our results never hold a NaN or an infinity; should one appear, the caller still gets
    // a well-formed reply.
    return errorReply(id, -32603, "Internal error: a result could not be written");
  }
  return out;
}

}  // namespace

boost::system::result<Message, MessageRefusal> readMessage(std::string_view body) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec, {}, options);
  if (ec) {
    return MessageRefusal{kParseError, "Parse error: " + ec.message()};
  }
  if (value.is_array()) {
    return invalid("batches are not supported");
  }
  auto* object = value.if_object();
  if (object == nullptr) {
    return invalid("a message is a JSON object");
  }
  Message message;
  const auto* id = object->if_contains("id");
  if (id != nullptr && !readId(*id, message.Id)) {
    return invalid("an id is a string or an integer");
  }
  // From here on a refusal echoes the id it read.
  const auto* version = object->if_contains("jsonrpc");
  if (version == nullptr || !version->is_string() || version->get_string() != "2.0") {
    return invalid("\"jsonrpc\" must be \"2.0\"", message.Id);
  }
  const auto* method = object->if_contains("method");
  if (method == nullptr) {
    bool hasResult = object->contains("result");
    bool hasError = object->contains("error");
    if (id == nullptr || hasResult == hasError) {
      return invalid("neither a request, a notification nor a response", message.Id);
    }
    message.Kind = Message::Kind::kResponse;
    return message;
  }
  if (!method->is_string()) {
    return invalid("\"method\" must be a string", message.Id);
  }
  message.Method = std::string(method->get_string());
  message.Kind = id != nullptr ? Message::Kind::kRequest : Message::Kind::kNotification;
  if (auto* params = object->if_contains("params")) {
    if (!params->is_object() && !params->is_array()) {
      return invalid("\"params\" must be an object", message.Id);
    }
    message.Params = std::move(*params);  // same storage: no copy
  }
  return message;
}

std::string resultReply(const RequestId& id, json::Value result) {
  return reply(id, "result", std::move(result));
}

std::string errorReply(const RequestId& id, int code, std::string_view message, json::Value data) {
  json::Object error{{"code", code}, {"message", std::string(message)}};
  if (!data.IsNull()) {
    error.emplace("data", std::move(data));
  }
  return reply(id, "error", std::move(error));
}

}  // namespace quenlo::mcp
