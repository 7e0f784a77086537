// The submit endpoint: request envelope in, operation dispatch, response envelope out.
#pragma once

#include <string_view>

#include "http_server/handler.hpp"

namespace quenlo {

// A subscription's stream address names `streamHost` ("host[:port]"), a view that lives as long
// as the request.
boost::asio::awaitable<void> handleSubmit(http::ResponseWriter& w, http::Request& r,
                                          std::string_view streamHost);

}  // namespace quenlo
