#include "mcp/transport_rules.hpp"

#include "http_protocol/headers.hpp"
#include "mcp/message_answer.hpp"
#include "url/origin.hpp"

namespace quenlo::mcp {

bool isAllowedOrigin(std::optional<std::string_view> origin) {
  if (!origin) {
    return true;
  }
  // Read strictly and whole: a lenient parser may report a prefix of the host
  // ("127.0.0.1.evil.example" as 127.0.0.1), and such a name may point here.
  auto read = url::readSerializedOrigin(*origin);
  if (!read) {
    return false;
  }
  return http::equalsIgnoreCase(read->Host, "localhost") || read->Host == "127.0.0.1" ||
         read->Host == "[::1]";
}

bool isSpokenVersion(std::optional<std::string_view> version) {
  if (!version) {
    return true;
  }
  for (auto spoken : kProtocolVersions) {
    if (*version == spoken) {
      return true;
    }
  }
  return false;
}

}  // namespace quenlo::mcp
