// The one reader of the instant an operation's argument names: a date, a wall-clock time read
// by Temporal's disambiguation, or a timestamp with its own offset.
#pragma once

#include <absl/time/civil_time.h>

#include <boost/system/result.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// A time as the operations read one: "HH:MM[:SS]", "YYYY-MM-DD HH:MM[:SS]" (or with "T"), or an
// RFC 3339 timestamp with "Z" or an offset ("±HH:MM", or "±HH:MM:SS" as the answers write local
// mean time). Fields are checked against the calendar.
struct TimeText {
  bool HasDate = false;
  std::int64_t Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  std::optional<std::int64_t> OffsetSeconds;  // only with a date
};
[[nodiscard]] std::optional<TimeText> readTimeText(std::string_view text);

// The instants a time names in `zone`: the one its own offset fixes, or those of its wall-clock
// time there (a clock time alone on today's date there).
[[nodiscard]] zones::NamedZone::Candidates candidatesOf(TimeText time,
                                                        const zones::NamedZone& zone);

// Temporal's choices for a wall-clock time that names no single instant.
enum class Disambiguation { kCompatible, kEarlier, kLater, kReject };

// data.disambiguation: "compatible" (absent: the default), "earlier", "later" or "reject";
// kInvalidOption for anything else.
[[nodiscard]] boost::system::result<Disambiguation> readDisambiguation(const json::Object& data);

// The candidate `choice` takes; kNonexistentLocalTime and kAmbiguousLocalTime for kReject.
[[nodiscard]] boost::system::result<std::int64_t> chooseInstant(
    const zones::NamedZone::Candidates& candidates, Disambiguation choice);

// data[key] as an instant in `zone`: absent is now; "YYYY-MM-DD" the first instant of that day
// there; a time as readTimeText reads one, its wall-clock time resolved by `choice`. kInvalidTime
// for text that is none of these or a time outside the years 0001-9999 there; the refusals of
// chooseInstant for kReject.
[[nodiscard]] boost::system::result<std::int64_t> readInstant(const json::Object& data,
                                                              std::string_view key,
                                                              const zones::NamedZone& zone,
                                                              Disambiguation choice);

// The first instant of a local date in `zone`: midnight, or the end of a gap that swallows it
// (2018-11-04 in America/Sao_Paulo starts at 01:00); and of the date that holds `instant`.
[[nodiscard]] std::int64_t startOfDate(const zones::NamedZone& zone, absl::CivilDay date);
[[nodiscard]] std::int64_t startOfDay(const zones::NamedZone& zone, std::int64_t instant);

// The instant is in the years 0001-9999 in `zone`.
[[nodiscard]] bool inFourDigitYears(const zones::NamedZone& zone, std::int64_t instant);

}  // namespace quenlo
