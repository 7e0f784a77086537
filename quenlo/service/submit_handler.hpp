// The submit endpoint: request envelope in, operation dispatch, response envelope out.
#pragma once

#include "http/handler.hpp"

namespace quenlo {

boost::asio::awaitable<void> handleSubmit(http::ResponseWriter& w, http::Request& r);

}  // namespace quenlo
