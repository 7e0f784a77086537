// libFuzzer target: times and durations in the forms people write. The first byte says whether
// the rest is a time or a duration, and for a time picks a zone and the instant "now" stands
// for. What is read names the same instants (or the same duration) as its ISO form, that form
// reads back to the same value, and so does the value written again in the other forms the
// readers take (slashes, Chinese, a 12-hour clock; units in words, abbreviated or in Chinese).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "operations/duration.hpp"
#include "operations/instant_argument.hpp"
#include "zones/zone_database.hpp"

namespace {

constexpr const char* kZones[] = {"UTC",
                                  "Pacific/Kiritimati",
                                  "Pacific/Pago_Pago",
                                  "Asia/Tokyo",
                                  "America/Sao_Paulo",
                                  "America/New_York",
                                  "Asia/Kathmandu",
                                  "Europe/London"};
constexpr std::size_t kZoneCount = sizeof kZones / sizeof kZones[0];

// 2026-06-01T12:00Z, 2018-11-04T14:00Z (Sao Paulo's day that starts at 01:00), the first and
// last days of the four-digit years.
constexpr std::int64_t kNows[] = {1780315200, 1541340000, -62135553600, 253402257600};
constexpr std::size_t kNowCount = sizeof kNows / sizeof kNows[0];

void check(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

std::string padded(std::int64_t value, std::size_t width) {
  auto digits = std::to_string(value);
  return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

// A dated time in the other forms: dates with slashes and in Chinese, clocks of one digit, on
// a 12-hour clock and in Chinese, a space before the offset.
void checkOtherForms(const quenlo::TimeText& t) {
  auto y = padded(t.Year, 4);
  auto m = std::to_string(t.Month);
  auto d = std::to_string(t.Day);
  std::string dates[] = {y + "/" + padded(t.Month, 2) + "/" + padded(t.Day, 2),
                         y + "/" + m + "/" + d, y + "年" + m + "月" + d + "日"};
  std::string clocks[] = {
      std::to_string(t.Hour) + ":" + padded(t.Minute, 2) + ":" + padded(t.Second, 2),
      std::to_string(t.Hour % 12 == 0 ? 12 : t.Hour % 12) + ":" + padded(t.Minute, 2) + ":" +
          padded(t.Second, 2) + (t.Hour < 12 ? " am" : "PM"),
      std::to_string(t.Hour) + "时" + std::to_string(t.Minute) + "分" + std::to_string(t.Second) +
          "秒"};
  std::string offset;
  if (t.OffsetSeconds) {
    auto iso = quenlo::isoText(t);
    offset = " " + iso->substr(19);  // after YYYY-MM-DDTHH:MM:SS
  }
  for (const auto& date : dates) {
    if (!t.HasClock) {
      check(quenlo::readTimeText(date) == t);
      continue;
    }
    for (const auto& clock : clocks) {
      auto written = date;
      written.append(" ").append(clock).append(offset);
      check(quenlo::readTimeText(written) == t);
    }
  }
}

void checkTime(std::uint8_t pick, std::string_view text) {
  auto read = quenlo::readTimeText(text);
  if (!read) {
    return;
  }
  const auto& zone = *quenlo::zones::findZone(kZones[pick % kZoneCount]);
  auto now = kNows[(pick / kZoneCount) % kNowCount];
  auto t = quenlo::dated(*read, zone, now);
  check(t.HasDate && !t.IsNow && t.DaysFromToday == 0);
  auto iso = quenlo::isoText(t);
  if (!iso) {
    check(t.Year < 1 || t.Year > 9999);  // the day after the last, or before the first
    return;
  }
  auto again = quenlo::readTimeText(*iso);
  check(again && *again == t && quenlo::isoText(*again) == iso);
  auto a = quenlo::candidatesOf(*read, zone, now);
  auto b = quenlo::candidatesOf(*again, zone, now);
  check(a.Kind == b.Kind && a.Earlier == b.Earlier && a.Later == b.Later &&
        a.Transition == b.Transition);
  checkOtherForms(t);
}

// The duration in words, in one of three styles, its units largest first.
std::string inWords(const quenlo::Duration& d, std::uint8_t style) {
  struct Unit {
    std::int64_t Value;
    const char* Long;
    const char* Short;
    const char* Chinese;
  };
  const Unit units[] = {{d.Years, " years", "y", "年"},    {d.Months, " months", "mo", "个月"},
                        {d.Weeks, " weeks", "w", "周"},    {d.Days, " days", "d", "天"},
                        {d.Hours, " hours", "h", "小时"},  {d.Minutes, " minutes", "m", "分钟"},
                        {d.Seconds, " seconds", "s", "秒"}};
  auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
  bool negative = false;
  std::string out;
  for (const auto& unit : units) {
    if (unit.Value == 0) {
      continue;
    }
    negative = unit.Value < 0;
    if (!out.empty() && style % 3 == 0) {
      out += style & 4 ? ", " : " ";
    }
    out += std::to_string(magnitude(unit.Value));
    out += style % 3 == 0 ? unit.Long : style % 3 == 1 ? unit.Short : unit.Chinese;
  }
  if (out.empty()) {
    out = "0s";
  }
  return (negative ? "-" : "") + out;
}

void checkDuration(std::uint8_t pick, std::string_view text) {
  auto read = quenlo::readDuration(text);
  if (!read) {
    return;
  }
  auto written = quenlo::durationText(*read);
  check(quenlo::readIsoDuration(written) == read);
  auto body = text.substr(!text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0);
  if (body.empty() || (body[0] != 'P' && body[0] != 'p')) {
    auto iso = quenlo::isoDurationOfWords(text);
    check(iso && quenlo::readIsoDuration(*iso) == read);
  }
  check(quenlo::readDuration(inWords(*read, pick)) == read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    checkDuration(static_cast<std::uint8_t>(data[0] >> 1), text);
  } else {
    checkTime(static_cast<std::uint8_t>(data[0] >> 1), text);
  }
  return 0;
}
