// The Date header value (IMF-fixdate in GMT), rendered once per second and thread.
#pragma once

#include <string_view>

namespace quenlo::http {

[[nodiscard]] std::string_view httpDate();

}  // namespace quenlo::http
