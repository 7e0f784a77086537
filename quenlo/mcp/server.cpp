/*
 * Answers one MCP body: readMessage decides whether it is a message, its kind whether a reply is
 * due, and its method which result to build. A body that is no message gets 400; errors of a
 * readable request travel with 200, and Failure repeats their text for the log. Nothing is
 * remembered between bodies, so tools/call works without an earlier initialize.
 */
#include "mcp/server.hpp"

#include "mcp/json_rpc.hpp"
#include "mcp/tools.hpp"

#ifndef QUENLO_VERSION
#define QUENLO_VERSION "0.0.0"
#endif

namespace quenlo::mcp {
namespace {

Answer replied(int status, std::string body, std::string method) {
  Answer answer;
  answer.Status = status;
  answer.Body = std::move(body);
  answer.Method = std::move(method);
  return answer;
}

// The text is needed twice: the reply must be written before the text is moved into Failure.
Answer failed(const Message& message, int code, std::string text) {
  auto answer = replied(200, errorReply(message.Id, code, text), message.Method);
  answer.Failure = std::move(text);
  return answer;
}

// The client's revision when we speak it, otherwise our newest.
std::string_view negotiatedVersion(const boost::json::object& params) {
  if (const auto* asked = params.if_contains("protocolVersion"); asked && asked->is_string()) {
    for (auto version : kProtocolVersions) {
      if (asked->get_string() == version) {
        // Returns the entry of our own table, not the client's string, so the view outlives the
        // request.
        return version;
      }
    }
  }
  return kProtocolVersions[0];
}

json::Value initializeResult(const boost::json::object& params) {
  return json::Object{
      {"protocolVersion", std::string(negotiatedVersion(params))},
      {"capabilities", json::Object{{"tools", json::Object{{"listChanged", false}}}}},
      {"serverInfo", json::Object{{"name", "quenlo"}, {"version", QUENLO_VERSION}}},
  };
}

Answer callToolAnswer(const Message& message, const boost::json::object& params,
                      std::string_view streamHost) {
  const auto* name = params.if_contains("name");
  if (name == nullptr || !name->is_string()) {
    return failed(message, kInvalidParams, "Invalid params: \"name\" must be a string");
  }
  // Stands in for missing arguments, so callTool sees a null value, the same as for an explicit
  // "arguments":null.
  static const boost::json::value kAbsent;
  const auto* arguments = params.if_contains("arguments");
  auto called = callTool(name->get_string(), arguments ? *arguments : kAbsent, streamHost);
  Answer answer;
  // An error here means that the call was refused, and becomes a JSON-RPC error. An operation that
  // ran and failed still has a Result, with its Failure text beside it.
  if (!called) {
    answer = failed(message, kInvalidParams, "Invalid params: " + called.error().Message);
  } else {
    answer = replied(200, resultReply(message.Id, std::move(called->Result)), message.Method);
    answer.Failure = std::move(called->Failure);
  }
  // Set last, because both branches above replace the whole answer.
  answer.Tool = std::string(name->get_string());
  return answer;
}

}  // namespace

Answer answerMessage(std::string_view body, std::string_view streamHost) {
  auto read = readMessage(body);
  if (!read) {
    auto answer = replied(400, errorReply(nullptr, read.error().Code, read.error().Message), {});
    answer.Failure = read.error().Message;
    answer.Refused = true;
    return answer;
  }
  const auto& message = *read;
  // The kind is tested before the method, so a tools/call without an id gets 202 and runs nothing.
  if (message.Kind != Message::Kind::kRequest) {
    return replied(202, {}, message.Method);
  }
  static const boost::json::object kNoParams;
  // Comes before the dispatch, so array params fail even for ping, which reads none.
  if (message.Params.is_array()) {
    return failed(message, kInvalidParams, "Invalid params: params must be an object");
  }
  // Absent params count as an empty object: a tools/call without them fails later, on its missing
  // name.
  const auto& params = message.Params.is_object() ? message.Params.get_object() : kNoParams;

  if (message.Method == "initialize") {
    return replied(200, resultReply(message.Id, initializeResult(params)), message.Method);
  }
  if (message.Method == "ping") {
    return replied(200, resultReply(message.Id, json::Object{}), message.Method);
  }
  if (message.Method == "tools/list") {
    return replied(200, resultReply(message.Id, toolList()), message.Method);
  }
  if (message.Method == "tools/call") {
    return callToolAnswer(message, params, streamHost);
  }
  return failed(message, kMethodNotFound, "Method not found: " + message.Method);
}

}  // namespace quenlo::mcp
