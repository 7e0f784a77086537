#include "chinese_calendar/festivals.hpp"

#include "chinese_calendar/chinese_calendar.hpp"

namespace quenlo::chinese {
namespace {

struct LunarFestival {
  int Month;
  int Day;
  Festival Names;
};

constexpr LunarFestival kLunarFestivals[] = {
    {1, 1, {"春节", "Spring Festival"}},        {1, 15, {"元宵节", "Lantern Festival"}},
    {5, 5, {"端午节", "Dragon Boat Festival"}}, {7, 7, {"七夕节", "Qixi Festival"}},
    {8, 15, {"中秋节", "Mid-Autumn Festival"}}, {9, 9, {"重阳节", "Double Ninth Festival"}},
    {12, 8, {"腊八节", "Laba Festival"}},
};
constexpr Festival kQingming = {"清明节", "Qingming Festival"};
constexpr Festival kNewYearsEve = {"除夕", "Chinese New Year's Eve"};
constexpr int kQingmingTerm = 6;

}  // namespace

boost::system::result<std::vector<Festival>> festivalsOn(absl::CivilDay day) {
  auto date = lunarDateOf(day);
  if (!date) {
    return date.error();
  }
  auto term = solarTermOn(day);
  if (!term) {
    return term.error();
  }
  // No two fall on one day: 清明 (April 4-6) lies in the second or third month.
  std::vector<Festival> festivals;
  if (*term && (*term)->Index == kQingmingTerm) {
    festivals.push_back(kQingming);
  }
  for (const auto& festival : kLunarFestivals) {
    if (!date->Leap && date->Month == festival.Month && date->Day == festival.Day) {
      festivals.push_back(festival.Names);
    }
  }
  // The eve of 春节, whose next day is 正月初一: the last day supported is one, the eve of 2101.
  auto tomorrow = lunarDateOf(day + 1);
  bool eve = tomorrow ? tomorrow->Month == 1 && !tomorrow->Leap && tomorrow->Day == 1
                      : day == lastSupportedDay();
  if (eve) {
    festivals.push_back(kNewYearsEve);
  }
  return festivals;
}

}  // namespace quenlo::chinese
