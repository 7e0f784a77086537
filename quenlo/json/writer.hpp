// The JSON writer: compact text, keys in ascending byte order, HTML-safe escaping.
#pragma once

#include <boost/system/result.hpp>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace quenlo::json {

// Appends `text` as a JSON string: \" \\ \n \r \t \b \f, \u00xx for other controls,
// \u003c \u003e \u0026, \u2028 \u2029, \ufffd for each byte that is not valid UTF-8.
void appendString(std::string& out, std::string_view text);

// Appends a double in its shortest round-trip form: plain when 0 or 1e-6 <= |d| < 1e21,
// otherwise as 1e+21 or 1.5e-7. Fails for NaN and the infinities.
[[nodiscard]] boost::system::result<void> appendDouble(std::string& out, double d);

void appendInt(std::string& out, std::int64_t i);

// Appends a whole value; fails (leaving `out` partly written) on a NaN or infinity.
[[nodiscard]] boost::system::result<void> appendValue(std::string& out, const Value& value);

// The text entry point: the value with no trailing line feed.
[[nodiscard]] boost::system::result<std::string> writeText(const Value& value);

// The stream entry point's text: the value plus one line feed, for a single write.
[[nodiscard]] boost::system::result<std::string> writeLine(const Value& value);

}  // namespace quenlo::json
