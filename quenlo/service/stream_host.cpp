#include "service/stream_host.hpp"

#include "http/url.hpp"
#include "service/time_operations.hpp"

namespace quenlo {

std::string_view StreamHost(const http::Request& r) {
  const auto* host = r.Fields().Get("Host");
  return host != nullptr && http::IsHostAndPort(*host) ? std::string_view(*host)
                                                       : kDefaultStreamHost;
}

}  // namespace quenlo
