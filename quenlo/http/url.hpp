// Request targets: percent-decoding, path cleaning, escaping, and form decoding of queries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlo::http {

// Decodes %XX escapes; nullopt when an escape is malformed. With `plusIsSpace`, "+" is a blank.
[[nodiscard]] std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

// The canonical form of a path: "/" for empty, a leading "/", no runs of "/", no "." or ".."
// segments; a trailing "/" of the input stays.
[[nodiscard]] std::string CleanPath(std::string_view path);

// True when CleanPath would return `path` unchanged.
[[nodiscard]] bool IsCleanPath(std::string_view path);

// Percent-encodes what a path may not hold literally (uppercase hex).
[[nodiscard]] std::string EscapePath(std::string_view path);

// The first value of `key` in a form-encoded query: pairs split on "&", a pair holding ";" or a
// malformed escape ignored, "+" read as a blank. Empty when absent.
[[nodiscard]] std::string FormValue(std::string_view rawQuery, std::string_view key);

// Form-encodes a value: unreserved characters kept, blank as "+", every other byte as %XX.
[[nodiscard]] std::string FormEncode(std::string_view value);

// True when `text` is a host with an optional decimal port, as RFC 3986 writes an authority
// without user information: a registered name, an IPv4 address or a bracketed IPv6 literal.
[[nodiscard]] bool IsHostAndPort(std::string_view text);

// Escapes & < > " ' for HTML text.
[[nodiscard]] std::string HtmlEscape(std::string_view text);

}  // namespace quenlo::http
