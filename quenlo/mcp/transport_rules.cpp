/*
 * Judges two request header values, each passed as null when the field is absent, by comparing
 * them with fixed lists; neither check keeps state.
 */
#include "mcp/transport_rules.hpp"

#include <boost/url/parse.hpp>

#include "http/headers.hpp"
#include "mcp/server.hpp"

namespace quenlo::mcp {

bool isAllowedOrigin(const std::string* origin) {
  if (origin == nullptr) {
    return true;
  }
  // The grammar demands a scheme, so "null", an empty value and a bare "localhost" already fail
  // here.
  auto url = boost::urls::parse_absolute_uri(*origin);
  if (!url || !url->has_authority()) {
    return false;
  }
  switch (url->host_type()) {
    case boost::urls::host_type::name:
      return http::equalsIgnoreCase(url->encoded_host(), "localhost");
    case boost::urls::host_type::ipv4:
      return url->host_ipv4_address() == boost::urls::ipv4_address::loopback();
    case boost::urls::host_type::ipv6:
      return url->host_ipv6_address() == boost::urls::ipv6_address::loopback();
    default: return false;
  }
}

bool isSpokenVersion(const std::string* version) {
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
