// Temporal's units of a duration, its rounding modes and the settings of a difference.
#pragma once

#include <optional>

namespace quenlo {

// Temporal's units, largest first.
enum class Unit { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond };

// Temporal's nine rounding modes.
enum class RoundingMode {
  kCeil,
  kFloor,
  kExpand,
  kTrunc,
  kHalfCeil,
  kHalfFloor,
  kHalfExpand,
  kHalfTrunc,
  kHalfEven
};

struct DifferenceSettings {
  Unit Largest = Unit::kDay;
  std::optional<Unit> Smallest;  // none: no rounding
  RoundingMode Mode = RoundingMode::kTrunc;
};

}  // namespace quenlo
