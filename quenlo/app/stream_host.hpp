// The host that a subscription's stream address names.
#pragma once

#include <string_view>

#include "http_server/handler.hpp"

namespace quenlo {

// The Host field names where the caller reached us, behind a proxy too; only a well-formed
// host[:port] is taken, otherwise localhost:8080. The view lives as long as the request.
[[nodiscard]] std::string_view streamHost(const http::Request& r);

}  // namespace quenlo
