#include "mcp/message_answer.hpp"

#include "json/writer.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/revision_rules.hpp"
#include "mcp/server_instructions.hpp"
#include "mcp/tools.hpp"

#ifndef QUENLO_VERSION
#define QUENLO_VERSION "0.0.0"
#endif

namespace quenlo::mcp {
namespace {

// Tools never change while the server runs: clients may keep the list for an hour.
constexpr std::int64_t kToolListTtlMs = 3600000;

Answer replied(int status, std::string body, std::string method) {
  Answer answer;
  answer.Status = status;
  answer.Body = std::move(body);
  answer.Method = std::move(method);
  return answer;
}

Answer failed(const Message& message, int status, int code, std::string text,
              json::Value data = nullptr) {
  auto answer =
      replied(status, errorReply(message.Id, code, text, std::move(data)), message.Method);
  answer.Failure = std::move(text);
  return answer;
}

Answer refused(const Message& message, FieldRefusal refusal) {
  return failed(message, refusal.Status, refusal.Code, std::move(refusal.Message));
}

json::Value serverInfo() { return json::Object{{"name", "quenlo"}, {"version", QUENLO_VERSION}}; }

// What a 2026-07-28 result carries in its _meta: who answered it.
json::Value resultMeta() {
  return json::Object{{"io.modelcontextprotocol/serverInfo", serverInfo()}};
}

// The client's revision when we speak it, otherwise our newest.
std::string_view negotiatedVersion(const boost::json::object& params) {
  if (const auto* asked = params.if_contains("protocolVersion"); asked && asked->is_string()) {
    for (auto version : kProtocolVersions) {
      if (asked->get_string() == version) {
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
      {"serverInfo", serverInfo()},
      {"instructions", serverInstructions()},
  };
}

// A 2026-07-28 result: complete, with who answered it.
json::Value revision20260728Result(json::Value result) {
  auto* object = std::get_if<json::Object>(&result.Held);
  if (object != nullptr) {
    object->insert_or_assign("resultType", "complete");
    object->insert_or_assign("_meta", resultMeta());
  }
  return result;
}

json::Value cacheable(json::Value result) {
  if (auto* object = std::get_if<json::Object>(&result.Held)) {
    object->insert_or_assign("ttlMs", kToolListTtlMs);
    object->insert_or_assign("cacheScope", "public");
  }
  return result;
}

json::Value supportedVersions() {
  json::Array versions;
  for (auto version : kMetaVersions) {
    versions.emplace_back(std::string(version));
  }
  return versions;
}

json::Value discoverResult() {
  return cacheable(json::Object{
      {"supportedVersions", supportedVersions()},
      {"capabilities", json::Object{{"tools", json::Object{}}}},
      {"instructions", serverInstructions()},
  });
}

const std::string& resultMetaText() {
  static const std::string kText = [] {
    std::string text;
    (void)json::appendValue(text, resultMeta());
    return text;
  }();
  return kText;
}

// A tools/call result, written as the writer writes an object (members in ascending byte order)
// without building one for every call: the data's text goes in twice, as the text item and as
// the structured content.
void appendToolCallResult(std::string& out, const ToolResult& called, Era era) {
  out += '{';
  if (era == Era::kRevision20260728) {
    out += R"("_meta":)";
    out += resultMetaText();
    out += ',';
  }
  out += R"("content":[{"text":)";
  json::appendString(out, called.Text);
  out += R"(,"type":"text"}])";
  if (called.IsError) {
    out += R"(,"isError":true)";
  }
  if (era == Era::kRevision20260728) {
    out += R"(,"resultType":"complete")";
  }
  if (!called.IsError) {
    out += R"(,"structuredContent":)";
    out += called.Text;
  }
  out += '}';
}

Answer callToolAnswer(const Message& message, const boost::json::object& params,
                      const Transport& transport, Era era) {
  // Not every tool runs on every transport.
  const auto* name = params.if_contains("name");
  if (name == nullptr || !name->is_string()) {
    return failed(message, 200, kInvalidParams, "Invalid params: \"name\" must be a string");
  }
  static const boost::json::value kAbsent;
  const auto* arguments = params.if_contains("arguments");
  auto called = callTool(name->get_string(), arguments ? *arguments : kAbsent, transport.Tools);
  Answer answer;
  if (!called) {
    answer = failed(message, 200, kInvalidParams, "Invalid params: " + called.error().Message);
  } else {
    std::string body;
    if (called->Written) {
      body = resultReplyOpening(message.Id, 2 * called->Text.size() + 192);
      appendToolCallResult(body, *called, era);
      body += '}';
    } else {
      body = unwritableResultReply(message.Id);
      called->Failure = kUnwritableResult;  // the reply is an error, and recorded as one
    }
    answer = replied(200, std::move(body), message.Method);
    answer.Failure = std::move(called->Failure);
  }
  answer.Tool = std::string(name->get_string());
  return answer;
}

// 2026-07-28: the request's _meta, then the fields that must repeat it, then the method.
Answer answerRevision20260728(const Message& message, const boost::json::object& params,
                              const Transport& transport, const FieldChecks& fields) {
  auto meta = readRequestMeta(params);
  if (!meta) {
    return failed(message, 400, kInvalidParams, "Invalid params: " + meta.error());
  }
  if (auto refusal = fields.CheckRevision(meta->ProtocolVersion)) {
    return refused(message, std::move(*refusal));
  }
  if (!isSpokenMetaVersion(meta->ProtocolVersion)) {
    return failed(
        message, 400, kUnsupportedProtocolVersion,
        "Unsupported protocol version: " + meta->ProtocolVersion,
        json::Object{{"supported", supportedVersions()}, {"requested", meta->ProtocolVersion}});
  }
  if (auto refusal = fields.CheckMethod(message, params)) {
    return refused(message, std::move(*refusal));
  }
  if (message.Method == "server/discover") {
    return replied(200, resultReply(message.Id, revision20260728Result(discoverResult())),
                   message.Method);
  }
  if (message.Method == "tools/list") {
    auto list = cacheable(toolList(transport.Tools.Streams));
    return replied(200, resultReply(message.Id, revision20260728Result(std::move(list))),
                   message.Method);
  }
  if (message.Method == "tools/call") {
    return callToolAnswer(message, params, transport, Era::kRevision20260728);
  }
  // The handshake, ping and the rest are gone from this revision, or never were ours.
  return failed(message, 404, kMethodNotFound, "Method not found: " + message.Method);
}

// The 2025 revisions, as they have always been answered.
Answer answerRevision2025(const Message& message, const boost::json::object& params,
                          const Transport& transport, const FieldChecks& fields) {
  if (auto refusal = fields.Check2025(message)) {
    return refused(message, std::move(*refusal));
  }
  if (message.Method == "initialize") {
    return replied(200, resultReply(message.Id, initializeResult(params)), message.Method);
  }
  if (message.Method == "ping") {
    return replied(200, resultReply(message.Id, json::Object{}), message.Method);
  }
  if (message.Method == "tools/list") {
    return replied(200, resultReply(message.Id, toolList(transport.Tools.Streams)), message.Method);
  }
  if (message.Method == "tools/call") {
    return callToolAnswer(message, params, transport, Era::kRevision2025);
  }
  return failed(message, 200, kMethodNotFound, "Method not found: " + message.Method);
}

}  // namespace

Answer tooLargeAnswer() {
  auto answer = replied(413, errorReply(nullptr, kInvalidRequest, kMessageTooLarge), {});
  answer.Failure = kMessageTooLarge;
  answer.Refused = true;
  return answer;
}

Answer answerMessage(std::string_view body, const Transport& transport, const FieldChecks& fields) {
  auto read = readMessage(body);
  if (!read) {
    auto answer =
        replied(400, errorReply(read.error().Id, read.error().Code, read.error().Message), {});
    answer.Failure = read.error().Message;
    answer.Refused = true;
    return answer;
  }
  const auto& message = *read;
  if (message.Kind != Message::Kind::kRequest) {
    if (auto refusal = fields.Check2025(message)) {
      return refused(message, std::move(*refusal));
    }
    return replied(202, {}, message.Method);
  }
  static const boost::json::object kNoParams;
  if (message.Params.is_array()) {
    return failed(message, 200, kInvalidParams, "Invalid params: params must be an object");
  }
  const auto& params = message.Params.is_object() ? message.Params.get_object() : kNoParams;
  switch (classifyRequest(params)) {
    case Era::kRevision20260728: return answerRevision20260728(message, params, transport, fields);
    case Era::kRevision2025: break;
  }
  return answerRevision2025(message, params, transport, fields);
}

Answer answerMessage(std::string_view body, const Transport& transport) {
  static const FieldChecks kNothingBeside;
  return answerMessage(body, transport, kNothingBeside);
}

}  // namespace quenlo::mcp
