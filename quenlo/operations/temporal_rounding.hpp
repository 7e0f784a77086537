// Temporal's rounding of a number: GetUnsignedRoundingMode, ApplyUnsignedRoundingMode and
// RoundNumberToIncrement, for whole seconds and whole counts of a unit.
#pragma once

#include <cstdint>

#include "operations/temporal_units.hpp"

namespace quenlo {

// GetUnsignedRoundingMode: a signed mode for a value of the given sign, as the mode for its
// magnitude.
enum class Unsigned { kZero, kInfinity, kHalfZero, kHalfInfinity, kHalfEven };
[[nodiscard]] Unsigned unsignedMode(RoundingMode mode, bool negative);

// ApplyUnsignedRoundingMode for a value r1 + num/den (0 <= num < den) between r1 and r1 + 1:
// whether it goes to r1 + 1.
[[nodiscard]] bool roundsUp(std::int64_t r1, std::int64_t num, std::int64_t den, Unsigned mode);

// RoundNumberToIncrement for whole seconds.
[[nodiscard]] std::int64_t roundToIncrement(std::int64_t x, std::int64_t increment,
                                            RoundingMode mode);

// The length of a time unit in seconds (1 for seconds and for the calendar's units).
[[nodiscard]] std::int64_t unitSeconds(Unit unit);

}  // namespace quenlo
