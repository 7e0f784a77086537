#include "operations/time_answer.hpp"

#include <absl/time/civil_time.h>

#include <array>
#include <cstdio>
#include <variant>

#include "operations/calendar_date.hpp"
#include "operations/json_schema.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"

namespace quenlo {
namespace {

// ISO 8601's week: the week (Monday to Sunday) belongs to the year that holds its Thursday.
std::string isoWeek(absl::CivilDay day) {
  auto thursday = day + (3 - static_cast<int>(weekdayIndex(day)));
  auto week = (absl::GetYearDay(thursday) - 1) / 7 + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-W%02d", static_cast<int>(thursday.year()), week);
  return text;
}

}  // namespace

json::Value timeAnswer(const zones::NamedZone& zone, const std::string& name,
                       std::int64_t instant) {
  auto state = zone.At(instant);
  auto tm = zone.Calendar(instant);
  absl::CivilDay day(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return json::Object{
      {"datetime", timefmt::defaultRendering(timefmt::Moment{.Seconds = instant, .Zone = &zone})},
      {"timezone", name},
      {"utc_offset", timefmt::utcOffsetText(state.OffsetSeconds)},
      {"is_dst", state.IsDst},
      {"timestamp", instant},
      {"day_of_week", std::string(weekdayName(day))},
      {"iso_week", isoWeek(day)},
  };
}

json::Value timeAnswer(const ZoneArgument& zone, std::int64_t instant) {
  auto answer = timeAnswer(*zone.Zone, zone.Name, instant);
  addResolvedFrom(std::get<json::Object>(answer.Held), zone);
  return answer;
}

json::Value timeAnswerSchema() {
  return objectSchema(
      {{"datetime", typeSchema("string",
                               "the local date and time there, RFC 3339 with the UTC offset (Z at "
                               "UTC): 2026-06-15T12:00:00+02:00")},
       {"timezone", typeSchema("string",
                               "the zone the time is seen in, by its IANA name or fixed offset; "
                               "the server's own zone when the request names none")},
       {"utc_offset", typeSchema("string",
                                 "the zone's offset from UTC at that instant, +HH:MM or -HH:MM "
                                 "(with :SS for a local mean time of old)")},
       {"is_dst", typeSchema("boolean", "whether daylight saving time is in effect there then")},
       {"timestamp",
        typeSchema("integer", "the instant in Unix seconds (since 1970-01-01T00:00Z)")},
       {"day_of_week",
        typeSchema("string", "the local day of the week in English: Monday to Sunday")},
       {"iso_week", typeSchema("string",
                               "the ISO 8601 week of the local date, such as 2026-W24; the week "
                               "belongs to the year of its Thursday")},
       {"resolved_from", resolvedFromSchema()}},
      {"datetime", "timezone", "utc_offset", "is_dst", "timestamp", "day_of_week", "iso_week"});
}

}  // namespace quenlo
