#include "envelope/mcp_response.hpp"

#include "json/writer.hpp"
#include "util/errors.hpp"

namespace quenlo {

boost::system::result<std::string> writeResponseLine(const MCPResponse& response) {
  std::string out = R"({"success":)";
  out += response.Success ? "true" : "false";
  if (!response.Message.empty()) {
    out += R"(,"message":)";
    json::appendString(out, response.Message);
  }
  if (!response.Error.IsNull()) {
    out += R"(,"error":)";
    if (auto appended = json::appendValue(out, response.Error); !appended) {
      return appended.error();
    }
  }
  if (!response.Data.IsNull()) {
    out += R"(,"data":)";
    if (auto appended = json::appendValue(out, response.Data); !appended) {
      return appended.error();
    }
  }
  if (!response.RequestID.empty()) {
    out += R"(,"request_id":)";
    json::appendString(out, response.RequestID);
  }
  out += R"(,"timestamp":)";
  json::appendInt(out, response.Timestamp);
  out += "}\n";
  return out;
}

}  // namespace quenlo
