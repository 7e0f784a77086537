// The one reader of the instant an operation's argument names: a date, a wall-clock time read
// by Temporal's disambiguation, or a timestamp with its own offset.
#pragma once

#include <absl/time/civil_time.h>

#include <boost/system/result.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// A time as the operations read one. The ISO forms: "HH:MM[:SS]", "YYYY-MM-DD", "YYYY-MM-DD
// HH:MM[:SS]" (or with "T"), or an RFC 3339 timestamp with "Z" or an offset ("±HH:MM", or
// "±HH:MM:SS" as the answers write local mean time). And the forms people and models write where
// they name one time without a guess: "now", "today", "tomorrow", "yesterday" (in either case;
// 现在, 今天, 明天, 昨天), a day word before a clock time ("tomorrow 9am", "明天15:30"); a clock
// time "H:MM[:SS]" with one or two digits of hours, on a 12-hour clock "9am", "9 am", "9:30 pm", "9
// A.M." ("12am" is midnight, "12pm" noon; hours 1-12 only), or "15时", "15时30分", "15时30分20秒";
// a date "YYYY/MM/DD" or "YYYY年M月D日", and months and days of one digit after a four-digit
// year ("2027-2-7"); a space before the offset ("2027-02-17 15:30 +08:00"). A date in figures
// whose order is a guess ("01/02/2027"), a weekday, a number alone, "13pm" or "0am" is none.
// Fields are checked against the calendar of the years 0001-9999.
struct TimeText {
  bool HasDate = false;
  std::int64_t Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  std::optional<std::int64_t> OffsetSeconds;  // only with a date
  bool HasClock = true;   // false: a date alone, which names the first instant of its day
  int DaysFromToday = 0;  // without a date: the day, counted from today in the zone (1: tomorrow)
  bool IsNow = false;     // "now": the current instant, and nothing else is set
  bool operator==(const TimeText&) const = default;
};
[[nodiscard]] std::optional<TimeText> readTimeText(std::string_view text);

// Examples of each form readTimeText reads, for the texts that tell a caller what to write.
[[nodiscard]] std::span<const std::string_view> acceptedTimeForms();

// The time with the date it names in `zone` at the instant `now` written out: a day counted from
// today (and a clock time alone) on its date there, "now" as that instant in UTC ("Z").
[[nodiscard]] TimeText dated(TimeText time, const zones::NamedZone& zone, std::int64_t now);

// The ISO form readTimeText reads back to the same TimeText: "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS"
// with "Z" or "±HH:MM[:SS]" when it has an offset, "HH:MM:SS" for a clock time alone; nullopt for
// a time that needs a zone and an instant to be dated first (now, today, tomorrow 9am), and for a
// year outside 0001-9999 (the day after 9999-12-31).
[[nodiscard]] std::optional<std::string> isoText(const TimeText& time);

// The instants a time names in `zone`: the one its own offset fixes; the first instant of a date
// alone (midnight, or the end of a gap that swallows it); or those of its wall-clock time there,
// a clock time alone on today's date there. `now` is the instant "now" and "today" are read at.
[[nodiscard]] zones::NamedZone::Candidates candidatesOf(TimeText time, const zones::NamedZone& zone,
                                                        std::int64_t now);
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

// data[key] as an instant in `zone`: absent is now; a time as readTimeText reads one, a date
// alone ("YYYY-MM-DD", "today") the first instant of that day there, a wall-clock time resolved
// by `choice`. kInvalidTime for text that is none of these or a time outside the years 0001-9999
// there; the refusals of chooseInstant for kReject.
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
