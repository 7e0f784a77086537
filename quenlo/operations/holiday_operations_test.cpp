// The holiday and working-day operations on China's arrangements as the notices give them
// (2027 as building-blocks lists it), on years without one, on other countries and on an
// attacker's input.
#include <gtest/gtest.h>

#include <string>

#include "operations/chinese_holidays.hpp"
#include "operations/workdays.hpp"
#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Array;
using json::Object;
using json::Value;

const Object& resultOf(const OperationOutcome& outcome) { return *outcome.Result.AsObject(); }

// The first use of the holiday data logs where it was read; the tests below count records after.
const bool kDataRead = [] {
  (void)handleIsWorkdayRequest(Value(Object{{"date", Value("2027-01-01")}}));
  return true;
}();

std::string text(const Object& object, const std::string& key) {
  const auto* value = object.at(key).AsString();
  return value != nullptr ? *value : "<not text>";
}

struct WorkdayCase {
  Object Data;
  bool Workday;
  std::string Reason;
  std::string Holiday;  // "" for none
  std::string Kind;     // of a day off
  bool Known;
};

TEST(IsWorkday, AnswersByTheArrangement) {
  const WorkdayCase cases[] = {
      {{{"date", Value("2027-02-14")}}, true, "make_up_workday", "春节", "", true},  // a Sunday
      {{{"date", Value("2027-01-31")}}, true, "make_up_workday", "春节", "", true},
      {{{"date", Value("2027-02-06")}}, false, "holiday", "春节", "statutory", true},
      {{{"date", Value("2027-02-12")}}, false, "holiday", "春节", "swapped", true},  // a Friday
      {{{"date", Value("2027-02-13")}}, false, "holiday", "春节", "weekend", true},
      {{{"date", Value("2027-10-04")}}, false, "holiday", "国庆节", "swapped", true},
      {{{"date", Value("2027-10-09")}}, true, "make_up_workday", "国庆节", "", true},
      {{{"date", Value("2027-02-15")}}, true, "weekday", "", "", true},
      {{{"date", Value("2027-02-20")}}, false, "weekend", "", "", true},
      {{{"date", Value("2027年9月26日")}}, true, "make_up_workday", "国庆节", "", true},
      {{{"date", Value("2027/10/1 9:30")}}, false, "holiday", "国庆节", "statutory", true},
      {{{"date", Value("2018-12-31")}}, false, "holiday", "元旦", "swapped", true},  // 2019's
      {{{"date", Value("2020-02-03")}}, true, "make_up_workday", "春节", "", true},  // lengthened
      // A year without an arrangement: weekends only, flagged, nothing guessed.
      {{{"date", Value("2028-01-26")}}, true, "weekday", "", "", false},
      {{{"date", Value("2006-10-02")}}, true, "weekday", "", "", false},
      // Another country: Monday to Friday, no holiday known there.
      {{{"date", Value("2027-02-14")}, {"country", Value("US")}}, false, "weekend", "", "", false},
      {{{"date", Value("2027-02-10")}, {"country", Value("jp")}}, true, "weekday", "", "", false},
      {{{"date", Value("2027-02-10")}, {"country", Value("cn")}},
       false,
       "holiday",
       "春节",
       "swapped",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text(c.Data, "date"));
    testing::CapturedLog log;
    auto outcome = handleIsWorkdayRequest(Value(c.Data));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Message, "工作日查询成功");
    const auto& r = resultOf(outcome);
    EXPECT_EQ(r.at("is_workday"), Value(c.Workday));
    EXPECT_EQ(text(r, "reason"), c.Reason);
    EXPECT_EQ(r.at("arrangement_known"), Value(c.Known));
    EXPECT_EQ(r.contains("note"), !c.Known);
    bool china = text(r, "country") == "CN";
    EXPECT_EQ(r.contains("holiday_data_through"), china);
    if (china) {
      EXPECT_EQ(r.at("holiday_data_through"), Value(2027));
    }
    EXPECT_EQ(r.contains("holiday"), !c.Holiday.empty());
    if (!c.Holiday.empty()) {
      const auto& holiday = *r.at("holiday").AsObject();
      EXPECT_EQ(text(holiday, "name"), c.Holiday);
      EXPECT_EQ(holiday.contains("kind") ? text(holiday, "kind") : "", c.Kind);
    }
    auto records = log.Records();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_NE(records[0].find("处理工作日查询请求"), std::string::npos);
    EXPECT_NE(records[1].find("工作日查询请求处理完成"), std::string::npos);
  }
}

struct StepCase {
  std::string Date;
  Value Days;
  std::string Reached;
  bool Known;
};

TEST(AddWorkdays, StepsOverTheArrangement) {
  const StepCase cases[] = {
      {"2027-02-04", Value(1), "2027-02-14", true},  // over 春节 to its make-up Sunday
      {"2027-02-14", Value(-1), "2027-02-04", true},   {"2027-02-14", Value(1), "2027-02-15", true},
      {"2027-01-30", Value(1), "2027-01-31", true},    // a Saturday to the make-up Sunday
      {"2027-02-06", Value(0), "2027-02-06", true},    // 0: the date itself, off or not
      {"2027-09-30", Value(2), "2027-10-09", true},    // 09-30, then 10-08 and the Saturday
      {"2027-12-30", Value(3), "2028-01-04", false},   // into a year not announced
      {"2027-02-04", Value(2.0), "2027-02-15", true},  // a whole number written as a double
      {"2027-02-04", Value(-0.0), "2027-02-04", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Date);
    testing::CapturedLog log;
    auto outcome =
        handleAddWorkdaysRequest(Value(Object{{"date", Value(c.Date)}, {"days", c.Days}}));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    EXPECT_EQ(outcome.Message, "工作日计算成功");
    const auto& r = resultOf(outcome);
    EXPECT_EQ(text(r, "date"), c.Reached);
    EXPECT_EQ(r.at("arrangement_known"), Value(c.Known));
  }
}

struct CountCase {
  std::string Start;
  std::string End;
  std::string Country;
  std::int64_t Workdays;
  bool Known;
};

TEST(CountWorkdays, CountsTheHalfOpenSpan) {
  const CountCase cases[] = {
      {"2027-02-01", "2027-02-15", "CN", 5, true},  // 02-01..04 and the make-up 02-14
      {"2027-02-15", "2027-02-01", "CN", -5, true},
      {"2027-02-14", "2027-02-14", "CN", 0, true},
      {"2027-02-14", "2027-02-15", "CN", 1, true},  // a make-up Sunday, counted as start
      {"2027-02-13", "2027-02-14", "CN", 0, true},  // ... and not as end
      {"2027-02-01", "2027-02-15", "US", 10, false},
      {"2027-12-27", "2028-01-10", "CN", 10, false},  // 2028 not announced: weekends only
      // 261 weekdays, 18 of them off (元旦 1, 春节 6, 清明 1, 劳动节 3, 端午 1, 中秋 1, 国庆 5),
      // and 5 make-up days.
      {"2027-01-01", "2028-01-01", "CN", 248, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Start + " " + c.End + " " + c.Country);
    testing::CapturedLog log;
    auto outcome = handleCountWorkdaysRequest(Value(
        Object{{"start", Value(c.Start)}, {"end", Value(c.End)}, {"country", Value(c.Country)}}));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    const auto& r = resultOf(outcome);
    EXPECT_EQ(r.at("workdays"), Value(c.Workdays));
    EXPECT_EQ(r.at("arrangement_known"), Value(c.Known));
    EXPECT_EQ(text(r, "interval"), "[" + c.Start + ", " + c.End + ")");
  }
}

TEST(CountWorkdays, CountsAllFourDigitYearsWithoutAWalk) {
  testing::CapturedLog log;
  auto outcome = handleCountWorkdaysRequest(
      Value(Object{{"start", Value("0001-01-01")}, {"end", Value("9999-12-31")}}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  const auto& r = resultOf(outcome);
  EXPECT_EQ(r.at("calendar_days"), Value(std::int64_t{3652058}));
  EXPECT_EQ(r.at("arrangement_known"), Value(false));
}

struct Refusal {
  std::string Operation;
  Object Data;
  std::string Message;
};

TEST(HolidayOperations, RefuseWhatTheyCannotRead) {
  const std::string nul("2027-02-14\0", 11);
  const Refusal refusals[] = {
      {"add", {{"date", Value("2027-02-04")}, {"days", Value(1e18)}}, "工作日计算失败: 无效的时间"},
      {"add",
       {{"date", Value("2027-02-04")}, {"days", Value(-1e300)}},
       "工作日计算失败: 无效的时间"},
      {"add",
       {{"date", Value("2027-02-04")}, {"days", Value(3700001)}},
       "工作日计算失败: 无效的时间"},
      {"add", {{"date", Value("9999-12-31")}, {"days", Value(1)}}, "工作日计算失败: 无效的时间"},
      {"add", {{"date", Value("0001-01-01")}, {"days", Value(-1)}}, "工作日计算失败: 无效的时间"},
      {"add", {{"date", Value("2027-02-04")}, {"days", Value(2.5)}}, "工作日计算失败: 无效的时长"},
      {"add", {{"date", Value("2027-02-04")}, {"days", Value("3")}}, "工作日计算失败: 无效的时长"},
      {"add", {{"date", Value("2027-02-04")}}, "工作日计算失败: 无效的时长"},
      {"add", {{"date", Value("0000-12-31")}, {"days", Value(1)}}, "工作日计算失败: 无效的时间"},
      {"add", {{"date", Value(nul)}, {"days", Value(1)}}, "工作日计算失败: 无效的时间"},
      {"add",
       {{"date", Value("2027-02-04")}, {"days", Value(1)}, {"country", Value("USA")}},
       "工作日计算失败: 无效的选项"},
      {"count",
       {{"start", Value("2027-02-30")}, {"end", Value("2027-03-01")}},
       "工作日计算失败: 无效的时间"},
      {"count",
       {{"start", Value("2027-02-01")}, {"end", Value("10000-01-01")}},
       "工作日计算失败: 无效的时间"},
      {"count",
       {{"start", Value("\xff\xfe")}, {"end", Value("2027-03-01")}},
       "工作日计算失败: 无效的时间"},
      {"count",
       {{"start", Value("2027-02-01")}, {"end", Value(20270301.0)}},
       "工作日计算失败: 无效的时间"},
      {"is",
       {{"date", Value("2027-02-14")}, {"country", Value("中国")}},
       "工作日查询失败: 无效的选项"},
      {"is", {{"date", Value("monday")}}, "工作日查询失败: 无效的时间"},
      {"is", {}, "工作日查询失败: 无效的时间"},
      {"holidays", {{"year", Value(0)}}, "节假日查询失败: 无效的时间"},
      {"holidays", {{"year", Value(10000)}}, "节假日查询失败: 无效的时间"},
      {"holidays", {{"year", Value(1e18)}}, "节假日查询失败: 无效的时间"},
      {"holidays", {{"year", Value(2026.5)}}, "节假日查询失败: 无效的时间"},
      {"holidays", {{"year", Value("2027")}}, "节假日查询失败: 无效的时间"},
      {"holidays", {}, "节假日查询失败: 无效的时间"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.Operation + " " + c.Message);
    testing::CapturedLog log;
    auto outcome = c.Operation == "add"     ? handleAddWorkdaysRequest(Value(c.Data))
                   : c.Operation == "count" ? handleCountWorkdaysRequest(Value(c.Data))
                   : c.Operation == "is"    ? handleIsWorkdayRequest(Value(c.Data))
                                            : handleChineseHolidaysRequest(Value(c.Data));
    EXPECT_FALSE(outcome.Success);
    EXPECT_TRUE(outcome.Result.IsNull());
    EXPECT_EQ(outcome.Message, c.Message);
    auto records = log.Records();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_NE(records[1].find(c.Message.substr(0, c.Message.find(':'))), std::string::npos);
  }
}

const Object* holidayNamed(const Object& answer, std::string_view name) {
  for (const auto& holiday : *std::get_if<Array>(&answer.at("holidays").Held)) {
    if (text(*holiday.AsObject(), "name") == name) {
      return holiday.AsObject();
    }
  }
  return nullptr;
}

TEST(ChineseHolidays, ListsTheYearsHolidaysAndFestivals) {
  testing::CapturedLog log;
  auto outcome = handleChineseHolidaysRequest(Value(Object{{"year", Value(2027)}}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  EXPECT_EQ(outcome.Message, "节假日查询成功");
  const auto& r = resultOf(outcome);
  EXPECT_EQ(r.at("holiday_data_through"), Value(2027));
  EXPECT_EQ(r.at("arrangement_known"), Value(true));
  EXPECT_EQ(r.at("statutory_days"), Value(std::int64_t{13}));
  EXPECT_EQ(std::get<Array>(r.at("holidays").Held).size(), 7U);
  const auto* spring = holidayNamed(r, "春节");
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ(text(*spring, "first_day"), "2027-02-05");
  EXPECT_EQ(text(*spring, "last_day"), "2027-02-13");
  EXPECT_EQ(spring->at("make_up_workdays"), Value(Array{"2027-01-31", "2027-02-14"}));
  EXPECT_EQ(spring->at("statutory_dates"),
            Value(Array{"2027-02-05", "2027-02-06", "2027-02-07", "2027-02-08"}));
  const auto* national = holidayNamed(r, "国庆节");
  ASSERT_NE(national, nullptr);
  EXPECT_EQ(text(*national, "first_day"), "2027-10-01");
  EXPECT_EQ(text(*national, "last_day"), "2027-10-07");
  EXPECT_EQ(national->at("make_up_workdays"), Value(Array{"2027-09-26", "2027-10-09"}));
  EXPECT_EQ(r.at("make_up_workdays"),
            Value(Array{"2027-01-31", "2027-02-14", "2027-05-08", "2027-09-26", "2027-10-09"}));
  // 除夕 2027 (02-05) is a day off of 春节, so not among the festivals that are not.
  std::vector<std::string> names;
  for (const auto& festival : std::get<Array>(r.at("traditional_festivals").Held)) {
    names.push_back(text(*festival.AsObject(), "name"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"腊八节", "元宵节", "七夕节", "重阳节"}));
  auto records = log.Records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_NE(records[0].find("处理节假日查询请求"), std::string::npos);
  EXPECT_NE(records[1].find("节假日查询请求处理完成"), std::string::npos);
}

TEST(ChineseHolidays, NamesNewYearsEveWhenItIsNotOff) {
  // 2024: 除夕 (02-09) was a working Friday; 2014: 除夕 (01-30) too.
  for (auto [year, eve] : {std::pair{2024, "2024-02-09"}, std::pair{2014, "2014-01-30"}}) {
    SCOPED_TRACE(year);
    testing::CapturedLog log;
    auto outcome = handleChineseHolidaysRequest(Value(Object{{"year", Value(year)}}));
    ASSERT_TRUE(outcome.Success);
    bool found = false;
    for (const auto& festival :
         std::get<Array>(resultOf(outcome).at("traditional_festivals").Held)) {
      const auto& f = *festival.AsObject();
      if (text(f, "name") == "除夕") {
        found = true;
        EXPECT_EQ(text(f, "date"), eve);
        EXPECT_EQ(f.at("day_off"), Value(false));
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(ChineseHolidays, SaysSoForAYearNotAnnounced) {
  for (auto year : {2028, 2006, 1, 9999}) {
    SCOPED_TRACE(year);
    testing::CapturedLog log;
    auto outcome = handleChineseHolidaysRequest(Value(Object{{"year", Value(year)}}));
    ASSERT_TRUE(outcome.Success) << outcome.Message;
    const auto& r = resultOf(outcome);
    EXPECT_EQ(r.at("arrangement_known"), Value(false));
    EXPECT_TRUE(std::get<Array>(r.at("holidays").Held).empty());
    EXPECT_TRUE(r.contains("note"));
    EXPECT_EQ(r.at("holiday_data_through"), Value(2027));
    bool inCalendar = year >= 1901 && year <= 2100;
    EXPECT_EQ(std::get<Array>(r.at("traditional_festivals").Held).empty(), !inCalendar);
  }
}

}  // namespace
}  // namespace quenlo
