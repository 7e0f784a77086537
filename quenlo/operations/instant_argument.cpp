#include "operations/instant_argument.hpp"

#include "timefmt/moment.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

// Times are read in four-digit years.
constexpr std::int64_t kFirstYear = 1;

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

zones::NamedZone::Candidates candidatesOf(TimeText time, const zones::NamedZone& zone) {
  if (time.OffsetSeconds) {
    auto utc =
        absl::CivilSecond(time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second);
    auto instant =
        absl::ToUnixSeconds(absl::FromCivil(utc, absl::UTCTimeZone())) - *time.OffsetSeconds;
    return {.Earlier = instant, .Later = instant, .Transition = instant};
  }
  if (!time.HasDate) {
    auto today = zone.Calendar(timefmt::Moment::Now().UnixSeconds());
    time.Year = today.tm_year + 1900;
    time.Month = today.tm_mon + 1;
    time.Day = today.tm_mday;
  }
  return zone.Resolve(time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second);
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

boost::system::result<std::int64_t> chooseInstant(const zones::NamedZone::Candidates& c,
                                                  Disambiguation choice) {
  using Kind = zones::NamedZone::LocalKind;
  if (c.Kind != Kind::kUnique && choice == Disambiguation::kReject) {
    return make_error_code(c.Kind == Kind::kSkipped ? Errc::kNonexistentLocalTime
                                                    : Errc::kAmbiguousLocalTime);
  }
  return choice == Disambiguation::kCompatible ? c.Compatible()
         : choice == Disambiguation::kLater    ? c.Later
                                               : c.Earlier;
}

boost::system::result<std::int64_t> readInstant(const json::Object& data, std::string_view key,
                                                const zones::NamedZone& zone,
                                                Disambiguation choice) {
  auto it = data.find(key);
  if (it == data.end()) {
    return timefmt::Moment::Now().UnixSeconds();
  }
  const auto* text = it->second.AsString();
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
    auto chosen = chooseInstant(candidatesOf(*time, zone), choice);
    if (!chosen) {
      return chosen.error();
    }
    instant = *chosen;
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

bool inFourDigitYears(const zones::NamedZone& zone, std::int64_t instant) {
  // Far outside, the calendar is not even asked.
  if (instant < -62135596800 - 86400 || instant > 253402300799 + 86400) {
    return false;
  }
  auto year = std::int64_t{zone.Calendar(instant).tm_year} + 1900;
  return year >= 1 && year <= 9999;
}

}  // namespace quenlo
