#include "operations/duration.hpp"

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

}  // namespace

std::optional<Duration> readDuration(std::string_view text) {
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
