#include "operations/traditional_festivals.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "chinese_calendar/chinese_calendar.hpp"
#include "operations/calendar_date.hpp"
#include "operations/json_schema.hpp"
#include "operations/workday_arguments.hpp"

namespace quenlo {
namespace {

struct Festival {
  std::string_view Name;
  std::string_view English;
  std::string_view Lunar;
  int Month;
  int Day;  // 0: the last day of the month
};

constexpr Festival kFestivals[] = {
    {"元宵节", "Lantern Festival", "正月十五", 1, 15},
    {"七夕节", "Qixi Festival", "七月初七", 7, 7},
    {"重阳节", "Double Ninth Festival", "九月初九", 9, 9},
    {"腊八节", "Laba Festival", "腊月初八", 12, 8},
    {"除夕", "Chinese New Year's Eve", "腊月的最后一天", 12, 0},
};

struct Found {
  absl::CivilDay Date;
  const Festival* Of;
};

}  // namespace

json::Array traditionalFestivals(int year, const holidays::HolidayCalendar& calendar) {
  std::vector<Found> found;
  // A festival of the twelfth month can fall in January (the lunar year before) or in late
  // December; the others in the lunar year of the same number.
  for (int lunarYear : {year - 1, year}) {
    for (const auto& festival : kFestivals) {
      boost::system::result<absl::CivilDay> day =
          festival.Day == 0
              ? chinese::gregorianOf({lunarYear + 1, 1, false, 1})
              : chinese::gregorianOf({lunarYear, festival.Month, false, festival.Day});
      if (!day) {
        continue;
      }
      auto date = festival.Day == 0 ? *day - 1 : *day;
      if (date.year() == year) {
        found.push_back({date, &festival});
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.Date < b.Date; });
  json::Array festivals;
  bool known = calendar.Knows(year);
  for (const auto& [date, festival] : found) {
    const auto* rule = calendar.RuleOn(date);
    bool off = rule != nullptr ? rule->Off : !holidays::isWeekday(date);
    if (festival->Day == 0 && rule != nullptr && rule->Off) {
      continue;  // a day off of 春节, among the holidays
    }
    festivals.emplace_back(json::Object{
        {"name", std::string(festival->Name)},
        {"english", std::string(festival->English)},
        {"lunar_date", std::string(festival->Lunar)},
        {"date", dateText(date)},
        {"weekday", std::string(weekdayName(date))},
        {"day_off", known ? json::Value(off) : json::Value(nullptr)},
    });
  }
  return festivals;
}

json::Value traditionalFestivalSchema() {
  auto dayOff = typeSchema("boolean",
                           "whether it is a day off that year (a weekend, or in a holiday's "
                           "break); null when that year's arrangement is unknown");
  std::get<json::Object>(dayOff.Held)["type"] = json::Array{"boolean", "null"};
  return objectSchema(
      {{"name", typeSchema("string", "元宵节, 七夕节, 重阳节, 腊八节 or 除夕")},
       {"english", typeSchema("string", "the name in English: Lantern Festival")},
       {"lunar_date", typeSchema("string", "its day in the Chinese calendar: 正月十五")},
       {"date", typeSchema("string", "its day that year, YYYY-MM-DD")},
       {"weekday", typeSchema("string", "Monday to Sunday")},
       {"day_off", dayOff}},
      {"name", "english", "lunar_date", "date", "weekday", "day_off"});
}

}  // namespace quenlo
