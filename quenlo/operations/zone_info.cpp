#include "operations/zone_info.hpp"

#include <absl/time/civil_time.h>

#include <charconv>
#include <string>

#include "log/logger.hpp"
#include "operations/data_member.hpp"
#include "operations/instant_argument.hpp"
#include "operations/json_schema.hpp"
#include "operations/zone_argument.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kZoneInfoSucceeded = "时区查询成功";
constexpr std::string_view kZoneInfoFailedPrefix = "时区查询失败: ";

std::string rendering(const zones::NamedZone& zone, std::int64_t instant) {
  return timefmt::defaultRendering(timefmt::Moment{.Seconds = instant, .Zone = &zone});
}

json::Value transition(const zones::NamedZone& zone,
                       const std::optional<zones::NamedZone::Transition>& change) {
  if (!change) {
    return nullptr;
  }
  return json::Object{{"datetime", rendering(zone, change->At)},
                      {"utc_offset_before", timefmt::utcOffsetText(change->OffsetBefore)},
                      {"utc_offset_after", timefmt::utcOffsetText(change->OffsetAfter)},
                      {"is_dst_after", change->DstAfter}};
}

// 23, 24, 25, or 23.5 at Lord Howe's half-hour change: the shortest decimal of the hours.
double hours(std::int64_t seconds) { return static_cast<double>(seconds) / 3600.0; }

}  // namespace

OperationOutcome handleZoneInfoRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理时区查询请求", {log::text("timezone", textArgument(*object, "timezone")),
                                   log::text("time", textArgument(*object, "time"))});
  auto fail = [](const boost::system::error_code& ec, std::optional<FailureHint> hint) {
    return failedOutcome("时区查询失败", kZoneInfoFailedPrefix, ec, std::move(hint));
  };
  names::Candidates ambiguous;
  auto zone = readZoneArgument(*object, "timezone", &ambiguous);
  if (!zone) {
    return fail(zone.error(), zoneHint(*object, "timezone", ambiguous));
  }
  auto choice = readDisambiguation(*object);
  if (!choice) {
    return fail(choice.error(), argumentHint("disambiguation"));
  }
  const auto& z = *zone->Zone;
  auto instant = readInstant(*object, "time", z, *choice);
  if (!instant) {
    return fail(instant.error(), argumentHint("time"));
  }
  auto state = z.At(*instant);
  auto dayStarts = startOfDay(z, *instant);
  auto tm = z.Calendar(*instant);
  auto tomorrow = absl::CivilDay(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + 1;
  auto nextDayStarts = startOfDate(z, tomorrow);
  auto datetime = rendering(z, *instant);
  logger.Info("时区查询请求处理完成",
              {log::text("timezone", zone->Name), log::text("datetime", datetime)});
  json::Object result{
      {"timezone", zone->Name},
      {"datetime", datetime},
      {"utc_offset", timefmt::utcOffsetText(state.OffsetSeconds)},
      {"utc_offset_seconds", std::int64_t{state.OffsetSeconds}},
      {"abbreviation", std::string(state.Abbreviation)},
      {"is_dst", state.IsDst},
      {"hours_in_day", hours(nextDayStarts - dayStarts)},
      {"start_of_day", rendering(z, dayStarts)},
      {"previous_transition", transition(z, z.PreviousTransition(*instant))},
      {"next_transition", transition(z, z.NextTransition(*instant))},
      {"database_version", std::string(zones::databaseVersion())},
  };
  addResolvedFrom(result, *zone);
  return {std::move(result), std::string(kZoneInfoSucceeded), true};
}

json::Value zoneInfoSchema() {
  // A change of offset, or null where there is none.
  auto change = objectSchema(
      {{"datetime", typeSchema("string",
                               "the first instant after the change, in the zone's new offset: "
                               "2026-03-08T03:00:00-04:00 when New York moves its clocks from "
                               "02:00 to 03:00")},
       {"utc_offset_before", typeSchema("string", "the offset from UTC until the change")},
       {"utc_offset_after", typeSchema("string", "the offset from UTC from the change on")},
       {"is_dst_after",
        typeSchema("boolean", "whether daylight saving time is in effect after the change")}},
      {"datetime", "utc_offset_before", "utc_offset_after", "is_dst_after"});
  std::get<json::Object>(change.Held)["type"] = json::Array{"object", "null"};
  return objectSchema(
      {{"timezone", typeSchema("string",
                               "the zone asked about, by its IANA name or fixed offset; the "
                               "server's own zone when the request names none")},
       {"datetime", typeSchema("string", "the instant asked about, in the zone, RFC 3339")},
       {"utc_offset", typeSchema("string",
                                 "the zone's offset from UTC then, +HH:MM or -HH:MM (with :SS for "
                                 "a local mean time of old)")},
       {"utc_offset_seconds", typeSchema("integer", "the same offset in seconds, east positive")},
       {"abbreviation", typeSchema("string",
                                   "the zone's abbreviation then, such as CEST or JST; an "
                                   "offset such as +0545 where the zone has no letters")},
       {"is_dst", typeSchema("boolean", "whether daylight saving time is in effect then")},
       {"hours_in_day", typeSchema("number",
                                   "how long that local day is, in hours: 24, or 23 and 25 on the "
                                   "days clocks change (23.5 at a half-hour change)")},
       {"start_of_day", typeSchema("string",
                                   "the first instant of that local day, RFC 3339: midnight, or "
                                   "later where a change skips midnight")},
       {"previous_transition",
        described(change,
                  "the last change of the zone's offset before the instant; null when there is "
                  "none (a fixed offset)")},
       {"next_transition",
        described(change,
                  "the next change of the zone's offset after the instant; null when none is "
                  "known (a fixed offset, a zone that no longer changes)")},
       {"resolved_from", resolvedFromSchema()},
       {"database_version",
        typeSchema("string",
                   "the version of the IANA time zone database answering, such as 2026a")}},
      {"timezone", "datetime", "utc_offset", "utc_offset_seconds", "abbreviation", "is_dst",
       "hours_in_day", "start_of_day", "previous_transition", "next_transition",
       "database_version"});
}

}  // namespace quenlo
