// Request paths: cleaning and escaping, and the HTML escaping of a redirect's body.
#pragma once

#include <string>
#include <string_view>

namespace quenlo::http {

// The canonical form of a path: "/" for empty, a leading "/", no runs of "/", no "." or ".."
// segments; a trailing "/" of the input stays.
[[nodiscard]] std::string cleanPath(std::string_view path);

// True when cleanPath would return `path` unchanged.
[[nodiscard]] bool isCleanPath(std::string_view path);

// Percent-encodes what a path may not hold literally (uppercase hex).
[[nodiscard]] std::string escapePath(std::string_view path);

// Escapes & < > " ' for HTML text.
[[nodiscard]] std::string htmlEscape(std::string_view text);

}  // namespace quenlo::http
