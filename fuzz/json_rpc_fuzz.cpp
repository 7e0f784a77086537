// libFuzzer target: the JSON-RPC message reader and the MCP answer on arbitrary bodies. A body it
// takes is one JSON object, and the replies written for its id carry that id back; every
// answer, in either era and over either transport, is one JSON object with no null id.
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mcp/http_header_rules.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/message_answer.hpp"
#include "quiet_records.hpp"

namespace {

// The reply carries the id read, or none when none could be read: never a null one.
bool sameId(const quenlo::mcp::RequestId& id, const boost::json::object& reply) {
  const auto* written = reply.if_contains("id");
  if (const auto* text = std::get_if<std::string>(&id)) {
    return written != nullptr && written->is_string() && written->get_string() == *text;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&id)) {
    return written != nullptr && written->is_int64() && written->get_int64() == *integer;
  }
  return written == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kMetaVersion = "2026-07-28";
  constexpr std::string_view kMethod = "tools/call";
  constexpr std::string_view kName = "get_current_time";
  // Over HTTP without MCP's fields and with them, and over standard input and output.
  const quenlo::mcp::HttpHeaderRules withoutFields({});
  const quenlo::mcp::HttpHeaderRules withFields(
      {.ProtocolVersion = kMetaVersion, .Method = kMethod, .Name = kName});
  const quenlo::mcp::FieldChecks nothingBeside;
  struct Way {
    quenlo::mcp::Transport Transport;
    const quenlo::mcp::FieldChecks* Fields;
  };
  for (const auto& way :
       {Way{{.Tools = {.Streams = true, .StreamHost = "h"}}, &withoutFields}, Way{{}, &withFields},
        Way{{.Tools = {.Streams = false}}, &nothingBeside}}) {
    auto answer = quenlo::mcp::answerMessage(body, way.Transport, *way.Fields);
    if (answer.Body.empty()) {
      if (answer.Status != 202) {
        __builtin_trap();
      }
      continue;
    }
    boost::system::error_code parsed;
    auto reply = boost::json::parse(answer.Body, parsed);
    if (parsed || !reply.is_object() ||
        (reply.get_object().contains("id") && reply.get_object().at("id").is_null())) {
      __builtin_trap();
    }
  }
  auto message = quenlo::mcp::readMessage(body);
  if (!message) {
    return 0;
  }
  boost::system::error_code ec;
  auto parsed = boost::json::parse(body, ec);
  if (ec || !parsed.is_object()) {
    __builtin_trap();
  }
  if ((message->Kind == quenlo::mcp::Message::Kind::kRequest ||
       message->Kind == quenlo::mcp::Message::Kind::kNotification) !=
      parsed.get_object().contains("method")) {
    __builtin_trap();
  }
  for (const auto& reply : {quenlo::mcp::errorReply(message->Id, -32600, "x"),
                            quenlo::mcp::resultReply(message->Id, quenlo::json::Object{})}) {
    auto written = boost::json::parse(reply, ec);
    if (ec || !written.is_object() || !sameId(message->Id, written.get_object())) {
      __builtin_trap();
    }
  }
  return 0;
}
