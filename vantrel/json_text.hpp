// The client's JSON: compact request envelopes, and replies read as one whole JSON value.
#pragma once

#include <boost/json/object.hpp>
#include <boost/system/result.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Appends `text` as a JSON string with HTML-safe escaping.
void appendJsonString(std::string& out, std::string_view text);

// Reads `body` as exactly one JSON value that must be an object; null reads as an empty object.
// Numbers beyond the range of a double fail. The failure is the text that says why.
[[nodiscard]] boost::system::result<boost::json::object, std::string> readReplyObject(
    std::string_view body);

// A member as a number (any JSON number, as a double); nullopt when absent or of another type.
std::optional<double> numberMember(const boost::json::object& o, std::string_view key);
// A member as text; nullopt when absent or not a string.
std::optional<std::string> stringMember(const boost::json::object& o, std::string_view key);

}  // namespace vantrel
