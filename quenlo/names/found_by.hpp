// How a zone name was found: the resolver's rules, in the order it tries them.
#pragma once

#include <string_view>

namespace quenlo::names {

enum class Found { kDatabase, kOffset, kWindows, kLocalizedName, kCountry, kCity, kAbbreviation };

// "database", "offset", "windows", "localized_name", "country", "city", "abbreviation".
[[nodiscard]] constexpr std::string_view foundText(Found by) {
  switch (by) {
    case Found::kDatabase: return "database";
    case Found::kOffset: return "offset";
    case Found::kWindows: return "windows";
    case Found::kLocalizedName: return "localized_name";
    case Found::kCountry: return "country";
    case Found::kCity: return "city";
    case Found::kAbbreviation: return "abbreviation";
  }
  return "database";
}

}  // namespace quenlo::names
