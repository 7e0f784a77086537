#include "operations/time_arithmetic.hpp"

#include <absl/time/civil_time.h>

#include "log/logger.hpp"
#include "operations/calendar_date.hpp"
#include "operations/data_member.hpp"
#include "operations/instant_argument.hpp"
#include "operations/json_schema.hpp"
#include "operations/time_answer.hpp"
#include "operations/zone_argument.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kAddSucceeded = "时间计算成功";
constexpr std::string_view kAddFailedPrefix = "时间计算失败: ";

// Beyond these no date of the years 0001-9999 can come out of the calendar.
constexpr std::int64_t kYearLimit = 1000000;

boost::system::result<Overflow> readOverflow(const json::Object& data) {
  auto it = data.find("overflow");
  if (it == data.end()) {
    return Overflow::kConstrain;
  }
  const auto* text = it->second.AsString();
  if (text != nullptr && *text == "constrain") {
    return Overflow::kConstrain;
  }
  if (text != nullptr && *text == "reject") {
    return Overflow::kReject;
  }
  return make_error_code(Errc::kInvalidOption);
}

}  // namespace

boost::system::result<Addition> addDuration(const zones::NamedZone& zone, std::int64_t instant,
                                            const Duration& duration, Overflow overflow) {
  auto exact = duration.Hours * 3600 + duration.Minutes * 60 + duration.Seconds;
  Addition added{instant, instant};
  if (duration.Years != 0 || duration.Months != 0 || duration.Weeks != 0 || duration.Days != 0) {
    auto tm = zone.Calendar(instant);
    // Years and months together, then the day regulated within the month.
    auto [year, month] = balanceYearMonth(std::int64_t{tm.tm_year} + 1900 + duration.Years,
                                          tm.tm_mon + 1 + duration.Months);
    if (year < -kYearLimit || year > kYearLimit) {
      return make_error_code(Errc::kInvalidTime);
    }
    auto day = tm.tm_mday;
    if (auto last = daysInMonth(year, month); day > last) {
      if (overflow == Overflow::kReject) {
        return make_error_code(Errc::kNonexistentDate);
      }
      day = last;
    }
    auto date = absl::CivilDay(year, month, day) + (duration.Weeks * 7 + duration.Days);
    if (date.year() < 1 || date.year() > 9999) {
      return make_error_code(Errc::kInvalidTime);
    }
    // The wall-clock time kept, read as "compatible".
    added.Intermediate =
        zone.Resolve(date.year(), date.month(), date.day(), tm.tm_hour, tm.tm_min, tm.tm_sec)
            .Compatible();
    added.Result = added.Intermediate;
  }
  added.Result += exact;
  if (!inFourDigitYears(zone, added.Intermediate) || !inFourDigitYears(zone, added.Result)) {
    return make_error_code(Errc::kInvalidTime);
  }
  return added;
}

OperationOutcome handleAddTimeRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto& logger = log::defaultLogger();
  logger.Info("处理时间计算请求", {log::text("duration", textArgument(*object, "duration")),
                                   log::text("time", textArgument(*object, "time")),
                                   log::text("timezone", textArgument(*object, "timezone"))});
  auto fail = [](const boost::system::error_code& ec, std::optional<FailureHint> hint = {}) {
    return failedOutcome("时间计算失败", kAddFailedPrefix, ec, std::move(hint));
  };
  auto it = object->find("duration");
  const auto* given = it == object->end() ? nullptr : it->second.AsString();
  auto duration = given != nullptr ? readDuration(*given) : std::nullopt;
  if (!duration) {
    return fail(make_error_code(Errc::kInvalidDuration), argumentHint("duration"));
  }
  names::Candidates ambiguous;
  auto zone = readZoneArgument(*object, "timezone", &ambiguous);
  if (!zone) {
    return fail(zone.error(), zoneHint(*object, "timezone", ambiguous));
  }
  auto choice = readDisambiguation(*object);
  if (!choice) {
    return fail(choice.error(), argumentHint("disambiguation"));
  }
  auto overflow = readOverflow(*object);
  if (!overflow) {
    return fail(overflow.error(), argumentHint("overflow"));
  }
  auto start = readInstant(*object, "time", *zone->Zone, *choice);
  if (!start) {
    return fail(start.error(), argumentHint("time"));
  }
  auto added = addDuration(*zone->Zone, *start, *duration, *overflow);
  if (!added) {
    return fail(added.error());
  }
  auto result = timeAnswer(*zone, added->Result);
  logger.Info("时间计算请求处理完成",
              {log::text("result", *result.AsObject()->at("datetime").AsString())});
  json::Object answer{{"start", timeAnswer(*zone, *start)},
                      {"result", std::move(result)},
                      {"duration", durationText(*duration)}};
  return {std::move(answer), std::string(kAddSucceeded), true};
}

json::Value addTimeSchema() {
  return objectSchema(
      {{"start", described(timeAnswerSchema(), "the time the duration is added to")},
       {"result", described(timeAnswerSchema(), "the time the addition gives")},
       {"duration", typeSchema("string",
                               "the duration added, as an ISO 8601 duration in whole units (a "
                               "fraction written out: PT1.5H is PT1H30M)")}},
      {"start", "result", "duration"});
}

}  // namespace quenlo
