#include "mcp/json_rpc.hpp"

#include <boost/json/parse.hpp>

#include "json/writer.hpp"

namespace quenlo::mcp {
namespace {

// Nesting beyond what any message of ours needs is refused before it costs anything.
constexpr unsigned kMaxDepth = 64;

MessageRefusal Invalid(std::string detail) {
  return {kInvalidRequest, "Invalid Request: " + std::move(detail)};
}

// An id as JSON-RPC allows it and MCP narrows it: a string or an integer, never null.
bool ReadId(const boost::json::value& value, RequestId& id) {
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

json::Value IdValue(const RequestId& id) {
  if (const auto* text = std::get_if<std::string>(&id)) {
    return *text;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&id)) {
    return *integer;
  }
  return nullptr;
}

std::string Reply(const RequestId& id, std::string_view member, json::Value content) {
  json::Object reply{{"jsonrpc", "2.0"}, {"id", IdValue(id)}};
  reply.emplace(member, std::move(content));
  std::string out;
  if (!json::AppendValue(out, reply)) {
    // Our results never hold a NaN or an infinity; should one appear, the caller still gets
    // a well-formed reply.
    return ErrorReply(id, -32603, "Internal error: a result could not be written");
  }
  return out;
}

}  // namespace

boost::system::result<Message, MessageRefusal> ReadMessage(std::string_view body) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec, {}, options);
  if (ec) {
    return MessageRefusal{kParseError, "Parse error: " + ec.message()};
  }
  if (value.is_array()) {
    return Invalid("batches are not supported");
  }
  auto* object = value.if_object();
  if (object == nullptr) {
    return Invalid("a message is a JSON object");
  }
  const auto* version = object->if_contains("jsonrpc");
  if (version == nullptr || !version->is_string() || version->get_string() != "2.0") {
    return Invalid("\"jsonrpc\" must be \"2.0\"");
  }

  Message message;
  const auto* id = object->if_contains("id");
  if (id != nullptr && !ReadId(*id, message.id)) {
    return Invalid("an id is a string or an integer");
  }
  const auto* method = object->if_contains("method");
  if (method == nullptr) {
    bool hasResult = object->contains("result");
    bool hasError = object->contains("error");
    if (id == nullptr || hasResult == hasError) {
      return Invalid("neither a request, a notification nor a response");
    }
    message.kind = Message::Kind::kResponse;
    return message;
  }
  if (!method->is_string()) {
    return Invalid("\"method\" must be a string");
  }
  message.method = std::string(method->get_string());
  message.kind = id != nullptr ? Message::Kind::kRequest : Message::Kind::kNotification;
  if (auto* params = object->if_contains("params")) {
    if (!params->is_object() && !params->is_array()) {
      return Invalid("\"params\" must be an object");
    }
    message.params = std::move(*params);  // same storage: no copy
  }
  return message;
}

std::string ResultReply(const RequestId& id, json::Value result) {
  return Reply(id, "result", std::move(result));
}

std::string ErrorReply(const RequestId& id, int code, std::string_view message) {
  return Reply(id, "error", json::Object{{"code", code}, {"message", std::string(message)}});
}

}  // namespace quenlo::mcp
