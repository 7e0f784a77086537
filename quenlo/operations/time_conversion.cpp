#include "operations/time_conversion.hpp"

#include <absl/time/civil_time.h>

#include <charconv>
#include <cmath>
#include <string>

#include "log/logger.hpp"
#include "operations/time_operations.hpp"
#include "timefmt/moment.hpp"
#include "timefmt/time_format.hpp"
#include "zones/zone_database.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kConvertSucceeded = "时间转换成功";
constexpr std::string_view kConvertFailedPrefix = "时间转换失败: ";

// Reads exactly `width` digits at `pos`.
bool digits(std::string_view text, std::size_t& pos, int width, std::int64_t& value) {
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

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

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

// Times are read and answered in four-digit years, in either zone.
constexpr std::int64_t kFirstYear = 1;
constexpr std::int64_t kLastYear = 9999;

// The instant as seen in `zone`; nullopt when its local year there has no four digits.
std::optional<Side> describe(const zones::NamedZone& zone, const std::string& name,
                             std::int64_t instant) {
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
  side.Object.emplace("datetime", std::move(datetime));
  side.Object.emplace("utc_offset", std::move(offset));
  side.Object.emplace("is_dst", state.IsDst);
  return side;
}

std::string textOf(const json::Object& data, std::string_view key) {
  auto it = data.find(key);
  const auto* s = it == data.end() ? nullptr : it->second.AsString();
  return s != nullptr ? *s : std::string();
}

}  // namespace

std::optional<TimeText> readTimeText(std::string_view text) {
  TimeText t;
  std::size_t pos = 0;
  std::int64_t v = 0;
  auto readClock = [&] {
    if (!digits(text, pos, 2, v)) {
      return false;
    }
    t.Hour = static_cast<int>(v);
    if (!expect(text, pos, ':') || !digits(text, pos, 2, v)) {
      return false;
    }
    t.Minute = static_cast<int>(v);
    if (expect(text, pos, ':')) {
      if (!digits(text, pos, 2, v)) {
        return false;
      }
      t.Second = static_cast<int>(v);
    }
    return true;
  };
  if (text.size() > 5 && text[4] == '-') {
    t.HasDate = true;
    if (!digits(text, pos, 4, t.Year) || !expect(text, pos, '-') || !digits(text, pos, 2, v)) {
      return std::nullopt;
    }
    t.Month = static_cast<int>(v);
    if (!expect(text, pos, '-') || !digits(text, pos, 2, v)) {
      return std::nullopt;
    }
    t.Day = static_cast<int>(v);
    if (!expect(text, pos, ' ') && !expect(text, pos, 'T')) {
      return std::nullopt;
    }
  }
  if (!readClock()) {
    return std::nullopt;
  }
  if (t.HasDate && pos < text.size()) {
    // An RFC 3339 timestamp: fraction of a second (dropped), then Z or an offset.
    if (expect(text, pos, '.')) {
      std::size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        ++pos;
      }
      if (pos == start) {
        return std::nullopt;
      }
    }
    if (expect(text, pos, 'Z') || expect(text, pos, 'z')) {
      t.OffsetSeconds = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      int sign = text[pos++] == '-' ? -1 : 1;
      std::int64_t hours = 0;
      std::int64_t minutes = 0;
      std::int64_t seconds = 0;
      if (!digits(text, pos, 2, hours) || !expect(text, pos, ':') ||
          !digits(text, pos, 2, minutes) || hours > 23 || minutes > 59) {
        return std::nullopt;
      }
      // Seconds, as the answers write an offset of local mean time.
      if (expect(text, pos, ':') && (!digits(text, pos, 2, seconds) || seconds > 59)) {
        return std::nullopt;
      }
      t.OffsetSeconds = sign * (hours * 3600 + minutes * 60 + seconds);
    } else {
      return std::nullopt;
    }
  }
  if (pos != text.size() || t.Hour > 23 || t.Minute > 59 || t.Second > 59) {
    return std::nullopt;
  }
  if (t.HasDate) {
    if (t.Year < kFirstYear) {
      return std::nullopt;
    }
    // The calendar normalises 02-30 into March: a date that moves did not exist.
    absl::CivilDay day(t.Year, t.Month, t.Day);
    if (t.Month < 1 || t.Month > 12 || day.year() != t.Year || day.month() != t.Month ||
        day.day() != t.Day) {
      return std::nullopt;
    }
  }
  return t;
}

OperationOutcome handleConvertTimeRequest(const json::Value& data) {
  const auto* object = data.AsObject();
  if (object == nullptr) {
    return invalidDataOutcome();
  }
  auto source = readZoneField(*object, "source_timezone");
  auto target = readZoneField(*object, "target_timezone");
  auto timeText = textOf(*object, "time");
  auto& logger = log::defaultLogger();
  logger.Info("处理时间转换请求",
              {log::text("source_timezone", textOf(*object, "source_timezone")),
               log::text("time", timeText),
               log::text("target_timezone", textOf(*object, "target_timezone"))});
  auto fail = [&](Errc e) -> OperationOutcome {
    auto reason = make_error_code(e).message();
    logger.Error("时间转换失败", {log::text("error", reason)});
    return {nullptr, std::string(kConvertFailedPrefix) + reason, false};
  };
  // Both zones must be named: there is no default side to a conversion.
  if (source.Zone == nullptr || target.Zone == nullptr) {
    return fail(Errc::kUnknownTimeZone);
  }
  auto parsed = readTimeText(timeText);
  if (!parsed) {
    return fail(Errc::kInvalidTime);
  }
  std::int64_t instant = 0;
  if (parsed->OffsetSeconds) {
    auto utc = absl::CivilSecond(parsed->Year, parsed->Month, parsed->Day, parsed->Hour,
                                 parsed->Minute, parsed->Second);
    instant =
        absl::ToUnixSeconds(absl::FromCivil(utc, absl::UTCTimeZone())) - *parsed->OffsetSeconds;
  } else {
    if (!parsed->HasDate) {
      // A bare clock time is on today's date in the source zone.
      auto today = source.Zone->Calendar(timefmt::Moment::Now().UnixSeconds());
      parsed->Year = today.tm_year + 1900;
      parsed->Month = today.tm_mon + 1;
      parsed->Day = today.tm_mday;
    }
    auto local = source.Zone->FromLocal(parsed->Year, parsed->Month, parsed->Day, parsed->Hour,
                                        parsed->Minute, parsed->Second);
    if (local.Kind == zones::NamedZone::LocalKind::kSkipped) {
      return fail(Errc::kNonexistentLocalTime);
    }
    // A repeated local time is taken at its first occurrence, the earlier instant.
    instant = local.UnixSeconds;
  }
  auto from = describe(*source.Zone, *source.Name, instant);
  auto to = describe(*target.Zone, *target.Name, instant);
  if (!from || !to) {
    return fail(Errc::kInvalidTime);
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
