#include "app/stream_host.hpp"

#include "operations/time_operations.hpp"
#include "url/encoding.hpp"

namespace quenlo {

std::string_view streamHost(const http::Request& r) {
  const auto* host = r.Fields().Get("Host");
  return host != nullptr && url::isHostAndPort(*host) ? std::string_view(*host)
                                                      : kDefaultStreamHost;
}

}  // namespace quenlo
