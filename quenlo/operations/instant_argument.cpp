#include "operations/instant_argument.hpp"

#include <string>

#include "timefmt/moment.hpp"
#include "util/errors.hpp"

namespace quenlo {
namespace {

// Times are read in four-digit years.
constexpr std::int64_t kFirstYear = 1;
constexpr std::int64_t kLastYear = 9999;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The text read from left to right; a step that fails leaves the place where it was.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  [[nodiscard]] bool AtEnd() const { return pos_ == text_.size(); }
  [[nodiscard]] char Next() const { return AtEnd() ? '\0' : text_[pos_]; }

  bool Take(char c) {
    if (Next() != c || AtEnd()) {
      return false;
    }
    ++pos_;
    return true;
  }

  // `word` next, its ASCII letters in either case; UTF-8 text compared byte for byte.
  bool Take(std::string_view word) {
    if (text_.size() - pos_ < word.size()) {
      return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (lower(text_[pos_ + i]) != word[i]) {
        return false;
      }
    }
    pos_ += word.size();
    return true;
  }

  // A run of `least` to `most` digits that no further digit follows.
  std::optional<int> Number(int least, int most) {
    std::size_t at = pos_;
    int value = 0;
    int count = 0;
    while (at < text_.size() && isDigit(text_[at])) {
      if (++count > most) {
        return std::nullopt;
      }
      value = value * 10 + (text_[at++] - '0');
    }
    if (count < least) {
      return std::nullopt;
    }
    pos_ = at;
    return value;
  }

  // Any number of digits, read past; how many.
  std::size_t SkipDigits() {
    auto start = pos_;
    while (!AtEnd() && isDigit(text_[pos_])) {
      ++pos_;
    }
    return pos_ - start;
  }

  [[nodiscard]] std::size_t Place() const { return pos_; }
  void Return(std::size_t place) { pos_ = place; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The day words, each with the days it lies from today; the Chinese ones need no space after.
struct DayWord {
  std::string_view Word;
  int Days;
  bool Chinese;
};
constexpr DayWord kDayWords[] = {
    {"today", 0, false}, {"tomorrow", 1, false}, {"yesterday", -1, false},
    {"今天", 0, true},   {"明天", 1, true},      {"昨天", -1, true},
};

enum class DateStyle { kDash, kSlash, kChinese };

// "YYYY-MM-DD", "YYYY/MM/DD" or "YYYY年M月D日"; months and days of one or two digits.
std::optional<DateStyle> readDate(Cursor& in, TimeText& t) {
  auto start = in.Place();
  auto fail = [&] {
    in.Return(start);
    return std::nullopt;
  };
  auto year = in.Number(4, 4);
  if (!year) {
    return fail();
  }
  DateStyle style = DateStyle::kDash;
  std::string_view between = "-";
  std::string_view after;
  if (in.Take('/')) {
    style = DateStyle::kSlash;
    between = "/";
  } else if (in.Take("年")) {
    style = DateStyle::kChinese;
    between = "月";
    after = "日";
  } else if (!in.Take('-')) {
    return fail();
  }
  auto month = in.Number(1, 2);
  auto day = month && in.Take(between) ? in.Number(1, 2) : std::nullopt;
  if (!day || !in.Take(after)) {
    return fail();
  }
  t.HasDate = true;
  t.Year = *year;
  t.Month = *month;
  t.Day = *day;
  return style;
}

// "am", "pm", "a.m." or "p.m." (in either case), after an optional space: the hours it adds to
// a 12-hour clock's 1-12, or nullopt with the place kept.
std::optional<int> readMeridiem(Cursor& in) {
  auto start = in.Place();
  in.Take(' ');
  if (in.Take("am") || in.Take("a.m.")) {
    return 0;
  }
  if (in.Take("pm") || in.Take("p.m.")) {
    return 12;
  }
  in.Return(start);
  return std::nullopt;
}

// A clock time: "H:MM[:SS]" (a fraction of a second after it when `fraction`, which then needs
// an offset: sets needsOffset), on a 12-hour clock "H[:MM[:SS]] am", or "H时[M分[S秒]]".
bool readClock(Cursor& in, TimeText& t, bool fraction, bool& needsOffset) {
  auto hour = in.Number(1, 2);
  if (!hour) {
    return false;
  }
  t.Hour = *hour;
  if (in.Take("时")) {
    if (auto minute = in.Number(1, 2)) {
      t.Minute = *minute;
      if (!in.Take("分")) {
        return false;
      }
      if (auto second = in.Number(1, 2)) {
        t.Second = *second;
        return in.Take("秒");
      }
    }
    return true;
  }
  bool colon = in.Take(':');
  if (colon) {
    auto minute = in.Number(2, 2);
    if (!minute) {
      return false;
    }
    t.Minute = *minute;
    if (in.Take(':')) {
      auto second = in.Number(2, 2);
      if (!second) {
        return false;
      }
      t.Second = *second;
    }
    // A fraction of a second is dropped; RFC 3339 has it only before an offset.
    if (fraction && in.Take('.')) {
      needsOffset = true;
      return in.SkipDigits() > 0;
    }
  }
  auto meridiem = readMeridiem(in);
  if (!meridiem) {
    return colon;  // a number alone is no time
  }
  if (t.Hour < 1 || t.Hour > 12) {
    return false;
  }
  t.Hour = t.Hour % 12 + *meridiem;
  return true;
}

// "Z" or "±HH:MM[:SS]", after an optional space.
std::optional<std::int64_t> readOffset(Cursor& in) {
  in.Take(' ');
  if (in.Take('Z') || in.Take('z')) {
    return 0;
  }
  if (in.Next() != '+' && in.Next() != '-') {
    return std::nullopt;
  }
  int sign = in.Next() == '-' ? -1 : 1;
  in.Take(in.Next());
  auto hours = in.Number(2, 2);
  auto minutes = hours && in.Take(':') ? in.Number(2, 2) : std::nullopt;
  if (!minutes || *hours > 23 || *minutes > 59) {
    return std::nullopt;
  }
  // Seconds, as the answers write an offset of local mean time.
  int seconds = 0;
  if (in.Take(':')) {
    auto s = in.Number(2, 2);
    if (!s || *s > 59) {
      return std::nullopt;
    }
    seconds = *s;
  }
  return sign * (std::int64_t{*hours} * 3600 + std::int64_t{*minutes} * 60 + seconds);
}

// The fields as the calendar has them: 02-30 is no date, 24:00 no time.
bool onTheCalendar(const TimeText& t) {
  if (t.Hour > 23 || t.Minute > 59 || t.Second > 59) {
    return false;
  }
  if (!t.HasDate) {
    return true;
  }
  // The calendar normalises 02-30 into March: a date that moves did not exist.
  absl::CivilDay day(t.Year, t.Month, t.Day);
  return t.Year >= kFirstYear && t.Month >= 1 && t.Month <= 12 && day.year() == t.Year &&
         day.month() == t.Month && day.day() == t.Day;
}

void appendNumber(std::string& out, std::int64_t value, std::size_t width) {
  auto digits = std::to_string(value);
  out.append(digits.size() < width ? width - digits.size() : 0, '0');
  out += digits;
}

constexpr std::string_view kTimeForms[] = {
    "now",
    "today",
    "tomorrow",
    "yesterday",
    "现在",
    "今天",
    "明天",
    "昨天",
    "15:30",
    "15:30:45",
    "9:05",
    "9am",
    "9:30 pm",
    "12am",
    "12pm",
    "15时30分",
    "2026-06-15",
    "2026/06/15",
    "2026年6月15日",
    "2026-06-15 15:30",
    "2026-06-15T15:30:45",
    "2026/06/15 9:30 pm",
    "2026年6月15日 15:30",
    "tomorrow 9am",
    "明天15:30",
    "2026-06-15T15:30:00Z",
    "2026-06-15T15:30:00+08:00",
    "2026-06-15 15:30 +08:00",
};

}  // namespace

std::optional<TimeText> readTimeText(std::string_view text) {
  TimeText t;
  Cursor in(text);
  if (in.Take("now") || in.Take("现在")) {
    t.IsNow = true;
    return in.AtEnd() ? std::optional(t) : std::nullopt;
  }
  bool needsOffset = false;
  for (const auto& word : kDayWords) {
    if (!in.Take(word.Word)) {
      continue;
    }
    t.DaysFromToday = word.Days;
    if (in.AtEnd()) {
      t.HasClock = false;
      return t;
    }
    if (!in.Take(' ') && !word.Chinese) {
      return std::nullopt;
    }
    if (!readClock(in, t, false, needsOffset) || !in.AtEnd() || !onTheCalendar(t)) {
      return std::nullopt;
    }
    return t;
  }
  if (auto style = readDate(in, t)) {
    if (in.AtEnd()) {
      t.HasClock = false;
      return onTheCalendar(t) ? std::optional(t) : std::nullopt;
    }
    bool separated = in.Take(' ') || (*style == DateStyle::kDash && in.Take('T'));
    if (!separated && *style != DateStyle::kChinese) {
      return std::nullopt;
    }
    if (!readClock(in, t, true, needsOffset)) {
      return std::nullopt;
    }
    if (!in.AtEnd() || needsOffset) {
      t.OffsetSeconds = readOffset(in);
      if (!t.OffsetSeconds) {
        return std::nullopt;
      }
    }
  } else if (!readClock(in, t, false, needsOffset)) {
    return std::nullopt;
  }
  if (!in.AtEnd() || !onTheCalendar(t)) {
    return std::nullopt;
  }
  return t;
}

std::span<const std::string_view> acceptedTimeForms() { return kTimeForms; }

TimeText dated(TimeText time, const zones::NamedZone& zone, std::int64_t now) {
  if (time.IsNow) {
    auto utc = absl::ToCivilSecond(absl::FromUnixSeconds(now), absl::UTCTimeZone());
    return {.HasDate = true,
            .Year = utc.year(),
            .Month = utc.month(),
            .Day = utc.day(),
            .Hour = utc.hour(),
            .Minute = utc.minute(),
            .Second = utc.second(),
            .OffsetSeconds = 0};
  }
  if (!time.HasDate) {
    auto today = zone.Calendar(now);
    auto day =
        absl::CivilDay(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday) + time.DaysFromToday;
    time.HasDate = true;
    time.Year = day.year();
    time.Month = day.month();
    time.Day = day.day();
    time.DaysFromToday = 0;
  }
  return time;
}

std::optional<std::string> isoText(const TimeText& time) {
  if (time.IsNow || time.DaysFromToday != 0 || (!time.HasDate && !time.HasClock) ||
      (time.HasDate && (time.Year < kFirstYear || time.Year > kLastYear))) {
    return std::nullopt;
  }
  std::string out;
  if (time.HasDate) {
    appendNumber(out, time.Year, 4);
    out.push_back('-');
    appendNumber(out, time.Month, 2);
    out.push_back('-');
    appendNumber(out, time.Day, 2);
    if (!time.HasClock) {
      return out;
    }
    out.push_back('T');
  }
  appendNumber(out, time.Hour, 2);
  out.push_back(':');
  appendNumber(out, time.Minute, 2);
  out.push_back(':');
  appendNumber(out, time.Second, 2);
  if (time.OffsetSeconds) {
    auto offset = *time.OffsetSeconds;
    if (offset == 0) {
      out.push_back('Z');
      return out;
    }
    out.push_back(offset < 0 ? '-' : '+');
    offset = offset < 0 ? -offset : offset;
    appendNumber(out, offset / 3600, 2);
    out.push_back(':');
    appendNumber(out, offset / 60 % 60, 2);
    if (offset % 60 != 0) {
      out.push_back(':');
      appendNumber(out, offset % 60, 2);
    }
  }
  return out;
}

zones::NamedZone::Candidates candidatesOf(TimeText time, const zones::NamedZone& zone,
                                          std::int64_t now) {
  time = dated(time, zone, now);
  if (time.OffsetSeconds) {
    auto utc =
        absl::CivilSecond(time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second);
    auto instant =
        absl::ToUnixSeconds(absl::FromCivil(utc, absl::UTCTimeZone())) - *time.OffsetSeconds;
    return {.Earlier = instant, .Later = instant, .Transition = instant};
  }
  if (!time.HasClock) {
    auto first = startOfDate(zone, absl::CivilDay(time.Year, time.Month, time.Day));
    return {.Earlier = first, .Later = first, .Transition = first};
  }
  return zone.Resolve(time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second);
}

zones::NamedZone::Candidates candidatesOf(TimeText time, const zones::NamedZone& zone) {
  return candidatesOf(time, zone, timefmt::Moment::Now().UnixSeconds());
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
  auto time = readTimeText(*text);
  if (!time) {
    return make_error_code(Errc::kInvalidTime);
  }
  auto instant = chooseInstant(candidatesOf(*time, zone), choice);
  if (!instant) {
    return instant.error();
  }
  if (!inFourDigitYears(zone, *instant)) {
    return make_error_code(Errc::kInvalidTime);
  }
  return *instant;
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
