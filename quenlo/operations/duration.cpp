#include "operations/duration.hpp"

#include <algorithm>
#include <array>

namespace quenlo {
namespace {

constexpr std::int64_t kCalendarLimit = std::int64_t{1} << 32;  // years, months, weeks
constexpr std::int64_t kTimeLimit = std::int64_t{1} << 53;      // days and time, in seconds
constexpr std::int64_t kNanosPerSecond = 1000000000;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits as a number; nullopt beyond what any unit allows (the days' limit is the largest).
std::optional<std::int64_t> readNumber(std::string_view digits) {
  std::int64_t n = 0;
  for (char c : digits) {
    n = n * 10 + (c - '0');
    if (n >= kTimeLimit) {
      return std::nullopt;
    }
  }
  return n;
}

// A unit's names in words, and its letter in ISO 8601.
struct UnitWord {
  std::string_view Word;
  char Letter;
  bool Time;  // after "T"
};
// Longer names before their beginnings ("mins" before "min", "个小时" before "个月").
constexpr UnitWord kUnitWords[] = {
    {"years", 'Y', false},  {"year", 'Y', false},  {"yrs", 'Y', false},    {"yr", 'Y', false},
    {"y", 'Y', false},      {"年", 'Y', false},    {"months", 'M', false}, {"month", 'M', false},
    {"mos", 'M', false},    {"mo", 'M', false},    {"个月", 'M', false},   {"weeks", 'W', false},
    {"week", 'W', false},   {"wks", 'W', false},   {"wk", 'W', false},     {"w", 'W', false},
    {"个星期", 'W', false}, {"星期", 'W', false},  {"周", 'W', false},     {"days", 'D', false},
    {"day", 'D', false},    {"d", 'D', false},     {"天", 'D', false},     {"hours", 'H', true},
    {"hour", 'H', true},    {"hrs", 'H', true},    {"hr", 'H', true},      {"h", 'H', true},
    {"个小时", 'H', true},  {"小时", 'H', true},   {"minutes", 'M', true}, {"minute", 'M', true},
    {"mins", 'M', true},    {"min", 'M', true},    {"m", 'M', true},       {"分钟", 'M', true},
    {"seconds", 'S', true}, {"second", 'S', true}, {"secs", 'S', true},    {"sec", 'S', true},
    {"s", 'S', true},       {"秒钟", 'S', true},   {"秒", 'S', true},
};

// Half an hour, a whole text of its own.
constexpr std::string_view kHalfHours[] = {"半小时", "半个小时", "half an hour"};

constexpr std::string_view kDurationForms[] = {
    "P90D",
    "P1Y2M3W4DT5H6M7S",
    "PT1.5H",
    "-P1D",
    "90 days",
    "3h",
    "1h30m",
    "2 weeks",
    "1 year 2 months",
    "45 min",
    "30s",
    "1.5 hours",
    "-2 days",
    "3天",
    "2小时30分钟",
    "1个月",
    "2周",
    "1年",
    "半小时",
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The unit whose name stands at `at`, a run of ASCII letters as a whole (in either case, but
// not "M") or a Chinese name; nullptr for none. `at` moves past the name.
const UnitWord* readUnit(std::string_view text, std::size_t& at) {
  if (at < text.size() && isAsciiLetter(text[at])) {
    auto end = at;
    while (end < text.size() && isAsciiLetter(text[end])) {
      ++end;
    }
    auto given = text.substr(at, end - at);
    if (given == "M") {
      return nullptr;
    }
    for (const auto& unit : kUnitWords) {
      bool same = unit.Word.size() == given.size() &&
                  std::equal(given.begin(), given.end(), unit.Word.begin(),
                             [](char a, char b) { return lower(a) == b; });
      if (same) {
        at = end;
        return &unit;
      }
    }
    return nullptr;
  }
  for (const auto& unit : kUnitWords) {
    if (!isAsciiLetter(unit.Word[0]) && text.substr(at).starts_with(unit.Word)) {
      at += unit.Word.size();
      return &unit;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> isoDurationOfWords(std::string_view text) {
  std::size_t at = 0;
  std::string iso;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    if (text[at] == '-') {
      iso.push_back('-');
    }
    ++at;
  }
  iso.push_back('P');
  for (auto half : kHalfHours) {
    if (text.substr(at) == half) {
      return iso + "T30M";
    }
  }
  bool inTime = false;
  while (true) {
    // A number in figures, a fraction after "." as ISO writes it.
    auto start = at;
    while (at < text.size() && isDigit(text[at])) {
      ++at;
    }
    if (at == start) {
      return std::nullopt;
    }
    if (at < text.size() && text[at] == '.') {
      ++at;
      auto fraction = at;
      while (at < text.size() && isDigit(text[at])) {
        ++at;
      }
      if (at == fraction) {
        return std::nullopt;
      }
    }
    auto number = text.substr(start, at - start);
    if (at < text.size() && text[at] == ' ') {
      ++at;
    }
    const auto* unit = readUnit(text, at);
    if (unit == nullptr) {
      return std::nullopt;
    }
    if (unit->Time && !inTime) {
      iso.push_back('T');
      inTime = true;
    }
    // Order and repeats are the ISO reader's to refuse: "1h 2d" is PT1H2D, which it refuses.
    iso += number;
    iso.push_back(unit->Letter);
    if (at == text.size()) {
      return iso;
    }
    for (std::string_view between : {", and ", " and ", ", ", " "}) {
      if (text.substr(at).starts_with(between)) {
        at += between.size();
        break;
      }
    }
  }
}

std::optional<Duration> readDuration(std::string_view text) {
  auto body = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0);
  if (!body.empty() && upper(body[0]) == 'P') {
    return readIsoDuration(text);
  }
  auto iso = isoDurationOfWords(text);
  return iso ? readIsoDuration(*iso) : std::nullopt;
}

std::span<const std::string_view> acceptedDurationForms() { return kDurationForms; }

std::optional<Duration> readIsoDuration(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || upper(text[i]) != 'P') {
    return std::nullopt;
  }
  ++i;
  // Each unit's letter, in the order they may come; T stands between days and hours.
  constexpr std::array<char, 8> kOrder = {'Y', 'M', 'W', 'D', 'T', 'H', 'M', 'S'};
  std::array<std::int64_t, 8> values{};
  std::size_t next = 0;  // the first place in kOrder still open
  bool inTime = false;
  bool anyUnit = false;
  bool anyTimeUnit = false;
  std::int64_t fractionNanos = 0;  // of the last time unit, in nanoseconds of that unit
  std::size_t fractionUnit = 0;
  bool fraction = false;
  while (i < text.size()) {
    if (fraction) {
      return std::nullopt;  // a fraction only on the last unit
    }
    if (upper(text[i]) == 'T') {
      if (inTime) {
        return std::nullopt;
      }
      inTime = true;
      next = 5;
      ++i;
      continue;
    }
    auto start = i;
    while (i < text.size() && isDigit(text[i])) {
      ++i;
    }
    if (i == start) {
      return std::nullopt;
    }
    auto number = readNumber(text.substr(start, i - start));
    std::int64_t nanos = 0;
    bool hasFraction = false;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
      ++i;
      auto digitsStart = i;
      while (i < text.size() && isDigit(text[i])) {
        ++i;
      }
      auto digits = i - digitsStart;
      if (digits == 0 || digits > 9) {
        return std::nullopt;
      }
      for (std::size_t k = 0; k < 9; ++k) {
        nanos = nanos * 10 + (k < digits ? text[digitsStart + k] - '0' : 0);
      }
      hasFraction = true;
    }
    if (i >= text.size()) {
      return std::nullopt;  // a number without its unit
    }
    auto letter = upper(text[i]);
    ++i;
    std::size_t place = next;
    while (place < kOrder.size() && (kOrder[place] != letter || (place >= 5) != inTime)) {
      ++place;
    }
    if (place >= kOrder.size() || place == 4) {
      return std::nullopt;
    }
    if (hasFraction && place < 5) {
      return std::nullopt;  // fractions only on hours, minutes and seconds
    }
    if (!number) {
      return std::nullopt;
    }
    values[place] = *number;
    next = place + 1;
    anyUnit = true;
    anyTimeUnit = anyTimeUnit || inTime;
    if (hasFraction) {
      fraction = true;
      fractionNanos = nanos;
      fractionUnit = place;
    }
  }
  if (!anyUnit || (inTime && !anyTimeUnit)) {
    return std::nullopt;
  }

  Duration d{values[0], values[1], values[2], values[3], values[5], values[6], values[7]};
  if (fraction) {
    // The fraction in nanoseconds of the unit, spread over the smaller units as Temporal does;
    // a part of a second is more than this service keeps.
    std::int64_t unitSeconds = fractionUnit == 5 ? 3600 : fractionUnit == 6 ? 60 : 1;
    // fractionNanos < 1e9 and unitSeconds <= 3600: the product fits in 64 bits.
    auto totalNanos = fractionNanos * unitSeconds;
    if (totalNanos % kNanosPerSecond != 0) {
      return std::nullopt;
    }
    auto seconds = totalNanos / kNanosPerSecond;
    if (fractionUnit == 5) {
      d.Minutes = seconds / 60;
      d.Seconds = seconds % 60;
    } else if (fractionUnit == 6) {
      d.Seconds = seconds;
    }
  }
  if (d.Years >= kCalendarLimit || d.Months >= kCalendarLimit || d.Weeks >= kCalendarLimit) {
    return std::nullopt;
  }
  // Each part is below 2^53, so these sums cannot overflow 64 bits before the check.
  if (d.Days >= kTimeLimit / 86400 + 1 || d.Hours >= kTimeLimit / 3600 + 1 ||
      d.Minutes >= kTimeLimit / 60 + 1) {
    return std::nullopt;
  }
  auto timeSeconds = d.Days * 86400 + d.Hours * 3600 + d.Minutes * 60 + d.Seconds;
  if (timeSeconds >= kTimeLimit) {
    return std::nullopt;
  }
  if (negative) {
    for (auto* part : {&d.Years, &d.Months, &d.Weeks, &d.Days, &d.Hours, &d.Minutes, &d.Seconds}) {
      *part = -*part;
    }
  }
  return d;
}

std::string durationText(const Duration& d) {
  auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
  bool negative = d.Years < 0 || d.Months < 0 || d.Weeks < 0 || d.Days < 0 || d.Hours < 0 ||
                  d.Minutes < 0 || d.Seconds < 0;
  std::string out = negative ? "-P" : "P";
  auto unit = [&](std::int64_t v, char letter) {
    if (v != 0) {
      out += std::to_string(magnitude(v));
      out.push_back(letter);
    }
  };
  unit(d.Years, 'Y');
  unit(d.Months, 'M');
  unit(d.Weeks, 'W');
  unit(d.Days, 'D');
  bool time = d.Hours != 0 || d.Minutes != 0 || d.Seconds != 0;
  bool date = d.Years != 0 || d.Months != 0 || d.Weeks != 0 || d.Days != 0;
  if (time || !date) {
    out.push_back('T');
    unit(d.Hours, 'H');
    unit(d.Minutes, 'M');
    if (d.Seconds != 0 || !(time || date)) {
      out += std::to_string(magnitude(d.Seconds));
      out.push_back('S');
    }
  }
  return out;
}

}  // namespace quenlo
