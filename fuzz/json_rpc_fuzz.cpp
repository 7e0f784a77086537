// libFuzzer target: the JSON-RPC message reader of the MCP endpoint on arbitrary bodies. A body
// it takes is one JSON object, and the replies written for its id carry that id back.
#include <boost/json/parse.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mcp/json_rpc.hpp"

namespace {

bool sameId(const quenlo::mcp::RequestId& id, const boost::json::value& written) {
  if (const auto* text = std::get_if<std::string>(&id)) {
    return written.is_string() && written.get_string() == *text;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&id)) {
    return written.is_int64() && written.get_int64() == *integer;
  }
  return written.is_null();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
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
    if (ec || !written.is_object() || !sameId(message->Id, written.get_object().at("id"))) {
      __builtin_trap();
    }
  }
  return 0;
}
