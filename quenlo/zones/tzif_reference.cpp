#include "zones/tzif_reference.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quenlo::zones::reference {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  std::int64_t era = floorDiv(year, 400);
  std::int64_t yearOfEra = year - era * 400;
  std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t Year;
  int Month;
  int Day;
};

CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  std::int64_t era = floorDiv(days, 146097);
  std::int64_t dayOfEra = days - era * 146097;
  std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool leapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int monthLength(std::int64_t year, int month) {
  constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kLengths[month - 1];
}

std::int64_t yearOf(std::int64_t instant) { return civilFromDays(floorDiv(instant, 86400)).Year; }

// Big-endian integers of a TZif file.
std::int64_t bigEndian(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  if (width == 4) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  return static_cast<std::int64_t>(value);
}

// The six counts of a TZif header at `at`, in the file's order.
struct Counts {
  std::int64_t IsUt, IsStd, Leap, Time, Type, Char;
};

std::optional<Counts> readCounts(const std::string& bytes, std::size_t at) {
  if (bytes.size() < at + 44 || bytes.compare(at, 4, "TZif") != 0) {
    return std::nullopt;
  }
  auto count = [&](std::size_t i) { return bigEndian(bytes, at + 20 + 4 * i, 4); };
  return Counts{count(0), count(1), count(2), count(3), count(4), count(5)};
}

// A reader of a footer's POSIX TZ string.
class TzText {
 public:
  explicit TzText(std::string_view text) : text_(text) {}

  [[nodiscard]] bool AtEnd() const { return at_ == text_.size(); }
  bool Take(char c) {
    if (!AtEnd() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  [[nodiscard]] bool NextIsDigitOrSign() const {
    return !AtEnd() && (std::isdigit(static_cast<unsigned char>(text_[at_])) != 0 ||
                        text_[at_] == '+' || text_[at_] == '-');
  }

  // "EST" or "<-03>".
  bool Name() {
    if (Take('<')) {
      auto close = text_.find('>', at_);
      if (close == std::string_view::npos) {
        return false;
      }
      at_ = close + 1;
      return true;
    }
    auto from = at_;
    while (!AtEnd() && std::isalpha(static_cast<unsigned char>(text_[at_])) != 0) {
      ++at_;
    }
    return at_ - from >= 3;
  }

  std::optional<std::int64_t> Number() {
    auto from = at_;
    std::int64_t value = 0;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0) {
      value = value * 10 + (text_[at_++] - '0');
    }
    return at_ == from ? std::nullopt : std::optional(value);
  }

  // [+-]hh[:mm[:ss]] in seconds, as written (POSIX offsets count west of Greenwich).
  std::optional<std::int64_t> Duration() {
    bool negative = Take('-');
    if (!negative) {
      Take('+');
    }
    auto hours = Number();
    if (!hours) {
      return std::nullopt;
    }
    std::int64_t seconds = *hours * 3600;
    if (Take(':')) {
      auto minutes = Number();
      if (!minutes) {
        return std::nullopt;
      }
      seconds += *minutes * 60;
      if (Take(':')) {
        auto rest = Number();
        if (!rest) {
          return std::nullopt;
        }
        seconds += *rest;
      }
    }
    return negative ? -seconds : seconds;
  }

  std::optional<RuleDate> Rule() {
    RuleDate rule;
    if (Take('M')) {
      auto month = Number();
      auto week = Take('.') ? Number() : std::nullopt;
      auto day = Take('.') ? Number() : std::nullopt;
      if (!month || !week || !day) {
        return std::nullopt;
      }
      rule.Month = static_cast<int>(*month);
      rule.Week = static_cast<int>(*week);
      rule.Day = static_cast<int>(*day);
    } else {
      rule.Kind = Take('J') ? 'J' : 'D';
      auto day = Number();
      if (!day) {
        return std::nullopt;
      }
      rule.Day = static_cast<int>(*day);
    }
    if (Take('/')) {
      auto time = Duration();
      if (!time) {
        return std::nullopt;
      }
      rule.Time = *time;
    }
    return rule;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The day of the year (0 for January 1) on which a rule's date falls in `year`.
std::int64_t dayOfYear(const RuleDate& rule, std::int64_t year) {
  if (rule.Kind == 'D') {
    return rule.Day;
  }
  if (rule.Kind == 'J') {
    return rule.Day - 1 + (leapYear(year) && rule.Day >= 60 ? 1 : 0);
  }
  auto first = daysFromCivil(year, rule.Month, 1);
  auto weekday = static_cast<int>((first % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  int day = 1 + (rule.Day - weekday + 7) % 7 + (rule.Week - 1) * 7;
  while (day > monthLength(year, rule.Month)) {
    day -= 7;
  }
  return daysFromCivil(year, rule.Month, day) - daysFromCivil(year, 1, 1);
}

}  // namespace

std::set<std::string> compiledZoneNames() {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  const fs::path root(kZoneDirectory);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    auto relative = it->path().lexically_relative(root).string();
    if (it.depth() == 0 && (relative == "posix" || relative == "right")) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code ec;
    if (!fs::is_regular_file(it->path(), ec)) {
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    char magic[4] = {};
    if (in.read(magic, 4) && std::string_view(magic, 4) == "TZif") {
      names.insert(relative);
    }
  }
  return names;
}

std::string statedVersion() {
  std::ifstream in(std::string(kZoneDirectory) + "/tzdata.zi");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view kMark = "# version ";
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    std::string_view line(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
    if (line.substr(0, kMark.size()) == kMark) {
      return std::string(line.substr(kMark.size()));
    }
    if (end == std::string::npos) {
      break;
    }
    at = end + 1;
  }
  return {};
}

std::optional<ReferenceZone> ReferenceZone::Load(std::string_view name) {
  std::ifstream in(std::string(kZoneDirectory) + "/" + std::string(name), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto first = readCounts(bytes, 0);
  if (!first || bytes[4] < '2') {
    return std::nullopt;
  }
  // The 32-bit section comes first; the 64-bit one, with a header of its own, after it.
  auto at = static_cast<std::size_t>(44 + first->Time * 5 + first->Type * 6 + first->Char +
                                     first->Leap * 8 + first->IsStd + first->IsUt);
  auto counts = readCounts(bytes, at);
  if (!counts) {
    return std::nullopt;
  }
  at += 44;
  auto footerAt = static_cast<std::size_t>(at + counts->Time * 9 + counts->Type * 6 + counts->Char +
                                           counts->Leap * 12 + counts->IsStd + counts->IsUt);
  if (bytes.size() < footerAt + 2 || counts->Type < 1) {
    return std::nullopt;
  }
  ReferenceZone zone;
  std::vector<std::size_t> typeOf;
  for (std::int64_t i = 0; i < counts->Time; ++i) {
    zone.times_.push_back(bigEndian(bytes, at + 8 * i, 8));
    typeOf.push_back(static_cast<unsigned char>(bytes[at + 8 * counts->Time + i]));
  }
  auto typesAt = at + 9 * counts->Time;
  auto charsAt = typesAt + 6 * counts->Type;
  for (std::int64_t i = 0; i < counts->Type; ++i) {
    auto entry = typesAt + 6 * i;
    auto index = static_cast<unsigned char>(bytes[entry + 5]);
    std::string abbreviation(bytes.c_str() + charsAt + index);
    zone.types_.push_back({bigEndian(bytes, entry, 4), bytes[entry + 4] != 0, abbreviation});
  }
  // Before the first transition, the first type holds.
  auto current = zone.types_[0].Offset;
  for (std::size_t i = 0; i < zone.times_.size(); ++i) {
    const auto& type = zone.types_.at(typeOf[i]);
    if (type.Offset != current) {
      zone.listed_.push_back({zone.times_[i], current, type.Offset, type.IsDst});
      current = type.Offset;
    }
  }
  // The footer: "\n" TZ "\n"; a rule of daylight saving time keeps changing the offset.
  auto close = bytes.find('\n', footerAt + 1);
  if (bytes[footerAt] != '\n' || close == std::string::npos) {
    return std::nullopt;
  }
  TzText tz(std::string_view(bytes).substr(footerAt + 1, close - footerAt - 1));
  if (tz.AtEnd()) {
    return zone;
  }
  auto standard = tz.Name() ? tz.Duration() : std::nullopt;
  if (!standard) {
    return std::nullopt;
  }
  zone.standardOffset_ = -*standard;
  if (tz.AtEnd()) {
    return zone;
  }
  if (!tz.Name()) {
    return std::nullopt;
  }
  zone.dstOffset_ = zone.standardOffset_ + 3600;
  if (tz.NextIsDigitOrSign()) {
    auto dst = tz.Duration();
    if (!dst) {
      return std::nullopt;
    }
    zone.dstOffset_ = -*dst;
  }
  auto start = tz.Take(',') ? tz.Rule() : std::nullopt;
  auto end = tz.Take(',') ? tz.Rule() : std::nullopt;
  if (!start || !end || !tz.AtEnd()) {
    return std::nullopt;
  }
  zone.start_ = *start;
  zone.end_ = *end;
  zone.ruled_ = zone.dstOffset_ != zone.standardOffset_;
  return zone;
}

std::vector<Change> ReferenceZone::RuleChanges(std::int64_t year) const {
  auto january = daysFromCivil(year, 1, 1);
  // The start is read on standard time, the end on daylight saving time.
  Change starts{(january + dayOfYear(start_, year)) * 86400 + start_.Time - standardOffset_,
                standardOffset_, dstOffset_, true};
  Change ends{(january + dayOfYear(end_, year)) * 86400 + end_.Time - dstOffset_, dstOffset_,
              standardOffset_, false};
  if (ends.At < starts.At) {
    return {ends, starts};
  }
  return {starts, ends};
}

std::optional<Change> ReferenceZone::Next(std::int64_t instant) const {
  for (const auto& change : listed_) {
    if (change.At > instant) {
      return change;
    }
  }
  if (!ruled_) {
    return std::nullopt;
  }
  auto last = times_.empty() ? INT64_MIN : times_.back();
  auto from = yearOf(std::max(instant, last)) - 1;
  for (auto year = from; year <= from + 3; ++year) {
    for (const auto& change : RuleChanges(year)) {
      if (change.At > instant && change.At > last) {
        return change;
      }
    }
  }
  return std::nullopt;
}

std::optional<Change> ReferenceZone::Previous(std::int64_t instant) const {
  auto last = times_.empty() ? INT64_MIN : times_.back();
  if (ruled_ && instant > last) {
    auto stop = times_.empty() ? yearOf(instant) - 2 : yearOf(last) - 1;
    for (auto year = yearOf(instant) + 1; year >= stop; --year) {
      auto changes = RuleChanges(year);
      for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        if (it->At < instant && it->At > last) {
          return *it;
        }
      }
    }
  }
  for (auto it = listed_.rbegin(); it != listed_.rend(); ++it) {
    if (it->At < instant) {
      return *it;
    }
  }
  return std::nullopt;
}

std::int64_t ReferenceZone::OffsetAt(std::int64_t instant) const {
  auto previous = Previous(instant + 1);
  return previous ? previous->OffsetAfter : types_[0].Offset;
}

std::int64_t unixSeconds(std::int64_t year, int month, int day, int hour, int minute, int second) {
  return daysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 +
         std::int64_t{minute} * 60 + second;
}

std::string offsetText(std::int64_t offset) {
  auto magnitude = offset < 0 ? -offset : offset;
  char text[16];
  int length =
      std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+',
                    static_cast<int>(magnitude / 3600), static_cast<int>(magnitude / 60 % 60));
  if (magnitude % 60 != 0) {
    std::snprintf(text + length, sizeof text - length, ":%02d", static_cast<int>(magnitude % 60));
  }
  return text;
}

std::string rfc3339(std::int64_t instant, std::int64_t offset) {
  auto local = instant + offset;
  auto days = floorDiv(local, 86400);
  auto second = local - days * 86400;
  auto date = civilFromDays(days);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d",
                static_cast<long long>(date.Year), date.Month, date.Day,
                static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60));
  return std::string(text) + (offset == 0 ? "Z" : offsetText(offset));
}

}  // namespace quenlo::zones::reference
