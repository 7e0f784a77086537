// The Origin field as browsers write it: a serialized origin, read strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlo::url {

// The parts of a serialized origin, views into the text that was read.
struct SerializedOrigin {
  std::string_view Scheme;
  std::string_view Host;              // a name, a dotted IPv4 address or a bracketed IPv6 literal
  std::optional<std::uint16_t> Port;  // 1-65535, when written
};

// Reads `text` as exactly one serialized origin: scheme "://" host [":" port], and nothing
// else: no user information, path, query, fragment, blank or percent escape, so the host read
// is the whole host text. A scheme is RFC 3986's; a host holds letters, digits, "-" and "."
// (browsers write names in their ASCII form), or is "[" hexadecimal digits, ":" and "." "]"; a
// port is decimal without a leading zero. nullopt otherwise ("null" included).
[[nodiscard]] std::optional<SerializedOrigin> readSerializedOrigin(std::string_view text);

}  // namespace quenlo::url
