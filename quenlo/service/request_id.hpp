// The identifier that ties a request's log records to its answer.
#pragma once

#include <string>

namespace quenlo {

// "req-" + the wall clock in Unix nanoseconds + "-" + 8 random hex digits. A failing random
// source aborts the request in hand (http::RequestAbort).
[[nodiscard]] std::string newRequestId();

}  // namespace quenlo
