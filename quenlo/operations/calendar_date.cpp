#include "operations/calendar_date.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quenlo {
namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 7> kChineseWeekdayNames = {
    "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};

}  // namespace

int daysInMonth(std::int64_t year, int month) {
  auto first = absl::CivilDay(year, month, 1);
  return static_cast<int>(absl::CivilDay(absl::CivilMonth(first) + 1) - first);
}

std::pair<std::int64_t, int> balanceYearMonth(std::int64_t year, std::int64_t month) {
  auto months = year * 12 + (month - 1);
  auto y = months >= 0 ? months / 12 : -((-months + 11) / 12);
  return {y, static_cast<int>(months - y * 12) + 1};
}

absl::CivilDay constrainedDate(std::int64_t year, int month, int day) {
  return absl::CivilDay(year, month, std::min(day, daysInMonth(year, month)));
}

std::string dateText(absl::CivilDay day) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", static_cast<int>(day.year()),
                day.month(), day.day());
  return text.data();
}

std::size_t weekdayIndex(absl::CivilDay day) {
  switch (absl::GetWeekday(day)) {
    case absl::Weekday::monday: return 0;
    case absl::Weekday::tuesday: return 1;
    case absl::Weekday::wednesday: return 2;
    case absl::Weekday::thursday: return 3;
    case absl::Weekday::friday: return 4;
    case absl::Weekday::saturday: return 5;
    case absl::Weekday::sunday: return 6;
  }
  return 0;
}

std::string_view weekdayName(absl::CivilDay day) { return kWeekdayNames[weekdayIndex(day)]; }

std::string_view chineseWeekdayName(absl::CivilDay day) {
  return kChineseWeekdayNames[weekdayIndex(day)];
}

}  // namespace quenlo
