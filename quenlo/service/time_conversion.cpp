#include "service/time_conversion.hpp"

#include <absl/time/civil_time.h>

#include <charconv>
#include <cmath>
#include <string>

#include "log/logger.hpp"
#include "service/time_operations.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "timefmt/zone_database.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kInvalidData = "数据格式无效";
constexpr std::string_view kConvertSucceeded = "时间转换成功";
constexpr std::string_view kConvertFailedPrefix = "时间转换失败: ";

// Reads exactly `width` digits at `pos`.
bool Digits(std::string_view text, std::size_t& pos, int width, std::int64_t& value) {
  if (pos + static_cast<std::size_t>(width) > text.size()) {
    return false;
  }
  value = 0;
  for (int i = 0; i < width; ++i) {
    char c = text[pos++];
    if (c < '0' || c > '9') {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// "+13h", "+5.75h", "-3.5h", "+0h": signed hours in the shortest form.
std::string HoursText(std::int64_t seconds) {
  std::string out(1, seconds < 0 ? '-' : '+');
  double hours = static_cast<double>(seconds < 0 ? -seconds : seconds) / 3600.0;
  char digits[32];
  auto end = std::to_chars(digits, digits + sizeof digits, hours).ptr;
  out.append(digits, end);
  out.push_back('h');
  return out;
}

struct Side {
  json::Object object;
  std::string logText;
  std::int64_t offsetSeconds = 0;
};

Side Describe(const timefmt::NamedZone& zone, const std::string& name, std::int64_t instant) {
  auto state = zone.At(instant);
  auto datetime = timefmt::DefaultRendering(timefmt::Moment{instant * 1000000000, &zone});
  auto offset = timefmt::UtcOffsetText(state.offsetSeconds);
  Side side;
  side.offsetSeconds = state.offsetSeconds;
  side.logText = log::Map("", {{"datetime", datetime},
                               {"is_dst", state.isDst ? "true" : "false"},
                               {"timezone", name},
                               {"utc_offset", offset}})
                     .value;
  side.object.emplace("timezone", name);
  side.object.emplace("datetime", std::move(datetime));
  side.object.emplace("utc_offset", std::move(offset));
  side.object.emplace("is_dst", state.isDst);
  return side;
}

std::string TextOf(const json::Object& data, std::string_view key) {
  auto it = data.find(key);
  const auto* s = it == data.end() ? nullptr : it->second.AsString();
  return s != nullptr ? *s : std::string();
}

}  // namespace

std::optional<TimeText> ReadTimeText(std::string_view text) {
  TimeText t;
  std::size_t pos = 0;
  std::int64_t v = 0;
  auto readClock = [&] {
    if (!Digits(text, pos, 2, v)) {
      return false;
    }
    t.hour = static_cast<int>(v);
    if (!Expect(text, pos, ':') || !Digits(text, pos, 2, v)) {
      return false;
    }
    t.minute = static_cast<int>(v);
    if (Expect(text, pos, ':')) {
      if (!Digits(text, pos, 2, v)) {
        return false;
      }
      t.second = static_cast<int>(v);
    }
    return true;
  };
  if (text.size() > 5 && text[4] == '-') {
    t.hasDate = true;
    if (!Digits(text, pos, 4, t.year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, v)) {
      return std::nullopt;
    }
    t.month = static_cast<int>(v);
    if (!Expect(text, pos, '-') || !Digits(text, pos, 2, v)) {
      return std::nullopt;
    }
    t.day = static_cast<int>(v);
    if (!Expect(text, pos, ' ') && !Expect(text, pos, 'T')) {
      return std::nullopt;
    }
  }
  if (!readClock()) {
    return std::nullopt;
  }
  if (t.hasDate && pos < text.size()) {
    // An RFC 3339 timestamp: fraction of a second (dropped), then Z or an offset.
    if (Expect(text, pos, '.')) {
      std::size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        ++pos;
      }
      if (pos == start) {
        return std::nullopt;
      }
    }
    if (Expect(text, pos, 'Z') || Expect(text, pos, 'z')) {
      t.offsetSeconds = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      int sign = text[pos++] == '-' ? -1 : 1;
      std::int64_t hours = 0;
      std::int64_t minutes = 0;
      if (!Digits(text, pos, 2, hours) || !Expect(text, pos, ':') ||
          !Digits(text, pos, 2, minutes) || hours > 23 || minutes > 59) {
        return std::nullopt;
      }
      t.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    } else {
      return std::nullopt;
    }
  }
  if (pos != text.size() || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  if (t.hasDate) {
    // The calendar normalises 02-30 into March: a date that moves did not exist.
    absl::CivilDay day(t.year, t.month, t.day);
    if (t.month < 1 || t.month > 12 || day.year() != t.year || day.month() != t.month ||
        day.day() != t.day) {
      return std::nullopt;
    }
  }
  return t;
}

OperationOutcome handleConvertTimeRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return {nullptr, std::string(kInvalidData), false};
  }
  auto source = ReadZoneField(*object, "source_timezone");
  auto target = ReadZoneField(*object, "target_timezone");
  auto timeText = TextOf(*object, "time");
  auto& logger = log::Default();
  logger.Info("处理时间转换请求",
              {log::Text("source_timezone", TextOf(*object, "source_timezone")),
               log::Text("time", timeText),
               log::Text("target_timezone", TextOf(*object, "target_timezone"))});
  auto fail = [&](Errc e) -> OperationOutcome {
    auto reason = make_error_code(e).message();
    logger.Error("时间转换失败", {log::Text("error", reason)});
    return {nullptr, std::string(kConvertFailedPrefix) + reason, false};
  };
  // Both zones must be named: there is no default side to a conversion.
  if (source.zone == nullptr || target.zone == nullptr) {
    return fail(Errc::kUnknownTimeZone);
  }
  auto parsed = ReadTimeText(timeText);
  if (!parsed) {
    return fail(Errc::kInvalidTime);
  }
  std::int64_t instant = 0;
  if (parsed->offsetSeconds) {
    auto utc = absl::CivilSecond(parsed->year, parsed->month, parsed->day, parsed->hour,
                                 parsed->minute, parsed->second);
    instant =
        absl::ToUnixSeconds(absl::FromCivil(utc, absl::UTCTimeZone())) - *parsed->offsetSeconds;
  } else {
    if (!parsed->hasDate) {
      // A bare clock time is on today's date in the source zone.
      auto today = source.zone->Calendar(timefmt::Moment::Now().UnixSeconds());
      parsed->year = today.tm_year + 1900;
      parsed->month = today.tm_mon + 1;
      parsed->day = today.tm_mday;
    }
    auto local = source.zone->FromLocal(parsed->year, parsed->month, parsed->day, parsed->hour,
                                        parsed->minute, parsed->second);
    if (local.kind == timefmt::NamedZone::LocalKind::kSkipped) {
      return fail(Errc::kNonexistentLocalTime);
    }
    // A repeated local time is taken at its first occurrence, the earlier instant.
    instant = local.unixSeconds;
  }
  auto from = Describe(*source.zone, *source.name, instant);
  auto to = Describe(*target.zone, *target.name, instant);
  auto difference = HoursText(to.offsetSeconds - from.offsetSeconds);
  logger.Info("时间转换请求处理完成", {log::Map("result", {{"source", from.logText},
                                                           {"target", to.logText},
                                                           {"time_difference", difference}})});
  json::Object result;
  result.emplace("source", std::move(from.object));
  result.emplace("target", std::move(to.object));
  result.emplace("time_difference", std::move(difference));
  return {std::move(result), std::string(kConvertSucceeded), true};
}

}  // namespace quenlo
