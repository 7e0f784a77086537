// The arguments that the time arithmetic and zone operations share: a zone, a time in it and
// how to read a wall-clock time that a change of offset skips or repeats.
#pragma once

#include <absl/time/civil_time.h>

#include <boost/system/result.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

struct ZoneArgument {
  const zones::NamedZone* Zone = nullptr;
  std::string Name;  // as the answer names it
};

// data[key]: a zone of the database or a fixed offset; absent or "" the server's own zone.
// kUnknownTimeZone for anything else.
[[nodiscard]] boost::system::result<ZoneArgument> readZoneArgument(const json::Object& data,
                                                                   std::string_view key);

// Temporal's choices for a wall-clock time that names no single instant.
enum class Disambiguation { kCompatible, kEarlier, kLater, kReject };

// data.disambiguation: "compatible" (absent: the default), "earlier", "later" or "reject";
// kInvalidOption for anything else.
[[nodiscard]] boost::system::result<Disambiguation> readDisambiguation(const json::Object& data);

// data[key] as an instant in `zone`: absent is now; "YYYY-MM-DD" the first instant of that day
// there; a wall-clock time as convert_time reads one ("HH:MM[:SS]" today there), resolved by
// `choice`; an RFC 3339 timestamp the instant it names. kInvalidTime for text that is none of
// these or a time outside the years 0001-9999 there; kNonexistentLocalTime and
// kAmbiguousLocalTime when `choice` is kReject.
[[nodiscard]] boost::system::result<std::int64_t> readInstant(const json::Object& data,
                                                              std::string_view key,
                                                              const zones::NamedZone& zone,
                                                              Disambiguation choice);

// The first instant of a local date in `zone`: midnight, or the end of a gap that swallows it
// (2018-11-04 in America/Sao_Paulo starts at 01:00); and of the date that holds `instant`.
[[nodiscard]] std::int64_t startOfDate(const zones::NamedZone& zone, absl::CivilDay date);
[[nodiscard]] std::int64_t startOfDay(const zones::NamedZone& zone, std::int64_t instant);

// data[key] when it is text, "" otherwise: what the records show of an argument.
[[nodiscard]] std::string textArgument(const json::Object& data, std::string_view key);

// An operation's failure: an ERROR record `record` with its reason, and the outcome
// "<prefix><reason>".
[[nodiscard]] OperationOutcome failedOutcome(std::string_view record, std::string_view prefix,
                                             const boost::system::error_code& ec);

// The instant is in the years 0001-9999 in `zone`.
[[nodiscard]] bool inFourDigitYears(const zones::NamedZone& zone, std::int64_t instant);

}  // namespace quenlo
