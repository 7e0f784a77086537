#include "operations/time_answer.hpp"

#include <absl/time/civil_time.h>

#include <array>
#include <cstdio>

#include "operations/json_schema.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"

namespace quenlo {
namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

// Monday 0 to Sunday 6.
int weekdayIndex(absl::CivilDay day) {
  switch (absl::GetWeekday(day)) {
    case absl::Weekday::monday: return 0;
    case absl::Weekday::tuesday: return 1;
    case absl::Weekday::wednesday: return 2;
    case absl::Weekday::thursday: return 3;
    case absl::Weekday::friday: return 4;
    case absl::Weekday::saturday: return 5;
    case absl::Weekday::sunday: return 6;
  }
  return 0;
}

// ISO 8601's week: the week (Monday to Sunday) belongs to the year that holds its Thursday.
std::string isoWeek(absl::CivilDay day) {
  auto thursday = day + (3 - weekdayIndex(day));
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
      {"day_of_week", kWeekdays[static_cast<std::size_t>(weekdayIndex(day))]},
      {"iso_week", isoWeek(day)},
  };
}

json::Value timeAnswerSchema() {
  return objectSchema(
      {{"datetime", typeSchema("string")},
       {"timezone", typeSchema("string")},
       {"utc_offset", typeSchema("string")},
       {"is_dst", typeSchema("boolean")},
       {"timestamp", typeSchema("integer")},
       {"day_of_week", typeSchema("string")},
       {"iso_week", typeSchema("string")}},
      {"datetime", "timezone", "utc_offset", "is_dst", "timestamp", "day_of_week", "iso_week"});
}

}  // namespace quenlo
