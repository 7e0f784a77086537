// Fixed offsets from UTC in the forms people write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlo::names {

// The world's offsets lie between -12:00 and +14:00; written forms beyond ±14:00 are refused.
inline constexpr int kLargestWrittenOffset = 14 * 3600;

// Seconds east of UTC for "+05:30", "+0530", "+05", "UTC+8", "UTC+05:30", "UTC+0530", "GMT+8",
// "GMT-3", "Z", case ignored: a sign, then hours of two digits (one or two after "UTC" or
// "GMT"), then minutes of two digits, with or without a colon. "UTC+8" and "GMT+8" are eight
// hours ahead of UTC, as people mean them. nullopt for anything else, and for minutes over 59
// or offsets beyond ±14:00.
[[nodiscard]] std::optional<int> writtenOffset(std::string_view text);

// "+08:00", "-03:30", "+00:00": the form zones::findZone takes.
[[nodiscard]] std::string offsetZoneName(int seconds);

}  // namespace quenlo::names
