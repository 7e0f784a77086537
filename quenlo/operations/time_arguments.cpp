#include "operations/time_arguments.hpp"

#include <absl/time/civil_time.h>

#include "log/logger.hpp"
#include "operations/time_conversion.hpp"
#include "timefmt/moment.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

const std::string* textMember(const json::Object& data, std::string_view key) {
  auto it = data.find(key);
  return it == data.end() ? nullptr : it->second.AsString();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DD" of the calendar, years 0001-9999.
std::optional<absl::CivilDay> readDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(text[i])) {
      return std::nullopt;
    }
  }
  auto number = [&](std::size_t at, std::size_t width) {
    int n = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      n = n * 10 + (text[i] - '0');
    }
    return n;
  };
  int year = number(0, 4);
  int month = number(5, 2);
  int day = number(8, 2);
  absl::CivilDay date(year, month, day);
  if (year < 1 || date.year() != year || date.month() != month || date.day() != day) {
    return std::nullopt;
  }
  return date;
}

}  // namespace

boost::system::result<ZoneArgument> readZoneArgument(const json::Object& data,
                                                     std::string_view key) {
  auto it = data.find(key);
  const auto* name = it == data.end() ? nullptr : it->second.AsString();
  if (it == data.end() || (name != nullptr && name->empty())) {
    const auto& own = zones::localZone();
    return ZoneArgument{&own, own.Name()};
  }
  const auto* zone = name != nullptr ? zones::findZone(*name) : nullptr;
  if (zone == nullptr) {
    return make_error_code(Errc::kUnknownTimeZone);
  }
  return ZoneArgument{zone, *name};
}

boost::system::result<Disambiguation> readDisambiguation(const json::Object& data) {
  auto it = data.find("disambiguation");
  if (it == data.end()) {
    return Disambiguation::kCompatible;
  }
  const auto* text = it->second.AsString();
  if (text == nullptr) {
    return make_error_code(Errc::kInvalidOption);
  }
  if (*text == "compatible") {
    return Disambiguation::kCompatible;
  }
  if (*text == "earlier") {
    return Disambiguation::kEarlier;
  }
  if (*text == "later") {
    return Disambiguation::kLater;
  }
  if (*text == "reject") {
    return Disambiguation::kReject;
  }
  return make_error_code(Errc::kInvalidOption);
}

boost::system::result<std::int64_t> readInstant(const json::Object& data, std::string_view key,
                                                const zones::NamedZone& zone,
                                                Disambiguation choice) {
  auto it = data.find(key);
  if (it == data.end()) {
    return timefmt::Moment::Now().UnixSeconds();
  }
  const auto* text = textMember(data, key);
  if (text == nullptr) {
    return make_error_code(Errc::kInvalidTime);
  }
  std::int64_t instant = 0;
  if (auto date = readDate(*text)) {
    instant = startOfDate(zone, *date);
  } else {
    auto time = readTimeText(*text);
    if (!time) {
      return make_error_code(Errc::kInvalidTime);
    }
    if (time->OffsetSeconds) {
      auto utc = absl::CivilSecond(time->Year, time->Month, time->Day, time->Hour, time->Minute,
                                   time->Second);
      instant =
          absl::ToUnixSeconds(absl::FromCivil(utc, absl::UTCTimeZone())) - *time->OffsetSeconds;
    } else {
      if (!time->HasDate) {
        auto today = zone.Calendar(timefmt::Moment::Now().UnixSeconds());
        time->Year = today.tm_year + 1900;
        time->Month = today.tm_mon + 1;
        time->Day = today.tm_mday;
      }
      auto c =
          zone.Resolve(time->Year, time->Month, time->Day, time->Hour, time->Minute, time->Second);
      using Kind = zones::NamedZone::LocalKind;
      if (c.Kind != Kind::kUnique && choice == Disambiguation::kReject) {
        return make_error_code(c.Kind == Kind::kSkipped ? Errc::kNonexistentLocalTime
                                                        : Errc::kAmbiguousLocalTime);
      }
      instant = choice == Disambiguation::kCompatible ? c.Compatible()
                : choice == Disambiguation::kLater    ? c.Later
                                                      : c.Earlier;
    }
  }
  if (!inFourDigitYears(zone, instant)) {
    return make_error_code(Errc::kInvalidTime);
  }
  return instant;
}

std::int64_t startOfDate(const zones::NamedZone& zone, absl::CivilDay date) {
  return zone.Resolve(date.year(), date.month(), date.day(), 0, 0, 0).First();
}

std::int64_t startOfDay(const zones::NamedZone& zone, std::int64_t instant) {
  auto tm = zone.Calendar(instant);
  return startOfDate(zone, absl::CivilDay(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
}

std::string textArgument(const json::Object& data, std::string_view key) {
  const auto* text = textMember(data, key);
  return text != nullptr ? *text : std::string();
}

OperationOutcome failedOutcome(std::string_view record, std::string_view prefix,
                               const boost::system::error_code& ec) {
  log::defaultLogger().Error(record, {log::text("error", ec.message())});
  return {nullptr, std::string(prefix) + ec.message(), false};
}

bool inFourDigitYears(const zones::NamedZone& zone, std::int64_t instant) {
  // Far outside, the calendar is not even asked.
  if (instant < -62135596800 - 86400 || instant > 253402300799 + 86400) {
    return false;
  }
  auto year = std::int64_t{zone.Calendar(instant).tm_year} + 1900;
  return year >= 1 && year <= 9999;
}

}  // namespace quenlo
