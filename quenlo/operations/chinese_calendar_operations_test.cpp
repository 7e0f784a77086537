// chinese_date and solar_terms as their callers see them: the days where implementations part,
// each leap-month case, the refusals and an attacker's input. The lunar dates and terms are
// lunar-javascript's (寿星万年历) and the Hong Kong Observatory's.
#include <gtest/gtest.h>

#include <string>

#include "operations/chinese_date.hpp"
#include "operations/solar_terms.hpp"
#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

std::string text(const Object& object, const char* key) {
  const auto* value = object.at(key).AsString();
  return value == nullptr ? "" : *value;
}

std::int64_t integer(const Object& object, const char* key) {
  const auto* value = object.at(key).AsInt();
  return value == nullptr ? -1 : *value;
}

Value lunar(double year, double month, double day, bool leap = false) {
  return Object{{"year", year}, {"month", month}, {"day", day}, {"leap_month", leap}};
}

struct DayRow {
  const char* Why;
  Object Data;
  const char* Date;
  int LunarYear;
  int Month;
  bool Leap;
  int Day;
  const char* MonthCode;
  const char* MonthName;
  const char* MonthNumberName;
  const char* DayName;
  const char* YearPair;
  const char* Zodiac;
  const char* Festival;  // "" for none
};

TEST(ChineseDate, AnswersTheLunarDateOfADay) {
  const DayRow rows[] = {
      {"2027-01-04: lunar 2026, the eleventh month", Object{{"date", "2027-01-04"}}, "2027-01-04",
       2026, 11, false, 27, "M11", "冬月", "十一月", "廿七", "丙午", "马", ""},
      {"春节 2027, new moon at 23:56", Object{{"date", "2027-02-06"}}, "2027-02-06", 2027, 1, false,
       1, "M01", "正月", "一月", "初一", "丁未", "羊", "春节"},
      {"除夕 2027: 腊月 of 29 days", Object{{"date", "2027年2月5日"}}, "2027-02-05", 2026, 12,
       false, 29, "M12", "腊月", "十二月", "廿九", "丙午", "马", "除夕"},
      {"闰二月初一 2023", Object{{"date", "2023-03-22"}}, "2023-03-22", 2023, 2, true, 1, "M02L",
       "闰二月", "闰二月", "初一", "癸卯", "兔", ""},
      {"春节 1954, ICU a day late", Object{{"date", "1954-02-03"}}, "1954-02-03", 1954, 1, false, 1,
       "M01", "正月", "一月", "初一", "甲午", "马", "春节"},
      {"闰十一月 2033", Object{{"date", "2033-12-22"}}, "2033-12-22", 2033, 11, true, 1, "M11L",
       "闰冬月", "闰十一月", "初一", "癸丑", "牛", ""},
      {"中秋 2027", Object{{"date", "2027-09-15"}}, "2027-09-15", 2027, 8, false, 15, "M08", "八月",
       "八月", "十五", "丁未", "羊", "中秋节"},
      {"清明 2027, a solar term's festival", Object{{"date", "2027-04-05"}}, "2027-04-05", 2027, 2,
       false, 29, "M02", "二月", "二月", "廿九", "丁未", "羊", "清明节"},
      {"the lunar form: 闰二月初一", Object{{"lunar", lunar(2023, 2, 1, true)}}, "2023-03-22", 2023,
       2, true, 1, "M02L", "闰二月", "闰二月", "初一", "癸卯", "兔", ""},
      {"the lunar form: 腊八 2026", Object{{"lunar", lunar(2026, 12, 8)}}, "2027-01-15", 2026, 12,
       false, 8, "M12", "腊月", "十二月", "初八", "丙午", "马", "腊八节"},
      {"a time takes its date in the zone: 15:30 the next day in Shanghai",
       Object{{"time", "2027-01-04T23:30:00-08:00"}, {"timezone", "Asia/Shanghai"}}, "2027-01-05",
       2026, 11, false, 28, "M11", "冬月", "十一月", "廿八", "丙午", "马", ""},
      {"and the same instant in Los Angeles is still the 4th",
       Object{{"time", "2027-01-04T23:30:00-08:00"}, {"timezone", "America/Los_Angeles"}},
       "2027-01-04", 2026, 11, false, 27, "M11", "冬月", "十一月", "廿七", "丙午", "马", ""},
      {"date, time and lunar naming the same day",
       Object{{"date", "2027-01-04"},
              {"time", "2027-01-04 12:00"},
              {"timezone", "+08:00"},
              {"lunar", lunar(2026, 11, 27)}},
       "2027-01-04", 2026, 11, false, 27, "M11", "冬月", "十一月", "廿七", "丙午", "马", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Why);
    testing::CapturedLog log;
    auto outcome = handleChineseDateRequest(Value(row.Data));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Message, "农历查询成功");
    const auto& answer = *outcome.Result.AsObject();
    EXPECT_EQ(text(answer, "date"), row.Date);
    EXPECT_EQ(integer(answer, "lunar_year"), row.LunarYear);
    EXPECT_EQ(integer(answer, "lunar_month"), row.Month);
    EXPECT_EQ(*answer.at("leap_month").AsBool(), row.Leap);
    EXPECT_EQ(integer(answer, "lunar_day"), row.Day);
    EXPECT_EQ(text(answer, "month_code"), row.MonthCode);
    EXPECT_EQ(text(answer, "month_name"), row.MonthName);
    EXPECT_EQ(text(answer, "month_number_name"), row.MonthNumberName);
    EXPECT_EQ(text(answer, "day_name"), row.DayName);
    EXPECT_EQ(text(answer, "year_stem_branch"), row.YearPair);
    EXPECT_EQ(text(answer, "zodiac"), row.Zodiac);
    const auto& festivals = std::get<json::Array>(answer.at("festivals").Held);
    if (std::string(row.Festival).empty()) {
      EXPECT_TRUE(festivals.empty());
    } else {
      ASSERT_EQ(festivals.size(), 1u);
      EXPECT_EQ(text(*festivals[0].AsObject(), "name"), row.Festival);
    }
    EXPECT_FALSE(*answer.at("month_start_disputed").AsBool());
    auto records = log.AwaitRecords(2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NE(records[0].find("msg=处理农历查询请求"), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("msg=农历查询请求处理完成"), std::string::npos) << records[1];
  }
}

TEST(ChineseDate, TellsTheTermOfTheDayTheNextOneAndTheStemsAndBranches) {
  testing::CapturedLog log;
  auto outcome = handleChineseDateRequest(Value(Object{{"date", "2027-02-04"}}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  const auto& answer = *outcome.Result.AsObject();
  const auto& term = *answer.at("solar_term").AsObject();
  EXPECT_EQ(text(term, "name"), "立春");
  EXPECT_EQ(text(term, "english_name"), "Beginning of Spring");
  EXPECT_EQ(integer(term, "longitude"), 315);
  // lunar-javascript: 09:46:18 +08:00; the two extrapolate ΔT a few seconds apart.
  EXPECT_EQ(text(term, "datetime").substr(0, 17), "2027-02-04T09:46:");
  EXPECT_EQ(text(*answer.at("next_solar_term").AsObject(), "name"), "雨水");
  EXPECT_EQ(text(answer, "weekday"), "Thursday");
  EXPECT_EQ(text(answer, "weekday_name"), "星期四");
  // lunar-javascript: 丙午年 (腊月廿八, before 春节) 壬寅月 (立春 begins 寅) 甲寅日.
  EXPECT_EQ(text(answer, "year_stem_branch"), "丙午");
  EXPECT_EQ(text(answer, "month_stem_branch"), "壬寅");
  EXPECT_EQ(text(answer, "day_stem_branch"), "甲寅");
  auto quiet = handleChineseDateRequest(Value(Object{{"date", "2027-02-05"}}));
  ASSERT_TRUE(quiet.Success);
  EXPECT_TRUE(quiet.Result.AsObject()->at("solar_term").IsNull());
}

TEST(ChineseDate, FlagsAMonthWhoseFirstDayIsInDoubt) {
  testing::CapturedLog log;
  auto outcome = handleChineseDateRequest(Value(Object{{"date", "2097-08-20"}}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  EXPECT_TRUE(*outcome.Result.AsObject()->at("month_start_disputed").AsBool());
}

struct RefusalRow {
  const char* Why;
  Object Data;
  const char* Message;
};

TEST(ChineseDate, RefusesWhatNamesNoDayOfTheCalendar) {
  const RefusalRow rows[] = {
      {"a leap month 2024 lacks", Object{{"lunar", lunar(2024, 2, 1, true)}},
       "农历查询失败: 该年没有这个闰月"},
      {"day 30 of a 29-day month", Object{{"lunar", lunar(2026, 12, 30)}},
       "农历查询失败: 日期不存在"},
      {"month 13", Object{{"lunar", lunar(2026, 13, 1)}}, "农历查询失败: 日期不存在"},
      {"before 1900", Object{{"date", "1899-12-31"}}, "农历查询失败: 超出农历计算范围"},
      {"after lunar 2100", Object{{"date", "2101-01-29"}}, "农历查询失败: 超出农历计算范围"},
      {"a huge lunar year", Object{{"lunar", lunar(1e300, 1, 1)}},
       "农历查询失败: 超出农历计算范围"},
      {"a negative year past 2^63", Object{{"lunar", lunar(-1e19, 1, 1)}},
       "农历查询失败: 超出农历计算范围"},
      {"a fractional year", Object{{"lunar", lunar(2026.5, 1, 1)}}, "农历查询失败: 无效的时间"},
      {"a year in text", Object{{"lunar", Object{{"year", "2026"}, {"month", 1.0}, {"day", 1.0}}}},
       "农历查询失败: 无效的时间"},
      {"no day", Object{{"lunar", Object{{"year", 2026.0}, {"month", 1.0}}}},
       "农历查询失败: 无效的时间"},
      {"a member of another name",
       Object{{"lunar", Object{{"year", 2026.0}, {"month", 1.0}, {"day", 1.0}, {"era", 1.0}}}},
       "农历查询失败: 无效的时间"},
      {"leap_month in text",
       Object{{"lunar",
               Object{{"year", 2023.0}, {"month", 2.0}, {"day", 1.0}, {"leap_month", "true"}}}},
       "农历查询失败: 无效的时间"},
      {"lunar as text", Object{{"lunar", "2026-11-27"}}, "农历查询失败: 无效的时间"},
      {"a date with a clock time", Object{{"date", "2027-01-04 12:00"}},
       "农历查询失败: 无效的时间"},
      {"a date that is not one", Object{{"date", "2027-02-30"}}, "农历查询失败: 无效的时间"},
      {"a date with a NUL", Object{{"date", std::string("2027-01-04\0x", 12)}},
       "农历查询失败: 无效的时间"},
      {"a date that is not UTF-8", Object{{"date", "2027-01-0\xff"}}, "农历查询失败: 无效的时间"},
      {"a year of many digits", Object{{"date", "99999999999999999999-01-01"}},
       "农历查询失败: 无效的时间"},
      {"date and lunar naming different days",
       Object{{"date", "2027-01-04"}, {"lunar", lunar(2026, 11, 28)}},
       "农历查询失败: 日期参数不一致"},
      {"date and time naming different days",
       Object{{"date", "2027-01-04"}, {"time", "2027-01-05 00:30"}, {"timezone", "UTC"}},
       "农历查询失败: 日期参数不一致"},
      {"a zone that is none", Object{{"date", "2027-01-04"}, {"timezone", "Mars/Olympus"}},
       "农历查询失败: 未知的时区"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Why);
    testing::CapturedLog log;
    auto outcome = handleChineseDateRequest(Value(row.Data));
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(outcome.Message, row.Message);
    EXPECT_TRUE(outcome.Result.IsNull());
  }
}

TEST(SolarTerms, ListsTheTwentyFourTermsOfAYearInOrder) {
  testing::CapturedLog log;
  auto outcome = handleSolarTermsRequest(Value(Object{{"year", 2027.0}}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  EXPECT_EQ(outcome.Message, "节气查询成功");
  const auto& answer = *outcome.Result.AsObject();
  EXPECT_EQ(text(answer, "timezone"), "Asia/Shanghai");
  const auto& terms = std::get<json::Array>(answer.at("terms").Held);
  ASSERT_EQ(terms.size(), 24u);
  EXPECT_EQ(text(*terms[0].AsObject(), "name"), "小寒");
  EXPECT_EQ(text(*terms[23].AsObject(), "name"), "冬至");
  const auto& lichun = *terms[2].AsObject();
  EXPECT_EQ(text(lichun, "name"), "立春");
  EXPECT_EQ(text(lichun, "english_name"), "Beginning of Spring");
  EXPECT_EQ(integer(lichun, "longitude"), 315);
  EXPECT_EQ(text(lichun, "date"), "2027-02-04");
  // lunar-javascript: 2027-02-04 09:46:18 +08:00.
  EXPECT_NEAR(static_cast<double>(integer(lichun, "timestamp")), 1801705578.0, 15.0);
  EXPECT_EQ(text(lichun, "datetime").substr(0, 17), "2027-02-04T09:46:");
  std::int64_t previous = 0;
  for (const auto& term : terms) {
    auto instant = integer(*term.AsObject(), "timestamp");
    EXPECT_GT(instant, previous);
    previous = instant;
  }
  auto records = log.AwaitRecords(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("msg=处理节气查询请求 year=2027"), std::string::npos) << records[0];
  EXPECT_NE(records[1].find("msg=节气查询请求处理完成"), std::string::npos) << records[1];

  // 冬至 2026 in London: 2026-12-21T20:50 (lunar-javascript: 04:50:14 +08:00).
  auto london =
      handleSolarTermsRequest(Value(Object{{"year", 2026.0}, {"timezone", "Europe/London"}}));
  ASSERT_TRUE(london.Success) << london.Message;
  const auto& dongzhi =
      *std::get<json::Array>(london.Result.AsObject()->at("terms").Held)[23].AsObject();
  EXPECT_EQ(text(dongzhi, "datetime").substr(0, 17), "2026-12-21T20:50:");
  EXPECT_EQ(text(dongzhi, "date"), "2026-12-21");
}

TEST(SolarTerms, RefusesYearsItCannotAnswerAndWhatIsNoYear) {
  const RefusalRow rows[] = {
      {"1899", Object{{"year", 1899.0}}, "节气查询失败: 超出农历计算范围"},
      {"2101", Object{{"year", 2101.0}}, "节气查询失败: 超出农历计算范围"},
      {"a huge year", Object{{"year", 1e300}}, "节气查询失败: 超出农历计算范围"},
      {"a very negative year", Object{{"year", -1e18}}, "节气查询失败: 超出农历计算范围"},
      {"a fractional year", Object{{"year", 2027.5}}, "节气查询失败: 无效的时间"},
      {"a year in text", Object{{"year", "2027"}}, "节气查询失败: 无效的时间"},
      {"no year", Object{}, "节气查询失败: 无效的时间"},
      {"a zone that is none", Object{{"year", 2027.0}, {"timezone", "Mars/Olympus"}},
       "节气查询失败: 未知的时区"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Why);
    testing::CapturedLog log;
    auto outcome = handleSolarTermsRequest(Value(row.Data));
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(outcome.Message, row.Message);
  }
}

}  // namespace
}  // namespace quenlo
