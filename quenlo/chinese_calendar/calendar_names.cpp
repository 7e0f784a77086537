#include "chinese_calendar/calendar_names.hpp"

#include <array>

#include "chinese_calendar/calendar_tables.hpp"
#include "chinese_calendar/chinese_calendar.hpp"
#include "util/errors.hpp"

namespace quenlo::chinese {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "正月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "冬月", "腊月"};
constexpr std::array<std::string_view, 12> kMonthNumberNames = {"一月", "二月", "三月",   "四月",
                                                                "五月", "六月", "七月",   "八月",
                                                                "九月", "十月", "十一月", "十二月"};
constexpr std::array<std::string_view, 12> kMonthOrdinals = {
    "First",   "Second", "Third", "Fourth", "Fifth",    "Sixth",
    "Seventh", "Eighth", "Ninth", "Tenth",  "Eleventh", "Twelfth"};
constexpr std::array<std::string_view, 30> kDayNames = {
    "初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
    "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
    "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
constexpr std::array<std::string_view, 24> kTermNames = {
    "小寒", "大寒", "立春", "雨水", "惊蛰", "春分", "清明", "谷雨", "立夏", "小满", "芒种", "夏至",
    "小暑", "大暑", "立秋", "处暑", "白露", "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
constexpr std::array<std::string_view, 24> kTermEnglishNames = {"Minor Cold",
                                                                "Major Cold",
                                                                "Beginning of Spring",
                                                                "Rain Water",
                                                                "Awakening of Insects",
                                                                "Spring Equinox",
                                                                "Pure Brightness",
                                                                "Grain Rain",
                                                                "Beginning of Summer",
                                                                "Grain Buds",
                                                                "Grain in Ear",
                                                                "Summer Solstice",
                                                                "Minor Heat",
                                                                "Major Heat",
                                                                "Beginning of Autumn",
                                                                "End of Heat",
                                                                "White Dew",
                                                                "Autumn Equinox",
                                                                "Cold Dew",
                                                                "Frost's Descent",
                                                                "Beginning of Winter",
                                                                "Minor Snow",
                                                                "Major Snow",
                                                                "Winter Solstice"};
constexpr std::array<std::string_view, 10> kStems = {"甲", "乙", "丙", "丁", "戊",
                                                     "己", "庚", "辛", "壬", "癸"};
constexpr std::array<std::string_view, 12> kBranches = {"子", "丑", "寅", "卯", "辰", "巳",
                                                        "午", "未", "申", "酉", "戌", "亥"};
constexpr std::array<std::string_view, 12> kZodiac = {"鼠", "牛", "虎", "兔", "龙", "蛇",
                                                      "马", "羊", "猴", "鸡", "狗", "猪"};
constexpr std::array<std::string_view, 12> kZodiacEnglish = {"Rat",    "Ox",      "Tiger", "Rabbit",
                                                             "Dragon", "Snake",   "Horse", "Goat",
                                                             "Monkey", "Rooster", "Dog",   "Pig"};

// 1984 was 甲子, and so was 1949-10-01.
constexpr int kCycleYear = 1984;
const absl::CivilDay kCycleDay(1949, 10, 1);

int modulo(long long value, int divisor) {
  auto remainder = static_cast<int>(value % divisor);
  return remainder < 0 ? remainder + divisor : remainder;
}

// Names are asked for by month and day numbers from the calendar, 1-12 and 1-30.
std::size_t place(int number, std::size_t count) {
  return static_cast<std::size_t>(modulo(number - 1, static_cast<int>(count)));
}

}  // namespace

std::string monthName(int month, bool leap) {
  return (leap ? "闰" : "") + std::string(kMonthNames[place(month, 12)]);
}

std::string monthNumberName(int month, bool leap) {
  if (leap) {
    return "闰" + std::string(kMonthNumberNames[place(month, 12)]);
  }
  return std::string(kMonthNumberNames[place(month, 12)]);
}

std::string monthEnglishName(int month, bool leap) {
  return (leap ? "Leap " : "") + std::string(kMonthOrdinals[place(month, 12)]) + " Month";
}

std::string monthCode(int month, bool leap) {
  std::string code = "M00";
  auto number = static_cast<int>(place(month, 12)) + 1;
  code[1] = static_cast<char>('0' + number / 10);
  code[2] = static_cast<char>('0' + number % 10);
  if (leap) {
    code += 'L';
  }
  return code;
}

std::string_view dayName(int day) { return kDayNames[place(day, 30)]; }

std::string_view solarTermName(int index) { return kTermNames[place(index + 1, 24)]; }

std::string_view solarTermEnglishName(int index) { return kTermEnglishNames[place(index + 1, 24)]; }

std::string_view stemBranchName(int index) {
  static const auto kNames = [] {
    std::array<std::string, 60> names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      names[i] = std::string(kStems[i % 10]) + std::string(kBranches[i % 12]);
    }
    return names;
  }();
  return kNames[static_cast<std::size_t>(modulo(index, 60))];
}

int yearStemBranch(int lunarYear) {
  return modulo(static_cast<long long>(lunarYear) - kCycleYear, 60);
}

int dayStemBranch(absl::CivilDay day) { return modulo(day - kCycleDay, 60); }

boost::system::result<int> monthStemBranch(absl::CivilDay day) {
  if (day < firstSupportedDay() || day > lastSupportedDay()) {
    return Errc::kCalendarOutOfRange;
  }
  // The last sectional term (even index) that began on or before the day: in this year, or else
  // 大雪 (index 22) of the year before.
  auto year = static_cast<int>(day.year());
  int index = 22;
  int termYear = year - 1;
  const auto& days = termDays(year);
  for (int i = 0; i < 24; i += 2) {
    if (days[static_cast<std::size_t>(i)] <= day) {
      index = i;
      termYear = year;
    }
  }
  // Months from 寅 (立春, index 2): 小寒 (index 0) begins the twelfth, 丑, of the year before.
  int fromTiger = index == 0 ? 11 : (index - 2) / 2;
  int solarYear = index == 0 ? termYear - 1 : termYear;
  int firstStem = (yearStemBranch(solarYear) % 5) * 2 + 2;  // 甲己之年丙作首
  int stem = (firstStem + fromTiger) % 10;
  int branch = (2 + fromTiger) % 12;
  // The pair of that stem and branch: the index whose remainders by 10 and 12 they are.
  return modulo(6 * stem - 5 * branch, 60);
}

std::string_view zodiacName(int lunarYear) {
  return kZodiac[static_cast<std::size_t>(
      modulo(static_cast<long long>(lunarYear) - kCycleYear, 12))];
}

std::string_view zodiacEnglishName(int lunarYear) {
  return kZodiacEnglish[static_cast<std::size_t>(
      modulo(static_cast<long long>(lunarYear) - kCycleYear, 12))];
}

}  // namespace quenlo::chinese
