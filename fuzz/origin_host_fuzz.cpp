// libFuzzer target: the Origin and Host checks against a strict reference grammar written here
// as regular expressions. An Origin is admitted exactly when the whole text is one serialized
// origin with a loopback host; a Host is taken only when it is a whole authority.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "mcp/transport_rules.hpp"
#include "url/encoding.hpp"

namespace {

bool referenceOrigin(const std::string& text) {
  static const std::regex kOrigin(
      R"(([A-Za-z][A-Za-z0-9+.-]*)://(localhost|127\.0\.0\.1|\[::1\])(:([1-9][0-9]{0,4}))?)",
      std::regex::icase);
  std::smatch m;
  if (!std::regex_match(text, m, kOrigin)) {
    return false;
  }
  return !m[4].matched || std::stol(m[4].str()) <= 65535;
}

// RFC 3986: host [":" port] without user information.
bool referenceAuthority(const std::string& text) {
  static const std::regex kAuthority(
      R"((\[[0-9A-Fa-f:.]+\]|([A-Za-z0-9._~!$&'()*+,;=-]|%[0-9A-Fa-f]{2})+)(:[0-9]+)?)");
  return std::regex_match(text, kAuthority);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (quenlo::mcp::isAllowedOrigin(std::string_view(text)) != referenceOrigin(text)) {
    __builtin_trap();
  }
  if (quenlo::url::isHostAndPort(text) && !referenceAuthority(text)) {
    __builtin_trap();
  }
  return 0;
}
