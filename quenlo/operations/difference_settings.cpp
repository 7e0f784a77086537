#include "operations/difference_settings.hpp"

#include <optional>
#include <string_view>
#include <utility>

namespace quenlo {
namespace {

std::optional<Unit> unitNamed(std::string_view name) {
  struct Named {
    std::string_view Plural;
    std::string_view Singular;
    Unit Value;
  };
  constexpr Named kUnits[] = {
      {"years", "year", Unit::kYear},       {"months", "month", Unit::kMonth},
      {"weeks", "week", Unit::kWeek},       {"days", "day", Unit::kDay},
      {"hours", "hour", Unit::kHour},       {"minutes", "minute", Unit::kMinute},
      {"seconds", "second", Unit::kSecond},
  };
  for (const auto& u : kUnits) {
    if (name == u.Plural || name == u.Singular) {
      return u.Value;
    }
  }
  return std::nullopt;
}

std::optional<RoundingMode> modeNamed(std::string_view name) {
  constexpr std::pair<std::string_view, RoundingMode> kModes[] = {
      {"ceil", RoundingMode::kCeil},
      {"floor", RoundingMode::kFloor},
      {"expand", RoundingMode::kExpand},
      {"trunc", RoundingMode::kTrunc},
      {"halfCeil", RoundingMode::kHalfCeil},
      {"halfFloor", RoundingMode::kHalfFloor},
      {"halfExpand", RoundingMode::kHalfExpand},
      {"halfTrunc", RoundingMode::kHalfTrunc},
      {"halfEven", RoundingMode::kHalfEven},
  };
  for (const auto& [n, mode] : kModes) {
    if (name == n) {
      return mode;
    }
  }
  return std::nullopt;
}

}  // namespace

boost::system::result<DifferenceSettings, RefusedOption> readDifferenceSettings(
    const json::Object& data) {
  // An option of another type than text is refused before any name is looked at.
  auto option =
      [&](std::string_view key) -> boost::system::result<const std::string*, RefusedOption> {
    auto it = data.find(key);
    if (it == data.end()) {
      return static_cast<const std::string*>(nullptr);
    }
    const auto* text = it->second.AsString();
    if (text == nullptr) {
      return RefusedOption{key};
    }
    return text;
  };
  auto largestText = option("largest_unit");
  auto smallestText = option("smallest_unit");
  auto modeText = option("rounding_mode");
  for (const auto* read : {&largestText, &smallestText, &modeText}) {
    if (!*read) {
      return read->error();
    }
  }
  DifferenceSettings s;
  if (*smallestText != nullptr) {
    s.Smallest = unitNamed(**smallestText);
    if (!s.Smallest) {
      return RefusedOption{"smallest_unit"};
    }
  }
  if (*modeText != nullptr) {
    auto mode = modeNamed(**modeText);
    if (!mode) {
      return RefusedOption{"rounding_mode"};
    }
    s.Mode = *mode;
  }
  auto smallest = s.Smallest.value_or(Unit::kSecond);
  if (*largestText == nullptr) {
    s.Largest = std::min(Unit::kDay, smallest);
  } else if (**largestText == "auto") {
    s.Largest = std::min(Unit::kHour, smallest);
  } else {
    auto largest = unitNamed(**largestText);
    if (!largest) {
      return RefusedOption{"largest_unit"};
    }
    s.Largest = *largest;
  }
  if (s.Largest > smallest) {
    return RefusedOption{"largest_unit"};  // a largest unit smaller than the smallest
  }
  return s;
}

}  // namespace quenlo
