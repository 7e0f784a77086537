// The health probe.
#pragma once

#include "http_server/handler.hpp"

namespace quenlo {

// Answers every request with 200 and "OK".
void handleHealth(http::ResponseWriter& w, http::Request& r);

}  // namespace quenlo
