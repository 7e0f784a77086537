// Percent and form encoding and the syntax of a host, for the HTTP layer and the service alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlo::url {

// Decodes %XX escapes; nullopt when an escape is malformed. With `plusIsSpace`, "+" is a blank.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// The first value of `key` in a form-encoded query: pairs split on "&", a pair holding ";" or a
// malformed escape ignored, "+" read as a blank. Empty when absent.
[[nodiscard]] std::string formValue(std::string_view rawQuery, std::string_view key);

// Form-encodes a value: unreserved characters kept, blank as "+", every other byte as %XX.
[[nodiscard]] std::string formEncode(std::string_view value);

// True when `text` is a host with an optional decimal port, as RFC 3986 writes an authority
// without user information: a registered name, an IPv4 address or a bracketed IPv6 literal.
[[nodiscard]] bool isHostAndPort(std::string_view text);

}  // namespace quenlo::url
