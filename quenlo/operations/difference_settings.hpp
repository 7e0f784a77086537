// The options of a difference as time_difference reads them from its data.
#pragma once

#include <boost/system/result.hpp>
#include <string_view>

#include "json/value.hpp"
#include "operations/temporal_units.hpp"

namespace quenlo {

// The option a difference's settings refuse (its failure is an invalid option, kInvalidOption).
struct RefusedOption {
  std::string_view Option;  // "largest_unit", "smallest_unit" or "rounding_mode"
};

// largest_unit, smallest_unit and rounding_mode as Temporal's GetDifferenceSettings reads them
// (units singular or plural), but for the largest unit's default: days, or the smallest unit
// when that is larger. Refused: a value of another type, an unknown name, or a largest unit
// smaller than the smallest (then largest_unit).
[[nodiscard]] boost::system::result<DifferenceSettings, RefusedOption> readDifferenceSettings(
    const json::Object& data);

}  // namespace quenlo
