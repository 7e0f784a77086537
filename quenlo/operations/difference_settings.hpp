// The options of a difference as time_difference reads them from its data.
#pragma once

#include <boost/system/result.hpp>

#include "json/value.hpp"
#include "operations/temporal_units.hpp"

namespace quenlo {

// largest_unit, smallest_unit and rounding_mode as Temporal's GetDifferenceSettings reads them
// (units singular or plural), but for the largest unit's default: days, or the smallest unit
// when that is larger. kInvalidOption for a value of another type, an unknown name, or a largest
// unit smaller than the smallest.
[[nodiscard]] boost::system::result<DifferenceSettings> readDifferenceSettings(
    const json::Object& data);

}  // namespace quenlo
