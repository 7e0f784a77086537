#include "operations/time_difference.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "log/logger.hpp"
#include "operations/data_member.hpp"
#include "operations/difference_settings.hpp"
#include "operations/instant_argument.hpp"
#include "operations/json_schema.hpp"
#include "operations/temporal_date_difference.hpp"
#include "operations/temporal_relative_rounding.hpp"
#include "operations/temporal_rounding.hpp"
#include "operations/time_answer.hpp"
#include "operations/zone_argument.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kDifferenceSucceeded = "时间差计算成功";
constexpr std::string_view kDifferenceFailedPrefix = "时间差计算失败: ";

// TemporalDurationFromInternal: the time balanced up to `largest` (hours when the largest unit
// is one of the calendar's).
Duration toDuration(const InternalDuration& d, Unit largest) {
  Duration out{d.Date.Years, d.Date.Months, d.Date.Weeks, d.Date.Days, 0, 0, 0};
  auto magnitude = d.Time < 0 ? -d.Time : d.Time;
  auto sign = d.Time < 0 ? -1 : 1;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = magnitude;
  if (largest <= Unit::kMinute) {
    minutes = seconds / 60;
    seconds %= 60;
  }
  if (largest <= Unit::kHour) {
    hours = minutes / 60;
    minutes %= 60;
  }
  out.Hours = hours * sign;
  out.Minutes = minutes * sign;
  out.Seconds = seconds * sign;
  return out;
}

}  // namespace

boost::system::result<Duration> differenceOf(const zones::NamedZone& zone, std::int64_t start,
                                             std::int64_t end, const DifferenceSettings& settings) {
  if (settings.Largest >= Unit::kHour) {
    // DifferenceInstant: exact time, rounded in its own unit.
    auto time = end - start;
    if (settings.Smallest) {
      time = roundToIncrement(time, unitSeconds(*settings.Smallest), settings.Mode);
    }
    return toDuration({{}, time}, settings.Largest);
  }
  if (start == end) {
    return Duration{};
  }
  auto difference = differenceZoned(zone, start, end, settings.Largest);
  if (settings.Smallest) {
    difference = roundRelative(difference, start, end, dateTimeOf(zone, start), zone,
                               settings.Largest, *settings.Smallest, settings.Mode);
  }
  return toDuration(difference, Unit::kHour);
}

OperationOutcome handleTimeDifferenceRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理时间差计算请求", {log::text("start", textArgument(*object, "start")),
                                     log::text("end", textArgument(*object, "end")),
                                     log::text("timezone", textArgument(*object, "timezone"))});
  auto fail = [](const boost::system::error_code& ec, std::optional<FailureHint> hint = {}) {
    return failedOutcome("时间差计算失败", kDifferenceFailedPrefix, ec, std::move(hint));
  };
  names::Candidates ambiguous;
  auto zone = readZoneArgument(*object, "timezone", &ambiguous);
  if (!zone) {
    return fail(zone.error(), zoneHint(*object, "timezone", ambiguous));
  }
  auto settings = readDifferenceSettings(*object);
  if (!settings) {
    return fail(make_error_code(Errc::kInvalidOption), argumentHint(settings.error().Option));
  }
  const auto& z = *zone->Zone;
  auto start = readInstant(*object, "start", z, Disambiguation::kCompatible);
  if (!start) {
    return fail(start.error(), argumentHint("start"));
  }
  auto end = readInstant(*object, "end", z, Disambiguation::kCompatible);
  if (!end) {
    return fail(end.error(), argumentHint("end"));
  }
  auto d = differenceOf(z, *start, *end, *settings);
  if (!d) {
    return fail(d.error());
  }
  auto text = durationText(*d);
  logger.Info("时间差计算请求处理完成", {log::text("duration", text)});
  json::Object answer{{"start", timeAnswer(*zone, *start)},
                      {"end", timeAnswer(*zone, *end)},
                      {"duration", text},
                      {"years", d->Years},
                      {"months", d->Months},
                      {"weeks", d->Weeks},
                      {"days", d->Days},
                      {"hours", d->Hours},
                      {"minutes", d->Minutes},
                      {"seconds", d->Seconds},
                      {"total_seconds", *end - *start}};
  return {std::move(answer), std::string(kDifferenceSucceeded), true};
}

json::Value timeDifferenceSchema() {
  json::Object properties{
      {"start", described(timeAnswerSchema(), "the start, as seen in the zone")},
      {"end", described(timeAnswerSchema(), "the end, as seen in the zone")},
      {"duration", typeSchema("string",
                              "the difference as an ISO 8601 duration, such as P1M2DT3H or -P1D "
                              "(PT0S when it is zero)")}};
  json::Array required{"start", "end", "duration"};
  for (const char* unit : {"years", "months", "weeks", "days", "hours", "minutes", "seconds"}) {
    properties.emplace(unit, typeSchema("integer", std::string("the ") + unit +
                                                       " of the duration: one of its components, "
                                                       "negative when end is earlier"));
    required.emplace_back(unit);
  }
  properties.emplace("total_seconds",
                     typeSchema("integer",
                                "the exact time from start to end in seconds, whatever the units "
                                "and rounding"));
  required.emplace_back("total_seconds");
  return objectSchema(std::move(properties), std::move(required));
}

}  // namespace quenlo
