#include "holidays/holiday_calendar.hpp"

#include <algorithm>
#include <iterator>

namespace quenlo::holidays {
namespace {

// A Monday, from which weeks are counted.
constexpr absl::CivilDay kMonday(1970, 1, 5);

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  auto q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Monday to Friday in [kMonday, day) (negative before it).
std::int64_t weekdaysSinceMonday(absl::CivilDay day) {
  std::int64_t days = day - kMonday;
  auto weeks = floorDiv(days, 7);
  auto rest = days - weeks * 7;
  return weeks * 5 + std::min<std::int64_t>(rest, 5);
}

}  // namespace

bool isWeekday(absl::CivilDay day) {
  auto weekday = absl::GetWeekday(day);
  return weekday != absl::Weekday::saturday && weekday != absl::Weekday::sunday;
}

std::int64_t weekdaysBetween(absl::CivilDay start, absl::CivilDay end) {
  return weekdaysSinceMonday(end) - weekdaysSinceMonday(start);
}

HolidayCalendar::HolidayCalendar(std::vector<HolidayYear> years) {
  std::map<absl::CivilDay, DayRule> named;
  for (auto& year : years) {
    for (std::size_t i = 0; i < year.Holidays.size(); ++i) {
      const auto& holiday = year.Holidays[i];
      for (const auto& off : holiday.DaysOff) {
        named.insert_or_assign(off.Date, DayRule{true, off.Kind, year.Year, i});
      }
      for (auto day : holiday.MakeUpWorkdays) {
        named.insert_or_assign(day, DayRule{false, DayKind::kWeekend, year.Year, i});
      }
    }
    auto number = year.Year;
    years_.insert_or_assign(number, std::move(year));
  }
  std::int64_t weekdaysOff = 0;
  std::int64_t weekendWorkdays = 0;
  for (const auto& [day, rule] : named) {
    days_.push_back(day);
    rules_.push_back(rule);
    if (rule.Off && isWeekday(day)) {
      ++weekdaysOff;
    } else if (!rule.Off && !isWeekday(day)) {
      ++weekendWorkdays;
    }
    weekdaysOff_.push_back(weekdaysOff);
    weekendWorkdays_.push_back(weekendWorkdays);
  }
}

const HolidayYear* HolidayCalendar::Year(int year) const {
  auto it = years_.find(year);
  return it == years_.end() ? nullptr : &it->second;
}

std::optional<int> HolidayCalendar::FirstYear() const {
  if (years_.empty()) {
    return std::nullopt;
  }
  return years_.begin()->first;
}

std::optional<int> HolidayCalendar::LastYear() const {
  if (years_.empty()) {
    return std::nullopt;
  }
  return years_.rbegin()->first;
}

bool HolidayCalendar::KnowsAll(std::int64_t first, std::int64_t last) const {
  if (last < first) {
    return true;
  }
  if (last - first + 1 > static_cast<std::int64_t>(years_.size())) {
    return false;
  }
  for (auto year = first; year <= last; ++year) {
    if (!years_.contains(static_cast<int>(year))) {
      return false;
    }
  }
  return true;
}

const DayRule* HolidayCalendar::RuleOn(absl::CivilDay day) const {
  auto it = std::lower_bound(days_.begin(), days_.end(), day);
  if (it == days_.end() || *it != day) {
    return nullptr;
  }
  return &rules_[static_cast<std::size_t>(it - days_.begin())];
}

const Holiday& HolidayCalendar::HolidayOf(const DayRule& rule) const {
  return years_.at(rule.Year).Holidays.at(rule.Holiday);
}

bool HolidayCalendar::IsWorkday(absl::CivilDay day) const {
  if (const auto* rule = RuleOn(day)) {
    return !rule->Off;
  }
  return isWeekday(day);
}

HolidayCalendar::Changes HolidayCalendar::ChangesBetween(absl::CivilDay start,
                                                         absl::CivilDay end) const {
  auto from =
      static_cast<std::size_t>(std::lower_bound(days_.begin(), days_.end(), start) - days_.begin());
  auto to =
      static_cast<std::size_t>(std::lower_bound(days_.begin(), days_.end(), end) - days_.begin());
  if (to < from) {
    return {};
  }
  return {weekdaysOff_[to] - weekdaysOff_[from], weekendWorkdays_[to] - weekendWorkdays_[from]};
}

std::int64_t HolidayCalendar::WorkdaysBetween(absl::CivilDay start, absl::CivilDay end) const {
  auto changes = ChangesBetween(start, end);
  return weekdaysBetween(start, end) - changes.WeekdaysOff + changes.WeekendWorkdays;
}

}  // namespace quenlo::holidays
