// The identifier that ties a request's log records to its answer.
#pragma once

#include <boost/system/result.hpp>
#include <string>

namespace quenlo {

// "req-" + the wall clock in Unix nanoseconds + "-" + 8 random hex digits; fails when the random
// source cannot deliver (an HTTP handler aborts its request then).
[[nodiscard]] boost::system::result<std::string> newRequestId();

}  // namespace quenlo
