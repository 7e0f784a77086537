#include "mcp/transport_rules.hpp"

#include <boost/url/parse.hpp>

#include "mcp/server.hpp"

namespace quenlo::mcp {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsAllowedOrigin(const std::string* origin) {
  if (origin == nullptr) {
    return true;
  }
  auto url = boost::urls::parse_absolute_uri(*origin);
  if (!url || !url->has_authority()) {
    return false;
  }
  switch (url->host_type()) {
    case boost::urls::host_type::name:
      return EqualsIgnoringCase(url->encoded_host(), "localhost");
    case boost::urls::host_type::ipv4:
      return url->host_ipv4_address() == boost::urls::ipv4_address::loopback();
    case boost::urls::host_type::ipv6:
      return url->host_ipv6_address() == boost::urls::ipv6_address::loopback();
    default:
      return false;
  }
}

bool IsSpokenVersion(const std::string* version) {
  if (version == nullptr) {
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
