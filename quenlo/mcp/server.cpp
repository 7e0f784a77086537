#include "mcp/server.hpp"

#include "mcp/json_rpc.hpp"
#include "mcp/tools.hpp"

#ifndef QUENLO_VERSION
#define QUENLO_VERSION "0.0.0"
#endif

namespace quenlo::mcp {
namespace {

Answer Replied(int status, std::string body, std::string method) {
  Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.method = std::move(method);
  return answer;
}

Answer Failed(const Message& message, int code, std::string text) {
  auto answer = Replied(200, ErrorReply(message.id, code, text), message.method);
  answer.failure = std::move(text);
  return answer;
}

// The client's revision when we speak it, otherwise our newest.
std::string_view NegotiatedVersion(const boost::json::object& params) {
  if (const auto* asked = params.if_contains("protocolVersion"); asked && asked->is_string()) {
    for (auto version : kProtocolVersions) {
      if (asked->get_string() == version) {
        return version;
      }
    }
  }
  return kProtocolVersions[0];
}

json::Value InitializeResult(const boost::json::object& params) {
  return json::Object{
      {"protocolVersion", std::string(NegotiatedVersion(params))},
      {"capabilities", json::Object{{"tools", json::Object{{"listChanged", false}}}}},
      {"serverInfo", json::Object{{"name", "quenlo"}, {"version", QUENLO_VERSION}}},
  };
}

Answer CallToolAnswer(const Message& message, const boost::json::object& params,
                      std::string_view streamHost) {
  const auto* name = params.if_contains("name");
  if (name == nullptr || !name->is_string()) {
    return Failed(message, kInvalidParams, "Invalid params: \"name\" must be a string");
  }
  static const boost::json::value kAbsent;
  const auto* arguments = params.if_contains("arguments");
  auto called = CallTool(name->get_string(), arguments ? *arguments : kAbsent, streamHost);
  Answer answer;
  if (!called) {
    answer = Failed(message, kInvalidParams, "Invalid params: " + called.error().message);
  } else {
    answer = Replied(200, ResultReply(message.id, std::move(called->result)), message.method);
    answer.failure = std::move(called->failure);
  }
  answer.tool = std::string(name->get_string());
  return answer;
}

}  // namespace

Answer AnswerMessage(std::string_view body, std::string_view streamHost) {
  auto read = ReadMessage(body);
  if (!read) {
    auto answer = Replied(400, ErrorReply(nullptr, read.error().code, read.error().message), {});
    answer.failure = read.error().message;
    answer.refused = true;
    return answer;
  }
  const auto& message = *read;
  if (message.kind != Message::Kind::kRequest) {
    return Replied(202, {}, message.method);
  }
  static const boost::json::object kNoParams;
  if (message.params.is_array()) {
    return Failed(message, kInvalidParams, "Invalid params: params must be an object");
  }
  const auto& params = message.params.is_object() ? message.params.get_object() : kNoParams;

  if (message.method == "initialize") {
    return Replied(200, ResultReply(message.id, InitializeResult(params)), message.method);
  }
  if (message.method == "ping") {
    return Replied(200, ResultReply(message.id, json::Object{}), message.method);
  }
  if (message.method == "tools/list") {
    return Replied(200, ResultReply(message.id, ToolList()), message.method);
  }
  if (message.method == "tools/call") {
    return CallToolAnswer(message, params, streamHost);
  }
  return Failed(message, kMethodNotFound, "Method not found: " + message.method);
}

}  // namespace quenlo::mcp
