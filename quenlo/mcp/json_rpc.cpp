#include "mcp/json_rpc.hpp"

#include <boost/json/monotonic_resource.hpp>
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
  // A fraction or an integer past the signed 64-bit range is stored as another number kind and
  // falls through: 1.5 and 18446744073709551615 are both refused.
  if (const auto* integer = value.if_int64()) {
    id = *integer;
    return true;
  }
  return false;
}

// The envelope's members go in the order the writer puts an object's, ascending bytes: "error" <
// "id" < "jsonrpc" < "result". MCP's schema allows no null id: an id that could not be read is
// left out.
void appendId(std::string& out, const RequestId& id) {
  if (const auto* text = std::get_if<std::string>(&id)) {
    out += R"("id":)";
    json::appendString(out, *text);
    out += ',';
  } else if (const auto* integer = std::get_if<std::int64_t>(&id)) {
    out += R"("id":)";
    json::appendInt(out, *integer);
    out += ',';
  }
}

std::string errorEnvelope(const RequestId& id, std::string_view error) {
  std::string out;
  out.reserve(error.size() + 48);
  out += R"({"error":)";
  out += error;
  out += ',';
  appendId(out, id);
  out += R"("jsonrpc":"2.0"})";
  return out;
}

}  // namespace

boost::system::result<Message, MessageRefusal> readMessage(std::string_view body) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  // The message's values come from the blocks of one resource that goes with them, instead of
  // an allocation for each of their parts.
  auto storage = boost::json::make_shared_resource<boost::json::monotonic_resource>();
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec, storage, options);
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
  // A value keeps the storage it was made with, and only one of the same storage is moved in
  // without a copy: the params are.
  Message message{.Kind = Message::Kind::kRequest,
                  .Id = nullptr,
                  .Method = {},
                  .Params = boost::json::value(storage)};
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

std::string resultReplyOpening(const RequestId& id, std::size_t reserve) {
  std::string out;
  out.reserve(reserve + 48);
  out += '{';
  appendId(out, id);
  out += R"("jsonrpc":"2.0","result":)";
  return out;
}

std::string resultReply(const RequestId& id, const json::Value& result) {
  auto out = resultReplyOpening(id, 0);
  if (!json::appendValue(out, result)) {
    return unwritableResultReply(id);
  }
  out += '}';
  return out;
}

// Our results never hold a NaN or an infinity; should one appear, the caller still gets a
// well-formed reply.
std::string unwritableResultReply(const RequestId& id) {
  return errorReply(id, -32603, kUnwritableResult);
}

std::string errorReply(const RequestId& id, int code, std::string_view message, json::Value data) {
  json::Object error{{"code", code}, {"message", std::string(message)}};
  if (!data.IsNull()) {
    error.emplace("data", std::move(data));
  }
  std::string text;
  if (!json::appendValue(text, error)) {
    return unwritableResultReply(id);  // only a data can fail, and that reply has none
  }
  return errorEnvelope(id, text);
}

}  // namespace quenlo::mcp
