#include "operations/temporal_rounding.hpp"

namespace quenlo {

Unsigned unsignedMode(RoundingMode mode, bool negative) {
  switch (mode) {
    case RoundingMode::kCeil: return negative ? Unsigned::kZero : Unsigned::kInfinity;
    case RoundingMode::kFloor: return negative ? Unsigned::kInfinity : Unsigned::kZero;
    case RoundingMode::kExpand: return Unsigned::kInfinity;
    case RoundingMode::kTrunc: return Unsigned::kZero;
    case RoundingMode::kHalfCeil: return negative ? Unsigned::kHalfZero : Unsigned::kHalfInfinity;
    case RoundingMode::kHalfFloor: return negative ? Unsigned::kHalfInfinity : Unsigned::kHalfZero;
    case RoundingMode::kHalfExpand: return Unsigned::kHalfInfinity;
    case RoundingMode::kHalfTrunc: return Unsigned::kHalfZero;
    case RoundingMode::kHalfEven: return Unsigned::kHalfEven;
  }
  return Unsigned::kZero;
}

bool roundsUp(std::int64_t r1, std::int64_t num, std::int64_t den, Unsigned mode) {
  if (num == 0) {
    return false;
  }
  switch (mode) {
    case Unsigned::kZero: return false;
    case Unsigned::kInfinity: return true;
    default: break;
  }
  // num/den against one half, without division.
  auto twice = 2 * num;
  if (twice < den) {
    return false;
  }
  if (twice > den) {
    return true;
  }
  switch (mode) {
    case Unsigned::kHalfZero: return false;
    case Unsigned::kHalfInfinity: return true;
    default: return r1 % 2 != 0;  // half to even
  }
}

std::int64_t roundToIncrement(std::int64_t x, std::int64_t increment, RoundingMode mode) {
  bool negative = x < 0;
  auto magnitude = negative ? -x : x;
  auto r1 = magnitude / increment;
  auto rest = magnitude % increment;
  auto rounded = roundsUp(r1, rest, increment, unsignedMode(mode, negative)) ? r1 + 1 : r1;
  return (negative ? -rounded : rounded) * increment;
}

std::int64_t unitSeconds(Unit unit) {
  switch (unit) {
    case Unit::kHour: return 3600;
    case Unit::kMinute: return 60;
    default: return 1;
  }
}

}  // namespace quenlo
