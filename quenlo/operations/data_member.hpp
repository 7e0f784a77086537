// What the operations read of their data's members.
#pragma once

#include <string_view>

#include "json/value.hpp"

namespace quenlo {

// data[key] when it is text, "" otherwise (absent, or another type): what the records show of an
// argument, and the layout of a caller.
[[nodiscard]] inline std::string_view textArgument(const json::Object& data, std::string_view key) {
  auto it = data.find(key);
  const auto* text = it == data.end() ? nullptr : it->second.AsString();
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

}  // namespace quenlo
