// Text quoting of logfmt-style values.
#pragma once

#include <string>
#include <string_view>

namespace quenlo::log {

// True when `text` must be written between double quotes: empty, or holding a blank, "=",
// a double quote, a control character, invalid UTF-8, U+FFFD, Unicode white space or a
// character that is not printable. A backslash alone does not force quotes.
[[nodiscard]] bool needsQuoting(std::string_view text);

// Appends `text` quoted and escaped (\a \b \f \n \r \t \v, \xNN for invalid bytes and other
// controls, \uNNNN or \UNNNNNNNN for other non-printable characters).
void appendQuoted(std::string& out, std::string_view text);

// Appends `text` as a value: unchanged, or quoted when needsQuoting says so.
void appendValue(std::string& out, std::string_view text);

}  // namespace quenlo::log
