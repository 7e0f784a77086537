// Temporal's rounding of a duration relative to its start in a zone: RoundRelativeDuration and
// the nudges and bubbling it takes, in whole seconds.
#pragma once

#include <cstdint>

#include "operations/temporal_date_difference.hpp"
#include "operations/temporal_units.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// RoundRelativeDuration of `d`, the difference from `origin` to `dest` (`dt` the wall clock at
// `origin`), to `smallest` with `mode`, no unit larger than `largest`; increment 1.
[[nodiscard]] InternalDuration roundRelative(InternalDuration d, std::int64_t origin,
                                             std::int64_t dest, const DateTime& dt,
                                             const zones::NamedZone& zone, Unit largest,
                                             Unit smallest, RoundingMode mode);

}  // namespace quenlo
