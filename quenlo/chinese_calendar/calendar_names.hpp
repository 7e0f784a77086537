// The names of the Chinese calendar: months, days, solar terms, the sixty stems and branches
// (干支) of years, months and days, the zodiac (生肖), and Temporal's month codes.
#pragma once

#include <absl/time/civil_time.h>

#include <boost/system/result.hpp>
#include <string>
#include <string_view>

namespace quenlo::chinese {

// A month's traditional name: 正月 … 十月, 冬月, 腊月; 闰二月 for a leap month.
[[nodiscard]] std::string monthName(int month, bool leap);

// A month named by its number: 一月 … 十一月, 十二月; 闰二月 for a leap month.
[[nodiscard]] std::string monthNumberName(int month, bool leap);

// The English name: "Eleventh Month", "Leap Second Month".
[[nodiscard]] std::string monthEnglishName(int month, bool leap);

// Temporal's month code: M01 … M12, M06L for a leap sixth month.
[[nodiscard]] std::string monthCode(int month, bool leap);

// A day's name: 初一 … 初十, 十一 … 十九, 二十, 廿一 … 廿九, 三十.
[[nodiscard]] std::string_view dayName(int day);

// A solar term's name and its English name, by its index (0 小寒 Minor Cold … 23 冬至 Winter
// Solstice, as SolarTerm numbers them).
[[nodiscard]] std::string_view solarTermName(int index);
[[nodiscard]] std::string_view solarTermEnglishName(int index);

// The sixty stem-branch pairs (干支), 0 甲子 … 59 癸亥.
[[nodiscard]] std::string_view stemBranchName(int index);

// The pair of a lunar year (2026: 丙午), counted by the lunar year, which begins at 春节.
[[nodiscard]] int yearStemBranch(int lunarYear);

// The pair of a day (2027-01-04: 壬午).
[[nodiscard]] int dayStemBranch(absl::CivilDay day);

// The pair of the month a day lies in, counted as the almanacs count it, by the solar months
// that the sectional terms (节: 立春, 惊蛰 … 小寒) begin, from the day (UTC+8) each begins: 寅
// from 立春 on, in a year whose stem is the one of the year 立春 begins.
[[nodiscard]] boost::system::result<int> monthStemBranch(absl::CivilDay day);

// The zodiac animal of a lunar year, in Chinese and in English (2026: 马, Horse).
[[nodiscard]] std::string_view zodiacName(int lunarYear);
[[nodiscard]] std::string_view zodiacEnglishName(int lunarYear);

}  // namespace quenlo::chinese
