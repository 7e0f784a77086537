#include "operations/time_conversion.hpp"

#include <absl/time/civil_time.h>

#include <charconv>
#include <cmath>
#include <string>

#include "log/logger.hpp"
#include "operations/data_member.hpp"
#include "operations/instant_argument.hpp"
#include "operations/zone_argument.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "util/errors.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kConvertSucceeded = "时间转换成功";
constexpr std::string_view kConvertFailedPrefix = "时间转换失败: ";

// "+13h", "+5.75h", "-3.5h", "+0h": signed hours in the shortest form.
std::string hoursText(std::int64_t seconds) {
  std::string out(1, seconds < 0 ? '-' : '+');
  double hours = static_cast<double>(seconds < 0 ? -seconds : seconds) / 3600.0;
  char digits[32];
  auto end = std::to_chars(digits, digits + sizeof digits, hours).ptr;
  out.append(digits, end);
  out.push_back('h');
  return out;
}

struct Side {
  json::Object Object;
  std::string LogText;
  std::int64_t OffsetSeconds = 0;
};

// Times are answered in four-digit years, in either zone.
constexpr std::int64_t kFirstYear = 1;
constexpr std::int64_t kLastYear = 9999;

// The instant as seen in `zone`; nullopt when its local year there has no four digits.
std::optional<Side> describe(const ZoneArgument& argument, std::int64_t instant) {
  const auto& zone = *argument.Zone;
  const auto& name = argument.Name;
  timefmt::Moment moment{.Seconds = instant, .Zone = &zone};
  auto year = std::int64_t{timefmt::calendarOf(moment).tm_year} + 1900;
  if (year < kFirstYear || year > kLastYear) {
    return std::nullopt;
  }
  auto state = zone.At(instant);
  auto datetime = timefmt::defaultRendering(moment);
  auto offset = timefmt::utcOffsetText(state.OffsetSeconds);
  Side side;
  side.OffsetSeconds = state.OffsetSeconds;
  side.LogText = log::map("", {{"datetime", datetime},
                               {"is_dst", state.IsDst ? "true" : "false"},
                               {"timezone", name},
                               {"utc_offset", offset}})
                     .Value;
  side.Object.emplace("timezone", name);
  addResolvedFrom(side.Object, argument);
  side.Object.emplace("datetime", std::move(datetime));
  side.Object.emplace("utc_offset", std::move(offset));
  side.Object.emplace("is_dst", state.IsDst);
  return side;
}

}  // namespace

OperationOutcome handleConvertTimeRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto timeText = textArgument(*object, "time");
  auto& logger = log::defaultLogger();
  logger.Info("处理时间转换请求",
              {log::text("source_timezone", textArgument(*object, "source_timezone")),
               log::text("time", timeText),
               log::text("target_timezone", textArgument(*object, "target_timezone"))});
  auto fail = [](const boost::system::error_code& ec, std::optional<FailureHint> hint = {}) {
    return failedOutcome("时间转换失败", kConvertFailedPrefix, ec, std::move(hint));
  };
  names::Candidates sourceCandidates;
  names::Candidates targetCandidates;
  auto source = readZoneArgument(*object, "source_timezone", &sourceCandidates);
  auto target = readZoneArgument(*object, "target_timezone", &targetCandidates);
  // Both zones must be named: there is no default side to a conversion. A name of several
  // zones says so. The hint says which side failed.
  if (!source) {
    return fail(source.error(), zoneHint(*object, "source_timezone", sourceCandidates));
  }
  if (!target) {
    return fail(target.error(), zoneHint(*object, "target_timezone", targetCandidates));
  }
  for (const auto& [side, key] :
       {std::pair{&*source, "source_timezone"}, std::pair{&*target, "target_timezone"}}) {
    if (!side->Given) {
      return fail(make_error_code(Errc::kUnknownTimeZone), argumentHint(key));
    }
  }
  auto parsed = readTimeText(timeText);
  if (!parsed) {
    return fail(make_error_code(Errc::kInvalidTime), argumentHint("time"));
  }
  auto candidates = candidatesOf(*parsed, *source->Zone);
  if (candidates.Kind == zones::NamedZone::LocalKind::kSkipped) {
    return fail(make_error_code(Errc::kNonexistentLocalTime), argumentHint("time"));
  }
  // A repeated local time is taken at its first occurrence, the earlier instant.
  auto instant = candidates.Earlier;
  auto from = describe(*source, instant);
  auto to = describe(*target, instant);
  if (!from || !to) {
    return fail(make_error_code(Errc::kInvalidTime));
  }
  auto difference = hoursText(to->OffsetSeconds - from->OffsetSeconds);
  logger.Info("时间转换请求处理完成", {log::map("result", {{"source", from->LogText},
                                                           {"target", to->LogText},
                                                           {"time_difference", difference}})});
  json::Object result;
  result.emplace("source", std::move(from->Object));
  result.emplace("target", std::move(to->Object));
  result.emplace("time_difference", std::move(difference));
  return {std::move(result), std::string(kConvertSucceeded), true};
}

}  // namespace quenlo
