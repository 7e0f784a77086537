#include "app/stream_host.hpp"

#include "operations/time_operations.hpp"
#include "url/encoding.hpp"

namespace quenlo {

std::string_view streamHost(const http::Request& r) {
  auto host = r.Fields().Get("Host");
  return host && url::isHostAndPort(*host) ? *host : kDefaultStreamHost;
}

}  // namespace quenlo
