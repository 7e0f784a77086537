// Reading the event stream's interval from its query value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlo {

// A decimal integer after leading Unicode white space, with one optional sign; whatever follows
// the digits is ignored. Unreadable (nullopt): no digits, a line feed before them, or a value
// outside the signed 64-bit range.
[[nodiscard]] std::optional<std::int64_t> readLeadingInteger(std::string_view text);

// The stream's interval in seconds for a query value: 1 when empty, unreadable, zero or negative.
[[nodiscard]] std::int64_t streamInterval(std::string_view queryValue);

}  // namespace quenlo
