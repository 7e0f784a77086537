// The calendar's names against CLDR's own XML (Debian's unicode-cldr-core: the Chinese calendar
// of zh.xml and en.xml), and the festivals of the days lunar-javascript gives them.
#include "chinese_calendar/calendar_names.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "chinese_calendar/festivals.hpp"

namespace quenlo::chinese {
namespace {

const std::string kCldr = "/usr/share/unicode/cldr/common/main/";

std::string localeXml(const std::string& locale) {
  std::ifstream in(kCldr + locale + ".xml");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The entries <element type="N">name</element> of the Chinese calendar's first width after each
// of `markers` in turn (a cyclic name set, a month context), by their numbers.
std::map<int, std::string> cldrNames(const std::string& locale,
                                     std::initializer_list<std::string> markers,
                                     const std::string& element) {
  auto xml = localeXml(locale);
  auto at = xml.find("<calendar type=\"chinese\">");
  for (const auto& marker : markers) {
    at = at == std::string::npos ? at : xml.find(marker, at);
  }
  std::map<int, std::string> names;
  if (at == std::string::npos) {
    return names;
  }
  auto block = xml.substr(at, xml.find("Width>", xml.find("Width", at) + 5) - at);
  std::regex entry("<" + element + " type=\"([0-9]+)\">([^<]+)</" + element + ">");
  for (std::sregex_iterator it(block.begin(), block.end(), entry), end; it != end; ++it) {
    names[std::stoi((*it)[1])] = (*it)[2];
  }
  return names;
}

TEST(CalendarNames, SolarTermsAreCldrs) {
  auto names = cldrNames("zh", {"<cyclicNameSet type=\"solarTerms\">"}, "cyclicName");
  ASSERT_EQ(names.size(), 24u);
  // CLDR counts from 立春 (1); our index from 小寒, two before it.
  for (const auto& [type, name] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(solarTermName((type + 1) % 24), name);
  }
}

TEST(CalendarNames, YearsAndZodiacAreCldrs) {
  auto years = cldrNames("zh", {"<cyclicNameSet type=\"years\">"}, "cyclicName");
  ASSERT_EQ(years.size(), 60u);
  for (const auto& [type, name] : years) {
    EXPECT_EQ(stemBranchName(type - 1), name);
    EXPECT_EQ(stemBranchName(yearStemBranch(1984 + type - 1)), name);  // 1984 was 甲子
  }
  auto zodiac = cldrNames("zh", {"<cyclicNameSet type=\"zodiacs\">"}, "cyclicName");
  auto english = cldrNames("en", {"<cyclicNameSet type=\"zodiacs\">"}, "cyclicName");
  ASSERT_EQ(zodiac.size(), 12u);
  ASSERT_EQ(english.size(), 12u);
  for (int type = 1; type <= 12; ++type) {
    EXPECT_EQ(zodiacName(1984 + type - 1), zodiac[type]);
    EXPECT_EQ(zodiacEnglishName(1984 + type - 1), english[type]);
  }
  EXPECT_EQ(zodiacName(2026), "马");
  EXPECT_EQ(stemBranchName(yearStemBranch(2026)), "丙午");
}

TEST(CalendarNames, MonthsAreCldrsNarrowNamesAndNumbers) {
  // The stand-alone narrow names: 正 … 十, 冬, 腊.
  auto narrow = cldrNames(
      "zh", {"<monthContext type=\"stand-alone\">", "<monthWidth type=\"narrow\">"}, "month");
  ASSERT_EQ(narrow.size(), 12u);
  int checked = 0;
  for (const auto& [month, name] : narrow) {
    EXPECT_EQ(monthName(month, false), name + "月");
    EXPECT_EQ(monthName(month, true), "闰" + name + "月");
    ++checked;
  }
  EXPECT_EQ(checked, 12);
  EXPECT_EQ(monthNumberName(11, false), "十一月");
  EXPECT_EQ(monthNumberName(2, true), "闰二月");
  EXPECT_EQ(monthCode(6, true), "M06L");
  EXPECT_EQ(monthCode(11, false), "M11");
  EXPECT_EQ(monthEnglishName(2, true), "Leap Second Month");
  EXPECT_EQ(dayName(27), "廿七");
  EXPECT_EQ(dayName(20), "二十");
  EXPECT_EQ(dayName(30), "三十");
}

TEST(CalendarNames, DaysHaveTheStemsAndBranchesOfTheRecord) {
  // 1949-10-01 was 甲子; lunar-javascript: 2027-01-04 癸未, 2027-02-04 甲寅 in 壬寅 month.
  EXPECT_EQ(stemBranchName(dayStemBranch(absl::CivilDay(1949, 10, 1))), "甲子");
  EXPECT_EQ(stemBranchName(dayStemBranch(absl::CivilDay(2027, 1, 4))), "癸未");
  EXPECT_EQ(stemBranchName(monthStemBranch(absl::CivilDay(2027, 2, 4)).value()), "壬寅");
  EXPECT_EQ(stemBranchName(monthStemBranch(absl::CivilDay(2027, 2, 3)).value()), "辛丑");
  EXPECT_EQ(stemBranchName(monthStemBranch(absl::CivilDay(2027, 1, 4)).value()), "庚子");
  EXPECT_FALSE(monthStemBranch(absl::CivilDay(1899, 12, 31)));
}

TEST(Festivals, FallOnTheirDaysAndNotInLeapMonths) {
  struct Row {
    absl::CivilDay Day;
    const char* Festival;  // "" for none
  };
  const Row rows[] = {
      {absl::CivilDay(2027, 2, 6), "春节"},
      {absl::CivilDay(2027, 2, 5), "除夕"},
      {absl::CivilDay(2027, 2, 20), "元宵节"},
      {absl::CivilDay(2027, 4, 5), "清明节"},
      {absl::CivilDay(2027, 6, 9), "端午节"},
      {absl::CivilDay(2027, 8, 8), "七夕节"},
      {absl::CivilDay(2027, 9, 15), "中秋节"},
      {absl::CivilDay(2027, 10, 8), "重阳节"},
      {absl::CivilDay(2027, 1, 15), "腊八节"},
      {absl::CivilDay(2027, 1, 14), ""},
      // 2025's 闰六月初七 (2025-07-31) is no 七夕; 2025-08-29 is.
      {absl::CivilDay(2025, 7, 31), ""},
      {absl::CivilDay(2025, 8, 29), "七夕节"},
      // The last day supported is the eve of 2101's 春节.
      {absl::CivilDay(2101, 1, 28), "除夕"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Festival);
    auto festivals = festivalsOn(row.Day);
    ASSERT_TRUE(festivals);
    if (std::string(row.Festival).empty()) {
      EXPECT_TRUE(festivals->empty());
    } else {
      ASSERT_EQ(festivals->size(), 1u);
      EXPECT_EQ((*festivals)[0].Name, row.Festival);
    }
  }
  EXPECT_FALSE(festivalsOn(absl::CivilDay(2101, 1, 29)));
}

}  // namespace
}  // namespace quenlo::chinese
